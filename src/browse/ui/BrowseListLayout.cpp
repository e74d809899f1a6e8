/*
 * Works out how wide each cell of a browse row must be, which optional columns a list of a given
 * width can show, and how the header line over them is laid out. The widths come from sample texts
 * measured in the theme's fonts; forTypography() keeps them in a process-wide cache. A
 * BrowseListLayout joins such metrics with a list width and the columns fitted to it, and
 * BrowseColumnHeaders::rebuild() sizes its cells from that value. rowWidth() and fixedWidth() add
 * up the same cells, so a change to one must be made in the other.
 */
#include "browse/ui/BrowseListLayout.h"

#include "browse/BrowseLabels.h"
#include "browse/ui/BrowseRowBadge.h"
#include "design/components/M8Label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {

namespace {

using M8Theme::TextRole;

double roleSize(const M8Theme::Typography &typography, TextRole role)
{
    return M8Theme::scaledSize(M8Theme::baseSize(role), typography.scale);
}

M8Theme::FontChoice monoChoice(const M8Theme::Typography &typography, TextRole role,
                               QFont::Weight weight)
{
    return {roleSize(typography, role), weight, M8Theme::FontDesign::monospaced};
}

double widest(const QStringList &texts, const M8Theme::FontChoice &font, double letterSpacing,
              const BrowseListMetrics::TextWidth &width)
{
    // Each text is rounded up before the comparison, so the result is in whole points, and an
    // empty list gives 0. A width that is NaN loses the comparison and is passed over.
    double most = 0;
    for (const QString &text : texts)
        most = std::max(most, std::ceil(width(text, font, letterSpacing)));
    return most;
}

// The texts a modified column can show, around a fixed moment late in a year.
QStringList modifiedSamples(const QTimeZone &zone)
{
    QDateTime reference(QDate(2026, 12, 28), QTime(23, 58, 59), zone);
    // A zone that is not valid makes the reference invalid too; the current moment then stands in
    // for it.
    if (!reference.isValid())
        reference = QDateTime::currentDateTime().toTimeZone(zone);
    QStringList samples{browseNumericDateText(reference.date())};
    // Seconds before the reference: half a minute, a second short of an hour, two hours, one day
    // and 40 days, which lands on 18 November. The spread draws differently aged labels from
    // relativeTimeLabel(), so the column is not measured for one age alone.
    for (const qint64 before : {30, 3'599, 7'200, 86'400, 3'456'000})
        samples.append(
            BrowseLabels::relativeTimeLabel(reference.addSecs(-before), reference, zone));
    return samples;
}

} // namespace

const std::array<BrowseColumns, 4> &BrowseColumns::candidates()
{
    // Each entry hides one more column than the entry before it, so the row widths never grow
    // along the list. fitColumns() relies on this order and on the last entry hiding everything.
    static constexpr std::array<BrowseColumns, 4> list{{
        {true, true, true},
        {false, true, true},
        {false, true, false},
        {false, false, false},
    }};
    return list;
}

BrowseListMetrics::TextWidth BrowseListMetrics::fontTextWidth()
{
    // Builds a font and its metrics on every call, which is why callers go through the cache.
    return [](const QString &text, const M8Theme::FontChoice &choice, double letterSpacing) {
        QFont font = M8Theme::font(choice);
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        return QFontMetricsF(font).horizontalAdvance(text);
    };
}

M8Theme::FontChoice BrowseListMetrics::nameFont(const M8Theme::Typography &typography)
{
    return typography.fontChoice(TextRole::title, QFont::Medium);
}

M8Theme::FontChoice BrowseListMetrics::labelFont(const M8Theme::Typography &typography)
{
    return monoChoice(typography, TextRole::micro, QFont::DemiBold);
}

M8Theme::FontChoice BrowseListMetrics::dataFont(const M8Theme::Typography &typography)
{
    return monoChoice(typography, TextRole::small, QFont::Normal);
}

M8Theme::FontChoice BrowseListMetrics::badgeFont(const M8Theme::Typography &typography)
{
    return monoChoice(typography, TextRole::micro, QFont::Bold);
}

BrowseListMetrics BrowseListMetrics::measureColumns(const M8Theme::Typography &typography,
                                                    const TextWidth &width, const QTimeZone &zone)
{
    // Starts with the fixed trailing, spacing, padding and badge chrome from the header; only the
    // five measured widths are filled in below.
    BrowseListMetrics m;
    // The row's 14-point glyph and the 10-point gap before the name.
    m.nameMinimum =
        widest({QStringLiteral("abcdefghijklmnopqrstuvwx")}, nameFont(typography), 0, width) + 24;
    m.kind = widest({QStringLiteral("SONG"), QStringLiteral("INST"), QStringLiteral("THEME"),
                     QStringLiteral("SCALE"), QStringLiteral("WWWWW")},
                    labelFont(typography), kLabelTracking, width);
    m.size = widest({QStringLiteral("888.8 MB"), QStringLiteral("8888 items")},
                    dataFont(typography), 0, width);
    m.modified = widest(modifiedSamples(zone), dataFont(typography), 0, width);
    // Rounded up as a whole, so one character may be fractional.
    m.badgeCharacter =
        std::ceil(width(QString(100, u'W'), badgeFont(typography), kBadgeTracking)) / 100;
    return m;
}

double BrowseListMetrics::sidebarRowWidth(const M8Theme::Typography &typography,
                                          const TextWidth &width)
{
    const double date = widest({QStringLiteral("88-88 · 88:88")},
                               monoChoice(typography, TextRole::body, QFont::Normal), 0, width);
    const double latest = widest({QStringLiteral("LATEST")},
                                 monoChoice(typography, TextRole::micro, QFont::Bold), 1, width);
    return date + 81 + latest;
}

BrowseListMetrics::Measured BrowseListMetrics::forTypography(const M8Theme::Typography &typography)
{
    // The shared cache measures with the theme's fonts and the system time zone; for another
    // measurer or zone, call measureColumns() directly.
    return BrowseListMetricsCache::shared().measured(typography);
}

double BrowseListMetrics::rowWidth(const BrowseColumns &columns, double allowance) const
{
    // The base holds one spacing, and each shown column brings its own. With a nameMinimum of 200
    // and the default constants it is 200 + 36 + 12 + 40 = 288 before the allowance.
    double width = nameMinimum + 2 * padding + spacing + trailing + allowance;
    if (columns.kind)
        width += spacing + kind;
    if (columns.size)
        width += spacing + size;
    if (columns.modified)
        width += spacing + modified;
    return width;
}

// Take a nameMinimum of 200, kind 40, size 80 and modified 90: the candidates need 534, 482, 380
// and 288 points. A width of 500 hides only kind; with an allowance of 102 the needs become 636,
// 584 and 482, so size alone stays. A width that is NaN fits no candidate.
BrowseColumns BrowseListMetrics::fitColumns(double width, double allowance) const
{
    for (const BrowseColumns &candidate : BrowseColumns::candidates())
        if (rowWidth(candidate, allowance) <= width)
            return candidate;
    return BrowseColumns::candidates().back();
}

BrowseListMetricsCache::BrowseListMetricsCache(BrowseListMetrics::TextWidth width)
    : m_width(std::move(width))
{}

BrowseListMetricsCache &BrowseListMetricsCache::shared()
{
    static BrowseListMetricsCache cache;
    return cache;
}

QString BrowseListMetricsCache::key(const M8Theme::Typography &typography)
{
    // Whatever in a typography changes the measured fonts must be part of this key, or two
    // typographies would share one entry.
    return M8Theme::rawValue(typography.mode) + u'-' + M8Theme::rawValue(typography.scale);
}

BrowseListMetrics::Measured BrowseListMetricsCache::measured(const M8Theme::Typography &typography)
{
    const QString entryKey = key(typography);
    if (const auto found = m_entries.constFind(entryKey); found != m_entries.cend())
        return *found;
    // Reached only on a miss, and entries are never removed, so the count stays equal to size().
    ++m_measureCount;
    const BrowseListMetrics::Measured made{BrowseListMetrics::measureColumns(typography, m_width),
                                           BrowseListMetrics::sidebarRowWidth(typography, m_width)};
    m_entries.insert(entryKey, made);
    return made;
}

const BrowseListLayout &BrowseListLayout::defaultLayout()
{
    // Runs once, on the first call, and measures without the shared cache. QFontMetricsF needs the
    // QGuiApplication, so no header or layout may ask for this before the application exists.
    static const BrowseListLayout layout = [] {
        BrowseListLayout made;
        made.metrics = BrowseListMetrics::measureColumns(M8Theme::Typography{});
        made.width = 1058;
        made.columns = made.metrics.fitColumns(made.width);
        return made;
    }();
    return layout;
}

double BrowseListLayout::fixedWidth() const
{
    // The same sum as rowWidth() without an allowance, so badgeRoom() divides exactly the width
    // that the column fit left over.
    double fixed = metrics.trailing + metrics.spacing + metrics.nameMinimum + 2 * metrics.padding;
    if (columns.kind)
        fixed += metrics.kind + metrics.spacing;
    if (columns.size)
        fixed += metrics.size + metrics.spacing;
    if (columns.modified)
        fixed += metrics.modified + metrics.spacing;
    return fixed;
}

double BrowseListLayout::badgeAllowance() const
{
    const double character = metrics.badgeCharacter > 0 && std::isfinite(metrics.badgeCharacter)
                                 ? metrics.badgeCharacter
                                 : 0.0;
    // With a badge character of 8.13 points, 9 × 8.13 = 73.17 rounds up to 74, and 74 + 18 + 10
    // keeps 102 points.
    return std::ceil(9 * character) + metrics.badgeChrome + 10;
}

BrowseListLayout BrowseListLayout::fittedForBadges() const
{
    BrowseListLayout fitted = *this;
    // Starts again from all candidates, not from the columns shown now, so a hidden column can
    // come back if it fits.
    fitted.columns = metrics.fitColumns(width, badgeAllowance());
    return fitted;
}

int BrowseListLayout::badgeRoom() const
{
    // A character width of 0 (a font that measured nothing) or a width that is no number would
    // divide into infinity or NaN, and converting that to int is undefined: no room then.
    if (!(metrics.badgeCharacter > 0) || !std::isfinite(metrics.badgeCharacter))
        return 0;
    // The same 10-point gap and chrome as in badgeAllowance(). A width of 500 with 380 fixed
    // leaves 92 points, or 11 whole characters of 8.13.
    const double room = (width - fixedWidth() - 10 - metrics.badgeChrome) / metrics.badgeCharacter;
    if (!std::isfinite(room) || room <= 0)
        return 0;
    // Capped before the conversion, since a double beyond the range of int has no defined result.
    return int(std::min(std::trunc(room), double(std::numeric_limits<int>::max())));
}

// The labels start without a parent and are adopted when their cells enter the layout, which also
// takes over the spacer. m_list already holds the default layout here, and rebuild() must come
// last because it looks up the row layout and each label's cell.
BrowseColumnHeaders::BrowseColumnHeaders(const QString &modifiedTitle, QWidget *parent)
    : QWidget(parent), m_modifiedTitle(modifiedTitle), m_name(new M8Label(QStringLiteral("Name"))),
      m_kind(new M8Label(QStringLiteral("Kind"))), m_size(new M8Label(QStringLiteral("Size"))),
      m_modified(new M8Label(modifiedTitle)),
      m_trailing(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
{
    auto *row = new QHBoxLayout(this);
    // Each title sits in a cell as wide as the rows' cell below it.
    const auto cell = [row](M8Label *label, Qt::Alignment alignment, int stretch) {
        auto *box = new QWidget;
        auto *boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(label, 0, alignment | Qt::AlignVCenter);
        row->addWidget(box, stretch);
        return box;
    };
    cell(m_name, Qt::AlignLeft, 1)->setContentsMargins(24, 0, 0, 0); // over the rows' glyph
    cell(m_kind, Qt::AlignLeft, 0);
    cell(m_size, Qt::AlignRight, 0);
    cell(m_modified, Qt::AlignRight, 0);
    row->addSpacerItem(m_trailing);
    rebuild();
}

void BrowseColumnHeaders::setModifiedTitle(const QString &title)
{
    if (title == m_modifiedTitle)
        return;
    m_modifiedTitle = title;
    // The column's width comes from the metrics and not from the title, so no rebuild is needed.
    m_modified->setCaption(title);
}

void BrowseColumnHeaders::setList(const BrowseListLayout &list)
{
    if (list == m_list)
        return;
    m_list = list;
    rebuild();
}

QStringList BrowseColumnHeaders::shownTitles() const
{
    QStringList titles;
    // isVisibleTo() answers as if the headers themselves were shown, so the titles are right even
    // before the window opens.
    for (const M8Label *label : {m_name, m_kind, m_size, m_modified})
        if (label->parentWidget()->isVisibleTo(this))
            titles.append(label->text());
    return titles;
}

void BrowseColumnHeaders::rebuild()
{
    const BrowseListMetrics &m = m_list.metrics;
    // The cast holds as long as the constructor installs a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setSpacing(int(m.spacing));
    row->setContentsMargins(int(m.padding), 6, int(m.padding), 6);
    const auto place = [](M8Label *label, bool shown, double width) {
        // The label's parent is the cell made in the constructor; sizing and hiding that cell
        // makes the row close up over a hidden column.
        QWidget *box = label->parentWidget();
        box->setFixedWidth(int(std::ceil(width)));
        box->setVisible(shown);
    };
    place(m_kind, m_list.columns.kind, m.kind);
    place(m_size, m_list.columns.size, m.size);
    place(m_modified, m_list.columns.modified, m.modified);
    m_trailing->changeSize(int(m.trailing), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Resizing a spacer does not tell its layout, so the layout is marked stale by hand.
    layout()->invalidate();
}

} // namespace quillo
