/*
 * Draws the card's backup sizes as a small bar chart and lists versions beneath it. When the panel
 * reports new versions or sizes, refresh() hands the chart its data and rebuilds the legend and
 * list from scratch. RecentSizeChart keeps that data and paints from it, so it needs no access to
 * the panel. The strings in m_legend, m_rows and m_badges follow what the widgets show.
 */
#include "backup/ui/RecentBackups.h"

#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "core/FileSizeText.h"
#include "design/Decoration.h"
#include "design/Theme.h"
#include "design/components/M8Badge.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

namespace {

// Bar heights in the chart data are on this scale: 40 fills the row.
constexpr double kRowHeight = 40;
constexpr double kGap = 3;

} // namespace

RecentSizeChart::RecentSizeChart(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(static_cast<int>(kRowHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The latest size stands beside it in words; the list below names the versions.
    markAsDecoration(*this);
}

void RecentSizeChart::setChart(const Texts::SizeChart &chart)
{
    m_chart = chart;
    update();
}

void RecentSizeChart::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Empty slots take up places too, at the left, and the bars start after them: 2 empty slots
    // and 3 bars give indexes 0 to 1 and 2 to 4.
    const int slots = m_chart.emptySlots + static_cast<int>(m_chart.bars.size());
    // With no places at all the width below would divide by zero.
    if (slots == 0)
        return;
    // Gaps lie between the places and not at the ends. With a widget 117 wide and 4 places, a bar
    // is (117 - 3 * 3) / 4 = 27 wide, the second starts at 30 and the last ends at 117.
    const double width = (this->width() - kGap * (slots - 1)) / slots;
    const auto bar = [&](int index, double height, const QColor &colour) {
        const QRectF rect(index * (width + kGap), kRowHeight - height, width, height);
        QPainterPath path;
        path.addRoundedRect(rect, 2, 2);
        painter.fillPath(path, colour);
        return rect;
    };
    QColor empty = theme.m8Palette().ink3;
    empty.setAlphaF(0.2f);
    for (int i = 0; i < m_chart.emptySlots; ++i)
        bar(i, 3, empty);
    for (int i = 0; i < m_chart.bars.size(); ++i) {
        const Texts::ChartBar &shape = m_chart.bars.at(i);
        QColor fill = theme.m8Accent();
        fill.setAlphaF(static_cast<float>(shape.opacity));
        // Painted before the bar, so the glow shows as a rim above it: a height of 30 gets a glow
        // of 32, while 39 is held to 40 to stay inside the widget.
        if (shape.glows) {
            QColor glow = theme.m8Accent();
            glow.setAlphaF(0.14f);
            const double height = std::min(kRowHeight, shape.height + 2);
            bar(m_chart.emptySlots + i, height, glow);
        }
        bar(m_chart.emptySlots + i, shape.height, fill);
    }
}

RecentBackups::RecentBackups(BackupCardPanel &panel) : QWidget(&panel), m_panel(panel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *box = new Box(4, Box::Fill::bgLCD, Box::Border::none);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(8, 8, 8, 8);
    boxColumn->setSpacing(4);
    m_chart = new RecentSizeChart;
    boxColumn->addWidget(m_chart);
    m_legendRow = new QVBoxLayout;
    boxColumn->addLayout(m_legendRow);
    column->addWidget(box);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    column->addLayout(m_list);

    connect(&panel, &BackupCardPanel::recentVersionsChanged, this, &RecentBackups::refresh);
    connect(&panel, &BackupCardPanel::versionSizesChanged, this, &RecentBackups::refresh);
    refresh();
}

void RecentBackups::refresh()
{
    const QList<BackupVersion> &versions = m_panel.recentVersions();
    const Texts::SizeChart chart = Texts::sizeChart(versions, m_panel.versionSizes());
    m_chart->setChart(chart);
    clearLayout(m_legendRow);
    m_legend.clear();
    // Without a legend value the row is left out and m_legend stays empty.
    if (chart.legend) {
        m_legend = fileSizeText(*chart.legend);
        auto *row = new QHBoxLayout;
        row->addWidget(monoLine(QStringLiteral("LATEST"), 9, ink(Texts::Colour::ink3), QFont::Black,
                                Qt::ElideNone, 1.2));
        row->addStretch(1);
        row->addWidget(monoLine(m_legend, 9, ink(Texts::Colour::ink2)));
        m_legendRow->addLayout(row);
    }
    showAdded(m_legendRow);

    clearLayout(m_list);
    m_rows.clear();
    m_badges.clear();
    // The placeholder goes into m_rows but not into m_badges, so the two line up by index only
    // when there are versions. This path returns early and therefore needs its own showAdded().
    if (versions.isEmpty()) {
        m_rows << QStringLiteral("No backups yet");
        auto *empty = monoLine(m_rows.first(), 9, ink(Texts::Colour::ink3));
        empty->setContentsMargins(0, 4, 0, 4);
        m_list->addWidget(empty);
        showAdded(m_list);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < std::min(kListed, versions.size()); ++i) {
        const BackupVersion &version = versions.at(i);
        auto *rowBox = new Box(4, Box::Fill::bg1, Box::Border::none);
        auto *row = new QHBoxLayout(rowBox);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(8);
        // The badge is worked out from the full number of versions, not from the number listed.
        m_badges << Texts::versionBadge(i, versions.size());
        row->addWidget(new M8Badge(m_badges.last(), M8Tone::neutral, true));
        if (version.date) {
            const QString day = Texts::relativeDayText(*version.date, now);
            const QString time = Texts::timeText(*version.date);
            m_rows << day + QLatin1Char(' ') + time;
            row->addWidget(monoLine(day, 9, ink(Texts::Colour::ink1)));
            row->addStretch(1);
            row->addWidget(monoLine(time, 9, ink(Texts::Colour::ink3)));
        } else {
            // A version without a date is known by its folder name, cut in the middle when space
            // runs short so that its start and end stay readable.
            m_rows << version.folderName;
            row->addWidget(monoLine(version.folderName, 9, ink(Texts::Colour::ink1), QFont::Normal,
                                    Qt::ElideMiddle),
                           1);
            row->addStretch(1);
        }
        m_list->addWidget(rowBox);
    }
    showAdded(m_list);
}

} // namespace quillo
