#pragma once

#include "midi/MIDIPanel.h"

#include <QHash>
#include <QString>

namespace quillo {

class MIDIWindow;
class MIDIWindowContent;

// The MIDI window behind MIDIPanel: the shared MIDI content, told for each learned control that
// cannot be driven now why not, and made afresh when those reasons change. GUI thread.
class MIDIWindowPanel : public MIDIPanel
{
    Q_OBJECT

public:
    MIDIWindowPanel(MIDIHub &hub, MIDIMappingStore &store, MIDIEditorRouter &learn,
                    QSettings &defaults, QObject *parent = nullptr);
    // The maker the shell hands over.
    static MIDIPanel *make(MIDIHub &hub, MIDIMappingStore &store, MIDIEditorRouter &learn,
                           QSettings &defaults, QObject *parent);

    bool isOpen() const override;
    void open(QWidget *parent, Offers offers) override;
    void close() override;
    void blockedChanged() override;

    MIDIWindow &window() const { return *m_window; }
    // The reason of each learned control that has one; the first binding of an id wins.
    QHash<QString, QString> blockedReasons() const;
    // The content shown now; nullptr while closed.
    MIDIWindowContent *content() const;

private:
    class Content;

    MIDIHub &m_hub;
    MIDIMappingStore &m_store;
    MIDIEditorRouter &m_learn;
    MIDIWindow *m_window = nullptr; // child
    Offers m_offers;
    Content *m_content = nullptr; // the window's while open
};

} // namespace quillo
