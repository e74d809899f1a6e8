#include "chip/ZipArchive.h"

#include "core/RegularFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

// ZIP records as read here (little-endian; offsets from each record's start; nothing else of
// them is read):
//
// End of central directory, 22 bytes plus a comment of up to 65,535 bytes:
//   0 u32 0x06054B50, 4 u16 this disk, 6 u16 disk of the directory, 10 u16 record count,
//   12 u32 directory size, 16 u32 directory offset.
//   A ZIP64 locator (0x07064B50) would start 20 bytes before it.
// Central directory record, 46 bytes plus name, extra field and comment:
//   0 u32 0x02014B50, 5 u8 host system (3 Unix), 8 u8 low flags (bit 0 encrypted),
//   10 u16 method, 16 u32 CRC-32, 20 u32 compressed size, 24 u32 size, 28 u16 name length,
//   30 u16 extra length, 32 u16 comment length, 34 u16 disk of the file (0xFFFF: ZIP64),
//   38 u32 external attributes (Unix mode in the top 16 bits), 42 u32 local header offset.
// Local header, 30 bytes plus name and extra field:
//   0 u32 0x04034B50, 26 u16 name length, 28 u16 extra length. Sizes, CRC and method come
//   from the central directory only, so data descriptors need no handling.
// gzip member: 1F 8B, method 8, flags at 3 (FHCRC 0x02, FEXTRA 0x04 with a u16 length at 10,
//   FNAME 0x08 and FCOMMENT 0x10 zero-terminated, in that order), raw DEFLATE, then the data's
//   CRC-32 and its length modulo 2^32.

namespace quillo::ZipArchive {

namespace {

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kMaxCommentSize = 65535;
constexpr qint64 kCentralRecordSize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr quint32 kEndSignature = 0x06054B50;
constexpr quint32 kZip64LocatorSignature = 0x07064B50;
constexpr quint32 kCentralSignature = 0x02014B50;
constexpr quint32 kLocalSignature = 0x04034B50;

constexpr qint64 kMaxEntries = 10000;
constexpr qint64 kMaxDirectorySize = 64 * 1024 * 1024;
constexpr qint64 kMaxTotalSize = 1024 * 1024 * 1024;
constexpr qint64 kReadPiece = 1024 * 1024;
constexpr qint64 kOutputStep = 65536;

const char *const kNotAZip = "NOT A ZIP ARCHIVE";
const char *const kZip64 = "ZIP64 IS NOT SUPPORTED";
const char *const kSplit = "SPLIT ZIPS ARE NOT SUPPORTED";
const char *const kTooLarge = "THIS ZIP IS TOO LARGE TO OPEN";
const char *const kDamaged = "THIS ZIP IS DAMAGED";
const char *const kLarger = "ZIP ENTRY IS LARGER THAN IT SAYS";

[[noreturn]] void fail(const char *message)
{
    throw Failure(QString::fromLatin1(message));
}

[[noreturn]] void failWithErrno(const char *call)
{
    throw std::system_error(errno, std::generic_category(), call);
}

quint16 le16(const char *at)
{
    const auto *b = reinterpret_cast<const uchar *>(at);
    return quint16(b[0] | b[1] << 8);
}

quint32 le32(const char *at)
{
    const auto *b = reinterpret_cast<const uchar *>(at);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

void checkRange(qint64 offset, qint64 count, qint64 size)
{
    if (offset < 0 || count < 0 || offset > size || count > size - offset)
        fail(kDamaged);
}

// Code page 437 from 0x80 up; below that it is ASCII.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Strict UTF-8 first, then code page 437, which gives every byte a character (so the lossy
// UTF-8 that would come last is never needed).
QString decodeName(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(bytes);
    if (!utf8.hasError())
        return name;
    name.clear();
    name.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = uchar(c);
        name.append(b < 0x80 ? QChar(b) : QChar(kCodePage437[b - 0x80]));
    }
    return name;
}

QStringList splitName(const QString &name)
{
    QStringList components;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == u'/' || name[i] == u'\\') {
            if (i > start)
                components.append(name.mid(start, i - start));
            start = i + 1;
        }
    }
    return components;
}

bool isMacMetadata(const QStringList &components)
{
    return std::any_of(components.begin(), components.end(), [](const QString &c) {
        return c == u"__MACOSX" || c == u".DS_Store" || c.startsWith(u"._");
    });
}

// One raw-DEFLATE decoder for one entry or one gzip member, producing at most `limit` bytes in
// steps of up to 64 KiB.
class InflateStream
{
public:
    struct Step {
        qint64 produced = 0; // bytes in output()
        qint64 consumed = 0; // input bytes this step used
        bool ended = false;  // the end of the DEFLATE stream was reached
        bool inputUsedUp = false;
    };

    explicit InflateStream(qint64 limit)
        : m_limit(limit), m_buffer(std::make_unique<char[]>(kOutputStep))
    {
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            fail(kDamaged);
    }
    ~InflateStream() { inflateEnd(&m_stream); }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    bool ended() const { return m_ended; }
    const char *output() const { return m_buffer.get(); }

