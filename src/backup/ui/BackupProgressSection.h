#pragma once

#include "core/Clock.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace quillo {

class BackupCardPanel;
class LogView;
class M8CellBar;
class M8GhostButton;
class M8ProgressBar;
namespace BackupCardWidgets {
class Ticker;
}

// The running backup: title, elapsed time, files left, the quiet-card notice, the cell bar
// with its percentage, Cancel and the log. The time texts tick once a second while shown. The
// start is told once, with how to stop it: by the title, where the focus lands as a backup
// starts by keys (so that the key that started it pressed once more cancels nothing), else by a
// line of its own (tellStart()). The title is a stop that reads the backup by its name, how to
// reach Cancel, and its progress as it is when asked (not told at each tick). GUI thread.
class BackupProgressSection : public QWidget
{
    Q_OBJECT

public:
    explicit BackupProgressSection(BackupCardPanel &panel, QWidget *parent = nullptr);

    // Empty while the piece is hidden.
    QString elapsedText() const;
    QString filesLeftText() const;
    QString quietNotice() const;
    QString percentText() const;
    // The line that tells the start with how to stop it; it shows only once tellStart() is
    // called, before the section shows.
    M8Announcement *heading() const { return m_heading; }
    void tellStart();
    // The title's stop.
    LineText *titleStop() const { return m_title; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    LogView *log() const { return m_log; }
    M8CellBar *cellBar() const { return m_bar; }

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    BackupCardPanel &m_panel;
    // Made in order; the title's progress reads none until all are.
    M8AnnouncedLine<LineText> *m_heading = nullptr;
    QString m_startAnnouncement;
    LineText *m_title = nullptr;
    LineText *m_elapsed = nullptr;
    LineText *m_filesLeft = nullptr;
    LineText *m_quiet = nullptr;
    QWidget *m_barRow = nullptr;
    M8CellBar *m_bar = nullptr;
    LineText *m_percent = nullptr;
    M8GhostButton *m_cancel = nullptr;
    LogView *m_log = nullptr;
    BackupCardWidgets::Ticker *m_ticker = nullptr;
};

// The countdown to an automatic backup: the seconds left, Cancel and a bar that empties from
// start to end (no bar when end precedes start). Ticks every 0.5 s while shown. Its line tells
// the seconds left at its making and how to stop it once, as it shows, not at every tick.
// GUI thread.
class BackupCountdownSection : public QWidget
{
    Q_OBJECT

public:
    BackupCountdownSection(BackupCardPanel &panel, Clock::TimePoint start, Clock::TimePoint end,
                           QWidget *parent = nullptr);

    QString text() const;
    // The bar's remaining part; nothing when no bar shows.
    std::optional<double> remaining() const;
    M8GhostButton *cancelButton() const { return m_cancel; }

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    BackupCardPanel &m_panel;
    Clock::TimePoint m_start;
    Clock::TimePoint m_end;
    LineText *m_text;
    M8ProgressBar *m_bar;
    M8GhostButton *m_cancel;
    BackupCardWidgets::Ticker *m_ticker;
};

} // namespace quillo
