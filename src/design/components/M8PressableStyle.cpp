/*
 * Picks the scale factor for a button's state and works out how far a scaled label spills over its
 * bounds.
 */
#include "design/components/M8PressableStyle.h"

#include <algorithm>
#include <cmath>

namespace quillo {

double M8PressableStyle::scale(bool enabled, bool pressed, bool hovering) const
{
    if (!enabled)
        return 1.0;
    if (pressed)
        return pressedScale;
    if (hovering)
        return hoverScale;
    return 1.0;
}

int M8PressableStyle::reach(double width, double height) const
{
    const double largest = std::max({hoverScale, pressedScale, 1.0});
    // Half the growth falls on each side: 100 × 30 at 1.02 gives 1; the 1e-9 stops floating-point
    // noise making it 2.
    return static_cast<int>(std::ceil((largest - 1.0) * std::max(width, height) / 2 - 1e-9));
}

} // namespace quillo
