#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quillo {

// The M8's serial display stream and the short commands sent back to it.
//
// From the M8: SLIP frames (END 0xC0; ESC 0xDB, ESC 0xDC = 0xC0, ESC 0xDD = 0xDB), at most
// kM8MaxFrameBytes after unescaping. Byte 0 is the command, integers are u16 little-endian,
// colours three bytes red, green, blue held as 0x00RRGGBB:
//   0xFE rect       5: x y | 8: x y rgb | 9: x y w h | 12: x y w h rgb (no colour: last one)
//   0xFD character 12: code x y fg-rgb bg-rgb (x at offset 2)
//   0xFC scope   4..484: rgb, then one sample per column (0 to 480)
//   0xFF system info 6: hardware, firmware major, minor, patch, font mode
//   0xFB joypad     3: bytes 1 and 2 unread
// To the M8: raw bytes, unframed (see M8Send).

inline constexpr std::size_t kM8MaxFrameBytes = 484;

// One drawing command decoded from a frame.
struct M8Command {
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 1;
        int height = 1;
        std::optional<std::uint32_t> rgb; // absent: the last rectangle colour

        friend bool operator==(const Rect &, const Rect &) = default;
    };
    struct Character {
        std::uint8_t code = 0;
        int x = 0;
        int y = 0;
        std::uint32_t foreground = 0;
        std::uint32_t background = 0;

        friend bool operator==(const Character &, const Character &) = default;
    };
    struct Scope {
        std::uint32_t rgb = 0;
        std::vector<std::uint8_t> samples; // one row value per column; empty clears the scope

        friend bool operator==(const Scope &, const Scope &) = default;
    };
    struct SystemInfo {
        std::uint8_t hardware = 0;
        std::uint8_t major = 0;
        std::uint8_t minor = 0;
        std::uint8_t patch = 0;
        std::uint8_t fontMode = 0;

        friend bool operator==(const SystemInfo &, const SystemInfo &) = default;
    };
    struct Joypad {
        friend bool operator==(const Joypad &, const Joypad &) = default;
    };

    std::variant<Rect, Character, Scope, SystemInfo, Joypad> value;

    friend bool operator==(const M8Command &, const M8Command &) = default;

    // One unescaped frame to a command; nothing for an empty frame, an unknown command byte or
    // a length the command does not accept. Field ranges are not checked.
    static std::optional<M8Command> parse(const std::uint8_t *frame, std::size_t length);
};

// Cuts the M8's stream into frames and parses them. One per connection; state carries over
// between chunks. Used on the serial port's thread only.
class M8SLIPDecoder
{
public:
    M8SLIPDecoder();

    // Consumes `count` bytes and appends every command completed in them to `commands`, in the
    // order of their END bytes. Never fails; bad frames only count in droppedFrames().
    void feed(const std::uint8_t *bytes, std::size_t count, std::vector<M8Command> &commands);

    // Frames thrown away for a bad escape or for being longer than kM8MaxFrameBytes.
    int droppedFrames() const { return m_droppedFrames; }

private:
    void discard();

    std::vector<std::uint8_t> m_frame;
    bool m_escaping = false;
    bool m_discarding = false;
    int m_droppedFrames = 0;
};

// M8 key mask bits of the controller command.
namespace M8KeyBits {
inline constexpr std::uint8_t left = 0x80;
inline constexpr std::uint8_t up = 0x40;
inline constexpr std::uint8_t down = 0x20;
inline constexpr std::uint8_t shift = 0x10;
inline constexpr std::uint8_t play = 0x08;
inline constexpr std::uint8_t right = 0x04;
inline constexpr std::uint8_t option = 0x02;
inline constexpr std::uint8_t edit = 0x01;
} // namespace M8KeyBits

// The byte strings written to the M8, each one write.
namespace M8Send {
QByteArray enableDisplay();                                  // "E"
QByteArray resetDisplay();                                   // "R": the M8 redraws
QByteArray disconnect();                                     // "D"
QByteArray probe();                                          // "X": liveness
QByteArray controller(std::uint8_t mask);                    // "C" mask: keys held now
QByteArray noteOn(std::uint8_t note, std::uint8_t velocity); // "K" note velocity (0-127)
QByteArray noteOff();                                        // "K" 0xFF
QByteArray releaseAll();                                     // "C" 0x00 "K" 0xFF
QByteArray goodbye();                                        // "C" 0x00 "K" 0xFF "D"
} // namespace M8Send

} // namespace quillo
