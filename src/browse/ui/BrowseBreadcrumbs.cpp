/*
 * Shows a path as a row of clickable crumbs and folds it when the width runs short. A change of
 * path, root title, summary, font or style goes to rebuild(), which computes the candidate lines
 * anew and drops the shown widgets; a resize or a new count goes straight to layoutLine(). That
 * method picks a line with chosenLine(), has showLine() make its widgets if the choice changed,
 * and places them by hand, as there is no QLayout. m_shown indexes m_lines and tells which line
 * m_lineWidgets stands for, with -1 for none.
 */
#include "browse/ui/BrowseBreadcrumbs.h"

#include "core/CountText.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

constexpr double kCrumbSize = 13;
constexpr double kCountSize = 11;
constexpr double kSummaryTracking = 1;

QFont crumbFont(bool isCurrent)
{
    return Theme::current().m8Typography().monoFont(kCrumbSize,
                                                    isCurrent ? QFont::DemiBold : QFont::Normal);
}

// Rounded up because widgets are whole pixels wide: 40.2 gives 41, whereas 40 would cut the title.
// BreadcrumbButton::sizeHint() and layoutLine() both measure with this, so a line judged to fit
// gets the crumb widths it was judged by.
double crumbTitleWidth(const QString &title, bool isCurrent)
{
    return std::ceil(QFontMetricsF(crumbFont(isCurrent)).horizontalAdvance(title));
}

// Moves the channels, alpha included, the given share of the way: from 0.2 to 0.8 at 0.5 gives
// 0.5. An amount between 0 and 1 keeps the result in the range QColor takes.
QColor mixed(const QColor &from, const QColor &to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

} // namespace

BreadcrumbButton::BreadcrumbButton(const QString &title, bool isCurrent, QWidget *parent)
    : QAbstractButton(parent), m_isCurrent(isCurrent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it, a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // color() reads the hover amount while painting, so a change of it needs a repaint.
    connect(&m_hover, &M8HoverModifier::amountChanged, this, qOverload<>(&QWidget::update));
}

QFont BreadcrumbButton::titleFont() const
{
    return crumbFont(m_isCurrent);
}

QColor BreadcrumbButton::color() const
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    if (m_isCurrent)
        return p.ink0;
    return mixed(p.ink2, p.ink0, m_hover.amount());
}

QString BreadcrumbButton::shownTitle() const
{
    return QFontMetricsF(titleFont()).elidedText(text(), Qt::ElideMiddle, width());
}

QSize BreadcrumbButton::sizeHint() const
{
    return {int(crumbTitleWidth(text(), m_isCurrent)),
            int(std::ceil(QFontMetricsF(titleFont()).height()))};
}

QSize BreadcrumbButton::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void BreadcrumbButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(color());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    // No room around a crumb for a ring: the keyboard's focus underlines it.
    if (KeyboardFocus::showsRing(*this)) {
        const QString shown = shownTitle();
        // The underline follows the drawn title, not the whole button; the cap keeps it inside
        // when even the elided text is wider.
        const double width =
            std::min(QFontMetricsF(titleFont()).horizontalAdvance(shown), double(this->width()));
        painter.fillRect(QRectF(0, height() - 2, width, 2), Theme::current().m8Accent());
    }
}

void BreadcrumbButton::enterEvent(QEnterEvent *event)
{
    m_hover.setPointerInside(true);
    QAbstractButton::enterEvent(event);
}

void BreadcrumbButton::leaveEvent(QEvent *event)
{
    m_hover.setPointerInside(false);
    QAbstractButton::leaveEvent(event);
}

void BreadcrumbButton::keyPressEvent(QKeyEvent *event)
{
    if (!KeyboardFocus::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

void BreadcrumbButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_hover.setEnabled(isEnabled());
    QAbstractButton::changeEvent(event);
}

// For 3 folders k runs 3, 2, 1 and gives starts 0, 1 and 2 with the root shown; the fallback
// without the root starts at 2 as well. lower keeps the current folder out of the fold. With 0 or
// 1 folders the fallback starts at 0 and its "…" stands for the root alone. The result has at
// least two lines, so there is one to choose even for an empty path.
QList<BrowseBreadcrumbs::Line> BrowseBreadcrumbs::candidateLines(int pathCount)
{
    const int n = std::max(pathCount, 0);
    const int lower = n > 0 ? 1 : 0;
    QList<Line> lines;
    for (int k = n; k >= lower; --k)
        lines.append({true, n - k > 0, n - k, true});
    lines.append({false, true, n - lower, false});
    return lines;
}

// Must count the same elements that showLine() creates, with a gap before each one after the
// prompt. With a prompt of 16, a separator of 8, and a root and a single folder of 40 each, the
// width is 16 + (8 + 40) + (2 × 8 + 8 + 40) = 128.
double BrowseBreadcrumbs::idealWidth(const Line &line, const QStringList &path,
                                     const QString &rootTitle, const CrumbWidth &crumbWidth,
                                     double promptWidth, double separatorWidth)
{
    const qsizetype n = path.size();
    double width = promptWidth;
    if (line.rootShown)
        width += kSpacing + crumbWidth(rootTitle, n == 0);
    if (line.folded) {
        if (line.rootShown)
            width += kSpacing + separatorWidth;
        width += kSpacing + crumbWidth(QStringLiteral("…"), false);
    }
    for (qsizetype i = line.start; i < n; ++i)
        width += 2 * kSpacing + separatorWidth + crumbWidth(path.at(i), i == n - 1);
    return width;
}

int BrowseBreadcrumbs::chosenLine(const QList<Line> &lines, const QStringList &path,
                                  const QString &rootTitle, double available,
                                  const CrumbWidth &crumbWidth, double promptWidth,
                                  double separatorWidth)
{
    // The last line is not measured: it is the answer when the others are too wide, even if it
    // does not fit either. With widths of 300, 220 and 150 before it and 230 available, the result
    // is 1.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (idealWidth(lines.at(i), path, rootTitle, crumbWidth, promptWidth, separatorWidth) <=
            available)
            return int(i);
    }
    return int(lines.size()) - 1;
}

