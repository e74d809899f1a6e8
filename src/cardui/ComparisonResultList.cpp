/*
 * Paints a list of file changes as rows of equal height, moves a current row by key or click, and
 * wraps the rows in a scrolling area. Painting, hit testing, scrolling and the accessible
 * rectangles all derive from rowHeight() and bounds(), so a change to the row's geometry has to
 * keep them in step. setDiffs() replaces the data and resets the current row; from then on
 * setCurrent() moves it for both keys and mouse, scrolls it into view and reports the move.
 */
#include "cardui/ComparisonResultList.h"

#include "cardui/ChangeKindWord.h"
#include "design/Glyphs.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/OptionRowAccessible.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillo {

ComparisonResultRows::ComparisonResultRows(QWidget *parent) : M8Control(parent)
{
    // The width is left to the scrolling area, while the height is held to the size hint, which
    // grows with the number of rows.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    OptionRowAccessible::tellFocusOnCurrent(*this);
}

void ComparisonResultRows::setDiffs(const QList<FileDiff> &diffs)
{
    // An equal list changes nothing, so the current row stays where the user left it.
    if (m_diffs == diffs)
        return;
    m_diffs = diffs;
    // A new result is read from its first row.
    m_current = m_diffs.isEmpty() ? -1 : 0;
    // The height hint depends on the number of rows, so the scrolling area has to ask for it
    // again.
    updateGeometry();
    update();
}

QString ComparisonResultRows::symbolName(FileDiff::Kind kind)
{
    switch (kind) {
    case FileDiff::Kind::added:
        return QStringLiteral("plus.circle.fill");
    case FileDiff::Kind::modified:
        return QStringLiteral("pencil.circle.fill");
    case FileDiff::Kind::deleted:
        return QStringLiteral("minus.circle.fill");
    }
    return {};
}

QColor ComparisonResultRows::symbolColour(FileDiff::Kind kind)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    switch (kind) {
    case FileDiff::Kind::added:
        return palette.ok;
    case FileDiff::Kind::modified:
        return palette.warn;
    case FileDiff::Kind::deleted:
        return palette.err;
    }
    return palette.ink0;
}

QFont ComparisonResultRows::pathFont()
{
    return Theme::current().m8Typography().monoFont(M8Theme::baseSize(M8Theme::TextRole::micro),
                                                    QFont::Normal);
}

double ComparisonResultRows::rowHeight() const
{
    return std::ceil(QFontMetricsF(pathFont()).height() + 2 * kPaddingV);
}

int ComparisonResultRows::rowAt(const QPointF &point) const
{
    const QPointF local = point - bounds().topLeft();
    // The cast below truncates towards zero, so without this check a point 3 above the rows would
    // count as row 0.
    if (local.y() < 0 || local.x() < 0 || local.x() > bounds().width())
        return -1;
    const int row = static_cast<int>(local.y() / rowHeight());
    // With rows 20 high, y = 45 is row 2; in a list of two rows that lies below the last one and
    // gives -1.
    return row < m_diffs.size() ? row : -1;
}

QRectF ComparisonResultRows::pathRect(int row) const
{
    // The path starts at 8 + 16 + 8 = 32. At a width of 300 it gets 300 - 32 - 8 = 260, and a
    // width under 40 gives 0 instead of a negative one.
    const double left = kPaddingH + kSymbolFrame + kSpacing;
    return QRectF(bounds().left() + left, bounds().top() + row * rowHeight() + kPaddingV,
                  std::max(0.0, bounds().width() - left - kPaddingH), rowHeight() - 2 * kPaddingV);
}

QRectF ComparisonResultRows::rowRect(int row) const
{
    return QRectF(bounds().left(), bounds().top() + row * rowHeight(), bounds().width(),
                  rowHeight());
}

QAccessibleInterface *ComparisonResultRows::createAccessibleInterface(QWidget *self)
{
    // The functions read the rows at the time they are called, so an interface made earlier
    // follows a later setDiffs() and a moved current row.
    return new OptionRowAccessible(self, QAccessible::List,
                                   {QAccessible::ListItem,
                                    [this] { return int(m_diffs.size()); },
                                    [this](int i) { return spokenChange(m_diffs.at(i)); },
                                    [](int) { return QString(); },
                                    [this](int i) { return i == m_current; },
                                    [](int) { return true; },
                                    [this](int i) { return rowRect(i).toAlignedRect(); },
                                    {},
                                    {},
                                    [this] { return m_current; }});
}

void ComparisonResultRows::setCurrent(int row)
{
    if (m_diffs.isEmpty())
        return;
    // A row outside the list ends at its nearest end; the empty list, which has no such end, has
    // returned above.
    row = std::clamp<int>(row, 0, int(m_diffs.size()) - 1);
    const bool moved = row != m_current;
    m_current = row;
    for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(above)) {
            const QRectF shown = rowRect(row);
            // The row's centre is kept in view with a margin of one row height. For a row from 100
            // to 120 that asks for 90 to 130, so half of each neighbour shows too. This also runs
            // when the row has not moved, which brings back a current row that was scrolled away.
            scroll->ensureVisible(0, int(shown.center().y()), 0, int(std::ceil(shown.height())));
            break;
        }
    }
    if (moved) {
        update();
        OptionRowAccessible::tellChosen(*this, row);
    }
}

