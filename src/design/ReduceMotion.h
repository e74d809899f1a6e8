#pragma once

#include <QVariant>

#include <optional>

namespace quillo {

// Whether the desktop asks for reduced motion. Read once from the desktop portal
// (org.freedesktop.appearance "reduced-motion", else org.gnome.desktop.interface
// "enable-animations"); off when there is no portal or neither setting. GUI thread.
bool reduceMotion();

// Replaces the desktop's answer (tests); std::nullopt goes back to the desktop's.
void overrideReduceMotion(std::optional<bool> on);

// The decision from the two portal values, each invalid when the portal did not have it:
// "reduced-motion" 1 means reduce, 0 means not; otherwise "enable-animations" false means reduce.
bool reduceMotionFromPortal(const QVariant &reducedMotion, const QVariant &enableAnimations);

} // namespace quillo
