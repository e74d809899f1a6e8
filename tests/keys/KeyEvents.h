#pragma once

#include "keys/XkbKeymap.h"

#include <QKeyEvent>

namespace quillo::test {

// X key codes (evdev + 8) of the keys the tests press.
namespace xkb {
inline constexpr quint32 escape = 9, one = 10, equal = 21, backspace = 22, tab = 23, q = 24, r = 27,
                         o = 32, a = 38, s = 39, i = 31, apostrophe = 48, leftShift = 50,
                         slash = 61, leftAlt = 64, space = 65, f5 = 71, keypad7 = 79,
                         keypadEnter = 104, up = 111, left = 113, forwardDelete = 119, b = 56,
                         t = 28, m = 58, w = 25, f = 41, comma = 59;
} // namespace xkb

// A key map compiled from rule names (evdev rules, pc105), e.g. layout "fr" or "us" with
// variant "intl".
inline XkbLayout keyboard(const char *layout, const char *variant = "", int active = 0)
{
    return XkbLayout{XkbKeymap::fromNames({QStringLiteral("evdev"), QStringLiteral("pc105"),
                                           QString::fromLatin1(layout),
                                           QString::fromLatin1(variant), QString()}),
                     active};
}

// A key press as a platform plug-in delivers it: Qt key, modifiers, X key code and text.
inline QKeyEvent keyPress(quint32 xkbCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                          const QString &text = {}, int key = Qt::Key_unknown,
                          bool autoRepeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, xkbCode, 0, 0, text, autoRepeat);
}

} // namespace quillo::test
