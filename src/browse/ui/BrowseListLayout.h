#pragma once

#include "design/M8Theme.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <QWidget>

class QSpacerItem;

#include <array>
#include <functional>

namespace quillo {

class M8Label;

// Which optional columns a browse list shows. A value.
struct BrowseColumns {
    bool kind = true;
    bool size = true;
    bool modified = true;

    // The column fit's candidates, in the order they are tried: kind goes first, then modified,
    // then size.
    static const std::array<BrowseColumns, 4> &candidates();

    bool operator==(const BrowseColumns &) const = default;
};

// The widths of a browse row's cells in points, measured once per type mode and scale so every
// row of every list lines up. A value; the measuring and its cache are GUI-thread only.
struct BrowseListMetrics {
    double nameMinimum = 0; // glyph, gap and a name of 24 characters
    double kind = 0;
    double size = 0;
    double modified = 0;
    double badgeCharacter = 0; // one badge character; may be fractional
    double trailing = 40;      // the audition button or selection dot
    double spacing = 12;
    double padding = 18;
    double badgeChrome = 18; // what a badge adds around its characters

    // The width of one line of `text` in `font` with `letterSpacing` points after every
    // character, not rounded. Tests pass their own.
    using TextWidth = std::function<double(const QString &text, const M8Theme::FontChoice &font,
                                           double letterSpacing)>;
    // QFontMetricsF in the theme's fonts.
    static TextWidth fontTextWidth();

    // The fonts the rows draw and these metrics measure.
    static M8Theme::FontChoice nameFont(const M8Theme::Typography &typography);
    static M8Theme::FontChoice labelFont(const M8Theme::Typography &typography);
    static M8Theme::FontChoice dataFont(const M8Theme::Typography &typography);
    static M8Theme::FontChoice badgeFont(const M8Theme::Typography &typography);
    static constexpr double kLabelTracking = 1;
    static constexpr double kBadgeTracking = 0.5;

    // The five measured widths for `typography`; the widest modified text is taken from dates
    // around 28 December 2026 23:58:59 in `zone`.
    static BrowseListMetrics measureColumns(const M8Theme::Typography &typography,
                                            const TextWidth &width = fontTextWidth(),
                                            const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The width a sidebar version row needs for its date and its "LATEST" badge side by side.
    static double sidebarRowWidth(const M8Theme::Typography &typography,
                                  const TextWidth &width = fontTextWidth());

    // The metrics with the sidebar row width, from the process-wide cache.
    struct Measured;
    static Measured forTypography(const M8Theme::Typography &typography);

    // The width a row needs with `columns` shown and `allowance` points more.
    double rowWidth(const BrowseColumns &columns, double allowance = 0) const;
    // The first candidate whose row width is at most `width`; all hidden when none is.
    BrowseColumns fitColumns(double width, double allowance = 0) const;

    bool operator==(const BrowseListMetrics &) const = default;
};

struct BrowseListMetrics::Measured {
    BrowseListMetrics metrics;
    double sidebarRowWidth = 0;

    bool operator==(const Measured &) const = default;
};

// Measured metrics per type mode and scale ("mono-md", "sans-xl" …): each combination is
// measured once. GUI thread.
class BrowseListMetricsCache
{
public:
    explicit BrowseListMetricsCache(
        BrowseListMetrics::TextWidth width = BrowseListMetrics::fontTextWidth());

    // The process's cache, measuring with the theme's fonts.
    static BrowseListMetricsCache &shared();
    static QString key(const M8Theme::Typography &typography);

    BrowseListMetrics::Measured measured(const M8Theme::Typography &typography);
    // How many typographies were measured so far.
    int measureCount() const { return m_measureCount; }
    qsizetype size() const { return m_entries.size(); }

private:
    BrowseListMetrics::TextWidth m_width;
    QHash<QString, BrowseListMetrics::Measured> m_entries;
    int m_measureCount = 0;
};

// The layout of a browse list: the metrics, its width and its shown columns. A value the views
// of a list share, so the rows and the column headers line up.
struct BrowseListLayout {
    BrowseListMetrics metrics;
    double width = 0;
    BrowseColumns columns;

    // Mono, medium, 1058 points wide, columns fitted: what a list shows when no view set one.
    static const BrowseListLayout &defaultLayout();

    // The width of a row's fixed cells: everything but the name's flexible part and the badge.
    double fixedWidth() const;
    // How many badge characters fit after the name; 0 when the room is negative or cannot be
    // computed (a width or badge character that is not a positive finite number).
    int badgeRoom() const;
    // The room a list that shows badges keeps for one: nine badge characters (rounded up),
    // the chrome and a 10-point gap; a badge character that is no positive finite number
    // counts as 0.
    double badgeAllowance() const;
    // This layout with its columns fitted anew to its own width with badgeAllowance() kept;
    // metrics and width unchanged.
    BrowseListLayout fittedForBadges() const;

    bool operator==(const BrowseListLayout &) const = default;
};

// The header line over a browse list: "NAME", then "KIND", "SIZE" and the modified title for
// the shown columns, aligned with the rows' cells. GUI thread.
class BrowseColumnHeaders : public QWidget
{
public:
    explicit BrowseColumnHeaders(const QString &modifiedTitle = QStringLiteral("MODIFIED"),
                                 QWidget *parent = nullptr);

    QString modifiedTitle() const { return m_modifiedTitle; }
    void setModifiedTitle(const QString &title);
    const BrowseListLayout &list() const { return m_list; }
    void setList(const BrowseListLayout &list);

    // The shown titles, left to right, as drawn (upper case).
    QStringList shownTitles() const;

private:
    void rebuild();

    QString m_modifiedTitle;
    BrowseListLayout m_list = BrowseListLayout::defaultLayout();
    M8Label *m_name;
    M8Label *m_kind;
    M8Label *m_size;
    M8Label *m_modified;
    QSpacerItem *m_trailing; // room over the rows' trailing cell: nothing to read
};

} // namespace quillo
