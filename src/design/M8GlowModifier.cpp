/*
 * Paints a shape's glow through a cache the caller owns, or nothing while inactive.
 */
#include "design/M8GlowModifier.h"

#include "design/GlowCache.h"
#include "design/Theme.h"

namespace quillo {

void M8GlowModifier::draw(QPainter &painter, const QPainterPath &shape, GlowCache &cache,
                          double strength) const
{
    if (!active)
        return;
    // The theme is asked at each draw, so none is stored here to go stale.
    cache.draw(painter, shape, radius, Theme::current().m8AccentGlow(), strength);
}

} // namespace quillo
