/*
 * Checks how Qt key events become M8 key events, first alone and then on the way to a device. The
 * first test runs rows of Press through keyEvent() into one front per sequence and compares the
 * results field by field. The second passes translated events to a key machine, whose bytes go
 * through a serial port to a fake M8. Rows depend on their order, because the front carries held
 * modifiers from one event to the next.
 */
#include "remote/M8KeyEventFront.h"

#include "remote/M8KeyMachine.h"
#include "remote/M8SerialPort.h"
#include "support/FakeM8.h"
#include "support/Wait.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillo::m8_key_event_front {
namespace {

using Kind = M8KeyEvent::Kind;

// X key codes (evdev + 8).
constexpr quint32 kXShiftL = 50, kXShiftR = 62, kXControlL = 37, kXAltL = 64, kXSuperL = 133,
                  kXZ = 52, kXQ = 24, kXP = 33, kXSpace = 65, kXEscape = 9, kXEqual = 21,
                  kXRightBracket = 35, kXF1 = 67, kXAltGr = 92;

// One Qt key event and its expected translation. An empty expected means that the front must
// return nothing; the second test leaves it empty as well but never reads it. autoRepeat stands
// last so that most rows can omit it.
struct Press {
    bool down;
    quint32 scanCode;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<M8KeyEvent> expected;
    bool autoRepeat = false;
};

// The native virtual key and native modifiers are 0 and the text is empty, so a translation can
// rest only on the type, the Qt key and modifiers, the scan code and the repeat flag.
QKeyEvent keyEvent(const Press &press)
{
    return QKeyEvent(press.down ? QEvent::KeyPress : QEvent::KeyRelease, press.key, press.modifiers,
                     press.scanCode, 0, 0, QString(), press.autoRepeat);
}

// The code is the translated one, not the X code: Z is 52 in a Press and 6 here.
M8KeyEvent event(Kind kind, quint16 code, quint32 flags, bool isRepeat = false)
{
    return {kind, code, flags, isRepeat};
}

TEST(M8KeyEventFrontTest, TranslatesKeyEventSequences)
{
    // A left modifier sets two bits, the general one and the one for its side. The right shift and
    // AltGr rows expect the general bit alone.
    const quint32 shiftHeld = M8KeyFlags::shift | M8KeyFlags::leftShift;
    const quint32 optionHeld = M8KeyFlags::option | M8KeyFlags::leftOption;
    struct Sequence {
        const char *name;
        std::vector<Press> presses;
    };
    // Qt reports one ShiftModifier for both sides, so the front must remember which side is down.
    // In the right shift sequence both go down and the right one comes up, yet the flags stay
    // shiftHeld because the left is still held. The Qt modifiers still matter: when Space arrives
    // with NoModifier after a left shift press, the remembered shift has to be dropped and the
    // flags are 0.
    const std::vector<Sequence> sequences = {
        {"left shift with the state from before each event (X11)",
         {{true, kXShiftL, Qt::Key_Shift, Qt::NoModifier, event(Kind::flagsChanged, 56, shiftHeld)},
          {true, kXZ, Qt::Key_Z, Qt::ShiftModifier, event(Kind::keyDown, 6, shiftHeld)},
          {false, kXZ, Qt::Key_Z, Qt::ShiftModifier, event(Kind::keyUp, 6, shiftHeld)},
          {false, kXShiftL, Qt::Key_Shift, Qt::ShiftModifier, event(Kind::flagsChanged, 56, 0)}}},
        {"left shift with the state from after each event",
         {{true, kXShiftL, Qt::Key_Shift, Qt::ShiftModifier,
           event(Kind::flagsChanged, 56, shiftHeld)},
          {false, kXShiftL, Qt::Key_Shift, Qt::NoModifier, event(Kind::flagsChanged, 56, 0)}}},
        {"right shift has no device bit and keeps the left one",
         {{true, kXShiftR, Qt::Key_Shift, Qt::NoModifier,
           event(Kind::flagsChanged, 60, M8KeyFlags::shift)},
          {true, kXShiftL, Qt::Key_Shift, Qt::ShiftModifier,
           event(Kind::flagsChanged, 56, shiftHeld)},
          {false, kXShiftR, Qt::Key_Shift, Qt::ShiftModifier,
           event(Kind::flagsChanged, 60, shiftHeld)}}},
        {"ctrl is command, super is control, alt is option",
         {{true, kXControlL, Qt::Key_Control, Qt::NoModifier,
           event(Kind::flagsChanged, 55, M8KeyFlags::command)},
          {true, kXQ, Qt::Key_Q, Qt::ControlModifier,
           event(Kind::keyDown, 12, M8KeyFlags::command)},
          {false, kXControlL, Qt::Key_Control, Qt::ControlModifier,
           event(Kind::flagsChanged, 55, 0)},
          {true, kXSuperL, Qt::Key_Super_L, Qt::NoModifier,
           event(Kind::flagsChanged, 59, M8KeyFlags::control)},
          {false, kXSuperL, Qt::Key_Super_L, Qt::MetaModifier, event(Kind::flagsChanged, 59, 0)},
          {true, kXAltL, Qt::Key_Alt, Qt::NoModifier, event(Kind::flagsChanged, 58, optionHeld)},
          {true, kXRightBracket, Qt::Key_BracketRight, Qt::AltModifier,
           event(Kind::keyDown, 30, optionHeld)},
          {false, kXAltL, Qt::Key_Alt, Qt::AltModifier, event(Kind::flagsChanged, 58, 0)}}},
        {"a shift released elsewhere is noticed",
         {{true, kXShiftL, Qt::Key_Shift, Qt::NoModifier, event(Kind::flagsChanged, 56, shiftHeld)},
          {true, kXSpace, Qt::Key_Space, Qt::NoModifier, event(Kind::keyDown, 49, 0)}}},
        {"repeats, keys without a code and a modifier elsewhere",
         {{true, kXSpace, Qt::Key_Space, Qt::NoModifier, event(Kind::keyDown, 49, 0, true), true},
          {true, kXF1, Qt::Key_F1, Qt::NoModifier, std::nullopt},
          {true, kXAltGr, Qt::Key_AltGr, Qt::NoModifier,
           event(Kind::flagsChanged, 61, M8KeyFlags::option)}}},
    };
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Each sequence needs a new front, or a shift still held at the end of one would leak into
        // the next.
        M8KeyEventFront front;
        for (std::size_t i = 0; i < sequence.presses.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "event " << i);
            const Press &press = sequence.presses[i];
            const std::optional<M8KeyEvent> translated = front.translate(keyEvent(press));
            // This has to be an ASSERT, since the lines below dereference both optionals.
            ASSERT_EQ(translated.has_value(), press.expected.has_value());
            if (!translated)
                continue;
            // The casts let a failed comparison print plain numbers for the scoped enum.
            EXPECT_EQ(int(translated->kind), int(press.expected->kind));
            EXPECT_EQ(translated->keyCode, press.expected->keyCode);
            EXPECT_EQ(translated->flags, press.expected->flags);
            EXPECT_EQ(translated->isRepeat, press.expected->isRepeat);
        }
    }
}