QString BrowseBreadcrumbs::foldedHelp(const QString &rootTitle, const QStringList &path, int start)
{
    QStringList parts{rootTitle};
    // start is also the number of folded folders: root SD, path A, B, C and start 2 give "SD / A /
    // B".
    parts += path.mid(0, std::clamp<qsizetype>(start, 0, path.size()));
    return parts.join(QStringLiteral(" / "));
}

QString BrowseBreadcrumbs::itemCountText(std::optional<int> itemCount)
{
    return itemCount ? countText(*itemCount, QStringLiteral("item")) : QStringLiteral("… items");
}

BrowseBreadcrumbs::BrowseBreadcrumbs(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_count = new LineText(
        itemCountText(std::nullopt),
        {[] { return Theme::current().m8Typography().monoFont(kCountSize, QFont::Normal); },
         [] { return Theme::current().m8Palette().ink2; }},
        this);
    m_summaryText =
        new LineText(QString(),
                     {[] {
                          QFont font =
                              Theme::current().m8Typography().monoFont(kCountSize, QFont::Normal);
                          font.setLetterSpacing(QFont::AbsoluteSpacing, kSummaryTracking);
                          return font;
                      },
                      [] { return Theme::current().m8AccentText(); }, Qt::ElideRight},
                     this);
    m_summaryText->hide();
    // Needs both texts above, and fills m_lines, which layoutLine() relies on when a resize
    // arrives.
    rebuild();
}

void BrowseBreadcrumbs::setPath(const QStringList &path)
{
    // An equal path keeps the crumb widgets, and with them their keyboard focus and hover.
    if (path == m_path)
        return;
    m_path = path;
    rebuild();
}

void BrowseBreadcrumbs::setItemCount(std::optional<int> itemCount)
{
    if (itemCount == m_itemCount)
        return;
    m_itemCount = itemCount;
    // Set even while a summary hides it, so the count is current when the summary goes. Its width
    // decides the room left for the crumbs, hence the new layout.
    m_count->setText(itemCountText(itemCount));
    layoutLine();
}

void BrowseBreadcrumbs::setSummary(const std::optional<QString> &summary)
{
    if (summary == m_summary)
        return;
    m_summary = summary;
    rebuild();
}

void BrowseBreadcrumbs::setRootTitle(const QString &rootTitle)
{
    if (rootTitle == m_rootTitle)
        return;
    m_rootTitle = rootTitle;
    rebuild();
}

std::optional<BrowseBreadcrumbs::Line> BrowseBreadcrumbs::shownLine() const
{
    if (m_summary || m_shown < 0)
        return std::nullopt;
    return m_lines.at(m_shown);
}

QList<BreadcrumbButton *> BrowseBreadcrumbs::crumbs() const
{
    QList<BreadcrumbButton *> found;
    for (QWidget *widget : m_lineWidgets) {
        // The prompt and separators are LineText widgets in the same list; the cast leaves them
        // out.
        if (auto *crumb = qobject_cast<BreadcrumbButton *>(widget))
            found.append(crumb);
    }
    return found;
}

QString BrowseBreadcrumbs::itemCount() const
{
    return m_summary ? QString() : m_count->text();
}

QString BrowseBreadcrumbs::shownSummary() const
{
    return m_summary.value_or(QString());
}

QSize BrowseBreadcrumbs::sizeHint() const
{
    // The taller of the two weights, so the bar's height does not depend on which crumbs are
    // shown.
    const double line =
        std::max(QFontMetricsF(crumbFont(true)).height(), QFontMetricsF(crumbFont(false)).height());
    return {2 * kHorizontalPadding + 200, int(std::ceil(line)) + 2 * kVerticalPadding};
}

QSize BrowseBreadcrumbs::minimumSizeHint() const
{
    return {2 * kHorizontalPadding, sizeHint().height()};
}

void BrowseBreadcrumbs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLine();
}

void BrowseBreadcrumbs::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rebuild();
}

