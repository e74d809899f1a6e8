/*
 * Shows the plug-in catalog as one painted list under a search field: grouped by maker, or as flat
 * hits with favorites first while a query is set. A change of catalog, query, open makers or
 * favorites ends in rowsChanged, which rebuilds m_shown and lets ListView recompute the row
 * positions that painting, hit tests and accessibility share. Rows are known by string ids, so
 * highlight and hover can outlive a rebuild. Keys reach handleKey from the search field and clicks
 * reach ListView; both end in choose or toggleMaker. Favorites are kept in QSettings and read
 * afresh when needed.
 */
#include "editor/ui/PluginBrowser.h"

#include "design/Glyphs.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8SearchField.h"
#include "design/components/OptionRowAccessible.h"
#include "design/components/RowHoverFade.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace quillo {

namespace {

constexpr int kSelectableRowHeight = 32;
constexpr int kListPadding = 4;
constexpr int kRowInset = 4;   // around each row button
constexpr int kRowPadding = 8; // inside it
constexpr int kStarSide = 20;

QFont browserFont(double base, QFont::Weight weight, bool tracked)
{
    QFont font = m8Typography().monoFont(base, weight);
    if (tracked)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

int headingHeight()
{
    // The 8 above and 4 below the text are the insets paintRow takes off a heading, so the two
    // must change together.
    return 8 + QFontMetrics(browserFont(9, QFont::Bold, true)).height() + 4;
}

int rowHeight(const PluginBrowser::Row &row)
{
    return row.kind == PluginBrowser::Row::Kind::heading ? headingHeight() : kSelectableRowHeight;
}

// Spaces and tabs at either end go; line ends stay.
QString trimmedQuery(const QString &query)
{
    const auto blank = [](QChar c) {
        // The category covers every Unicode space, such as the no-break space, while line ends
        // belong to other categories and stay.
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype from = 0;
    qsizetype to = query.size();
    while (from < to && blank(query.at(from)))
        ++from;
    while (to > from && blank(query.at(to - 1)))
        --to;
    return query.mid(from, to - from);
}

// The context becomes the prefix of the row's id, which lets one plug-in stand under FAVORITES and
// under its maker as two separate rows.
PluginBrowser::Row pluginRow(PluginBrowser::Entry entry, const QString &context, bool showsMaker)
{
    PluginBrowser::Row row;
    row.kind = PluginBrowser::Row::Kind::plugin;
    row.entry = std::move(entry);
    row.context = context;
    row.showsMaker = showsMaker;
    return row;
}

PluginBrowser::Row headingRow(const QString &title)
{
    PluginBrowser::Row row;
    row.kind = PluginBrowser::Row::Kind::heading;
    row.title = title;
    return row;
}

QString entryID(const PluginBrowser::Entry &entry)
{
    return QString::fromStdString(entry.id());
}

void drawStar(QPainter &painter, const QRectF &box, bool filled, const QColor &colour)
{
    if (filled) {
        Glyphs::draw(painter, u"star.fill", box, 10, QFont::Bold, colour);
        return;
    }
    // The outline of the filled star's shape.
    const QPainterPath shape = Glyphs::path(u"star.fill", QFont::Bold);
    const QRectF bounds = shape.boundingRect();
    // An empty shape has no size to divide by in the scale below.
    if (bounds.isEmpty())
        return;
    // Fits the longer side to 10 pixels: a shape 20 wide and 16 high is scaled by 0.5.
    const double scale = 10.0 / std::max(bounds.width(), bounds.height());
    painter.save();
    // The painter applies these in reverse: the shape's centre moves to the origin, is scaled
    // there, then moves to the centre of the box.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.setBrush(Qt::NoBrush);
    // Dividing by the scale cancels it, so the line is 1.4 pixels wide whatever size the glyph's
    // outline has.
    painter.setPen(QPen(colour, 1.4 / scale));
    painter.drawPath(shape);
    painter.restore();
}

} // namespace

// The rows, painted; only those in view are drawn. Tracks the hovered row for its fill.
// Assistive technology reads it as a list whose rows press as a click on them does.
class PluginBrowser::ListView : public QWidget, public M8Accessible
{
public:
    explicit ListView(PluginBrowser &browser)
        : QWidget(nullptr), m_browser(browser), m_hoverFade(new RowHoverFade(this))
    {
        connect(m_hoverFade, &RowHoverFade::rowChanged, this, qOverload<>(&QWidget::update));
        // Without tracking, move events arrive only while a button is held, and hovering would
        // show nothing.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("Plugins"));
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QAccessibleInterface *createAccessibleInterface(QWidget *self) override
    {
        const auto row = [this](int i) -> const Row & {
            return m_browser.m_shown[static_cast<std::size_t>(i)];
        };
        // These functions read m_shown when called, so the interface follows a rebuild without
        // being made anew. A press hands over a copy of the row, because toggling a maker replaces
        // m_shown while the row is still in use.
        return new OptionRowAccessible(
            self, QAccessible::List,
            {QAccessible::ListItem, [this] { return static_cast<int>(m_browser.m_shown.size()); },
             [row](int i) { return rowName(row(i)); }, [](int) { return QString(); },
             [this, row](int i) { return m_browser.m_highlighted == row(i).id(); },
             [row](int i) { return row(i).selectable(); }, [this](int i) { return rowRect(i); },
             [this, row](int i) { activate(Row(row(i))); }});
    }

    // Must run after each change of m_shown, since m_tops and m_shown are read with the same
    // index. Three maker rows of 32 give tops of 4, 36 and 68 and a height of 104, with the
    // padding at both ends.
    void relayout()
    {
        m_tops.clear();
        int y = kListPadding;
        for (const Row &row : m_browser.m_shown) {
            m_tops.push_back(y);
            y += rowHeight(row);
        }
        if (m_tops.empty()) {
            // The empty text fills the view.
            setMinimumHeight(0);
            // setFixedHeight set both limits for an earlier list, so both have to be lifted before
            // the widget can grow to the viewport.
            setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            setFixedHeight(y + kListPadding);
        }
        // A shorter list may no longer reach the hovered index.
        if (m_hovered >= static_cast<int>(m_tops.size()))
            setHoveredRow(-1);
        update();
    }

    QRect rowRect(int index) const
    {
        // An index outside the list gives a null rectangle, which contains no point.
        if (index < 0 || index >= static_cast<int>(m_tops.size()))
            return {};
        return {0, m_tops[static_cast<std::size_t>(index)], width(),
                rowHeight(m_browser.m_shown[static_cast<std::size_t>(index)])};
    }

    Hit hitAt(const QPoint &point) const
    {
        // Finds the first row that starts below the point; the one before it is the candidate.
        // With tops of 4, 36 and 68, a y of 40 stops at index 2 and so means row 1, while a y of 2
        // lies above the first row and hits nothing.
        const auto above = std::upper_bound(m_tops.begin(), m_tops.end(), point.y());
        if (above == m_tops.begin())
            return {};
        const int index = static_cast<int>(above - m_tops.begin()) - 1;
        // Rejects points below the last row, which the search alone would give to that row.
        if (!rowRect(index).contains(point))
            return {};
        const Row &row = m_browser.m_shown[static_cast<std::size_t>(index)];
        // Widens the 20-pixel star to a target of 24 by 32, as tall as the row, so a near miss
        // does not choose the plug-in instead.
        const bool star = row.kind == Row::Kind::plugin &&
                          starRect(rowRect(index)).adjusted(-2, -6, 2, 6).contains(point);
        return {index, star};
    }

    static QRectF starRect(const QRect &row)
    {
        // Equals the left edge of the content in paintRow. Painting and hit testing both use this
        // rectangle, so the star is clicked where it is drawn.
        const double x = row.left() + kRowInset + kRowPadding;
        return {x, row.center().y() + 0.5 - kStarSide / 2.0, double(kStarSide), double(kStarSide)};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const M8Theme::Palette &p = m8Palette();
        // Read once per paint, so the setting is not fetched and split again for each row.
        const QStringList favorites = m_browser.favoriteIDs();
        const QRect dirty = event->rect();
        if (const QString empty = m_browser.emptyText(); !empty.isEmpty()) {
            painter.setFont(browserFont(9, QFont::Bold, true));
            painter.setPen(p.ink2);
            painter.drawText(rect(), Qt::AlignCenter, empty);
            return;
        }
        for (std::size_t i = 0; i < m_browser.m_shown.size(); ++i) {
            const QRect box = rowRect(static_cast<int>(i));
            // Rows run from top to bottom, so those above the dirty area are skipped and the first
            // one below it ends the loop.
            if (box.bottom() < dirty.top())
                continue;
            if (box.top() > dirty.bottom())
                break;
            paintRow(painter, p, m_browser.m_shown[i], box, favorites);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        setHoveredRow(hitAt(event->position().toPoint()).row);
    }

    void leaveEvent(QEvent *) override { setHoveredRow(-1); }

    // Accepting the press makes this widget receive the release, where a click is carried out; the
    // default handler would pass the press on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const Hit hit = hitAt(event->position().toPoint());
        if (hit.row < 0)
            return;
        // A copy: the actions below change the rows.
        const Row row = m_browser.m_shown[static_cast<std::size_t>(hit.row)];
        if (row.kind == Row::Kind::plugin && hit.star)
            m_browser.toggleFavorite(row.entry);
        else
            activate(row);
    }

    bool event(QEvent *event) override
    {
        // Only the star has a tooltip. Its text depends on the favorites at that moment, so it is
        // built on request and not set on the widget.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const Hit hit = hitAt(help->pos());
            if (hit.row >= 0 && hit.star) {
                const Row &row = m_browser.m_shown[static_cast<std::size_t>(hit.row)];
                const bool favorite = m_browser.favoriteIDs().contains(entryID(row.entry));
                QToolTip::showText(help->globalPos(),
                                   favorite ? QStringLiteral("Remove from favorites")
                                            : QStringLiteral("Add to favorites"),
                                   this);
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        return QWidget::event(event);
    }

private:
    void setHoveredRow(int index)
    {
        // The fade is told the row's id and not its index, so it stays with the same row when
        // others are added or removed above it. An empty id stands for no row.
        m_hovered = index;
        const bool row = index >= 0 && index < static_cast<int>(m_browser.m_shown.size());
        m_hoverFade->setHovered(row ? m_browser.m_shown[static_cast<std::size_t>(index)].id()
                                    : QString());
    }

    // What a click on a row (off its star) does; takes a copy, as it changes the rows.
    void activate(const Row &row)
    {
        // The row must not lie in m_shown, which toggleMaker replaces before it is done with the
        // title. Headings do nothing.
        if (row.kind == Row::Kind::plugin)
            m_browser.choose(row.entry);
        else if (row.kind == Row::Kind::maker)
            m_browser.toggleMaker(row.title);
    }

    static QString rowName(const Row &row)
    {
        switch (row.kind) {
        case Row::Kind::heading:
            return row.title;
        case Row::Kind::maker:
            return QStringLiteral("%1, %2 plugins, %3")
                .arg(row.title)
                .arg(row.count)
                .arg(row.open ? QStringLiteral("open") : QStringLiteral("closed"));
        case Row::Kind::plugin:
            break;
        }
        const QString name = QString::fromStdString(row.entry.name);
        // The maker is spoken only where it is painted; under a maker's own row it would repeat
        // what was just read.
        return row.showsMaker && !row.entry.manufacturerName.empty()
                   ? name + QStringLiteral(", ") +
                         QString::fromStdString(row.entry.manufacturerName)
                   : name;
    }

    void paintRow(QPainter &painter, const M8Theme::Palette &p, const Row &row, const QRect &box,
                  const QStringList &favorites) const
    {
        if (row.kind == Row::Kind::heading) {
            painter.setFont(browserFont(9, QFont::Bold, true));
            painter.setPen(p.ink2);
            painter.drawText(box.adjusted(12, 8, -12, -4), Qt::AlignLeft | Qt::AlignVCenter,
                             row.title);
            return;
        }
        const QRect button = box.adjusted(kRowInset, 0, -kRowInset, 0);
        // The highlighted row is filled at once and fully, while a hovered one follows the fade's
        // level. Saving and restoring keeps that opacity away from the text drawn afterwards.
        const double fill =
            m_browser.m_highlighted == row.id() ? 1.0 : m_hoverFade->level(row.id());
        if (fill > 0) {
            painter.save();
            painter.setOpacity(fill);
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.bg3);
            painter.drawRoundedRect(button, 4, 4);
            painter.restore();
        }
        const QRect content = button.adjusted(kRowPadding, 0, -kRowPadding, 0);
        if (row.kind == Row::Kind::maker) {
            const QRectF chevron(content.left(), content.top(), 12, content.height());
            Glyphs::draw(painter, row.open ? u"chevron.down" : u"chevron.right", chevron, 9,
                         QFont::Bold, p.ink2);
            const QFont countFont = browserFont(9, QFont::Normal, false);
            const QString count = QString::number(row.count);
            const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
            painter.setFont(countFont);
            painter.setPen(p.ink2);
            painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, count);
            const QFont nameFont = browserFont(10, QFont::Bold, true);
            // Leaves 20 on the left for the chevron and its gap, and the count's width plus 8 on
            // the right, so a long name is cut before it reaches the number.
            const QRect name = content.adjusted(12 + 8, 0, -(countWidth + 8), 0);
            painter.setFont(nameFont);
            painter.setPen(p.ink1);
            painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(nameFont).elidedText(row.title.toUpper(), Qt::ElideRight,
                                                               name.width()));
            return;
        }
        const bool favorite = favorites.contains(entryID(row.entry));
        drawStar(painter, starRect(box), favorite, favorite ? p.ink0 : p.ink2);
        // The right limit for the name, moved left below when the maker takes part of the row.
        int right = content.right();
        if (row.showsMaker) {
            const QFont makerFont = browserFont(9, QFont::Normal, false);
            const QString maker = QString::fromStdString(row.entry.manufacturerName);
            // The maker gets at most half the content: in a row with 300 pixels of content, a
            // maker 200 wide is cut to 150 and the rest stays for the star and the name.
            const int makerWidth =
                std::min(QFontMetrics(makerFont).horizontalAdvance(maker), content.width() / 2);
            painter.setFont(makerFont);
            painter.setPen(p.ink2);
            const QRect makerBox(content.right() - makerWidth, content.top(), makerWidth,
                                 content.height());
            painter.drawText(makerBox, Qt::AlignRight | Qt::AlignVCenter,
                             QFontMetrics(makerFont).elidedText(maker, Qt::ElideRight, makerWidth));
            right = makerBox.left() - 8;
        }
        const QFont nameFont = browserFont(11, QFont::Normal, false);
        // In a very narrow row the space left can be negative, hence the floor of 0.
        const QRect name(content.left() + kStarSide + 8, content.top(),
                         std::max(0, right - content.left() - kStarSide - 8), content.height());
        // An unset current value equals no id, so no row takes the accent colour then.
        const bool current = m_browser.m_current == entryID(row.entry);
        painter.setFont(nameFont);
        painter.setPen(current ? Theme::current().m8AccentText() : p.ink0);
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(nameFont).elidedText(QString::fromStdString(row.entry.name),
                                                           Qt::ElideMiddle, name.width()));
    }

