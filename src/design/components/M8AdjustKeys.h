#pragma once

#include <optional>

class QKeyEvent;

namespace quillo {

// The keys of every control that adjusts a value (knob, fader, fader thumb, slider): an arrow is
// one step (Up and Right up), with Shift a coarse one, as are Page Up and Page Down; Home and End
// go to the range's lower and upper end, whatever other modifiers are held.
struct M8AdjustKey {
    enum class Move { step, coarseStep, toLower, toUpper };
    Move move;
    int direction = 0; // +1 or −1 for the steps; 0 for the ends

    // The key's adjustment; none for a key that adjusts nothing.
    static std::optional<M8AdjustKey> of(const QKeyEvent &event);
};

} // namespace quillo
