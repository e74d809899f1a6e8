#pragma once

#include "remote/M8KeyMappingRow.h"
#include "remote/M8RemoteRecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <cstdint>
#include <optional>

namespace quillo {

// The modifier-flag word a key event carries (the macOS event flags the key machine reads).
namespace M8KeyFlags {
constexpr quint32 leftShift = 0x2;   // device bit: the left Shift is down
constexpr quint32 leftOption = 0x20; // device bit: the left Option is down
constexpr quint32 shift = 0x20000;
constexpr quint32 control = 0x40000;
constexpr quint32 option = 0x80000;
constexpr quint32 command = 0x100000;
} // namespace M8KeyFlags

// Turns key events of the computer keyboard into the M8's key and keyjazz commands: a few keys
// stand for the M8's eight keys ("C" with the mask of held keys), in keyjazz mode two letter rows
// play notes ("K"), R asks for a redraw ("R"). Key codes are the macOS virtual key codes the app
// uses as key identity. A plain value without I/O, used on the GUI thread by its owner.
class M8KeyMachine
{
public:
    // What to do with one event: let it go on to the rest of the app, and the bytes to send as
    // one write (sent whatever `passThrough` says).
    struct Result {
        bool passThrough = true;
        QByteArray bytes;

        friend bool operator==(const Result &, const Result &) = default;
    };

    // A note playing in keyjazz mode and the key that started it.
    struct Sounding {
        quint16 key = 0;
        std::uint8_t note = 0;

        friend bool operator==(const Sounding &, const Sounding &) = default;
    };

    // The result for events the machine does not take.
    static Result unhandled() { return {true, {}}; }

    Result keyDown(quint16 keyCode, quint32 flags, bool isRepeat);
    // Modifiers are not looked at.
    Result keyUp(quint16 keyCode, quint32 flags, bool isRepeat);
    // A modifier key went down or up; `keyCode` is the modifier's.
    Result flagsChanged(quint16 keyCode, quint32 flags, bool isRepeat);

    // "C" and the mask of every held M8 key, when that differs from the mask last sent.
    QByteArray maskBytes();
    // Lets every key go without sending: nothing held, no note, nothing sent so far. Keyjazz
    // mode, octave and velocity stay.
    void releaseAll();

    // Whether the key is one the machine consumes (even where it has no effect in the mode).
    static bool handles(quint16 keyCode);
    // The keys and what they do on the M8, for the keyboard settings.
    static const QList<M8KeyMappingRow> &mappingRows();

    M8KeyjazzStatus keyjazz;
    std::uint8_t sentMask = 0;
    // Key code → M8 key mask bits of every M8 key held down.
    QMap<quint16, std::uint8_t> held;
    std::optional<Sounding> sounding;
};

} // namespace quillo