    // The next input; what is left of the previous one is dropped.
    void setInput(const char *data, qint64 size)
    {
        m_next = data;
        m_pending = size;
        m_stream.avail_in = 0;
    }

    // Throws "THIS ZIP IS DAMAGED" for a decoder error and "ZIP ENTRY IS LARGER THAN IT SAYS"
    // once the output passes the limit.
    Step step()
    {
        if (m_stream.avail_in == 0 && m_pending > 0) {
            const auto piece = uInt(std::min<qint64>(m_pending, INT_MAX));
            m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_next));
            m_stream.avail_in = piece;
            m_next += piece;
            m_pending -= piece;
        }
        m_stream.next_out = reinterpret_cast<Bytef *>(m_buffer.get());
        m_stream.avail_out = uInt(kOutputStep);
        const uInt availableBefore = m_stream.avail_in;
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible; the caller decides from the
        // counts whether that means more input or a stuck stream.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            fail(kDamaged);
        Step done;
        done.produced = kOutputStep - m_stream.avail_out;
        done.consumed = availableBefore - m_stream.avail_in;
        done.ended = status == Z_STREAM_END;
        done.inputUsedUp = m_stream.avail_in == 0 && m_pending == 0;
        m_ended = m_ended || done.ended;
        m_produced += done.produced;
        if (m_produced > m_limit)
            fail(kLarger);
        return done;
    }

private:
    z_stream m_stream{};
    qint64 m_limit;
    qint64 m_produced = 0;
    bool m_ended = false;
    std::unique_ptr<char[]> m_buffer;
    const char *m_next = nullptr;
    qint64 m_pending = 0;
};

class OutputFile
{
public:
    // Never follows a link and never replaces anything at `path`.
    explicit OutputFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666))
    {
        if (m_fd < 0)
            failWithErrno("open");
    }
    ~OutputFile()
    {
        // Close errors are ignored: the CRC already vouched for the data.
        ::close(m_fd);
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(size));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                failWithErrno("write");
            }
            data += written;
            size -= written;
        }
    }

private:
    int m_fd;
};

} // namespace

QByteArray DataSource::read(qint64 offset, qint64 count) const
{
    checkRange(offset, count, size());
    return m_data.mid(offset, count);
}

FileSource::FileSource(const QString &path)
    : m_handle(RegularFile::openForReading(QFile::encodeName(path).constData()))
{
    if (m_handle < 0)
        failWithErrno("open");
    m_size = ::lseek(m_handle, 0, SEEK_END);
    if (m_size < 0) {
        const int error = errno;
        ::close(m_handle);
        throw std::system_error(error, std::generic_category(), "lseek");
    }
}

FileSource::~FileSource()
{
    ::close(m_handle);
}

QByteArray FileSource::read(qint64 offset, qint64 count) const
{
    checkRange(offset, count, m_size);
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(m_handle, bytes.data() + done, size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno("pread");
        }
        if (got == 0)
            fail(kDamaged);
        done += got;
    }
    return bytes;
}

Directory readDirectory(const Source &source)
{
    const qint64 archiveSize = source.size();
    const qint64 tailStart = std::max<qint64>(0, archiveSize - kEndRecordSize - kMaxCommentSize);
    const QByteArray tail = source.read(tailStart, archiveSize - tailStart);

    // The end record nearest the end wins.
    qsizetype at = tail.size() - kEndRecordSize;
    while (at >= 0 && le32(tail.constData() + at) != kEndSignature)
        --at;
    if (at < 0) {
        // A file that begins as a ZIP and has lost its end (cut short, or grown past the
        // end record's reach) is a damaged one.
        if (archiveSize >= 4 && le32(source.read(0, 4).constData()) == kLocalSignature)
            fail(kDamaged);
        fail(kNotAZip);
    }
    const char *end = tail.constData() + at;
    if (at >= 20 && le32(end - 20) == kZip64LocatorSignature)
        fail(kZip64);
    if (le16(end + 4) != 0 || le16(end + 6) != 0)
        fail(kSplit);
    const quint16 count = le16(end + 10);
    const quint32 directorySize = le32(end + 12);
    const quint32 directoryOffset = le32(end + 16);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        fail(kZip64);
    if (count > kMaxEntries || directorySize > kMaxDirectorySize)
        fail(kTooLarge);
    if (qint64(directoryOffset) + directorySize > tailStart + at)
        fail(kDamaged);

    const QByteArray directory = source.read(directoryOffset, directorySize);
    Directory result;
    qint64 position = 0;
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        if (position + kCentralRecordSize > directorySize)
            fail(kDamaged);
        const char *record = directory.constData() + position;
        if (le32(record) != kCentralSignature)
            fail(kDamaged);
        const auto host = uchar(record[5]);
        const auto flags = uchar(record[8]);
        const quint16 method = le16(record + 10);
        const quint32 crc = le32(record + 16);
        const quint32 compressedSize = le32(record + 20);
        const quint32 size = le32(record + 24);
        const quint16 nameLength = le16(record + 28);
        const quint16 extraLength = le16(record + 30);
        const quint16 commentLength = le16(record + 32);
        const quint16 diskStart = le16(record + 34);
        const quint32 attributes = le32(record + 38);
        const quint32 localHeaderOffset = le32(record + 42);
        if (position + kCentralRecordSize + nameLength > directorySize)
            fail(kDamaged);
        if (compressedSize == 0xFFFFFFFF || size == 0xFFFFFFFF || localHeaderOffset == 0xFFFFFFFF ||
            diskStart == 0xFFFF)
            fail(kZip64);
        const QString name = decodeName(QByteArrayView(record + kCentralRecordSize, nameLength));
        position += kCentralRecordSize + nameLength + extraLength + commentLength;

        QStringList components = splitName(name);
        if (components.isEmpty() || isMacMetadata(components))
            continue;
        const bool isDirectory = name.endsWith(u'/') || name.endsWith(u'\\');
        if (host == 3 && (attributes & 0xF0000000) == 0xA0000000) {
            ++result.skipped[QString::fromLatin1(kSkippedLink)];
            continue;
        }
        if (!isDirectory) {
            if (flags & 0x01) {
                ++result.skipped[QString::fromLatin1(kSkippedEncrypted)];
                continue;
            }
            if (method != 0 && method != 8) {
                ++result.skipped[QString::fromLatin1(kSkippedUnsupportedMethod)];
                continue;
            }
            total += size;
            if (total > kMaxTotalSize)
                fail(kTooLarge);
        }
        result.entries.push_back({std::move(components), isDirectory, method, crc, compressedSize,
                                  size, localHeaderOffset});
    }
    return result;
}