void ComparisonResultRows::keyPressEvent(QKeyEvent *event)
{
    // Keys that give no row go on to the base class, so they are not swallowed here.
    if (const auto row = OptionRowAccessible::rowForKey(*event, m_current, int(m_diffs.size())))
        setCurrent(*row);
    else
        M8Control::keyPressEvent(event);
}

void ComparisonResultRows::mousePressEvent(QMouseEvent *event)
{
    // A click takes the focus and the keys go on from the clicked row.
    if (const int row = rowAt(event->position()); row >= 0)
        setCurrent(row);
    M8Control::mousePressEvent(event);
}

void ComparisonResultRows::focusInEvent(QFocusEvent *event)
{
    M8Control::focusInEvent(event);
    if (m_current < 0 && !m_diffs.isEmpty())
        m_current = 0;
    update();
}

void ComparisonResultRows::focusOutEvent(QFocusEvent *event)
{
    M8Control::focusOutEvent(event);
    // The highlight is painted only with the focus, so losing it needs a repaint.
    update();
}

QString ComparisonResultRows::displayedPath(int row) const
{
    // Cut to the same width that paintControl() draws into, so the result changes with the
    // widget's width.
    return QFontMetricsF(pathFont())
        .elidedText(m_diffs.at(row).path, Qt::ElideMiddle, pathRect(row).width());
}

QSize ComparisonResultRows::boundsSizeHint() const
{
    // The 200 carries no weight, as the horizontal policy ignores the hint. The height is exact,
    // because rowHeight() is a whole number.
    return QSize(200, static_cast<int>(rowHeight() * m_diffs.size()));
}

void ComparisonResultRows::paintControl(QPainter &painter)
{
    if (m_diffs.isEmpty())
        return;
    const M8Theme::Palette &palette = theme().m8Palette();
    const double height = rowHeight();
    const QFont font = pathFont();
    const double symbolSize = std::ceil(QFontMetricsF(font).ascent()) + 1;
    // Only the rows the exposed area touches.
    const QRectF exposed = visibleRegion().boundingRect();
    // With rows 20 high and an exposed area from 50 to 110, first is 2 and last is 5. Both are
    // held to the list's ends.
    const int first = std::max(0, static_cast<int>((exposed.top() - bounds().top()) / height));
    const int last = std::min<int>(m_diffs.size() - 1,
                                   static_cast<int>((exposed.bottom() - bounds().top()) / height));
    painter.setFont(font);
    for (int row = first; row <= last; ++row) {
        const FileDiff &diff = m_diffs.at(row);
        const double top = bounds().top() + row * height;
        // The current row lies on bg2 while the keys move it.
        if (row == m_current && hasFocus()) {
            QPainterPath shape;
            shape.addRoundedRect(rowRect(row), 4, 4);
            painter.fillPath(shape, palette.bg2);
            if (KeyboardFocus::showsRing(*this))
                drawFocusRing(painter, rowRect(row).adjusted(2, 1, -2, -2), 4);
        }
        const QRectF symbolBox(bounds().left() + kPaddingH, top + kPaddingV, kSymbolFrame,
                               height - 2 * kPaddingV);
        Glyphs::draw(painter, symbolName(diff.kind), symbolBox, symbolSize, QFont::Normal,
                     symbolColour(diff.kind));
        painter.setPen(palette.ink0);
        painter.drawText(pathRect(row), Qt::AlignLeft | Qt::AlignVCenter, displayedPath(row));
        // Drawn last and on the row's lowest pixel line, so it stays visible over the current
        // row's background.
        painter.fillRect(QRectF(bounds().left(), top + height - 1, bounds().width(), 1),
                         palette.border1);
    }
}

bool ComparisonResultRows::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        if (row >= 0)
            QToolTip::showText(help->globalPos(), m_diffs.at(row).path, this);
        else
            QToolTip::hideText();
        // The event counts as handled even beside the rows, where an older tooltip is hidden.
        return true;
    }
    return M8Control::event(event);
}

ComparisonResultList::ComparisonResultList(QWidget *parent)
    : ScrollArea(parent), m_rows(new ComparisonResultRows)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the viewport's width, so paths are cut to what is visible and no horizontal
    // scrolling is needed. A list shorter than the viewport keeps its own height and sits at the
    // top.
    setWidgetResizable(true);
    setWidget(m_rows);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    holdControlsOnly(*this);
    // The background follows the theme.
    const auto paintBackground = [this] {
        QPalette colours = viewport()->palette();
        colours.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
        viewport()->setPalette(colours);
        viewport()->setAutoFillBackground(true);
    };
    paintBackground();
    connect(&Theme::current(), &Theme::changed, this, paintBackground);
}

} // namespace quillo
