/*
 * Draws one glyph by name and reports a box for it, rounded up to whole pixels. The colour
 * function is called at each paint, so a colour that has changed meanwhile shows at the next
 * repaint.
 */
#include "design/components/SymbolView.h"

#include "design/Glyphs.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

// A box width below the size, such as the default 0, is raised to the size.
SymbolView::SymbolView(const QString &name, double size, std::function<QColor()> colour,
                       QWidget *parent, double boxWidth)
    : M8Control(parent), m_name(name), m_size(size), m_boxWidth(std::max(boxWidth, size)),
      m_colour(std::move(colour))
{}

void SymbolView::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void SymbolView::setColour(std::function<QColor()> colour)
{
    // Functions can't be compared, so this repaints even for an equal colour.
    m_colour = std::move(colour);
    update();
}

QSize SymbolView::boundsSizeHint() const
{
    return QSize(static_cast<int>(std::ceil(m_boxWidth)), static_cast<int>(std::ceil(m_size)));
}

void SymbolView::paintControl(QPainter &painter)
{
    Glyphs::draw(painter, m_name, bounds(), m_size, QFont::Normal, m_colour());
}

} // namespace quillo
