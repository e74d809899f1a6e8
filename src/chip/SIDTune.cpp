/*
 * Reads the header of a PSID or RSID file into a SIDTune and converts the chip model to and from
 * text. fromFile checks the structure step by step and throws Invalid at the first failure, so
 * later steps rely on earlier ones for their bounds. Less vital fields do not reject the file: an
 * unusable start song, model or extra chip address is replaced or passed over.
 */
#include "chip/SIDTune.h"

#include <cstdint>
#include <cstring>

namespace quillo {

namespace {

// Code page 1252 from 0x80 to 0x9F; 0 marks the five bytes it leaves undefined. The other bytes
// are the Latin-1 characters of the same value.
constexpr char16_t kCodePage1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int bigEndian16(const unsigned char *at)
{
    return (at[0] << 8) | at[1];
}

// Includes the no-break space, which is what byte 0xA0 decodes to.
bool isTrimmed(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00A0);
}

// A 32-byte text field: up to its first zero byte, decoded, trimmed of spaces and tabs. A field
// with a byte the code page leaves undefined reads as empty.
QString sidTextField(const unsigned char *field)
{
    // A text that fills all 32 bytes has no zero byte, so the search must stop at the field's end.
    const auto *end = static_cast<const unsigned char *>(std::memchr(field, 0, 32));
    const qsizetype size = end ? end - field : 32;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char byte = field[i];
        if (byte >= 0x80 && byte < 0xA0) {
            const char16_t mapped = kCodePage1252High[byte - 0x80];
            if (mapped == 0)
                return {};
            text.append(QChar(mapped));
        } else {
            text.append(QChar(byte));
        }
    }
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// 0x42 and 0x44 count; 0x43 is odd and 0 is too low, so a zero byte means no further chip.
bool countsAsChipAddress(unsigned char address)
{
    return address % 2 == 0 && address >= 0x42 && address <= 0xFE;
}

} // namespace

SIDTune::Invalid::Invalid() : UserFacingError(QStringLiteral("NOT A SID TUNE QUILLO CAN READ"))
{}

SIDTune SIDTune::fromFile(QByteArrayView file)
{
    const qsizetype length = file.size();
    // 120 bytes cover the fixed offsets read below up to byte 119. Bytes 122 and 123 are read only
    // from version 3 on, where the data offset check guarantees at least 126.
    if (length < 120 || length > kMaximumFileSize)
        throw Invalid();
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.data());

    SIDTune tune;
    if (std::memcmp(bytes, "RSID", 4) == 0)
        tune.isRSID = true;
    else if (std::memcmp(bytes, "PSID", 4) != 0)
        throw Invalid();
    tune.version = bigEndian16(bytes + 4);
    if (tune.version < 1 || tune.version > 4)
        throw Invalid();
    const int dataOffset = bigEndian16(bytes + 6);
    // The two extra bytes are needed because the load address may have to be read from them.
    if (dataOffset != (tune.version == 1 ? 118 : 124) || length < dataOffset + 2)
        throw Invalid();
    tune.songs = bigEndian16(bytes + 14);
    if (tune.songs < 1 || tune.songs > 256)
        throw Invalid();

    qsizetype dataLength = length - dataOffset;
    qsizetype loadAddress = bigEndian16(bytes + 8);
    // A zero means the data begins with its own load address, low byte first, unlike the header:
    // 01 08 gives 0x0801. Those two bytes do not count as data, so a file holding nothing else
    // fails the next check.
    if (loadAddress == 0) {
        loadAddress = bytes[dataOffset] | (bytes[dataOffset + 1] << 8);
        dataLength -= 2;
    }
    // The data may end exactly at the top of the 64 KB memory: one byte at 0xFFFF passes, two do
    // not.
    if (dataLength < 1 || loadAddress + dataLength > 0x10000)
        throw Invalid();

    tune.name = sidTextField(bytes + 22);
    tune.author = sidTextField(bytes + 54);
    tune.released = sidTextField(bytes + 86);
    const int startSong = bigEndian16(bytes + 16);
    // With 3 songs, a start song of 0 or 5 becomes 1.
    tune.startSong = startSong >= 1 && startSong <= tune.songs ? startSong : 1;

    if (tune.version >= 2) {
        // Bits 4 and 5 hold the model: 0x24 gives 2, the mos8580. The values 0 and 3 leave the
        // field as it was.
        switch ((bytes[119] >> 4) & 3) {
        case 1:
            tune.model = Model::mos6581;
            break;
        case 2:
            tune.model = Model::mos8580;
            break;
        default:
            break;
        }
    }
    const bool second = tune.version >= 3 && countsAsChipAddress(bytes[122]);
    // A third chip needs a second one: if byte 122 does not count, byte 123 is ignored and the
    // tune has one chip.
    const bool third = second && tune.version == 4 && countsAsChipAddress(bytes[123]);
    tune.chips = 1 + int(second) + int(third);
    return tune;
}

QString rawValue(SIDTune::Model model)
{
    return model == SIDTune::Model::mos6581 ? QStringLiteral("mos6581") : QStringLiteral("mos8580");
}

// Accepts exactly the two texts rawValue writes, case included, so both functions must change
// together.
std::optional<SIDTune::Model> sidModelFromRawValue(const QString &text)
{
    if (text == u"mos6581")
        return SIDTune::Model::mos6581;
    if (text == u"mos8580")
        return SIDTune::Model::mos8580;
    return std::nullopt;
}

} // namespace quillo
