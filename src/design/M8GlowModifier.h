#pragma once

#include <QPainterPath>

class QPainter;

namespace quillo {

class GlowCache;

// The accent glow: a shadow of blur radius `radius` with no offset, in the theme's accent glow
// colour while `active` and clear (nothing drawn) otherwise. Draw it before the shape it glows
// around; the control's overhang must cover GlowCache::reach(radius).
struct M8GlowModifier {
    bool active = true;
    double radius = 3.0;

    // `strength` (0...1) fades the glow for animations between active and inactive.
    void draw(QPainter &painter, const QPainterPath &shape, GlowCache &cache,
              double strength = 1.0) const;
};

} // namespace quillo
