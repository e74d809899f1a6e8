#pragma once

#include "design/components/M8ConfirmDialog.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quillo {

class EditorLoadMeter;
class EditorLoadReadout;
class LineText;
class M8Badge;
class M8GhostButton;
class M8Label;
class SampleEditorSheet;

// The editor's top row: back to the main window, "SAMPLE EDITOR", the file name, the LOOP?
// offer, SAVED EDIT with RESET ALL, then at the far right the trimmed length and the engine
// load. The buttons are dimmed and deaf while MIDI learn is on. Its widgets live as long as the
// sheet and follow the model's signals. GUI thread.
class SampleEditorHeader : public QWidget
{
public:
    static inline const QString kBackHelp =
        QStringLiteral("Back to the main window; the editor stays open");
    static inline const QString kDiscardQuestion =
        QStringLiteral("Discard the saved edit and start from the file?");
    static inline const QString kDiscardMessage =
        QStringLiteral("The sample file itself is not changed.");

    SampleEditorHeader(SampleEditorSheet &sheet, EditorLoadMeter &loadMeter,
                       QWidget *parent = nullptr);

    M8GhostButton *backButton() const { return m_back; }
    M8GhostButton *loopButton() const { return m_loop; }
    M8Badge *savedBadge() const { return m_saved; }
    M8GhostButton *resetAllButton() const { return m_resetAll; }
    LineText *fileNameLabel() const { return m_fileName; }
    QString fileNameText() const;
    LineText *lengthLabel() const { return m_length; }
    QString lengthText() const;
    EditorLoadReadout *loadReadout() const { return m_load; }
    // The RESET ALL question while it is up.
    M8ConfirmDialog *discardDialog() const { return m_discard; }

    // The LOOP? title for a suggestion of `bpm`.
    static QString loopTitle(double bpm);

    // Asks whether to discard the saved edit (window-modal); Discard reverts to the file.
    void confirmDiscardSavedEdit();

private:
    void refresh();
    void refreshBackHelp();

    SampleEditorSheet &m_sheet;
    M8GhostButton *m_back;
    LineText *m_fileName;
    M8GhostButton *m_loop;
    M8Badge *m_saved;
    M8GhostButton *m_resetAll;
    LineText *m_length;
    EditorLoadReadout *m_load;
    QPointer<M8ConfirmDialog> m_discard;
};

} // namespace quillo
