/*
 * Draws one line of text whose font and colour are fetched through the style's callbacks at each
 * use, so none of them is stored here. The size hints measure the whole text, while painting goes
 * through displayedText(), which cuts it to the width the layout gave. A new text therefore needs
 * both a new layout and a repaint.
 */
#include "design/components/LineText.h"

#include "design/components/KeyboardFocus.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace quillo {

LineText::LineText(const QString &text, Style style, QWidget *parent)
    : M8Control(parent), m_text(text), m_style(std::move(style))
{
    // Lets a layout squeeze the width below the hint, down to the zero minimum, while the height
    // stays fixed.
    if (m_style.elide != Qt::ElideNone)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
    // A line with a name of its own reads the same.
    if (!m_style.ticks && accessibleName().isEmpty())
        accessibleNameChanged();
}

void LineText::setTabStop(bool stop)
{
    setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus);
    setOverhang(stop ? kFocusRingReach + 1 : 0);
}

QString LineText::displayedText() const
{
    if (m_style.elide == Qt::ElideNone)
        return m_text;
    return QFontMetricsF(m_style.font()).elidedText(m_text, m_style.elide, bounds().width());
}

QSize LineText::boundsSizeHint() const
{
    const QFontMetricsF metrics(m_style.font());
    // Rounded up: a text 41.2 wide given 41 would be elided at its own hint.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize LineText::boundsMinimumSizeHint() const
{
    if (m_style.elide == Qt::ElideNone)
        return boundsSizeHint();
    return QSize(0, boundsSizeHint().height());
}

void LineText::paintControl(QPainter &painter)
{
    painter.setFont(m_style.font());
    painter.setPen(m_style.colour());
    // Only the horizontal part of the style's alignment counts; vertical flags are dropped.
    painter.drawText(bounds(), (m_style.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                     displayedText());
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, bounds(), 2.0);
}

} // namespace quillo
