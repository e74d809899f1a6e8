#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace quillo::test::pp {

using Widths = std::array<std::uint8_t, 4>;
constexpr Widths kWidths = {9, 10, 11, 12};

// Writes a crunched stream symbol by symbol, in the order the decruncher reads them: the first
// symbol produces the end of the output. Bits are laid out as the format stores them.
class Cruncher
{
public:
    explicit Cruncher(Widths widths = kWidths) : m_widths(widths) {}

    // `count` bits of `value`, most significant first.
    Cruncher &bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            m_bits.push_back(std::uint8_t((value >> i) & 1u));
        return *this;
    }

    // A literal run of `text` (in output order) whose count field says `count`.
    Cruncher &literals(const QByteArray &text, qsizetype count = -1)
    {
        bits(0, 1);
        for (count = (count < 0 ? text.size() : count) - 1; count >= 3; count -= 3)
            bits(3, 2);
        bits(std::uint32_t(count), 2);
        for (qsizetype i = text.size() - 1; i >= 0; --i)
            bits(static_cast<unsigned char>(text[i]), 8);
        m_afterLiterals = true;
        return *this;
    }

    // A match of `length` bytes from `offset`: the short kinds for 2 to 4 bytes, otherwise the
    // long kind with a 7-bit offset unless `wide` (or the offset needs more).
    Cruncher &match(std::uint64_t length, std::uint32_t offset, bool wide = false)
    {
        if (!m_afterLiterals)
            bits(1, 1);
        m_afterLiterals = false;
        if (length <= 4) {
            const int kind = int(length) - 2;
            return bits(std::uint32_t(kind), 2).bits(offset, m_widths[kind]);
        }
        wide = wide || offset >= 128;
        bits(3, 2).bits(wide, 1).bits(offset, wide ? m_widths[3] : 7);
        // A 7 (three ones) for every seven bytes past the first five, then the rest.
        length -= 5;
        m_bits.insert(m_bits.end(), 3 * (length / 7), 1);
        return bits(std::uint32_t(length % 7), 3);
    }

    // The whole file: `skip` bits of ones before the stream, then the trailer with `length`.
    QByteArray file(std::uint32_t length, int skip = 0) const
    {
        std::vector<std::uint8_t> all(std::size_t(skip), 1);
        all.insert(all.end(), m_bits.begin(), m_bits.end());
        QByteArray stream((qsizetype(all.size()) + 7) / 8, '\0');
        // Plain pointers: a long match writes millions of bits.
        const std::uint8_t *bit = all.data();
        char *last = stream.data() + stream.size() - 1;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (bit[i])
                *(last - qsizetype(i / 8)) |= char(1 << (i % 8));
        }
        QByteArray out("PP20");
        for (std::uint8_t width : m_widths)
            out.append(char(width));
        out.append(stream);
        out.append(char(length >> 16)).append(char(length >> 8)).append(char(length));
        return out.append(char(skip));
    }

private:
    Widths m_widths;
    std::vector<std::uint8_t> m_bits; // one bit each, in stream order
    bool m_afterLiterals = false;
};

// A greedy cruncher over the whole alphabet of symbols: the longest match within reach at each
// step, else one more literal.
inline QByteArray crunch(const QByteArray &data, Widths widths = kWidths)
{
    Cruncher out(widths);
    const qsizetype size = data.size();
    const char *bytes = data.constData(); // the search below reads it 4096 times a step
    QByteArray run;
    for (qsizetype w = size; w > 0;) {
        qsizetype bestLength = 1;
        std::uint32_t bestOffset = 0;
        for (std::uint32_t offset = 0; offset < (1u << widths[3]); ++offset) {
            qsizetype length = 0;
            for (; length < w; ++length) {
                const qsizetype source = w + offset - length; // past the end: zeros
                if (bytes[w - 1 - length] != (source < size ? bytes[source] : '\0'))
                    break;
            }
            const bool reachable =
                length >= 5 || (length >= 2 && offset < (1u << widths[length - 2]));
            if (length > bestLength && reachable) {
                bestLength = length;
                bestOffset = offset;
            }
        }
        if (bestLength < 2) {
            run.prepend(data[--w]);
            continue;
        }
        if (!run.isEmpty())
            out.literals(run);
        run.clear();
        out.match(std::uint64_t(bestLength), bestOffset);
        w -= bestLength;
    }
    if (!run.isEmpty())
        out.literals(run);
    return out.file(std::uint32_t(size));
}

} // namespace quillo::test::pp
