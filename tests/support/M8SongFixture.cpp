/*
 * Assembles M8 song and instrument bytes in memory for tests. The constructor lays down the header
 * and an empty record table, and the two layout bytes in that header then decide the record size
 * and so where records and paths lie. The setters overwrite the tempo or parts of the table and
 * return the fixture for chaining; the finished bytes are put together anew on request.
 */
#include "support/M8SongFixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quillo::test {

namespace {

constexpr int kSlots = 128;
constexpr int kNameSize = 12;
constexpr int kPathSize = 128;

} // namespace

M8SongFixture::M8SongFixture(std::uint8_t layoutLow, std::uint8_t layoutHigh)
    : m_header("M8VERSION", 9)
{
    m_header.append('\0');
    m_header.append(static_cast<char>(layoutLow));
    m_header.append(static_cast<char>(layoutHigh));
    // Brings the header to 14 bytes, with the layout bytes at 10 and 11, where recordSize() reads
    // them back.
    m_header.append(2, '\0');
    m_table = QByteArray(kSlots * recordSize(), '\0');
    for (int slot = 0; slot < kSlots; ++slot)
        m_table[slot * recordSize()] = '\xFF';
}

int M8SongFixture::recordSize() const
{
    const auto low = static_cast<std::uint8_t>(m_header[10]);
    const auto high = static_cast<std::uint8_t>(m_header[11]);
    // Layout 0x3F/0x01 gives 207 and the default 0x40/0x01 gives 215, as does a high byte other
    // than 1.
    return high == 1 && low < 0x40 ? 207 : 215;
}

int M8SongFixture::pathOffset() const
{
    // The path is the record's last field: it starts at 87 of 215 bytes or at 79 of 207.
    return recordSize() - kPathSize;
}

qint64 M8SongFixture::completeSize() const
{
    return kTableOffset + m_table.size();
}

M8SongFixture &M8SongFixture::setTempoField(std::uint16_t tempoTimesTen)
{
    m_tempo = tempoTimesTen;
    return *this;
}

M8SongFixture &M8SongFixture::setInstrument(int slot, std::uint8_t typeByte, const QByteArray &name,
                                            const QByteArray &samplePath)
{
    EXPECT_LE(name.size(), kNameSize);
    EXPECT_LE(samplePath.size(), kPathSize);
    setRecordBytes(slot, 0, QByteArray(1, static_cast<char>(typeByte)));
    // A longer name fails the test and is also cut to 12 bytes, so it cannot spill into the next
    // field.
    setRecordBytes(slot, 1, name.leftJustified(kNameSize, '\0', true));
    setRecordBytes(slot, pathOffset(), samplePath.leftJustified(kPathSize, '\0', true));
    return *this;
}

M8SongFixture &M8SongFixture::setRecordBytes(int slot, int offset, const QByteArray &bytes)
{
    EXPECT_TRUE(slot >= 0 && slot < kSlots && offset + bytes.size() <= recordSize());
    m_table.replace(slot * recordSize() + offset, bytes.size(), bytes);
    return *this;
}

QByteArray M8SongFixture::song() const
{
    QByteArray bytes = m_header;
    // Low byte first: 1200 (0x04B0) becomes B0 04.
    bytes.append(static_cast<char>(m_tempo & 0xFF));
    bytes.append(static_cast<char>(m_tempo >> 8));
    bytes.append(kTableOffset - bytes.size(), '\0');
    bytes.append(m_table);
    return bytes;
}

QByteArray M8SongFixture::instrument(int slot) const
{
    return m_header + m_table.mid(slot * recordSize(), recordSize());
}

bool M8SongFixture::writeSong(const QString &path) const
{
    QFile file(path);
    const QByteArray bytes = song();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace quillo::test
