/*
 * Shows one content widget on a card whose fill, outline and shadow follow the selected flag. The
 * flag changes only through setSelected(), which also tells accessibility and repaints. The
 * content's place and the size hints come from one box layout, with the padding as its margins.
 */
#include "design/components/M8SelectCard.h"

#include "design/GlowCache.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace quillo {

M8SelectCard::Look M8SelectCard::look(bool selected, const M8Theme::Palette &palette,
                                      const QColor &accent)
{
    if (!selected)
        return {palette.bg1, palette.border0, Qt::transparent};
    QColor shadow = accent;
    shadow.setAlphaF(float(kShadowOpacity));
    return {palette.bg2, accent, shadow};
}

M8SelectCard::M8SelectCard(QWidget *content, int padding, QWidget *parent)
    : M8PressableButton(parent), m_layout(new QHBoxLayout), m_padding(padding)
{
    // Rounded up so that the shadow's outermost fraction of a pixel still has room outside the
    // bounds.
    setOverhang(int(std::ceil(GlowCache::reach(kShadowRadius))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setLayout(m_layout);
    updateMargins();
    if (content)
        setContent(content);
}

void M8SelectCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    accessibleStateChanged();
    update();
}

void M8SelectCard::setPadding(int padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    updateMargins();
}

void M8SelectCard::setContent(QWidget *content)
{
    // Setting the same widget again must stop here, or the delete below would destroy the widget
    // about to be shown.
    if (content == m_content)
        return;
    // Deleting a widget also takes it out of its layout, and deleting null does nothing, so an
    // empty card needs no special case. A null `content` leaves the card empty.
    delete m_content;
    m_content = content;
    if (content)
        m_layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

QSize M8SelectCard::boundsSizeHint() const
{
    return m_layout->totalSizeHint();
}

QSize M8SelectCard::boundsMinimumSizeHint() const
{
    return m_layout->totalMinimumSize();
}

void M8SelectCard::paintLabel(QPainter &painter)
{
    const Theme &t = theme();
    const Look l = look(m_selected, t.m8Palette(), t.m8Accent());
    const QRectF card = bounds();
    const QPainterPath shape = Paint::roundedRect(card, kRadius);
    // The shadow goes first so that the opaque parts of the fill cover what falls inside the card.
    glowCache().draw(painter, shape, kShadowRadius, l.shadow);
    painter.fillPath(shape, l.fill);
    Paint::strokeInside(painter, card, kRadius, l.outline);
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, card, kRadius);
}

void M8SelectCard::updateMargins()
{
    m_layout->setContentsMargins(m_padding, m_padding, m_padding, m_padding);
    updateGeometry();
}

} // namespace quillo