    PluginBrowser &m_browser;
    RowHoverFade *m_hoverFade;
    // The top of each row in m_shown at the same index, in ascending order, which the binary
    // search in hitAt relies on.
    std::vector<int> m_tops;
    // −1 while the pointer is on no row.
    int m_hovered = -1;
};

// The text identifies a row across rebuilds for highlight, hover and activation. toggleMaker
// builds the maker form by hand, so a change of that prefix must be made there as well.
QString PluginBrowser::Row::id() const
{
    switch (kind) {
    case Kind::heading:
        return QStringLiteral("heading-") + title;
    case Kind::maker:
        return QStringLiteral("maker-") + title;
    case Kind::plugin:
        return context + QLatin1Char('-') + entryID(entry);
    }
    return {};
}

// The groups point into `catalog`, which must outlive them unchanged. Only neighbours are
// compared, so the entries must already be ordered by maker: A, A, B gives two groups, but A, B, A
// gives three.
std::vector<PluginBrowser::MakerGroup> PluginBrowser::makerGroups(const std::vector<Entry> &catalog)
{
    std::vector<MakerGroup> groups;
    for (const Entry &entry : catalog) {
        const QString maker = QString::fromStdString(entry.manufacturerName);
        if (groups.empty() || groups.back().maker != maker)
            groups.push_back({maker, {}});
        groups.back().entries.push_back(&entry);
    }
    return groups;
}

