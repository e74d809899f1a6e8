#include "remote/M8KeyEventFront.h"

#include "keys/XkbKeyCodes.h"
#include "remote/M8KeyMachine.h"

#include <QKeyEvent>

#include <array>

namespace quillo {

namespace {

// Which modifier a modifier key is, by the flag it sets.
struct ModifierKey {
    quint32 xkbKeyCode;
    quint16 macKeyCode;
    quint32 flag;
    quint32 deviceBit;
};

// The X key codes of the modifier keys and the macOS codes the key machine gets for them. Left
// Shift and left Alt are in the shared key-code table; the others only tell the machine "a
// modifier that is not the left Shift or Option".
constexpr std::array<ModifierKey, 8> kModifierKeys{{
    {50, 56, M8KeyFlags::shift, M8KeyFlags::leftShift},   // Shift_L: left Shift
    {62, 60, M8KeyFlags::shift, 0},                       // Shift_R: right Shift
    {64, 58, M8KeyFlags::option, M8KeyFlags::leftOption}, // Alt_L: left Option
    {108, 61, M8KeyFlags::option, 0},                     // Alt_R: right Option
    {37, 55, M8KeyFlags::command, 0},                     // Control_L: Command
    {105, 54, M8KeyFlags::command, 0},                    // Control_R: right Command
    {133, 59, M8KeyFlags::control, 0},                    // Super_L: Control
    {134, 62, M8KeyFlags::control, 0},                    // Super_R: right Control
}};

constexpr std::size_t kNoModifier = kModifierKeys.size();

// The table entry of a modifier key event: by its X key code, else the right-hand key of its
// kind (a layout may put a modifier elsewhere).
std::size_t modifierIndex(const QKeyEvent &event)
{
    const quint32 scanCode = event.nativeScanCode();
    for (std::size_t i = 0; i < kModifierKeys.size(); ++i) {
        if (kModifierKeys[i].xkbKeyCode == scanCode)
            return i;
    }
    switch (event.key()) {
    case Qt::Key_Shift:
        return 1;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return 3;
    case Qt::Key_Control:
        return 5;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return 7;
    default:
        return kNoModifier;
    }
}

quint32 flagsOf(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= M8KeyFlags::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= M8KeyFlags::command;
    if (modifiers & Qt::AltModifier)
        flags |= M8KeyFlags::option;
    if (modifiers & Qt::MetaModifier)
        flags |= M8KeyFlags::control;
    return flags;
}

} // namespace

std::optional<M8KeyEvent> M8KeyEventFront::translate(const QKeyEvent &event)
{
    const bool press = event.type() == QEvent::KeyPress;
    if (!press && event.type() != QEvent::KeyRelease)
        return std::nullopt;

    const std::size_t modifier = modifierIndex(event);
    quint32 flags = flagsOf(event.modifiers());
    if (modifier != kNoModifier) {
        if (press)
            m_heldModifiers |= 1u << modifier;
        else
            m_heldModifiers &= ~(1u << modifier);
    }
    // A modifier the event no longer carries was let go somewhere else. The modifier key's own
    // event may carry its state from before or after the change, so its kind follows the keys.
    const quint32 ownFlag = modifier != kNoModifier ? kModifierKeys[modifier].flag : 0;
    for (std::size_t i = 0; i < kModifierKeys.size(); ++i) {
        if (kModifierKeys[i].flag != ownFlag && !(flags & kModifierKeys[i].flag))
            m_heldModifiers &= ~(1u << i);
    }
    flags &= ~ownFlag;
    for (std::size_t i = 0; i < kModifierKeys.size(); ++i) {
        if (m_heldModifiers & (1u << i))
            flags |= kModifierKeys[i].flag | kModifierKeys[i].deviceBit;
    }

    M8KeyEvent translated;
    translated.flags = flags;
    translated.isRepeat = event.isAutoRepeat();
    if (modifier != kNoModifier) {
        translated.kind = M8KeyEvent::Kind::flagsChanged;
        translated.keyCode = kModifierKeys[modifier].macKeyCode;
        return translated;
    }
    const std::optional<quint16> code = macKeyCode(event.nativeScanCode());
    if (!code)
        return std::nullopt;
    translated.kind = press ? M8KeyEvent::Kind::keyDown : M8KeyEvent::Kind::keyUp;
    translated.keyCode = *code;
    return translated;
}

} // namespace quillo
