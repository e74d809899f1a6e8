#pragma once

#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace quillo {

// One key event as the key machine takes it: a key went down or up, or a modifier key changed.
struct M8KeyEvent {
    enum class Kind { keyDown, keyUp, flagsChanged };

    Kind kind = Kind::keyDown;
    quint16 keyCode = 0; // macOS virtual key code
    quint32 flags = 0;   // M8KeyFlags bits
    bool isRepeat = false;

    friend bool operator==(const M8KeyEvent &, const M8KeyEvent &) = default;
};

// Turns Qt key events of the M8's screen into key-machine events. Ctrl stands for Command (so
// Ctrl chords pass through as app shortcuts), Super for Control, Alt for Option. The front
// follows which modifier keys are down, left or right, to set the device bits of the left Shift
// and left Alt. GUI thread; one per screen.
class M8KeyEventFront
{
public:
    // Nothing for events that are not key presses or releases and for keys without a code.
    std::optional<M8KeyEvent> translate(const QKeyEvent &event);
    // Forgets the modifier keys held (the screen lost the keyboard).
    void reset() { m_heldModifiers = 0; }

private:
    quint32 m_heldModifiers = 0; // one bit per entry of the modifier table
};

} // namespace quillo
