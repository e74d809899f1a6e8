/*
 * Drives the key machine directly with key codes and flags and checks the bytes it returns,
 * whether a key passes through, and the keyjazz status it ends with. The machine has two outputs:
 * 'C' with a mask of the M8 keys held, sent when that mask changes, and 'K' with a note and
 * velocity, or with 0xFF to end the note. Scripts cover sequences in which earlier keys matter,
 * and the table test covers single keys on new machines. The last test covers the reset.
 */
#include "remote/M8KeyMachine.h"

#include "remote/M8KeyMappingRow.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

namespace quillo::m8_key_machine {
namespace {

enum class Kind { press, release, modifier };
using enum Kind;

// Takes ints so that 0xFF and 0 can be written without casts in the tables. Zeros are kept as
// data: {'C', 0} gives two bytes.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(static_cast<char>(value));
    return result;
}

// Key codes (macOS virtual key codes).
constexpr quint16 kA = 0, kS = 1, kZ = 6, kX = 7, kQ = 12, kR = 15, kP = 35, kTab = 48, kSpace = 49,
                  kDelete = 51, kEscape = 53, kReturn = 36, kMinus = 27, kEqual = 24,
                  kLeftBracket = 33, kRightBracket = 30, kLeftShift = 56, kLeftOption = 58,
                  kRightShift = 60, kCommand = 55;

constexpr quint32 kShiftHeld = M8KeyFlags::shift | M8KeyFlags::leftShift;
constexpr quint32 kOptionHeld = M8KeyFlags::option | M8KeyFlags::leftOption;

// One call to the machine and the result expected from it. The flags are the modifiers in force
// after the event, so a modifier step that releases left shift no longer has its left bit.
struct Step {
    Kind kind;
    quint16 key;
    quint32 flags;
    bool passThrough;
    QByteArray bytes;
    bool isRepeat = false;
};

// Steps run in order on one machine that begins with the start status; end is compared after the
// last step.
struct Script {
    const char *name;
    M8KeyjazzStatus start;
    std::vector<Step> steps;
    M8KeyjazzStatus end;
};

// Keyjazz off, octave 2, velocity 127.
const M8KeyjazzStatus kOff{false, 2, 127};
const M8KeyjazzStatus kOn{true, 2, 127};

// The modifier case leaves the switch and is handled by the final return, so the function returns
// a value on every path.
M8KeyMachine::Result run(M8KeyMachine &machine, const Step &step)
{
    switch (step.kind) {
    case press:
        return machine.keyDown(step.key, step.flags, step.isRepeat);
    case release:
        return machine.keyUp(step.key, step.flags, step.isRepeat);
    case modifier:
        break;
    }
    return machine.flagsChanged(step.key, step.flags, step.isRepeat);
}

TEST(M8KeyMachineTest, PlaysScriptedKeySequences)
{
    const QByteArray none;
    // A note off carries no note number, which is enough because a new note replaces the one
    // sounding.
    const QByteArray noteOff = bytes({'K', 0xFF});
    // Masks are the OR of the held keys, so shift 0x10 with play 0x08 is 0x18, and a second key
    // for a bit already set sends nothing. A note is 12 times the octave plus the semitone: R,
    // semitone 17, at octave 2 is 41, and P, semitone 28, at the top octave 8 is 124, still within
    // 127. Velocity is clamped: 126 plus 16 ends at 127, and 10 minus 16 ends at 0. When left
    // option arrives without the shift flag, the mask goes from 0x10 straight to 0x02.
    const std::vector<Script> scripts = {
        {"shift held while play is pressed",
         kOff,
         {{press, kZ, 0, false, bytes({'C', 0x10})},
          {press, kSpace, 0, false, bytes({'C', 0x18})},
          {release, kZ, 0, false, bytes({'C', 0x08})},
          {release, kSpace, 0, false, bytes({'C', 0x00})}},
         kOff},
        {"two keys of one M8 key send one mask",
         kOff,
         {{press, kSpace, 0, false, bytes({'C', 0x08})},
          {press, kX, 0, false, none},
          {release, kSpace, 0, false, none},
          {release, kX, 0, false, bytes({'C', 0x00})}},
         kOff},
        {"delete is the option-edit chord",
         kOff,
         {{press, kDelete, 0, false, bytes({'C', 0x03})},
          {release, kDelete, 0, false, bytes({'C', 0x00})}},
         kOff},
        {"keyjazz plays letters, option and edit stay keys",
         kOn,
         {{press, kZ, 0, false, bytes({'K', 24, 127})},
          {release, kZ, 0, false, noteOff},
          {press, kA, 0, false, bytes({'C', 0x02})},
          {press, kReturn, 0, false, bytes({'C', 0x03})},
          {release, kA, 0, false, bytes({'C', 0x01})},
          {release, kReturn, 0, false, bytes({'C', 0x00})}},
         kOn},
        {"R redraws, in keyjazz it is a note",
         kOff,
         {{press, kR, 0, false, QByteArray("R")},
          {release, kR, 0, false, none},
          {press, kEscape, 0, false, none},
          {press, kR, 0, false, bytes({'K', 41, 127})},
          {release, kR, 0, false, noteOff}},
         kOn},
        {"octave stops at 8 and at 0",
         {true, 7, 127},
         {{press, kEqual, 0, false, none},
          {press, kEqual, 0, false, none},
          {press, kP, 0, false, bytes({'K', 124, 127})},
          {release, kP, 0, false, noteOff},
          {press, kMinus, 0, false, none}},
         {true, 7, 127}},
        {"octave 0 plays note 0",
         {true, 1, 127},
         {{press, kMinus, 0, false, none},
          {press, kMinus, 0, false, none},
          {press, kZ, 0, false, bytes({'K', 0, 127})}},
         {true, 0, 127}},
        {"velocity steps 1 with option, else 16, within 0 to 127",
         {true, 2, 127},
         {{press, kLeftBracket, M8KeyFlags::option, false, none},
          {press, kZ, 0, false, bytes({'K', 24, 126})},
          {press, kRightBracket, 0, false, none}},
         {true, 2, 127}},
        {"velocity down from 10 gives 0",
         {true, 2, 10},
         {{press, kLeftBracket, 0, false, none}, {press, kS, 0, false, bytes({'K', 25, 0})}},
         {true, 2, 0}},
        {"keyjazz off ends the sounding note once",
         kOn,
         {{press, kZ, 0, false, bytes({'K', 24, 127})},
          {press, kEscape, 0, false, noteOff},
          {release, kZ, 0, false, none},
          {press, kEscape, 0, false, none},
          {press, kEscape, 0, false, none}},
         kOff},
        {"a new note replaces the sounding one",
         kOn,
         {{press, kZ, 0, false, bytes({'K', 24, 127})},
          {press, kX, 0, false, bytes({'K', 26, 127})},
          {release, kZ, 0, false, none},
          {release, kX, 0, false, noteOff}},
         kOn},
        {"repeats are swallowed",
         kOff,
         {{press, kSpace, 0, false, bytes({'C', 0x08})},
          {press, kSpace, 0, false, none, true},
          {press, kEscape, 0, false, none, true},
          {press, kTab, 0, true, none, true}},
         kOff},
        {"command chord releases all but the held shift",
         kOff,
         {{modifier, kLeftShift, kShiftHeld, false, bytes({'C', 0x10})},
          {press, kSpace, kShiftHeld, false, bytes({'C', 0x18})},
          {modifier, kCommand, kShiftHeld | M8KeyFlags::command, true, bytes({'C', 0x10})},
          {press, kQ, kShiftHeld | M8KeyFlags::command, true, none},
          {press, kZ, M8KeyFlags::control, true, none},
          {release, kSpace, 0, false, none}},
         kOff},
        {"right shift neither presses nor releases",
         kOff,
         {{modifier, kRightShift, M8KeyFlags::shift, true, none},
          {modifier, kLeftShift, kShiftHeld, false, bytes({'C', 0x10})},
          {modifier, kRightShift, kShiftHeld, true, none},
          {modifier, kLeftShift, M8KeyFlags::shift, false, bytes({'C', 0x00})}},
         kOff},
        {"left option presses option; a lost shift release is caught up",
         kOff,
         {{modifier, kLeftShift, kShiftHeld, false, bytes({'C', 0x10})},
          {modifier, kLeftOption, kOptionHeld, false, bytes({'C', 0x02})},
          {modifier, kLeftOption, 0, false, bytes({'C', 0x00})}},
         kOff},
        {"other keys pass through",
         kOff,
         {{press, kTab, 0, true, none}, {release, kTab, 0, true, none}},
         kOff},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        M8KeyMachine machine;
        // Replaces the whole status, so a script does not depend on the machine's defaults.
        machine.keyjazz = script.start;
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step &step = script.steps[i];
            const M8KeyMachine::Result result = run(machine, step);
            EXPECT_EQ(result.passThrough, step.passThrough);
            // Compared as spaced hex so that a failure shows readable bytes.
            EXPECT_EQ(result.bytes.toHex(' '), step.bytes.toHex(' '));
        }
        // Octave and velocity keys send no bytes, so a change made by the last steps shows only
        // here. In the octave script the final minus takes 8 back to 7.
        EXPECT_EQ(machine.keyjazz, script.end);
    }
}

