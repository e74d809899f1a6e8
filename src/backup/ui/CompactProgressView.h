#pragma once

#include "backup/CompactProgressInfo.h"
#include "core/Clock.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

namespace quillo {

class LineText;
class M8CellBar;
class M8GhostButton;
class M8IconButton;

// The compact progress strip that stands in for the main window's content while it is shrunk:
// the mark and title with Expand, a bar of 24 cells with the percentage, then the files left, the
// elapsed time and Cancel. Only the elapsed time is redrawn on a timer (each second, from the
// given clock, counted from the start as `now` reads it when the info comes); the rest follows
// setInfo(). GUI thread.
class CompactProgressView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCells = 24;
    static constexpr double kCellHeight = 8;

    // The date and time now, in UTC.
    using Now = std::function<QDateTime()>;

    explicit CompactProgressView(const CompactProgressInfo &info, QWidget *parent = nullptr,
                                 Clock &clock = Clock::steady(),
                                 Now now = &QDateTime::currentDateTimeUtc);
    ~CompactProgressView() override;

    const CompactProgressInfo &info() const { return m_info; }
    void setInfo(const CompactProgressInfo &info);

    // "—" without a fraction, else the whole percent rounded down and "%".
    static QString percentText(const std::optional<double> &fraction);

    QString titleText() const;
    QString shownPercentText() const;
    // Empty while hidden.
    QString filesLeftText() const;
    QString elapsedText() const;
    M8CellBar *cellBar() const { return m_cellBar; }
    M8IconButton *expandButton() const { return m_expand; }
    M8GhostButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();
    void expandRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();
    void tick();
    double elapsedSeconds() const;

    CompactProgressInfo m_info;
    Clock &m_clock;
    Now m_now;
    Clock::CallId m_tick = 0;
    // The elapsed time when the clock read m_anchor.
    double m_anchorElapsed = 0;
    Clock::TimePoint m_anchor;
    LineText *m_title = nullptr;
    M8IconButton *m_expand = nullptr;
    M8CellBar *m_cellBar = nullptr;
    LineText *m_percent = nullptr;
    LineText *m_filesLeft = nullptr;
    LineText *m_elapsed = nullptr;
    M8GhostButton *m_cancel = nullptr;
};

} // namespace quillo
