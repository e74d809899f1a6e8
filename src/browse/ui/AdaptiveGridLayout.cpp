/*
 * Places items in rows of equally wide columns, with the column count derived from the width. One
 * routine, arrange, both measures and places, so the height reported to the parent and the
 * geometry applied come from the same arithmetic. Size hints are read again on each pass.
 */
#include "browse/ui/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillo {

AdaptiveGridLayout::AdaptiveGridLayout(double minimumColumnWidth, double spacing, QWidget *parent)
    : QLayout(parent), m_minimumColumnWidth(minimumColumnWidth), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // The list owns its items, and takeAt returns null once it is empty, which ends the loop.
    // Deleting a widget's item leaves the widget to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::setMinimumColumnWidth(double width)
{
    m_minimumColumnWidth = width;
    invalidate();
}

int AdaptiveGridLayout::columns(int width) const
{
    // n columns need n minimum widths and n - 1 gaps, so one gap is added to the width before
    // dividing: width 320, minimum 100 and spacing 10 give 330 / 110 = 3.
    return std::max(1, int(std::floor((width + m_spacing) / (m_minimumColumnWidth + m_spacing))));
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize AdaptiveGridLayout::sizeHint() const
{
    return minimumSize();
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const int width = int(std::ceil(m_minimumColumnWidth));
    return {width, heightForWidth(width)};
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const int perRow = columns(rect.width());
    // A rect narrower than one minimum column is overrun, not squeezed: width 80 with minimum 100
    // gives one column of 100.
    const double columnWidth =
        std::max((rect.width() - m_spacing * (perRow - 1)) / perRow, m_minimumColumnWidth);
    double top = 0;
    for (qsizetype first = 0; first < m_items.size(); first += perRow) {
        const qsizetype last = std::min(first + perRow, m_items.size());
        int rowHeight = 0;
        for (qsizetype index = first; index < last; ++index)
            rowHeight = std::max(rowHeight, m_items.at(index)->sizeHint().height());
        if (apply) {
            for (qsizetype index = first; index < last; ++index) {
                // Computed from the index, not summed from rounded cells, so rounding errors do
                // not build up along the row.
                const double left = (columnWidth + m_spacing) * double(index - first);
                const QRect cell(int(std::round(rect.x() + left)), int(std::round(rect.y() + top)),
                                 int(std::round(columnWidth)), rowHeight);
                m_items.at(index)->setGeometry(cell);
            }
        }
        top += rowHeight + m_spacing;
    }
    // The loop adds a gap after the last row too, so one is taken off.
    return m_items.isEmpty() ? 0 : int(std::ceil(top - m_spacing));
}

} // namespace quillo