QStringList PluginBrowser::favorites(const QString &raw)
{
    // Skipping empty parts makes an unset value an empty list instead of a list with one empty id.
    return raw.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString PluginBrowser::toggledFavorite(const QString &raw, const QString &id)
{
    QStringList list = favorites(raw);
    // A new favorite goes to the end, and rows lists the FAVORITES section in this stored order,
    // so it appears in the order of adding.
    if (const qsizetype at = list.indexOf(id); at >= 0)
        list.removeAt(at);
    else
        list.append(id);
    return list.join(QLatin1Char('\n'));
}

std::vector<PluginBrowser::Row> PluginBrowser::rows(const std::vector<Entry> &catalog,
                                                    const QString &query,
                                                    const QStringList &favorites,
                                                    const std::set<QString> &expanded)
{
    std::vector<Row> rows;
    // A query of blanks alone counts as none and leaves the grouped list in place.
    if (!trimmedQuery(query).isEmpty()) {
        std::vector<Entry> hits = EffectCatalog::matching(catalog, query);
        std::vector<Entry> others;
        rows.reserve(hits.size());
        // Splits the hits in one pass: favorites go straight into the rows, the others wait and
        // follow. Both parts keep the order in which matching returned them. The id is read before
        // the entry is moved from.
        for (Entry &hit : hits) {
            if (favorites.contains(entryID(hit)))
                rows.push_back(pluginRow(std::move(hit), QStringLiteral("hit"), true));
            else
                others.push_back(std::move(hit));
        }
        for (Entry &hit : others)
            rows.push_back(pluginRow(std::move(hit), QStringLiteral("hit"), true));
        return rows;
    }

    std::unordered_map<std::string, const Entry *> index;
    // try_emplace keeps the first entry when two share an id.
    for (const Entry &entry : catalog)
        index.try_emplace(entry.id(), &entry);
    std::vector<const Entry *> favoriteEntries;
    // A favorite missing from the catalog is passed over but stays in the setting, so it shows
    // again when its plug-in returns.
    for (const QString &id : favorites)
        if (const auto found = index.find(id.toStdString()); found != index.end())
            favoriteEntries.push_back(found->second);
    // Both headings depend on a favorite having been found; without one the list starts with the
    // makers.
    if (!favoriteEntries.empty()) {
        rows.push_back(headingRow(QStringLiteral("FAVORITES")));
        for (const Entry *entry : favoriteEntries)
            rows.push_back(pluginRow(*entry, QStringLiteral("favorite"), true));
        rows.push_back(headingRow(QStringLiteral("ALL")));
    }
    for (const MakerGroup &group : makerGroups(catalog)) {
        Row maker;
        maker.kind = Row::Kind::maker;
        maker.title = group.maker;
        maker.count = static_cast<int>(group.entries.size());
        maker.open = expanded.contains(group.maker);
        rows.push_back(maker);
        // A closed maker adds its own row alone, with the count still showing what it holds.
        if (maker.open)
            for (const Entry *entry : group.entries)
                rows.push_back(pluginRow(*entry, QStringLiteral("maker"), false));
    }
    return rows;
}

std::optional<QString> PluginBrowser::firstSelectableID(const std::vector<Row> &rows)
{
    const auto first =
        std::find_if(rows.begin(), rows.end(), [](const Row &r) { return r.selectable(); });
    if (first == rows.end())
        return std::nullopt;
    return first->id();
}

std::optional<QString> PluginBrowser::movedHighlight(const std::vector<Row> &rows,
                                                     const std::optional<QString> &highlighted,
                                                     int step)
{
    // Headings are left out, so a step goes over them to the next row that can be chosen.
    std::vector<QString> ids;
    for (const Row &row : rows)
        if (row.selectable())
            ids.push_back(row.id());
    if (ids.empty())
        return highlighted;
    const auto found = highlighted ? std::find(ids.begin(), ids.end(), *highlighted) : ids.end();
    // With no highlight, or one whose row is gone, moving down starts at the first row and moving
    // up at the last.
    if (found == ids.end())
        return step < 1 ? ids.back() : ids.front();
    // Signed, because a step up from the first row gives −1 before the clamp. The ends do not
    // wrap: with three rows, a step down from index 2 gives 3 and is held at 2.
    const auto at = static_cast<long>(found - ids.begin()) + step;
    return ids[static_cast<std::size_t>(std::clamp(at, 0L, static_cast<long>(ids.size()) - 1))];
}

QString PluginBrowser::emptyText(bool catalogEmpty, bool catalogLoaded)
{
    // An empty list over a filled catalog can only come from the query, since without one each
    // maker has a row.
    if (!catalogEmpty)
        return kNoMatch;
    return catalogLoaded ? kNoneInstalled : kReading;
}

PluginBrowser::PluginBrowser(QSettings &defaults, QWidget *parent)
    : QWidget(parent), m_defaults(defaults)
{
    setFixedSize(kSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_search = new M8SearchField(QStringLiteral("SEARCH PLUGINS"), this);
    m_search->setKeyHandler([this](const QKeyEvent &event) {
        return handleKey(event.key()) ? M8SearchField::KeyResult::handled
                                      : M8SearchField::KeyResult::ignored;
    });
    connect(m_search, &M8FieldFrame::textEdited, this, &PluginBrowser::setQuery);
    // Typing goes to the search however the browser is given the focus.
    setFocusProxy(m_search);
    auto *searchBox = new QWidget(this);
    auto *searchPad = new QVBoxLayout(searchBox);
    searchPad->setContentsMargins(8, 8, 8, 8);
    searchPad->addWidget(m_search);
    column->addWidget(searchBox);

    const auto rule = [this] {
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAutoFillBackground(false);
        // The line paints nothing itself; paintEvent finds it by this name and fills its area.
        line->setObjectName(QStringLiteral("rule"));
        return line;
    };
    column->addWidget(rule());

    m_scroller = new QScrollArea(this);
    m_scroller->setFrameShape(QFrame::NoFrame);
    // The search field keeps the focus; the arrow keys move through the list from there.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    // The list takes the viewport's width, while the fixed height from relayout lets it scroll.
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_list = new ListView(*this);
    m_scroller->setWidget(m_list);
    column->addWidget(m_scroller, 1);

    m_footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    auto *footerRule = new QWidget(m_footer);
    footerRule->setFixedHeight(1);
    footerRule->setObjectName(QStringLiteral("rule"));
    footerColumn->addWidget(footerRule);
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(8, 8, 8, 8);
    m_removeButton =
        new M8DangerButton(QStringLiteral("REMOVE"), QString(), M8ButtonSize::sm, m_footer);
    connect(m_removeButton, &M8DangerButton::clicked, this, &PluginBrowser::remove);
    footerRow->addWidget(m_removeButton);
    footerRow->addStretch(1);
    footerColumn->addLayout(footerRow);
    column->addWidget(m_footer);
    m_footer->hide();

    connect(&Theme::current(), &Theme::changed, this, [this] { update(); });
    // Comes last because it needs m_list to exist; it also sets up the text for the empty list.
    rowsChanged();
}

PluginBrowser::~PluginBrowser() = default;

void PluginBrowser::setCatalog(std::vector<Entry> catalog, bool loaded)
{
    // The rows in m_shown hold copies of their entries, so none refers to the old catalog. The
    // highlight may name a row that is gone, which moveHighlight and activateHighlight allow for.
    m_catalog = std::move(catalog);
    m_loaded = loaded;
    rowsChanged();
}

void PluginBrowser::setCurrent(std::optional<QString> current)
{
    // Affects the colour of a name and no row's place, so a repaint is enough.
    m_current = std::move(current);
    m_list->update();
}

void PluginBrowser::setOnSelect(std::function<void(const Entry &)> onSelect)
{
    m_onSelect = std::move(onSelect);
}

void PluginBrowser::setOnRemove(std::function<void()> onRemove)
{
    m_onRemove = std::move(onRemove);
    // Passing an empty function takes the remove button away again.
    m_footer->setVisible(static_cast<bool>(m_onRemove));
}

void PluginBrowser::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // Stored before the field is written, so a call coming back from setText would find the query
    // unchanged and stop above.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rowsChanged();
    // Follows rowsChanged because the id is taken from the new rows and scrolling to it needs
    // their new positions. Return then acts on the first row without an arrow key.
    setHighlighted(firstSelectableID(m_shown));
}

QStringList PluginBrowser::favoriteIDs() const
{
    return favorites(m_defaults.value(kFavoritesKey, QString()).toString());
}

std::vector<PluginBrowser::Row> PluginBrowser::rows() const
{
    return rows(m_catalog, m_query, favoriteIDs(), m_expanded);
}

QString PluginBrowser::emptyText() const
{
    return m_shown.empty() ? emptyText(m_catalog.empty(), m_loaded) : QString();
}

void PluginBrowser::choose(const Entry &entry)
{
    // The callback runs before the browser asks to be dismissed. It may set a new catalog, so
    // callers pass an entry that lies in neither m_catalog nor m_shown.
    if (m_onSelect)
        m_onSelect(entry);
    Q_EMIT dismissRequested();
}

void PluginBrowser::remove()
{
    if (m_onRemove)
        m_onRemove();
    Q_EMIT dismissRequested();
}

void PluginBrowser::toggleFavorite(const Entry &entry)
{
    const QString raw = m_defaults.value(kFavoritesKey, QString()).toString();
    // Has to be written before rowsChanged, which reads the favorites back from the settings.
    m_defaults.setValue(kFavoritesKey, toggledFavorite(raw, entryID(entry)));
    rowsChanged();
}

void PluginBrowser::toggleMaker(const QString &maker)
{
    // erase returns how many it removed, so 0 means the maker was closed and is now opened.
    if (!m_expanded.erase(maker))
        m_expanded.insert(maker);
    rowsChanged();
    // Keeps the highlight on the maker, so pressing Return again reverses the change.
    setHighlighted(QStringLiteral("maker-") + maker);
}

void PluginBrowser::moveHighlight(int step)
{
    setHighlighted(movedHighlight(rows(), m_highlighted, step));
}

void PluginBrowser::activateHighlight()
{
    if (!m_highlighted)
        return;
    // This local list keeps the found row alive while choose or toggleMaker changes m_shown.
    const std::vector<Row> listed = rows();
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const Row &row) { return row.id() == *m_highlighted; });
    if (found == listed.end())
        return;
    if (found->kind == Row::Kind::plugin)
        choose(found->entry);
    else if (found->kind == Row::Kind::maker)
        toggleMaker(found->title);
}

