#pragma once

#include "core/M8ThemeTypes.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace quillo {

class WrappedText;

// One status line of the pending-edits sheet: a 3-wide bar and the text beside it, both in the
// tone's colour; the text wraps. A line that Tab reaches is read by its text and shows the focus
// ring around it. GUI thread.
class PendingEditsSheetStatusLine : public QWidget
{
    Q_OBJECT

public:
    PendingEditsSheetStatusLine(const QString &text, M8Tone tone, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    M8Tone tone() const { return m_tone; }
    void setTone(M8Tone tone);
    // Off by default.
    void setTabStop(bool stop);
    // What takes the focus: the text.
    QWidget *stop() const;

    // The colour of a tone in the current palette.
    static QColor colour(M8Tone tone);
    // Semibold monospaced, text role 1, tracked 0.8.
    static QFont font();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    M8Tone m_tone;
    WrappedText *m_text;
};

} // namespace quillo
