/*
 * Cuts a byte stream that arrives in arbitrary pieces into sample blocks and heard blocks. parse()
 * walks an offset over the caller's buffer, picks the layout by the four-byte tag, checks the
 * header before using its counts, and copies the samples out. Whatever is malformed leaves through
 * fail(), and the final offset decides how much of the buffer is dropped.
 */
#include "audio/ChipStreamParser.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace quillo {

namespace {

const QString kUnreadable = QStringLiteral("THE PLAYER SENT SOMETHING UNREADABLE");

[[noreturn]] void fail()
{
    throw ChipStreamParser::Failure(kUnreadable);
}

quint32 readU32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

double readDouble(const char *at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

std::vector<ChipStreamBlock> ChipStreamParser::parse(QByteArrayView bytes, QByteArray &buffer)
{
    buffer.append(bytes);
    std::vector<ChipStreamBlock> blocks;
    qsizetype at = 0;
    while (buffer.size() - at >= kHeaderBytes) {
        const char *header = buffer.constData() + at;
        if (std::memcmp(header, "M8PH", 4) == 0) {
            for (int i = 12; i < kHeaderBytes; ++i) {
                if (header[i] != 0)
                    fail();
            }
            ChipStreamBlock block;
            block.epoch = readU32(header + 4);
            block.heard = readU32(header + 8);
            blocks.push_back(std::move(block));
            at += kHeaderBytes;
            continue;
        }
        if (std::memcmp(header, "M8PB", 4) != 0)
            fail();
        const quint32 epoch = readU32(header + 4);
        const double position = readDouble(header + 8);
        const quint32 frames = readU32(header + 16);
        const quint32 channels = readU32(header + 20);
        // Bounding the counts first caps a block at 24 + 16384 × 2 × 4 = 131096 bytes, so a
        // corrupt header cannot keep the buffer growing while it waits for the rest.
        if (frames > kMaxFrames || (channels != 1 && channels != 2) || !std::isfinite(position) ||
            (position < 0 && position != -1.0) || (position == -1.0 && frames != 0))
            fail();
        const qsizetype values = qsizetype(frames) * channels;
        const qsizetype length = kHeaderBytes + values * 4;
        // The offset still points at this header, so the next call reads and checks it again with
        // more bytes.
        if (buffer.size() - at < length)
            break;
        ChipStreamBlock block{epoch, position, int(frames), int(channels), {}, {}};
        block.samples.resize(size_t(values));
        for (qsizetype i = 0; i < values; ++i) {
            const quint32 bits = readU32(header + kHeaderBytes + i * 4);
            // All exponent bits set means infinity or NaN, tested on the raw bits before they
            // become a float.
            if ((bits & 0x7f800000u) == 0x7f800000u)
                fail();
            std::memcpy(&block.samples[size_t(i)], &bits, sizeof bits);
        }
        blocks.push_back(std::move(block));
        at += length;
    }
    buffer.remove(0, at);
    return blocks;
}

} // namespace quillo
