#pragma once

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Tracker modules written byte by byte for the tests and benchmarks of quillo-render.
namespace quillo::test::modules {

struct ModSample {
    std::string name;
    std::vector<std::int8_t> data; // even length
    int finetune = 0;              // -8...7
    int loopStart = 0;             // bytes, even
    int loopLength = 0;            // bytes, even; 0 for none
};

struct ModNote {
    int row = 0;
    int channel = 0;
    int sample = 0; // from 1
    int period = 428;
};

struct ModSong {
    std::string title;
    int channels = 4;               // 4, 6 or 8
    std::vector<ModSample> samples; // at most 31
    std::vector<std::vector<ModNote>> patterns;
    std::vector<int> orders;
};

inline void putBigEndian16(QByteArray &out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

inline void putText(QByteArray &out, const std::string &text, int size)
{
    QByteArray field(text.data(), qsizetype(std::min<std::size_t>(text.size(), size)));
    field.append(QByteArray(size - field.size(), '\0'));
    out.append(field);
}

// A ProTracker module ("M.K.", "6CHN" or "8CHN").
inline QByteArray modBytes(const ModSong &song)
{
    QByteArray out;
    putText(out, song.title, 20);
    for (int index = 0; index < 31; ++index) {
        const ModSample sample =
            index < int(song.samples.size()) ? song.samples[index] : ModSample();
        putText(out, sample.name, 22);
        putBigEndian16(out, int(sample.data.size() / 2));
        out.append(char(sample.finetune & 0x0F));
        out.append(char(64));
        putBigEndian16(out, sample.loopLength > 0 ? sample.loopStart / 2 : 0);
        putBigEndian16(out, sample.loopLength > 0 ? sample.loopLength / 2 : 1);
    }
    out.append(char(song.orders.size()));
    out.append(char(127));
    QByteArray orders(128, '\0');
    for (std::size_t i = 0; i < song.orders.size(); ++i)
        orders[qsizetype(i)] = char(song.orders[i]);
    out.append(orders);
    out.append(song.channels == 4 ? "M.K." : song.channels == 6 ? "6CHN" : "8CHN");
    for (const std::vector<ModNote> &pattern : song.patterns) {
        QByteArray cells(64 * song.channels * 4, '\0');
        for (const ModNote &note : pattern) {
            char *cell = cells.data() + (note.row * song.channels + note.channel) * 4;
            cell[0] = char((note.sample & 0xF0) | ((note.period >> 8) & 0x0F));
            cell[1] = char(note.period & 0xFF);
            cell[2] = char((note.sample & 0x0F) << 4);
        }
        out.append(cells);
    }
    for (const ModSample &sample : song.samples)
        out.append(reinterpret_cast<const char *>(sample.data.data()),
                   qsizetype(sample.data.size()));
    return out;
}

// `cycles` periods of a sine `cycle` bytes long.
inline std::vector<std::int8_t> sineCycles(int cycle, int cycles)
{
    std::vector<std::int8_t> data;
    data.reserve(std::size_t(cycle * cycles));
    for (int i = 0; i < cycle * cycles; ++i)
        data.push_back(std::int8_t(std::lround(100 * std::sin(2 * M_PI * i / cycle))));
    return data;
}

// The byte length of one cycle of the tone of channel `channel`.
inline int toneCycle(int channel)
{
    static const int cycles[] = {40, 32, 26, 20, 16, 13, 10, 8};
    return cycles[channel];
}

// One pattern of 64 rows (7.68 s at speed 6, 125 BPM), repeated `repeats` times. Channel c
// plays sample c + 1 from the first row: a looped sine of toneCycle(c) bytes (8363 / cycle
// Hz), loop over its last six of eight cycles; sample 2 has finetune +1. In row 32 channel 0
// plays its sample an octave higher.
inline ModSong toneSong(int channels, int repeats = 1)
{
    ModSong song;
    song.title = "tones " + std::to_string(channels);
    song.channels = channels;
    std::vector<ModNote> pattern;
    for (int channel = 0; channel < channels; ++channel) {
        const int cycle = toneCycle(channel);
        ModSample sample;
        sample.name = "tone " + std::to_string(channel + 1);
        sample.data = sineCycles(cycle, 8);
        sample.finetune = channel == 1 ? 1 : 0;
        sample.loopStart = 2 * cycle;
        sample.loopLength = 6 * cycle;
        song.samples.push_back(sample);
        pattern.push_back({0, channel, channel + 1, 428});
    }
    pattern.push_back({32, 0, 1, 214});
    song.patterns.push_back(pattern);
    song.orders.assign(std::size_t(repeats), 0);
    return song;
}

inline void putLittleEndian(QByteArray &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A FastTracker II module of one channel and one instrument whose one sample is `pcm`
// (16-bit) with a ping-pong loop over frames [loopStart, loopStart + loopLength), relative
// note +12; the first row plays it.
inline QByteArray xmPingPongBytes(const std::vector<std::int16_t> &pcm, int loopStart,
                                  int loopLength)
{
    QByteArray out("Extended Module: ");
    putText(out, "ping pong", 20);
    out.append(char(0x1A));
    putText(out, "quillo tests", 20);
    putLittleEndian(out, 0x0104, 2);
    putLittleEndian(out, 276, 4); // header size, from this field
    putLittleEndian(out, 1, 2);   // song length
    putLittleEndian(out, 0, 2);   // restart
    putLittleEndian(out, 1, 2);   // channels
    putLittleEndian(out, 1, 2);   // patterns
    putLittleEndian(out, 1, 2);   // instruments
    putLittleEndian(out, 1, 2);   // linear frequencies
    putLittleEndian(out, 6, 2);   // speed
    putLittleEndian(out, 125, 2); // BPM
    out.append(QByteArray(256, '\0'));
    // The pattern: 64 unpacked rows of 5 bytes, C-4 of instrument 1 in the first.
    QByteArray rows(64 * 5, '\0');
    rows[0] = char(49);
    rows[1] = char(1);
    putLittleEndian(out, 9, 4);
    out.append(char(0));
    putLittleEndian(out, 64, 2);
    putLittleEndian(out, std::uint32_t(rows.size()), 2);
    out.append(rows);
    // The instrument.
    putLittleEndian(out, 263, 4);
    putText(out, "pong instrument", 22);
    out.append(char(0));
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 40, 4);
    out.append(QByteArray(96 + 48 + 48, '\0'));
    out.append(QByteArray(8 + 2 + 4, '\0'));
    putLittleEndian(out, 0, 2);
    out.append(QByteArray(22, '\0'));
    // The sample header: lengths in bytes.
    putLittleEndian(out, std::uint32_t(pcm.size() * 2), 4);
    putLittleEndian(out, std::uint32_t(loopStart * 2), 4);
    putLittleEndian(out, std::uint32_t(loopLength * 2), 4);
    out.append(char(64));       // volume
    out.append(char(0));        // finetune
    out.append(char(0x10 | 2)); // 16-bit, ping-pong
    out.append(char(128));      // panning
    out.append(char(12));       // relative note
    out.append(char(0));
    putText(out, "pong", 22);
    // Delta-coded data.
    std::int16_t previous = 0;
    for (const std::int16_t value : pcm) {
        putLittleEndian(out, std::uint16_t(std::int16_t(value - previous)), 2);
        previous = value;
    }
    return out;
}

} // namespace quillo::test::modules
