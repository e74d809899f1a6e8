#pragma once

namespace quillo {

// The tactile feel of a button: it grows a little while the pointer is over it and shrinks while
// it is pressed. Each kind of button gives its own pair of factors.
struct M8PressableStyle {
    double hoverScale = 1.0;
    double pressedScale = 1.0;

    bool operator==(const M8PressableStyle &) const = default;

    // The design system's buttons: 1.02 under the pointer, 0.98 pressed.
    static constexpr M8PressableStyle button() { return {1.02, 0.98}; }
    // No scaling at all: a plain button.
    static constexpr M8PressableStyle plain() { return {1.0, 1.0}; }

    // The scale for a state: 1 while disabled, else pressedScale while pressed (pressing wins
    // over hovering), else hoverScale while hovering, else 1.
    double scale(bool enabled, bool pressed, bool hovering) const;
    // How far a label of `width` × `height` reaches beyond its bounds at the larger of the two
    // scales, rounded up to whole pixels.
    int reach(double width, double height) const;
};

} // namespace quillo
