#pragma once

#include "midi/MIDIEditorRouter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace quillo {

class M8MIDILearnKey;
class M8MIDILearnStrip;
class MIDIMappingStore;
class MIDIPanel;
class SampleEditorSheet;
struct M8MIDILearnContext;

// MIDI in the sample editor: the router that moves the sheet's controls from MIDI, MIDI learn
// (its strip over the waveform panel, the key that selects what to learn, the controls dimmed
// while it is on) and the MIDI window beside the editor. Made and owned by the sheet, whose
// inputs name the bindings and the input. GUI thread.
class SampleEditorMIDILearn : public QObject
{
    Q_OBJECT

public:
    explicit SampleEditorMIDILearn(SampleEditorSheet &sheet);
    // Makes the router, the MIDI window and the learn strip over `panel`, the waveform panel;
    // learning is off until then.
    void build(QWidget *panel);

    // MIDI learn is on.
    bool learning() const;
    // `widget` is drawn at 0.4 and takes no pointer input while MIDI learn is on.
    void dimWhileLearning(QWidget *widget);
    MIDIEditorRouter &midi() const { return *m_midi; }
    MIDIMappingStore &midiStore() const { return *m_midiStore; }
    // The MIDI window beside the editor; none without a maker from the shell.
    MIDIPanel *midiWindow() const { return m_midiWindow; }
    M8MIDILearnStrip *learnStrip() const { return m_learnStrip; }

    // What `controlID` drives on this sample now; built afresh on every call.
    std::optional<MIDIEditorRouter::Target> resolveMIDITarget(const QString &controlID);
    void startMIDIRouter();
    void stopMIDIRouter();
    void setLearning(bool on);
    void selectLearnTarget(const QString &controlID);
    void learnAgain(const QString &controlID);
    void revealMIDITarget(const QString &controlID);
    // Why `controlID` cannot be driven now; none when it can.
    std::optional<QString> midiUnavailableReason(const QString &controlID);
    void openMIDIWindow();
    void toggleMIDIWindow();
    M8MIDILearnContext learnContext() const;
    // The learn strip's line; meaningful while learning.
    QString learnStatusText() const;
    // Hands the learn context (bindings, selection, key) to the learnable controls.
    void publishLearnContext();

Q_SIGNALS:
    void learningChanged();

private:
    void learnStateChanged();
    void placeLearnStrip();

    SampleEditorSheet &m_sheet;
    QWidget *m_panel = nullptr;
    std::vector<QPointer<QWidget>> m_dimmedWhileLearning;
    MIDIMappingStore *m_midiStore = nullptr;
    MIDIEditorRouter *m_midi = nullptr;   // child
    MIDIPanel *m_midiWindow = nullptr;    // child
    M8MIDILearnKey *m_learnKey = nullptr; // the sheet's child
    M8MIDILearnStrip *m_learnStrip = nullptr;
};

} // namespace quillo
