#pragma once

#include <QFrame>
#include <QStringList>

class QPlainTextEdit;
class QTextCharFormat;

namespace quillo {

// The output lines of a running or finished operation in a small read-only scrolling panel:
// the newest kMaxLines lines under a count of the earlier ones, selectable, following new
// output to the bottom. Its owner passes the whole log each time; lines added at the end are
// appended to what is shown, so a selection stays. GUI thread.
class LogView : public QFrame
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLines = 500;
    static constexpr int kMinHeight = 160;
    static constexpr int kMaxHeight = 280;
    static constexpr double kCornerRadius = 6;
    static constexpr int kInset = 8;

    explicit LogView(const QStringList &lines = {}, QWidget *parent = nullptr);

    // Shows `lines` (oldest first). When their number changed, scrolls to the last line.
    void setLines(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }

    // Index in the whole log of the first shown line.
    static qsizetype firstShownIndex(qsizetype lineCount);
    // "… 1,234 EARLIER LINES NOT SHOWN" (English grouping whatever the locale); empty when
    // every line is shown.
    static QString earlierLinesText(qsizetype lineCount);

    // What assistive technology calls the log ("Backup log"): the name of the text area, which
    // takes the focus; the frame around it stays nameless so the name is read once.
    void setLogName(const QString &name);

    // The text area, for reading what is shown.
    QPlainTextEdit *textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    // Shows m_lines after `shown` of them were shown: appends the rest, drops the oldest rows
    // beyond kMaxLines and updates the count row.
    void append(qsizetype shown);
    QTextCharFormat countFormat() const;
    void applyTheme();
    void scrollToEnd();

    QStringList m_lines;
    QPlainTextEdit *m_text;
};

} // namespace quillo