void BrowseBreadcrumbs::rebuild()
{
    m_lines = candidateLines(int(m_path.size()));
    // Resetting m_shown makes layoutLine() call showLine() even if the new path picks the same
    // index as the old one; otherwise the crumbs of the old path would stay.
    clearLine();
    m_summaryText->setVisible(m_summary.has_value());
    m_count->setVisible(!m_summary);
    m_summaryText->setText(m_summary.value_or(QString()));
    layoutLine();
}

void BrowseBreadcrumbs::clearLine()
{
    qDeleteAll(m_lineWidgets);
    m_lineWidgets.clear();
    m_shown = -1;
}

double BrowseBreadcrumbs::crumbArea() const
{
    // Takes off both paddings, the count and the gap before it: a width of 400 and a count of 60
    // leave 400 - 36 - 8 - 60 = 296. In a very narrow bar this is negative, and the fallback is
    // taken.
    return width() - 2 * kHorizontalPadding - kSpacing - m_count->sizeHint().width();
}

LineText *BrowseBreadcrumbs::addSymbol(const QString &text)
{
    auto *symbol = new LineText(
        text, {[] { return crumbFont(false); }, [] { return Theme::current().m8Palette().ink3; }},
        this);
    m_lineWidgets.append(symbol);
    return symbol;
}

BreadcrumbButton *BrowseBreadcrumbs::addCrumb(const QString &title, bool isCurrent,
                                              std::function<void()> act)
{
    auto *crumb = new BreadcrumbButton(title, isCurrent, this);
    connect(crumb, &QAbstractButton::clicked, this, std::move(act));
    // The order of this list is the order on screen, as layoutLine() places the widgets by it from
    // left to right.
    m_lineWidgets.append(crumb);
    return crumb;
}

void BrowseBreadcrumbs::showLine(int index)
{
    clearLine();
    m_shown = index;
    const Line line = m_lines.at(index);
    const int n = int(m_path.size());
    // The handlers are looked up at the click, so setOnRoot() and setOnJump() also work for crumbs
    // already shown.
    const auto root = [this] {
        if (m_onRoot)
            m_onRoot();
    };
    const auto jump = [this](int to) {
        if (m_onJump)
            m_onJump(to);
    };
    addSymbol(QStringLiteral("~/"));
    if (line.rootShown)
        addCrumb(m_rootTitle, n == 0, root);
    if (line.folded) {
        if (line.rootShown)
            addSymbol(QStringLiteral("/"));
        const int start = line.start;
        // Leads to the deepest folded folder: for A, B, C with start 2 it jumps to index 1, which
        // is B. With start 0 no folder is folded, so it goes to the root.
        BreadcrumbButton *fold = addCrumb(QStringLiteral("…"), false, [root, jump, start] {
            if (start == 0)
                root();
            else
                jump(start - 1);
        });
        fold->setToolTip(foldedHelp(m_rootTitle, m_path, start));
    }
    for (int i = line.start; i < n; ++i) {
        addSymbol(QStringLiteral("/"));
        addCrumb(m_path.at(i), i == n - 1, [jump, i] { jump(i); });
    }
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    for (QWidget *widget : m_lineWidgets)
        widget->show();
}

void BrowseBreadcrumbs::layoutLine()
{
    const int rowHeight = height() - 2 * kVerticalPadding;
    const auto place = [&](QWidget *widget, int x, int w) {
        const int h = widget->sizeHint().height();
        widget->setGeometry(x, kVerticalPadding + (rowHeight - h) / 2, std::max(w, 0), h);
    };
    // Returns before a line is chosen, so while a summary shows there are no crumb widgets and
    // m_shown stays -1.
    if (m_summary) {
        place(m_summaryText, kHorizontalPadding, width() - 2 * kHorizontalPadding);
        return;
    }
    // Measured from the font, as the widgets of a line do not exist until it is chosen.
    const double prompt =
        std::ceil(QFontMetricsF(crumbFont(false)).horizontalAdvance(QStringLiteral("~/")));
    const double separator = std::ceil(QFontMetricsF(crumbFont(false)).horizontalAdvance(u'/'));
    const double available = crumbArea();
    const int chosen =
        chosenLine(m_lines, m_path, m_rootTitle, available, crumbTitleWidth, prompt, separator);
    // A resize that ends on the same line keeps its widgets and just places them again.
    if (chosen != m_shown)
        showLine(chosen);
    const bool fixed = m_lines.at(m_shown).fixed;
    int x = kHorizontalPadding;
    for (qsizetype i = 0; i < m_lineWidgets.size(); ++i) {
        QWidget *widget = m_lineWidgets.at(i);
        int w = widget->sizeHint().width();
        // In the fallback the last crumb absorbs the shortage. With a width of 400 and a count of
        // 60 its right limit is 18 + 296 = 314, so at x = 90 it gets at most 224; place() turns a
        // negative rest into 0.
        if (!fixed && i + 1 == m_lineWidgets.size())
            w = std::min(w, int(kHorizontalPadding + available) - x);
        place(widget, x, w);
        x += w + kSpacing;
    }
    const int countWidth = m_count->sizeHint().width();
    // Right-aligned at its full width: with the same numbers it starts at 322, one gap of 8 after
    // the crumbs' limit.
    place(m_count, width() - kHorizontalPadding - countWidth, countWidth);
}

} // namespace quillo