TEST(M8KeyEventFrontTest, KeysOfTheScreenReachTheM8)
{
    // Declared before the port, so the fake is destroyed after this test's handle on it.
    test::FakeM8 fake;
    std::shared_ptr<M8SerialPort> port = M8SerialPort::open(fake.path());
    port->start();

    M8KeyEventFront front;
    M8KeyMachine machine;
    // Space is pressed inside a held shift, then Escape turns keyjazz on, so Z and P become notes.
    // Equal raises the octave from 2 to 3 in between. Ctrl goes down while P still sounds.
    const std::vector<Press> presses = {
        {true, kXShiftL, Qt::Key_Shift, Qt::NoModifier, {}},
        {true, kXSpace, Qt::Key_Space, Qt::ShiftModifier, {}},
        {true, kXSpace, Qt::Key_Space, Qt::ShiftModifier, {}, true},
        {false, kXSpace, Qt::Key_Space, Qt::ShiftModifier, {}},
        {false, kXShiftL, Qt::Key_Shift, Qt::ShiftModifier, {}},
        {true, kXEscape, Qt::Key_Escape, Qt::NoModifier, {}},
        {true, kXZ, Qt::Key_Z, Qt::NoModifier, {}},
        {false, kXZ, Qt::Key_Z, Qt::NoModifier, {}},
        {true, kXEqual, Qt::Key_Equal, Qt::NoModifier, {}},
        {true, kXP, Qt::Key_P, Qt::NoModifier, {}},
        {true, kXControlL, Qt::Key_Control, Qt::NoModifier, {}},
        {true, kXQ, Qt::Key_Q, Qt::ControlModifier, {}},
        {false, kXP, Qt::Key_P, Qt::ControlModifier, {}},
    };
    std::vector<bool> passedOn;
    for (const Press &press : presses) {
        const std::optional<M8KeyEvent> translated = front.translate(keyEvent(press));
        ASSERT_TRUE(translated);
        M8KeyMachine::Result result;
        switch (translated->kind) {
        case Kind::keyDown:
            result = machine.keyDown(translated->keyCode, translated->flags, translated->isRepeat);
            break;
        case Kind::keyUp:
            result = machine.keyUp(translated->keyCode, translated->flags, translated->isRepeat);
            break;
        case Kind::flagsChanged:
            result =
                machine.flagsChanged(translated->keyCode, translated->flags, translated->isRepeat);
            break;
        }
        passedOn.push_back(result.passThrough);
        // Repeats, Escape and Equal yield no bytes, and nothing may be sent for them.
        if (!result.bytes.isEmpty())
            port->send(result.bytes);
    }

    // The sizes are explicit because a C string would end at the zero in the fourth command. Key
    // masks combine: shift 0x10 and play 0x08 give 0x18. Notes are 12 times the octave plus the
    // semitone, so Z at octave 2 is 24 (0x18) and P, semitone 28, at octave 3 is 64 (0x40). P gets
    // a single note off, although both Ctrl and its own release follow.
    const QList<QByteArray> expected = {QByteArray("C\x10", 2),     QByteArray("C\x18", 2),
                                        QByteArray("C\x10", 2),     QByteArray("C\x00", 2),
                                        QByteArray("K\x18\x7F", 3), QByteArray("K\xFF", 2),
                                        QByteArray("K\x40\x7F", 3), QByteArray("K\xFF", 2)};
    // The commands arrive asynchronously, so wait for the full count before comparing the
    // contents.
    ASSERT_TRUE(test::waitUntil([&] { return fake.commands().size() >= expected.size(); }));
    EXPECT_EQ(fake.commands(), expected);
    // Ctrl and Ctrl-Q go on to the app; everything else stays with the M8.
    EXPECT_EQ(passedOn, (std::vector<bool>{false, false, false, false, false, false, false, false,
                                           false, false, true, true, false}));
    port->close();
    EXPECT_TRUE(port->waitForQueued(std::chrono::seconds(10)));
}

} // namespace
} // namespace quillo::m8_key_event_front