void extract(const Entry &entry, const Source &source, const QString &destination)
{
    const QByteArray local = source.read(entry.localHeaderOffset, kLocalHeaderSize);
    if (le32(local.constData()) != kLocalSignature)
        fail(kDamaged);
    const qint64 dataStart = entry.localHeaderOffset + kLocalHeaderSize +
                             le16(local.constData() + 26) + le16(local.constData() + 28);
    if (entry.compressedSize < 0 || entry.size < 0 ||
        entry.compressedSize > source.size() - dataStart)
        fail(kDamaged);
    const bool deflated = entry.method == 8;
    if (!deflated && (entry.method != 0 || entry.compressedSize != entry.size))
        fail(kDamaged);

    OutputFile file(destination);
    std::optional<InflateStream> stream;
    if (deflated)
        stream.emplace(entry.size);
    uLong crc = crc32(0, nullptr, 0);
    qint64 written = 0;
    qint64 consumed = 0;
    const auto take = [&](const char *data, qint64 count) {
        written += count;
        if (written > entry.size)
            fail(kLarger);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(count));
        file.write(data, count);
    };
    do {
        const qint64 length = std::min(entry.compressedSize - consumed, kReadPiece);
        const QByteArray chunk = source.read(dataStart + consumed, length);
        consumed += length;
        const bool last = consumed >= entry.compressedSize;
        if (!stream) {
            take(chunk.constData(), chunk.size());
            continue;
        }
        // Bytes after the end of the stream are read and ignored.
        if (stream->ended())
            continue;
        stream->setInput(chunk.constData(), chunk.size());
        for (;;) {
            const InflateStream::Step step = stream->step();
            if (step.produced > 0)
                take(stream->output(), step.produced);
            if (step.ended)
                break;
            if (step.inputUsedUp && step.produced < kOutputStep) {
                if (last)
                    fail(kDamaged);
                break;
            }
            if (step.produced == 0 && step.consumed == 0)
                fail(kDamaged);
        }
    } while (consumed < entry.compressedSize);

    if ((stream && !stream->ended()) || written != entry.size || crc != entry.crc)
        fail(kDamaged);
}

QByteArray gunzip(QByteArrayView data, qint64 limit)
{
    const qint64 length = data.size();
    const char *bytes = data.data();
    if (length < 18 || uchar(bytes[0]) != 0x1F || uchar(bytes[1]) != 0x8B || bytes[2] != 8)
        fail(kDamaged);
    const auto flags = uchar(bytes[3]);
    qint64 start = 10;
    if (flags & 0x04)
        start = 12 + le16(bytes + 10);
    const auto skipText = [&] {
        while (start < length && bytes[start] != 0)
            ++start;
        // Past the zero, or past the end when there is none.
        ++start;
    };
    if (flags & 0x08)
        skipText();
    if (flags & 0x10)
        skipText();
    if (flags & 0x02)
        start += 2;
    const qint64 payloadEnd = length - 8;
    if (start > payloadEnd)
        fail(kDamaged);

    InflateStream stream(limit);
    stream.setInput(bytes + start, payloadEnd - start);
    QByteArray result;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const InflateStream::Step step = stream.step();
        result.append(stream.output(), step.produced);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(stream.output()), uInt(step.produced));
        if (step.ended)
            break;
        const bool more = step.inputUsedUp ? step.produced == kOutputStep
                                           : step.produced > 0 || step.consumed > 0;
        if (!more)
            fail(kDamaged);
    }
    if (crc != le32(bytes + payloadEnd))
        fail(kDamaged);
    return result;
}

} // namespace quillo::ZipArchive