TEST(M8KeyMachineTest, KeyTablesMapEveryKey)
{
    struct M8Key {
        quint16 code;
        int mask;
    };
    // The masks cover all eight bits. Some bits have two keys, such as 49 and 7 for 0x08, and 51
    // and 117 each press two bits at once.
    const std::vector<M8Key> m8Keys = {{126, 0x40}, {125, 0x20}, {123, 0x80}, {124, 0x04},
                                       {6, 0x10},   {49, 0x08},  {7, 0x08},   {0, 0x02},
                                       {1, 0x01},   {36, 0x01},  {51, 0x03},  {117, 0x03}};
    // The position in this list is the semitone above the octave's first note, so the order
    // matters. Codes 6, 1 and 7 are also M8 keys; keyjazz being on decides which meaning they get.
    const std::vector<quint16> keyjazzKeys = {6,  1,  7,  2,  8,  9,  5,  11, 4,  45,
                                              38, 46, 12, 19, 13, 20, 14, 15, 23, 17,
                                              22, 16, 26, 32, 34, 25, 31, 29, 35};
    // These change the keyjazz settings or have no effect while it is off. Either way they are
    // taken by the machine and send nothing.
    const std::vector<quint16> functionKeys = {53, 27, 75, 24, 67, 33, 78, 30, 69};

    // A set, because codes that serve both as M8 keys and as notes are inserted twice but must
    // count once.
    std::set<quint16> handled;
    for (const M8Key &key : m8Keys) {
        SCOPED_TRACE(key.code);
        // A new machine per key keeps the mask of one failed release out of the next check.
        M8KeyMachine machine;
        EXPECT_EQ(machine.keyDown(key.code, 0, false).bytes, bytes({'C', key.mask}));
        EXPECT_EQ(machine.keyUp(key.code, 0, false).bytes, bytes({'C', 0}));
        handled.insert(key.code);
    }
    for (std::size_t semitone = 0; semitone < keyjazzKeys.size(); ++semitone) {
        const quint16 code = keyjazzKeys[semitone];
        SCOPED_TRACE(code);
        M8KeyMachine machine;
        machine.keyjazz.isOn = true;
        machine.keyjazz.octave = 3;
        // Octave 3 starts at 36, so the 29 keys play 36 to 64. The velocity of 127 is the
        // machine's default, as only the switch and the octave are set.
        EXPECT_EQ(machine.keyDown(code, 0, false).bytes,
                  bytes({'K', 36 + static_cast<int>(semitone), 127}));
        EXPECT_EQ(machine.keyUp(code, 0, false).bytes, bytes({'K', 0xFF}));
        handled.insert(code);
    }
    for (const quint16 code : functionKeys) {
        SCOPED_TRACE(code);
        M8KeyMachine machine;
        const M8KeyMachine::Result result = machine.keyDown(code, 0, false);
        EXPECT_FALSE(result.passThrough);
        EXPECT_TRUE(result.bytes.isEmpty());
        handled.insert(code);
    }
    // Checks both directions: listed codes must be handled and the others must not. Left shift 56
    // and left option 58 come in as modifier changes and are expected to be false here.
    for (quint16 code = 0; code < 256; ++code)
        EXPECT_EQ(M8KeyMachine::handles(code), handled.count(code) == 1) << code;

    // The rows explain the M8 keys, the function keys, R and the left Shift and Option.
    std::set<quint16> explained;
    // A row can explain several codes, so they are gathered into one set and neither the order nor
    // the grouping of rows matters.
    for (const M8KeyMappingRow &row : M8KeyMachine::mappingRows())
        explained.insert(row.keyCodes.begin(), row.keyCodes.end());
    std::set<quint16> expected(functionKeys.begin(), functionKeys.end());
    for (const M8Key &key : m8Keys)
        expected.insert(key.code);
    // R is added by hand because it is in neither list: above it appears only among the notes.
    expected.insert({15, 56, 58});
    EXPECT_EQ(explained, expected);
    EXPECT_EQ(M8KeyMappingRow::all(), M8KeyMachine::mappingRows());
}

// Holds an M8 key and a note together, so that the reset has both a sent mask and a sounding note
// to forget. Key 0 gives mask 0x02 and key 6 plays note 48 at octave 4.
TEST(M8KeyMachineTest, ReleaseAllForgetsKeysAndKeepsKeyjazz)
{
    M8KeyMachine machine;
    machine.keyjazz = {true, 4, 90};
    machine.keyDown(0, 0, false);
    machine.keyDown(6, 0, false);
    machine.releaseAll();
    EXPECT_EQ(machine.keyjazz, (M8KeyjazzStatus{true, 4, 90}));
    EXPECT_FALSE(machine.sounding);
    // Nothing counts as sent: the same key goes out again, and its release is a key up only.
    EXPECT_EQ(machine.keyDown(0, 0, false).bytes, bytes({'C', 0x02}));
    // The note was already forgotten, so no second note off may go out, but the release is still
    // kept from passing through.
    EXPECT_EQ(machine.keyUp(6, 0, false), (M8KeyMachine::Result{false, {}}));
}

} // namespace
} // namespace quillo::m8_key_machine
