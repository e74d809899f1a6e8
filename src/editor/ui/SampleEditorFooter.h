#pragma once

#include "core/Clock.h"

#include <QWidget>

#include <optional>

namespace quillo {

class EditorRenderProgress;
class EditorRenderProgressLine;
template <class Line> class M8AnnouncedLine;
class M8GhostButton;
class M8LEDToggle;
class M8PrimaryButton;
class SampleEditorSheet;
class WrappedText;

// What the status line says and in which colour.
struct EditorStatus {
    enum class Tone { message, error, hint };
    QString text;
    Tone tone = Tone::hint;
    friend bool operator==(const EditorStatus &, const EditorStatus &) = default;
};

// The editor's bottom row: CLOSE, the status line (or the render's progress; a message or an
// error in it is told as it appears), loop preview, PLAY/STOP, EXPORT… and, where the edit can
// be staged, STAGE FOR CARD. Built once per sheet; follows the model's signals. GUI thread.
class SampleEditorFooter : public QWidget
{
public:
    static constexpr Clock::Duration kSetMessageTime = std::chrono::seconds(3);
    static inline const QString kLoopHelp =
        QStringLiteral("Loop the playback here in the editor; nothing is written to the file");
    static inline const QString kPlayTitle = QStringLiteral("\u25B6 PLAY");
    static inline const QString kStopTitle = QStringLiteral("\u25A0 STOP");

    SampleEditorFooter(SampleEditorSheet &sheet, EditorRenderProgress &progress, Clock &clock,
                       QWidget *parent = nullptr);

    // The status line's text by precedence: the set message, an error of the model, the hint
    // of the page.
    static EditorStatus status(const SampleEditorSheet &sheet,
                               const std::optional<QString> &setMessage);
    EditorStatus currentStatus() const;

    // Shows an outcome (an add-to-set result, a staging) for 3 seconds, told as it appears; an
    // empty text changes nothing.
    void flashSetMessage(const QString &text);
    const std::optional<QString> &setMessage() const { return m_setMessage; }

    M8GhostButton *closeButton() const { return m_close; }
    M8LEDToggle *loopPreviewSwitch() const { return m_loopPreview; }
    M8GhostButton *playStopButton() const { return m_playStop; }
    M8GhostButton *exportButton() const { return m_export; }
    M8PrimaryButton *stageButton() const { return m_stage; }
    // The line that shows the status.
    WrappedText *statusText() const;
    EditorRenderProgressLine *progressLine() const { return m_progressLine; }

    // PLAY/STOP's click: stops a playing transport, else plays the whole edit.
    void playOrStop();

private:
    void refresh();
    void refreshStatus();

    SampleEditorSheet &m_sheet;
    Clock &m_clock;
    M8GhostButton *m_close;
    WrappedText *m_hint;
    M8AnnouncedLine<WrappedText> *m_told;
    EditorRenderProgressLine *m_progressLine;
    M8LEDToggle *m_loopPreview;
    M8GhostButton *m_playStop;
    M8GhostButton *m_export;
    M8PrimaryButton *m_stage;
    std::optional<QString> m_setMessage;
    Clock::CallId m_setMessageCall = 0;
};

} // namespace quillo
