#include "chip/ModuleRipper.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace quillo::ModuleRipper {

namespace {

// A MOD module, offsets from its start (16-bit values big-endian):
//   0     20 bytes  title
//   20    31 sample headers of 30 bytes: +22 length in words, +24 finetune (0..15),
//                   +25 volume (0..64), +26 repeat start in words, +28 repeat length in words
//   950   song length (1..128)
//   952   order table, 128 pattern numbers below 128
//   1080  signature naming the channel count
//   1084  patterns (64 rows of 4 bytes per channel), then the sample data
constexpr qsizetype kTitleLength = 20;
constexpr qsizetype kSampleHeaders = 20;
constexpr qsizetype kSampleHeaderSize = 30;
constexpr int kSampleCount = 31;
constexpr qsizetype kSongLength = 950;
constexpr qsizetype kOrderTable = 952;
constexpr int kOrderCount = 128;
constexpr qsizetype kSignature = 1080;
constexpr qsizetype kHeaderSize = 1084;

struct Signature {
    std::string_view text;
    int channels;
};

// The signatures and the channel counts they stand for.
constexpr std::array<Signature, 7> kSignatures{
    {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8}}};

std::uint8_t byteAt(QByteArrayView data, qsizetype at)
{
    return static_cast<std::uint8_t>(data[at]);
}

qint64 wordAt(QByteArrayView data, qsizetype at)
{
    return (qint64{byteAt(data, at)} << 8) | byteAt(data, at + 1);
}

// The place of `text` in `data` at or after `from`, or -1.
qsizetype find(QByteArrayView data, std::string_view text, qsizetype from)
{
    const void *hit =
        ::memmem(data.data() + from, std::size_t(data.size() - from), text.data(), text.size());
    return hit ? static_cast<const char *>(hit) - data.data() : -1;
}

// The length of the module starting at `start` with `channels` channels, if its header holds
// one that fits in `data`.
std::optional<qint64> moduleLength(QByteArrayView data, qsizetype start, int channels)
{
    if (start + kHeaderSize > data.size())
        return std::nullopt;
    const std::uint8_t songLength = byteAt(data, start + kSongLength);
    if (songLength < 1 || songLength > kOrderCount)
        return std::nullopt;
    int highestPattern = 0;
    for (int i = 0; i < kOrderCount; ++i) {
        const std::uint8_t pattern = byteAt(data, start + kOrderTable + i);
        if (pattern >= kOrderCount)
            return std::nullopt;
        highestPattern = std::max<int>(highestPattern, pattern);
    }
    const qint64 patternBytes = qint64{highestPattern + 1} * 64 * channels * 4;

    qint64 sampleBytes = 0;
    bool hasSample = false;
    for (int i = 0; i < kSampleCount; ++i) {
        const qsizetype header = start + kSampleHeaders + i * kSampleHeaderSize;
        if (byteAt(data, header + 24) > 15 || byteAt(data, header + 25) > 64)
            return std::nullopt;
        const qint64 length = wordAt(data, header + 22);
        if (length == 0)
            continue;
        hasSample = true;
        if (length + 1 < wordAt(data, header + 26) + wordAt(data, header + 28))
            return std::nullopt;
        sampleBytes += length * 2;
    }
    if (!hasSample)
        return std::nullopt;
    const qint64 length = kHeaderSize + patternBytes + sampleBytes;
    if (start + length > data.size())
        return std::nullopt;
    return length;
}

bool isTrimmed(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0xA0);
}

// The title plus ".mod" when it is plain printable ASCII, else "RIPPED <number>.mod".
QString moduleName(QByteArrayView data, qsizetype start, int number)
{
    QByteArrayView title = data.sliced(start, kTitleLength);
    if (const qsizetype zero = title.indexOf('\0'); zero >= 0)
        title = title.first(zero);
    QString name = QString::fromLatin1(title);
    qsizetype first = 0;
    qsizetype end = name.size();
    while (first < end && isTrimmed(name[first]))
        ++first;
    while (end > first && isTrimmed(name[end - 1]))
        --end;
    name = name.sliced(first, end - first);
    const bool printable = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() >= 32 && c.unicode() <= 126;
    });
    if (!name.isEmpty() && printable)
        return name + QStringLiteral(".mod");
    return QStringLiteral("RIPPED %1.mod").arg(number);
}

} // namespace

std::vector<Ripped> rip(QByteArrayView data)
{
    std::vector<Ripped> found;
    if (data.size() < kHeaderSize)
        return found;
    // The next place of each signature at or after `from`, -1 when there is none; the searches
    // only move forward, so the data is read once.
    std::array<qsizetype, kSignatures.size()> next;
    next.fill(0);
    // Signatures inside a module already found are not tested.
    qsizetype from = kSignature;
    for (;;) {
        qsizetype at = -1;
        int channels = 0;
        for (std::size_t i = 0; i < kSignatures.size(); ++i) {
            if (next[i] >= 0 && next[i] < from)
                next[i] = find(data, kSignatures[i].text, from);
            if (next[i] >= 0 && (at < 0 || next[i] < at)) {
                at = next[i];
                channels = kSignatures[i].channels;
            }
        }
        if (at < 0)
            return found;
        from = at + 1;
        const qsizetype start = at - kSignature;
        if (const std::optional<qint64> length = moduleLength(data, start, channels)) {
            const QString name = moduleName(data, start, int(found.size()) + 1);
            found.push_back({name, data.sliced(start, *length).toByteArray()});
            from = start + *length;
        }
    }
}

} // namespace quillo::ModuleRipper