bool PluginBrowser::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
        moveHighlight(1);
        return true;
    case Qt::Key_Up:
        moveHighlight(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateHighlight();
        return true;
    case Qt::Key_Escape:
        // The first Escape clears a query, and only the next one, with the field empty, asks to
        // close.
        if (m_query.isEmpty())
            Q_EMIT dismissRequested();
        else
            setQuery(QString());
        return true;
    // Other keys are reported as ignored, which leaves them to the search field for typing.
    default:
        return false;
    }
}

QWidget *PluginBrowser::list() const
{
    return m_list;
}

PluginBrowser::Hit PluginBrowser::hitAt(const QPoint &point) const
{
    return m_list->hitAt(point);
}

QRect PluginBrowser::rowRect(int row) const
{
    return m_list->rowRect(row);
}

void PluginBrowser::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_search->setFocused(true);
}

void PluginBrowser::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const M8Theme::Palette &p = m8Palette();
    painter.fillRect(rect(), p.bg1);
    // The search covers nested children, so it also finds the footer's line, which is skipped
    // while the footer is hidden. mapTo is needed because that line's position is relative to the
    // footer.
    for (const QWidget *line : findChildren<QWidget *>(QStringLiteral("rule")))
        if (line->isVisible())
            painter.fillRect(QRect(line->mapTo(this, QPoint(0, 0)), line->size()), p.border1);
}

void PluginBrowser::setHighlighted(std::optional<QString> id)
{
    if (id == m_highlighted)
        return;
    m_highlighted = std::move(id);
    m_list->update();
    if (!m_highlighted)
        return;
    // An id without a row in m_shown is still stored, but nothing scrolls.
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        if (m_shown[i].id() == *m_highlighted) {
            const QRect box = m_list->rowRect(static_cast<int>(i));
            // Half the row's height as the margin around its centre brings the whole row into
            // view: for a row at 68 of height 32, the centre is 83 and the margin 16.
            m_scroller->ensureVisible(box.center().x(), box.center().y(), 0, box.height() / 2);
            break;
        }
    }
}

void PluginBrowser::rowsChanged()
{
    // The rows must be replaced before relayout, which measures them; until it has run, m_tops
    // still describes the old list.
    m_shown = rows();
    m_list->relayout();
    update();
}

} // namespace quillo
