#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace quillo {

// One block of audio from a chip helper program, at 44,100 frames per second.
struct ChipStreamBlock {
    quint32 epoch = 0;
    // Seconds within the tune of the first frame; exactly -1.0 in an end block.
    double position = 0;
    // 0...16384.
    int frames = 0;
    // 1 or 2.
    int channels = 0;
    // frames × channels finite values, interleaved frame by frame.
    std::vector<float> samples;
    // A heard block: the audio that follows has what was sent before mark `heard`.
    std::optional<quint32> heard;

    bool isEnd() const { return frames == 0 && position < 0; }
    // The helper emulates without sound and has reached `position`.
    bool isProgress() const { return frames == 0 && position >= 0 && !heard; }
    bool operator==(const ChipStreamBlock &) const = default;
};

// Cuts the helper's standard output into blocks. Wire format, blocks back to back, little-endian:
//   0  4  "M8PB"
//   4  4  u32 epoch
//   8  8  f64 position: finite, >= 0, or exactly -1.0 (end block, 0 frames); with 0 frames
//         and >= 0, a progress block: the seconds a catch-up without sound has reached
//   16 4  u32 frames (<= 16384)
//   20 4  u32 channels (1 or 2, also in an end block)
//   24 frames × channels × f32, interleaved, all finite
// or a heard block, 24 bytes: "M8PH", u32 epoch, u32 mark, 12 zero bytes.
// A header is judged as soon as its 24 bytes are there. Stateless; any thread.
class ChipStreamParser
{
public:
    class Failure : public std::exception
    {
    public:
        explicit Failure(QString message)
            : m_message(std::move(message)), m_utf8(m_message.toUtf8())
        {}
        const QString &message() const { return m_message; }
        const char *what() const noexcept override { return m_utf8.constData(); }
        bool operator==(const Failure &other) const { return m_message == other.m_message; }

    private:
        QString m_message;
        QByteArray m_utf8;
    };

    static constexpr int kHeaderBytes = 24;
    static constexpr int kMaxFrames = 16384;

    // Appends `bytes` to `buffer` and returns every block now complete, in order; the bytes of an
    // incomplete trailing block stay in `buffer`. Throws Failure ("THE PLAYER SENT SOMETHING
    // UNREADABLE") on anything malformed; the blocks of that call are lost with it.
    static std::vector<ChipStreamBlock> parse(QByteArrayView bytes, QByteArray &buffer);
};

} // namespace quillo
