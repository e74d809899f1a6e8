#pragma once

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>

namespace quillo::test {

// Builds M8 song and instrument files byte by byte: "M8VERSION\0", the two layout bytes,
// the tempo at 14 and 128 instrument records at 80446 (207 or 215 bytes each, by layout).
// Slots start empty (type 0xFF). Text arguments are raw bytes: a name of 12 bytes or a
// path of 128 bytes fills its field with no terminating 0x00.
class M8SongFixture
{
public:
    static constexpr qint64 kTableOffset = 80446;

    // Layout bytes: L (low) and H (high). The default is the 215-byte record layout.
    explicit M8SongFixture(std::uint8_t layoutLow = 0x40, std::uint8_t layoutHigh = 0x01);

    int recordSize() const;
    int pathOffset() const;
    qint64 completeSize() const; // header, tempo, filler and the whole table

    M8SongFixture &setTempoField(std::uint16_t tempoTimesTen);
    M8SongFixture &setTempo(double bpm)
    {
        return setTempoField(static_cast<std::uint16_t>(std::lround(bpm * 10)));
    }
    M8SongFixture &setInstrument(int slot, std::uint8_t typeByte, const QByteArray &name,
                                 const QByteArray &samplePath = {});
    M8SongFixture &setSampler(int slot, const QByteArray &name, const QByteArray &samplePath)
    {
        return setInstrument(slot, 2, name, samplePath);
    }
    // Raw bytes at an offset inside one record (e.g. stray bytes in a path field).
    M8SongFixture &setRecordBytes(int slot, int offset, const QByteArray &bytes);

    // The complete song file.
    QByteArray song() const;
    // An instrument file: the same header, then the record of `slot` from byte 14.
    QByteArray instrument(int slot) const;

    // Writes song() to `path` (parents must exist); false on failure.
    bool writeSong(const QString &path) const;

private:
    QByteArray m_header;
    std::uint16_t m_tempo = 1200;
    QByteArray m_table;
};

} // namespace quillo::test
