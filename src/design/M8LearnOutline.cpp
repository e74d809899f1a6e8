/*
 * Draws the ring that shows a control's learn role, and separately the dot for a binding. The role
 * decides both the line width and whether the pulse runs. Role changes and pulse steps both end in
 * changed(), so an owner needs one connection to repaint.
 */
#include "design/M8LearnOutline.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillo {

using Role = M8MIDILearnContext::Role;

double M8LearnOutline::lineWidth(Role role)
{
    switch (role) {
    case Role::mappable:
        return 1;
    case Role::selected:
        return 2;
    case Role::normal:
    case Role::inert:
        break;
    }
    return 0;
}

int M8LearnOutline::reach()
{
    return static_cast<int>(kOutset + GlowCache::reach(M8PulseModifier::kGlowRadius));
}

M8LearnOutline::M8LearnOutline(QObject *parent) : QObject(parent)
{
    connect(&m_pulse, &M8PulseModifier::changed, this, &M8LearnOutline::changed);
}

void M8LearnOutline::setRole(Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    // The pulse can emit changed() from in here, so m_role has to be set by now.
    m_pulse.setActive(role == Role::selected);
    Q_EMIT changed();
}

void M8LearnOutline::draw(QPainter &painter, const QRectF &content, GlowCache &cache) const
{
    const double width = lineWidth(m_role);
    if (width <= 0)
        return;
    const QRectF outer = rect(content);
    const double half = width / 2;
    // A pen straddles its path, so the path moves in by half the width to keep the line within
    // `outer`. For selected, width 2, that is 1 on each side and a corner radius of 3.
    const QRectF line = outer.adjusted(half, half, -half, -half);
    painter.save();
    painter.setOpacity(painter.opacity() * m_pulse.opacity());
    // QPainterPath fills odd-even by default, so the inner rectangle cuts a hole and the glow
    // follows the band, not a full plate.
    QPainterPath ring;
    ring.addRoundedRect(outer, kRadius, kRadius);
    ring.addRoundedRect(outer.adjusted(width, width, -width, -width), kRadius - width,
                        kRadius - width);
    M8GlowModifier{true, M8PulseModifier::kGlowRadius}.draw(painter, ring, cache,
                                                            m_pulse.glowStrength());
    painter.setPen(QPen(Theme::current().m8Accent(), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, kRadius - half, kRadius - half);
    painter.restore();
}

namespace M8MIDIDot {

QRectF rect(const QPointF &centre)
{
    return {centre - QPointF(kSize, kSize) / 2, QSizeF(kSize, kSize)};
}

void draw(QPainter &painter, const QPointF &centre)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::current().m8Accent());
    painter.drawEllipse(rect(centre));
    painter.restore();
}

} // namespace M8MIDIDot

} // namespace quillo
