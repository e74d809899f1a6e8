/*
 * Shows a running backup with its times, progress and log, and the countdown that comes before an
 * automatic one. Both sections read the view model's clock and redraw through their own refresh(),
 * driven by a ticker that runs only while the section is shown; the progress section also follows
 * the model's signals. Neither keeps state of the run: a value missing from the model hides its
 * label, and the text accessors then return an empty string.
 */
#include "backup/ui/BackupProgressSection.h"

#include "backup/BackupViewModel.h"
#include "backup/CompactProgressInfo.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8Dot.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/ShowOnlyProgressButton.h"
#include "design/components/SymbolView.h"
#include "design/windows/LogView.h"

#include <QBoxLayout>

#include <chrono>
#include <functional>
#include <utility>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

namespace {

// Asks about the label's own hidden flag relative to its parent, not whether the window is on
// screen. A label that refresh() has hidden may still hold an old text, which must not be
// reported.
QString shownText(const LineText *text)
{
    return text->isVisibleTo(text->parentWidget()) ? text->text() : QString();
}

// The run's title as a stop: named by the backup, its value the progress shown beside it, read
// when asked and never told as it ticks.
class RunTitle : public LineText
{
public:
    // The progress comes as a function and is called at each question, so the title needs no
    // update when the figures change.
    RunTitle(const QString &text, Style style, QString name, std::function<QString()> progress)
        : LineText(text, std::move(style)), m_name(std::move(name)), m_progress(std::move(progress))
    {
        setTicks(true);
        setTabStop(true);
    }

    QString accessibleFallbackName() const override { return m_name; }
    QString accessibleValueText() const override { return m_progress(); }

private:
    QString m_name;
    std::function<QString()> m_progress;
};

} // namespace

// The panel and its view model are held by reference and must outlive the section.
BackupProgressSection::BackupProgressSection(BackupCardPanel &panel, QWidget *parent)
    : QWidget(parent), m_panel(panel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    const QString name = panel.vm().run().displayName(panel.card());
    // The start is told by a line of its own, beside the title rather than round it: a reader
    // entering the title hears no group of the same words first.
    m_heading = new M8AnnouncedLine<LineText>(new LineText({}, {[] { return body(); }, ink0()}));
    // Neither drawn nor given any width: the line is there for assistive technology alone. It
    // starts empty and gets its words from tellStart().
    m_heading->setDrawn(false);
    m_heading->setFixedWidth(0);
    m_startAnnouncement = Texts::runStartAnnouncement(name);
    auto *title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(8);
    // The pulse beside the words is decoration.
    auto *pulse = new M8Dot(Theme::current().m8Accent(), 6, true);
    markAsDecoration(*pulse);
    title->addWidget(pulse);
    m_title = new RunTitle(QStringLiteral("BACKING UP"),
                           {[] { return mono(10, QFont::Bold, 1.5); }, ink(Texts::Colour::ink1)},
                           Texts::runTitleName(name), [this] {
                               // Asked for from its making on, before the texts beside it are made.
                               if (!m_percent)
                                   return QString();
                               // m_percent is made after m_elapsed, m_filesLeft and m_barRow, so
                               // once it is set the three accessors have what they read. Keep that
                               // order when moving the code below.
                               return Texts::runProgressText(elapsedText(), filesLeftText(),
                                                             percentText());
                           });
    title->addWidget(m_title);
    header->addLayout(title);
    m_elapsed = monoLine(QString(), 11, ink(Texts::Colour::ink2));
    m_filesLeft = monoLine(QString(), 11, ink(Texts::Colour::ink2));
    m_quiet = monoLine(QStringLiteral("· READING CARD…"), 11, ink(Texts::Colour::ink2));
    m_elapsed->setTicks(true);
    m_filesLeft->setTicks(true);
    header->addWidget(m_elapsed);
    header->addWidget(m_filesLeft);
    header->addWidget(m_quiet);
    header->addStretch(1);
    header->addWidget(new ShowOnlyProgressButton);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel Backup"));
    header->addWidget(m_cancel);
    header->addWidget(m_heading);
    column->addLayout(header);

    m_barRow = new QWidget;
    auto *barRow = new QHBoxLayout(m_barRow);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(8);
    m_bar = new M8CellBar(0, 24, 8);
    barRow->addWidget(m_bar, 1);
    m_percent = monoLine(QString(), 11, ink(Texts::Colour::ink2));
    m_percent->setFixedWidth(40);
    m_percent->setTicks(true);
    barRow->addWidget(m_percent);
    column->addWidget(m_barRow);

    m_log = new LogView;
    m_log->setLogName(QStringLiteral("Backup log"));
    m_log->setMinimumHeight(120);
    column->addWidget(m_log, 1);

    BackupViewModel &vm = panel.vm();
    const QString id = panel.cardID();
    // Captures the id rather than the card, as a running backup is cancelled by id.
    connect(m_cancel, &M8GhostButton::clicked, this, [&vm, id] { vm.run().cancelBackup(id); });
    // These share one signature, which lets a loop connect them. The time of the last output has
    // no connection here, so the quiet notice follows with the next refresh, at the latest on a
    // tick while the section is shown.
    for (auto signal : {&BackupRun::cardStartTimeChanged, &BackupRun::cardFilesRemainingChanged,
                        &BackupRun::cardProgressChanged})
        connect(&vm.run(), signal, this, &BackupProgressSection::refresh);
    connect(&vm, &BackupViewModel::cardLogsChanged, this, &BackupProgressSection::refresh);
    // Made but not started; showEvent() starts it. The elapsed time and the quiet notice depend on
    // the clock, so signals from the model alone would leave them standing still.
    m_ticker = new Ticker(
        vm.clock(), std::chrono::seconds(1), [this] { refresh(); }, this);
    refresh();
}

