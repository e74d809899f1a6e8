/*
 * Turns the M8's byte stream into display commands and builds the short messages sent back to it.
 * The decoder undoes the SLIP framing byte by byte and passes each complete frame to the parser,
 * which picks the command by the first byte and checks the length before reading further. Decoder
 * state outlives a call, so a frame may be split across several reads.
 */
#include "remote/M8DisplayProtocol.h"

namespace quillo {

namespace {

// SLIP framing: a payload byte 0xC0 arrives as 0xDB 0xDC, and 0xDB as 0xDB 0xDD.
constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEsc = 0xDB;
constexpr std::uint8_t kEscapedEnd = 0xDC;
constexpr std::uint8_t kEscapedEsc = 0xDD;

// Low byte first: 0x40 0x01 gives 320.
int u16(const std::uint8_t *p)
{
    return int(p[0]) | (int(p[1]) << 8);
}

std::uint32_t rgb(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
}

QByteArray bytes(std::initializer_list<std::uint8_t> list)
{
    QByteArray out;
    out.reserve(qsizetype(list.size()));
    for (std::uint8_t b : list)
        out.append(char(b));
    return out;
}

} // namespace

std::optional<M8Command> M8Command::parse(const std::uint8_t *f, std::size_t length)
{
    if (f == nullptr || length == 0)
        return std::nullopt;
    switch (f[0]) {
    case 0xFE:
        // The length tells which fields are present: one type byte and four for the position, plus
        // four for the size, three for the colour, or both. A missing size means 1 by 1; a missing
        // colour stays nullopt.
        switch (length) {
        case 5:
            return M8Command{Rect{u16(f + 1), u16(f + 3), 1, 1, std::nullopt}};
        case 8:
            return M8Command{Rect{u16(f + 1), u16(f + 3), 1, 1, rgb(f + 5)}};
        case 9:
            return M8Command{Rect{u16(f + 1), u16(f + 3), u16(f + 5), u16(f + 7), std::nullopt}};
        case 12:
            return M8Command{Rect{u16(f + 1), u16(f + 3), u16(f + 5), u16(f + 7), rgb(f + 9)}};
        default:
            return std::nullopt;
        }
    case 0xFD:
        if (length != 12)
            return std::nullopt;
        return M8Command{Character{f[1], u16(f + 2), u16(f + 4), rgb(f + 6), rgb(f + 9)}};
    case 0xFC:
        // Four bytes are valid: a colour with no samples.
        if (length < 4 || length > kM8MaxFrameBytes)
            return std::nullopt;
        return M8Command{Scope{rgb(f + 1), std::vector<std::uint8_t>(f + 4, f + length)}};
    case 0xFF:
        if (length != 6)
            return std::nullopt;
        return M8Command{SystemInfo{f[1], f[2], f[3], f[4], f[5]}};
    case 0xFB:
        if (length != 3)
            return std::nullopt;
        return M8Command{Joypad{}};
    default:
        return std::nullopt;
    }
}

M8SLIPDecoder::M8SLIPDecoder()
{
    m_frame.reserve(kM8MaxFrameBytes);
}

// Counts a bad frame once, since feed() then skips its remaining bytes up to the next END.
void M8SLIPDecoder::discard()
{
    m_discarding = true;
    ++m_droppedFrames;
    m_frame.clear();
}

void M8SLIPDecoder::feed(const std::uint8_t *bytes, std::size_t count,
                         std::vector<M8Command> &commands)
{
    if (bytes == nullptr)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        // END closes a frame even after a dangling escape.
        if (b == kEnd) {
            // Back-to-back END bytes give empty frames, which are skipped. A frame the parser
            // rejects vanishes without raising m_droppedFrames.
            if (!m_discarding && !m_frame.empty()) {
                if (std::optional<M8Command> command =
                        M8Command::parse(m_frame.data(), m_frame.size()))
                    commands.push_back(std::move(*command));
            }
            m_frame.clear();
            m_escaping = false;
            m_discarding = false;
            continue;
        }
        if (m_discarding)
            continue;
        if (m_escaping) {
            m_escaping = false;
            if (b == kEscapedEnd) {
                b = kEnd;
            } else if (b == kEscapedEsc) {
                b = kEsc;
            } else {
                discard();
                continue;
            }
        } else if (b == kEsc) {
            m_escaping = true;
            continue;
        }
        // Checked before the append, so a frame of exactly kM8MaxFrameBytes passes and one more
        // byte drops it.
        if (m_frame.size() >= kM8MaxFrameBytes) {
            discard();
            continue;
        }
        m_frame.push_back(b);
    }
}

namespace M8Send {

QByteArray enableDisplay()
{
    return bytes({'E'});
}

QByteArray resetDisplay()
{
    return bytes({'R'});
}

QByteArray disconnect()
{
    return bytes({'D'});
}

QByteArray probe()
{
    return bytes({'X'});
}

QByteArray controller(std::uint8_t mask)
{
    return bytes({'C', mask});
}

QByteArray noteOn(std::uint8_t note, std::uint8_t velocity)
{
    return bytes({'K', note, velocity});
}

QByteArray noteOff()
{
    return bytes({'K', 0xFF});
}

QByteArray releaseAll()
{
    // Joins the bytes of controller(0) and noteOff() in one array, so a single write can carry
    // both.
    return bytes({'C', 0x00, 'K', 0xFF});
}

QByteArray goodbye()
{
    return bytes({'C', 0x00, 'K', 0xFF, 'D'});
}

} // namespace M8Send

} // namespace quillo
