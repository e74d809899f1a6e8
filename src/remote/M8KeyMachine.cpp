/*
 * Turns key events into bytes for the M8, each event giving one result that says whether the app
 * also sees it. A key down is tried as keyjazz switch, octave, velocity, note, redraw and M8 key
 * in that order, and the first match wins. Pressed M8 keys collect in a map whose bits are merged
 * into one mask, which goes out only when it differs from the last one sent. The sounding note is
 * tracked apart from that map, so a key up can end a note, release an M8 key, or do neither.
 */
#include "remote/M8KeyMachine.h"

#include "remote/M8DisplayProtocol.h"

#include <algorithm>
#include <array>

namespace quillo {

namespace {

struct M8Key {
    quint16 keyCode;
    std::uint8_t mask;
};

// Keys that press the M8's keys, with their bits of the "C" command's mask.
constexpr std::uint8_t kOptionEdit = M8KeyBits::option | M8KeyBits::edit;
// Z, S and X are also in the keyjazz table, so they play notes while keyjazz is on; A, Space,
// Return, the arrows and the delete keys keep their M8 role in both modes.
constexpr std::array<M8Key, 12> kM8Keys{{
    {126, M8KeyBits::up},
    {125, M8KeyBits::down},
    {123, M8KeyBits::left},
    {124, M8KeyBits::right},
    {6, M8KeyBits::shift},  // Z
    {49, M8KeyBits::play},  // Space
    {7, M8KeyBits::play},   // X
    {0, M8KeyBits::option}, // A
    {1, M8KeyBits::edit},   // S
    {36, M8KeyBits::edit},  // Return
    {51, kOptionEdit},      // Backspace
    {117, kOptionEdit},     // Forward Delete
}};

// The keyjazz keys by semitone above the octave's C: Z S X D C V G B H N J M, then Q 2 W 3 E R 5
// T 6 Y 7 U I 9 O 0 P.
constexpr std::array<quint16, 29> kKeyjazzKeys{6,  1,  7,  2,  8,  9,  5,  11, 4,  45,
                                               38, 46, 12, 19, 13, 20, 14, 15, 23, 17,
                                               22, 16, 26, 32, 34, 25, 31, 29, 35};

constexpr quint16 kEscape = 53;
constexpr quint16 kR = 15;
constexpr quint16 kLeftShift = 56;
constexpr quint16 kLeftOption = 58;
constexpr std::array<quint16, 2> kOctaveDown{27, 75};   // Minus, keypad Divide
constexpr std::array<quint16, 2> kOctaveUp{24, 67};     // Equal, keypad Multiply
constexpr std::array<quint16, 2> kVelocityDown{33, 78}; // Left Bracket, keypad Minus
constexpr std::array<quint16, 2> kVelocityUp{30, 69};   // Right Bracket, keypad Plus

constexpr int kMaxOctave = 8;
constexpr int kMaxVelocity = 127;
// Mask bits for the left Shift and left Option, which come in through flagsChanged and are
// therefore not in the key table.
constexpr std::uint8_t kShiftMask = 0x10;
constexpr std::uint8_t kOptionMask = 0x02;

template <std::size_t N> bool contains(const std::array<quint16, N> &keys, quint16 keyCode)
{
    return std::find(keys.begin(), keys.end(), keyCode) != keys.end();
}

std::optional<std::uint8_t> m8Mask(quint16 keyCode)
{
    for (const M8Key &key : kM8Keys) {
        if (key.keyCode == keyCode)
            return key.mask;
    }
    return std::nullopt;
}

// The position in the table is the semitone, so the order of the entries matters: Z is 0, and Q at
// index 12 is one octave higher.
std::optional<int> semitone(quint16 keyCode)
{
    const auto it = std::find(kKeyjazzKeys.begin(), kKeyjazzKeys.end(), keyCode);
    if (it == kKeyjazzKeys.end())
        return std::nullopt;
    return static_cast<int>(it - kKeyjazzKeys.begin());
}

bool chordFlags(quint32 flags)
{
    return (flags & (M8KeyFlags::control | M8KeyFlags::command)) != 0;
}

} // namespace

M8KeyMachine::Result M8KeyMachine::keyDown(quint16 keyCode, quint32 flags, bool isRepeat)
{
    // Chords are turned away before anything changes, so an app shortcut with Command or Control
    // neither plays a note nor presses an M8 key.
    if (chordFlags(flags) || !handles(keyCode))
        return unhandled();
    Result consumed{false, {}};
    // Auto-repeat is swallowed without effect; otherwise holding Escape would flip keyjazz over
    // and over and a held note key would retrigger.
    if (isRepeat)
        return consumed;

    if (keyCode == kEscape) {
        keyjazz.isOn = !keyjazz.isOn;
        // Leaving keyjazz ends the note at once. Since the note is forgotten here, the later key
        // up of its key sends no second note off.
        if (!keyjazz.isOn && sounding) {
            sounding.reset();
            consumed.bytes = M8Send::noteOff();
        }
        return consumed;
    }
    if (contains(kOctaveDown, keyCode) || contains(kOctaveUp, keyCode)) {
        const int step = contains(kOctaveUp, keyCode) ? 1 : -1;
        keyjazz.octave = std::clamp(keyjazz.octave + step, 0, kMaxOctave);
        return consumed;
    }
    if (contains(kVelocityDown, keyCode) || contains(kVelocityUp, keyCode)) {
        // Steps are 16, or 1 with Option. The clamp takes 120 up to 127 rather than 136, and 5
        // down to 0.
        const int step = (flags & M8KeyFlags::option) ? 1 : 16;
        const int signedStep = contains(kVelocityUp, keyCode) ? step : -step;
        keyjazz.velocity =
            static_cast<std::uint8_t>(std::clamp(keyjazz.velocity + signedStep, 0, kMaxVelocity));
        return consumed;
    }
    // This must come before the R and M8 key checks, as R, Z, S and X are note keys too. At octave
    // 2, Q gives 2 * 12 + 12 = 36.
    if (const std::optional<int> tone = semitone(keyCode); keyjazz.isOn && tone) {
        const auto note = static_cast<std::uint8_t>(std::min(keyjazz.octave * 12 + *tone, 127));
        // A new note replaces the sounding one without a note off.
        sounding = Sounding{keyCode, note};
        consumed.bytes = M8Send::noteOn(
            note, static_cast<std::uint8_t>(std::min<int>(keyjazz.velocity, kMaxVelocity)));
        return consumed;
    }
    // Reached only with keyjazz off; with it on, R has already played semitone 17.
    if (keyCode == kR) {
        consumed.bytes = M8Send::resetDisplay();
        return consumed;
    }
    if (const std::optional<std::uint8_t> mask = m8Mask(keyCode)) {
        // Keys are stored by key code, not by bit. With Space and X both down, releasing one
        // leaves play pressed through the other.
        held.insert(keyCode, *mask);
        consumed.bytes = maskBytes();
    }
    return consumed;
}

M8KeyMachine::Result M8KeyMachine::keyUp(quint16 keyCode, quint32 /*flags*/, bool /*isRepeat*/)
{
    QByteArray bytes;
    // Only the key that started the current note ends it. After Z then C, letting go of Z stays
    // silent because C has replaced its note.
    if (sounding && sounding->key == keyCode) {
        sounding.reset();
        bytes += M8Send::noteOff();
    }
    // Checked whatever the keyjazz mode is: S pressed as edit before Escape must still be released
    // afterwards.
    if (held.remove(keyCode) > 0)
        bytes += maskBytes();
    if (handles(keyCode) || !bytes.isEmpty())
        return {false, bytes};
    return unhandled();
}

M8KeyMachine::Result M8KeyMachine::flagsChanged(quint16 keyCode, quint32 flags, bool /*isRepeat*/)
{
    // A left modifier whose device bit is gone was released, maybe while another key had focus.
    if (!(flags & M8KeyFlags::leftShift))
        held.remove(kLeftShift);
    if (!(flags & M8KeyFlags::leftOption))
        held.remove(kLeftOption);

    // The event is passed on so the app can see the chord, and the new mask is sent along with it.
    if (chordFlags(flags)) {
        // A Command or Control chord lets the M8 keys go, all but the held modifiers.
        for (auto it = held.begin(); it != held.end();) {
            if (it.key() == kLeftShift || it.key() == kLeftOption)
                ++it;
            else
                it = held.erase(it);
        }
        return {true, maskBytes()};
    }
    if (keyCode == kLeftShift || keyCode == kLeftOption) {
        const bool leftShift = keyCode == kLeftShift;
        const quint32 bit = leftShift ? M8KeyFlags::leftShift : M8KeyFlags::leftOption;
        if (flags & bit)
            held.insert(keyCode, leftShift ? kShiftMask : kOptionMask);
        else
            held.remove(keyCode);
        return {false, maskBytes()};
    }
    return unhandled();
}

// Updates the record of the last mask as it builds the bytes, so a caller has to send what it
// gets. Bits 0x10 and 0x02 held together give 0x12; an unchanged mask gives no bytes.
QByteArray M8KeyMachine::maskBytes()
{
    std::uint8_t mask = 0;
    for (const std::uint8_t bits : std::as_const(held))
        mask |= bits;
    if (mask == sentMask)
        return {};
    sentMask = mask;
    return M8Send::controller(mask);
}

void M8KeyMachine::releaseAll()
{
    held.clear();
    sounding.reset();
    // With the record at zero, a late key up of a key that was held finds no change and sends
    // nothing.
    sentMask = 0;
}

// Ignores the keyjazz mode, so a note key such as D is consumed even while keyjazz is off. The
// left modifiers are not included; flagsChanged deals with them.
bool M8KeyMachine::handles(quint16 keyCode)
{
    return m8Mask(keyCode) || semitone(keyCode) || keyCode == kR || keyCode == kEscape ||
           contains(kOctaveDown, keyCode) || contains(kOctaveUp, keyCode) ||
           contains(kVelocityDown, keyCode) || contains(kVelocityUp, keyCode);
}

const QList<M8KeyMappingRow> &M8KeyMachine::mappingRows()
{
    // Built once on first use. The rows are written out separately from the tables above, so a
    // changed key has to be changed in both places.
    static const QList<M8KeyMappingRow> rows = {
        {{126}, QStringLiteral("UP")},
        {{125}, QStringLiteral("DOWN")},
        {{123}, QStringLiteral("LEFT")},
        {{124}, QStringLiteral("RIGHT")},
        {{56, 6}, QStringLiteral("SHIFT")},
        {{49, 7}, QStringLiteral("PLAY")},
        {{0, 58}, QStringLiteral("OPTION")},
        {{1, 36}, QStringLiteral("EDIT")},
        {{51, 117}, QStringLiteral("OPTION+EDIT")},
        {{53}, QStringLiteral("KEYJAZZ")},
        {{27, 75}, QStringLiteral("OCTAVE DOWN")},
        {{24, 67}, QStringLiteral("OCTAVE UP")},
        {{33, 78}, QStringLiteral("VELOCITY DOWN")},
        {{30, 69}, QStringLiteral("VELOCITY UP")},
        {{15}, QStringLiteral("RESET DISPLAY")},
    };
    return rows;
}

} // namespace quillo