// Gives the hidden line the words prepared in the constructor. Nothing here calls it, so making
// the section does not by itself announce the start.
void BackupProgressSection::tellStart()
{
    m_heading->showText(m_startAnnouncement);
}

QString BackupProgressSection::elapsedText() const
{
    return shownText(m_elapsed);
}

QString BackupProgressSection::filesLeftText() const
{
    return shownText(m_filesLeft);
}

QString BackupProgressSection::quietNotice() const
{
    return shownText(m_quiet);
}

// Asks about the whole row, because refresh() hides m_barRow and not the percent label, whose own
// flag would still say visible.
QString BackupProgressSection::percentText() const
{
    return m_barRow->isVisibleTo(this) ? m_percent->text() : QString();
}

// Each part is decided on its own by whether the model has an entry for the card, so the elapsed
// time can show before a file count or a progress is known.
void BackupProgressSection::refresh()
{
    const BackupViewModel &vm = m_panel.vm();
    const QString id = m_panel.cardID();
    const Clock::TimePoint now = vm.clock().now();

    const bool started = vm.run().cardStartTime().contains(id);
    m_elapsed->setVisible(started);
    if (started)
        m_elapsed->setText(vm.run().elapsedText(vm.run().cardStartTime().value(id)));
    const bool counted = vm.run().cardFilesRemaining().contains(id);
    m_filesLeft->setVisible(counted);
    if (counted)
        m_filesLeft->setText(QStringLiteral("· ") + CompactProgressInfo::filesLeftText(
                                                        vm.run().cardFilesRemaining().value(id)));
    // An absent entry becomes nullopt instead of a default time point, which would pass for output
    // at the clock's epoch.
    const std::optional<Clock::TimePoint> lastOutput =
        vm.run().cardLastOutputAt().contains(id)
            ? std::optional(vm.run().cardLastOutputAt().value(id))
            : std::nullopt;
    m_quiet->setVisible(Texts::showsQuietNotice(lastOutput, now));
    const bool progressing = vm.run().cardProgress().contains(id);
    m_barRow->setVisible(progressing);
    if (progressing) {
        // One value feeds both the bar and the text, so the two agree.
        const double fraction = vm.run().cardProgress().value(id);
        m_bar->setPercent(fraction);
        m_percent->setText(Texts::percentText(fraction));
    }
    // A card without log lines gives an empty list, which empties the view.
    m_log->setLines(vm.cardLogs().value(id));
}

// Refreshes at once: the ticker stood still while the section was hidden, and the times would
// otherwise be old until the first tick.
void BackupProgressSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker->start();
    refresh();
}

// Only the ticks stop. Signals from the model still call refresh() while the section is hidden.
void BackupProgressSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

// Start and end are fixed for the life of the section, so a countdown with other times needs a new
// one.
BackupCountdownSection::BackupCountdownSection(BackupCardPanel &panel, Clock::TimePoint start,
                                               Clock::TimePoint end, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_start(start), m_end(end)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    // The announcement gets its words once, here, while the visible text inside it changes with
    // the ticks.
    auto *announcement =
        new M8Announcement(Texts::countdownAnnouncement(panel.vm().clock().now(), end));
    auto *label = new QHBoxLayout(announcement);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    // Passed as a function, so the theme is asked whenever the colour is needed rather than once
    // at building.
    const auto accent = [] { return Theme::current().m8AccentText(); };
    label->addWidget(new SymbolView(QStringLiteral("timer"), 12, accent));
    m_text = bodyLine(QString(), ink(Texts::Colour::ink1));
    label->addWidget(m_text);
    line->addWidget(announcement);
    line->addStretch(1);
    m_cancel = new M8GhostButton(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel Auto-backup"));
    line->addWidget(m_cancel);
    column->addLayout(line);
    m_bar = new M8ProgressBar(1.0);
    // The line beside it tells the seconds left: a bar read too would be told as a percentage
    // at each tick.
    markAsDecoration(*m_bar);
    column->addWidget(m_bar);
    // Decided once, by asking at the start itself whether this span gives a fraction at all. If
    // not, the bar stays hidden and the text stands alone.
    m_bar->setVisible(Texts::countdownRemaining(start, end, start).has_value());

    BackupViewModel &vm = panel.vm();
    const SDCard &card = panel.card();
    // Copies the card, since the call takes the card and not just its id.
    connect(m_cancel, &M8GhostButton::clicked, this,
            [&vm, card] { vm.run().cancelAutoBackup(card); });
    // Two ticks a second keep the text close to the clock: with ticks at 0.4 and 0.9, a second
    // that turns at 1.0 shows at 1.4, where a tick each second could lag by nearly a whole one.
    m_ticker = new Ticker(
        vm.clock(), std::chrono::milliseconds(500), [this] { refresh(); }, this);
    refresh();
}

QString BackupCountdownSection::text() const
{
    return m_text->text();
}

// Worked out from the clock at each call, so it may be slightly ahead of the bar, which moves only
// on a refresh.
std::optional<double> BackupCountdownSection::remaining() const
{
    return Texts::countdownRemaining(m_start, m_end, m_panel.vm().clock().now());
}

// Only shows the time left; reaching the end starts nothing here. When there is no fraction the
// bar keeps its last position.
void BackupCountdownSection::refresh()
{
    const Clock::TimePoint now = m_panel.vm().clock().now();
    m_text->setText(Texts::countdownText(now, m_end));
    if (const std::optional<double> left = Texts::countdownRemaining(m_start, m_end, now))
        m_bar->setPercent(*left);
}

// Brings text and bar up to date right away, as no ticks came while the section was hidden.
void BackupCountdownSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ticker->start();
    refresh();
}

void BackupCountdownSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

} // namespace quillo
