/*
 * Unpacks PP20 data in memory, reading the input backwards while filling the output backwards.
 * decrunch runs isPacked before it touches the trailer or the width table, then takes its symbols
 * from a single BackwardBits object. Input that runs out is noticed there, in bit(), whose Failure
 * ends decrunch.
 */
#include "chip/PowerPacker.h"

#include <cstring>

namespace quillo::PowerPacker {

namespace {

// Reads the stream from its end, one bit at a time; never loads a byte below offset 8.
class BackwardBits
{
public:
    // m_position is one past the next byte to load, so a 20-byte file starts with byte 15.
    BackwardBits(const unsigned char *data, qsizetype size) : m_data(data), m_position(size - 4) {}

    unsigned bit()
    {
        if (m_left == 0) {
            if (m_position < 9)
                throw Failure();
            m_current = m_data[--m_position];
            m_left = 8;
        }
        const unsigned value = m_current & 1u;
        m_current >>= 1;
        --m_left;
        return value;
    }

    std::uint32_t bits(unsigned count)
    {
        std::uint32_t value = 0;
        for (; count > 0; --count)
            value = (value << 1) | bit();
        return value;
    }

private:
    const unsigned char *m_data;
    qsizetype m_position;
    unsigned m_current = 0;
    unsigned m_left = 0;
};

} // namespace

Failure::Failure() : UserFacingError(QStringLiteral("THIS POWERPACKER FILE IS DAMAGED"))
{}

bool isPacked(QByteArrayView data)
{
    if (data.size() < 8 || std::memcmp(data.data(), "PP20", 4) != 0)
        return false;
    for (qsizetype i = 4; i < 8; ++i) {
        const auto width = static_cast<unsigned char>(data[i]);
        if (width < 9 || width > 15)
            return false;
    }
    return true;
}

QByteArray decrunch(QByteArrayView data, std::int64_t maximum)
{
    if (!isPacked(data) || data.size() < 12)
        throw Failure();
    const auto *in = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype n = data.size();
    const std::int64_t length = (std::int64_t(in[n - 4]) << 16) | (in[n - 3] << 8) | in[n - 2];
    if (length == 0 || length > maximum)
        throw Failure();
    const unsigned char widths[4] = {in[4], in[5], in[6], in[7]};

    BackwardBits stream(in, n);
    // Goes through bit(), so a discard count larger than the stream throws as well.
    for (unsigned skip = in [n - 1]; skip > 0; --skip)
        stream.bit();

    QByteArray result(qsizetype(length), '\0');
    auto *out = reinterpret_cast<unsigned char *>(result.data());
    std::int64_t w = length; // bytes [w, length) are produced
    while (w > 0) {
        if (stream.bit() == 0) {
            // Pairs reading 3, 3, 1 give a run of 1 + 3 + 3 + 1 = 8 bytes.
            std::uint64_t count = 1;
            for (std::uint32_t add = 3; add == 3;) {
                add = stream.bits(2);
                count += add;
            }
            for (; count > 0 && w > 0; --count)
                out[--w] = static_cast<unsigned char>(stream.bits(8));
            // A file may end on a literal run. Reading on for a match would use up bits that need
            // not exist and reject a good file.
            if (w == 0)
                break;
        }
        const std::uint32_t kind = stream.bits(2);
        // Kind 3 starts at 5 and grows below: additions of 7 and 2 give 14.
        std::uint64_t count = kind + 2;
        std::uint32_t offset = 0;
        if (kind < 3) {
            offset = stream.bits(widths[kind]);
        } else {
            offset = stream.bits(stream.bit() ? widths[3] : 7);
            for (std::uint32_t add = 7; add == 7;) {
                add = stream.bits(3);
                count += add;
            }
        }
        for (; count > 0 && w > 0; --count) {
            // Must go byte by byte, because a match may reach into bytes it has just produced:
            // offset 0 with count 4 repeats the last byte four times.
            const std::int64_t from = w + offset;
            out[w - 1] = from < length ? out[from] : 0;
            --w;
        }
    }
    return result;
}

} // namespace quillo::PowerPacker
