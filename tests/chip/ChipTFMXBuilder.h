#pragma once

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// Writes small TFMX song files (mdat) and their sample files (smpl) for the tests.
namespace quillo::test::tfmxtunes {

inline QByteArray tfmxEntry(int a, int b, int c, int d)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(a);
    bytes[1] = char(b);
    bytes[2] = char(c);
    bytes[3] = char(d);
    return bytes;
}

inline QByteArray tfmxEntry(int a, int b, int word)
{
    return tfmxEntry(a, b, word >> 8, word & 0xFF);
}

struct TfmxSongEntry {
    int first = 0;
    int last = 0;
    int tempo = 5;
};

struct TfmxBuilder {
    QByteArray signature = "TFMX-SONG ";
    QByteArray text = "Quillo test tune";
    bool pro = false; // the newer layout, with table offsets in the header
    std::vector<TfmxSongEntry> songs;
    std::vector<std::array<std::uint16_t, 8>> steps;
    std::vector<QByteArray> patterns; // each its 4-byte entries
    std::vector<QByteArray> macros;

    QByteArray mdat() const
    {
        QByteArray out(0x200, '\0');
        out.replace(0, signature.size(), signature);
        out.replace(0x10, std::min<qsizetype>(text.size(), 240), text.left(240));
        const auto put16 = [&](qsizetype at, int value) {
            out[at] = char(value >> 8);
            out[at + 1] = char(value);
        };
        const auto put32 = [&](qsizetype at, std::uint32_t value) {
            put16(at, int(value >> 16));
            put16(at + 2, int(value & 0xFFFF));
        };
        for (std::size_t i = 0; i < songs.size() && i < 32; ++i) {
            put16(0x100 + 2 * qsizetype(i), songs[i].first);
            put16(0x140 + 2 * qsizetype(i), songs[i].last);
            put16(0x180 + 2 * qsizetype(i), songs[i].tempo);
        }
        // The older layout has fixed places; the newer one packs the tables after the header.
        const qsizetype stepsSize = qsizetype(steps.size()) * 16;
        qsizetype trackstep = 0x600, patternTable = 0x200, macroTable = 0x400;
        if (pro) {
            trackstep = 0x200;
            patternTable = trackstep + stepsSize;
            macroTable = patternTable + qsizetype(patterns.size()) * 4;
            put32(0x1D0, std::uint32_t(trackstep));
            put32(0x1D4, std::uint32_t(patternTable));
            put32(0x1D8, std::uint32_t(macroTable));
        }
        qsizetype data = pro ? macroTable + qsizetype(macros.size()) * 4
                             : std::max<qsizetype>(0x800, trackstep + stepsSize);
        out.resize(data, '\0');
        for (std::size_t i = 0; i < steps.size(); ++i) {
            for (std::size_t t = 0; t < 8; ++t)
                put16(trackstep + 16 * qsizetype(i) + 2 * qsizetype(t), steps[i][t]);
        }
        const auto lists = [&](const std::vector<QByteArray> &entries, qsizetype table) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                put32(table + 4 * qsizetype(i), std::uint32_t(out.size()));
                out += entries[i];
            }
        };
        lists(patterns, patternTable);
        lists(macros, macroTable);
        return out;
    }
};

// A trackstep that plays pattern `pattern` on track 0 alone.
inline std::array<std::uint16_t, 8> tfmxStep(int pattern)
{
    std::array<std::uint16_t, 8> step{};
    step.fill(0xFF00);
    step[0] = std::uint16_t(pattern << 8);
    return step;
}

// A trackstep command.
inline std::array<std::uint16_t, 8> tfmxCommand(int command, int argument = 0, int extra = 0)
{
    return {0xEFFE, std::uint16_t(command), std::uint16_t(argument), std::uint16_t(extra), 0, 0, 0,
            0};
}

// Note `note` (from 0) with macro 0 at full relative volume on `voice`, then `wait` rows more.
inline QByteArray tfmxNote(int note, int voice, int wait = -1)
{
    return wait < 0 ? tfmxEntry(note, 0, 0xF0 | voice, 0)
                    : tfmxEntry(0x80 | note, 0, 0xF0 | voice, wait);
}

// A sound of 32 bytes: half high, half low.
inline QByteArray tfmxSquareSamples()
{
    return QByteArray(16, char(100)) + QByteArray(16, char(-100));
}

// Two songs that sound on voices 0 and 1 with the square, rows every 6 frames at 50 Hz:
//   song 1, note 24 (259 Hz) for 50 rows, then a stop: 6 s;
//   song 2, note 36 (518 Hz) for 25 rows, then a loop back for ever: 3 s to its first repeat.
inline TfmxBuilder tfmxTestTune()
{
    TfmxBuilder tune;
    tune.songs = {{0, 1, 5}, {2, 3, 5}};
    tune.steps = {tfmxStep(0), tfmxCommand(0), tfmxStep(1), tfmxCommand(1, 2, 0)};
    tune.patterns = {tfmxNote(24, 0) + tfmxNote(24, 1, 49) + tfmxEntry(0xF0, 0, 0, 0),
                     tfmxNote(36, 0) + tfmxNote(36, 1, 24) + tfmxEntry(0xF0, 0, 0, 0)};
    tune.macros = {tfmxEntry(0x00, 0, 0) + tfmxEntry(0x02, 0, 0) + tfmxEntry(0x03, 0, 16) +
                   tfmxEntry(0x0E, 0, 0, 64) + tfmxEntry(0x01, 0, 0) + tfmxEntry(0x07, 0, 0)};
    return tune;
}

// The pitches of the two songs: the Paula clock over the note's period and the 32 bytes.
inline constexpr double kTfmxSong1Hz = 3546895.0 / 428 / 32;
inline constexpr double kTfmxSong2Hz = 3546895.0 / 214 / 32;

} // namespace quillo::test::tfmxtunes
