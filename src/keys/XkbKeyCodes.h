#pragma once

#include <QtGlobal>

#include <optional>

namespace quillo {

// The key codes of the X keyboard (evdev code + 8: QKeyEvent::nativeScanCode() on xcb and
// Wayland) translated to the macOS virtual key codes that stay the keys' identity everywhere:
// the 36 letter and digit keys, the 11 named keys, forward delete, the keypad's Enter, digits
// and four operators, the four punctuation keys, left Shift and left Alt. Any other key has no
// code.
std::optional<quint16> macKeyCode(quint32 xkbKeyCode);
// The reverse: the X key code of a key code above; nothing for others.
std::optional<quint32> xkbKeyCode(quint16 macKeyCode);

} // namespace quillo
