#include "core/M8SongParser.h"

#include "core/Log.h"
#include "core/PathRules.h"
#include "core/SessionUuid.h"
#include "core/UnicodeText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillo {

namespace {

// M8 file layout, as far as it is read here. Offsets from the start of the file,
// multi-byte numbers little-endian.
//
//   0   9  "M8VERSION"
//   9   1  0x00
//  10   1  layout byte L (low version byte)
//  11   1  layout byte H (high version byte)
//  12   2  (not read)
// Song (".m8s"):
//  14   2  tempo x 10, unsigned 16-bit
//  80446   128 instrument records of R bytes, slot 0 first
// Instrument (".m8i"): one record starting at byte 14.
//
// Record: type byte (0xFF = empty slot), 12-byte name, and the 128-byte sample path at
// record offset P, which is the record's last field. Text fields end at the first 0x00
// or at the field's end. H == 1 with L below 0x40 means R = 207, P = 79; any other
// pair means R = 215, P = 87.
constexpr QByteArrayView kMagic("M8VERSION\0", 10);
constexpr qint64 kHeaderSize = 14;
constexpr qint64 kTempoOffset = 14;
constexpr qint64 kTableOffset = 80446;
constexpr int kSlotCount = 128;
constexpr qsizetype kNameOffset = 1;
constexpr qsizetype kNameSize = 12;
constexpr qsizetype kPathSize = 128;
constexpr std::uint8_t kSamplerType = 2;
constexpr std::uint8_t kEmptySlot = 0xFF;
constexpr double kMinTempo = 20.0;
constexpr double kMaxTempo = 300.0;

struct Layout {
    qsizetype recordSize;
    qsizetype pathOffset;
};

Layout layoutFor(QByteArrayView header)
{
    const auto low = static_cast<std::uint8_t>(header[10]);
    const auto high = static_cast<std::uint8_t>(header[11]);
    if (high == 1 && low < 0x40)
        return {207, 79};
    return {215, 87};
}

constexpr qsizetype kLongestPathOffset = 87;

bool hasM8Header(QByteArrayView bytes)
{
    return bytes.size() >= kMagic.size() && bytes.first(kMagic.size()) == kMagic;
}

std::uint8_t byteAt(QByteArrayView bytes, qsizetype offset)
{
    return static_cast<std::uint8_t>(bytes[offset]);
}

// A regular file opened for reading; its size comes from fstat so that callers read only
// what they need. Anything but a regular file (a FIFO could block) counts as unreadable.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        struct stat st = {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_size = st.st_size;
    }
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Up to `count` bytes from `offset` into `into`; fewer only at the end of the file. The
    // number read; absent on error.
    std::optional<qint64> read(qint64 offset, qint64 count, char *into) const
    {
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, into + done, static_cast<size_t>(count - done),
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

    // The same into a new array of the bytes read.
    std::optional<QByteArray> read(qint64 offset, qint64 count) const
    {
        QByteArray bytes(count, Qt::Uninitialized);
        const std::optional<qint64> done = read(offset, count, bytes.data());
        if (!done)
            return std::nullopt;
        bytes.truncate(*done);
        return bytes;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// The bytes of a text field: up to the first 0x00, at most `maxSize`, never past the end.
QByteArrayView textField(QByteArrayView bytes, qsizetype offset, qsizetype maxSize)
{
    if (offset >= bytes.size())
        return {};
    const QByteArrayView field = bytes.sliced(offset, std::min(maxSize, bytes.size() - offset));
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.first(end);
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // ASCII reads the same as UTF-8 and as Latin-1, and Latin-1 needs no checks.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeSongText(QByteArrayView bytes)
{
    return strictUtf8(bytes).value_or(QString());
}

// The sample path of a record's path field: UTF-8, else Latin-1; absent when empty or
// when it could lead outside the root it is resolved against (then `rejected`, if given,
// receives the text).
std::optional<QString> samplePathField(QByteArrayView field, const QString &file,
                                       QString *rejected = nullptr)
{
    if (field.isEmpty())
        return std::nullopt;
    QString text = strictUtf8(field).value_or(QString());
    if (text.isEmpty())
        text = QString::fromLatin1(field);
    if (text.isEmpty())
        return std::nullopt;
    // As PathRules::rootRelative() decides, without making the relative copy.
    const QStringView relative = text.startsWith(u'/') ? QStringView(text).sliced(1) : text;
    if (!PathRules::isContainedRelativePath(relative)) {
        qCWarning(lcCore) << "Ignoring sample reference" << text << "in" << file
                          << "(it does not stay inside the card)";
        if (rejected)
            *rejected = text;
        return std::nullopt;
    }
    return text;
}

// Distinct texts, canonically equivalent ones counting once (the first one is kept),
// ordered by the scalar values of their precomposed form.
class DistinctPaths
{
public:
    explicit DistinctPaths(std::size_t capacity) { m_paths.reserve(capacity); }

    void insert(const QString &text)
    {
        QString key = UnicodeText::precomposed(text);
        const bool unitOrder =
            std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0xD800; });
        m_paths.push_back({std::move(key), text, unitOrder});
    }

    QStringList sorted()
    {
        // Stable, so that of equal keys the first inserted leads its run. Below U+D800 the
        // order of UTF-16 units is that of scalar values, and QString compares units fast.
        std::stable_sort(m_paths.begin(), m_paths.end(), [](const Entry &a, const Entry &b) {
            if (a.unitOrder && b.unitOrder)
                return a.key < b.key;
            return UnicodeText::scalarLess(a.key, b.key);
        });
        QStringList list;
        list.reserve(static_cast<qsizetype>(m_paths.size()));
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            if (i == 0 || m_paths[i].key != m_paths[i - 1].key)
                list.append(m_paths[i].text);
        }
        return list;
    }

private:
    struct Entry {
        QString key;
        QString text;
        bool unitOrder; // every unit of `key` below U+D800
    };
    std::vector<Entry> m_paths;
};

// The bytes of a song that are read, in place: no allocation per song.
struct SongBytes {
    std::array<char, kHeaderSize + 2> head; // header and tempo
    std::array<char, kSlotCount * 215> table;
    Layout layout;
};

// Fills `song`; false when the file cannot be read, is not an M8 file or is too short.
bool readSong(const QString &path, SongBytes &song)
{
    const ReadOnlyFile file(path);
    if (!file.isOpen() || file.size() < kHeaderSize + 2)
        return false;
    const std::optional<qint64> head = file.read(0, kHeaderSize + 2, song.head.data());
    const QByteArrayView header(song.head.data(), head.value_or(0));
    if (header.size() < kHeaderSize + 2 || !hasM8Header(header))
        return false;
    song.layout = layoutFor(header);
    const qint64 tableSize = kSlotCount * song.layout.recordSize;
    if (file.size() < kTableOffset + tableSize)
        return false;
    const std::optional<qint64> table = file.read(kTableOffset, tableSize, song.table.data());
    return table && *table == tableSize; // else shrank since fstat
}

QByteArrayView record(const SongBytes &song, int slot)
{
    return QByteArrayView(song.table.data() + slot * song.layout.recordSize,
                          song.layout.recordSize);
}

} // namespace

namespace M8SongParser {

InstrumentError::InstrumentError(Kind kind, QString path)
    : m_kind(kind), m_path(std::move(path)),
      m_what(
          (kind == Kind::notAnInstrument ? "not an M8 instrument: " : "unreadable instrument: ") +
          m_path.toStdString())
{}

std::optional<M8SongMetadata> songMetadata(const QString &path)
{
    SongBytes song;
    if (!readSong(path, song))
        return std::nullopt;

    M8SongMetadata metadata;
    const QByteArrayView head(song.head.data(), song.head.size());
    const double tempo = (byteAt(head, kTempoOffset) + 256 * byteAt(head, kTempoOffset + 1)) / 10.0;
    if (tempo >= kMinTempo && tempo <= kMaxTempo)
        metadata.tempo = tempo;

    // Room for the used slots and their sample paths, counted without a branch per slot.
    qsizetype used = 0;
    std::size_t samplers = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::uint8_t type = byteAt(record(song, slot), 0);
        used += type != kEmptySlot;
        samplers += type == kSamplerType;
    }
    metadata.instruments.reserve(used);
    DistinctPaths paths(samplers);
    DistinctPaths rejected(0);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QByteArrayView bytes = record(song, slot);
        const std::optional<InstrumentInfo::InstrumentType> type =
            InstrumentInfo::typeFromByte(byteAt(bytes, 0));
        if (!type)
            continue;
        InstrumentInfo info;
        info.id = sessionUuid();
        info.index = slot;
        info.type = *type;
        info.name = decodeSongText(textField(bytes, kNameOffset, kNameSize));
        if (byteAt(bytes, 0) == kSamplerType) {
            QString rejectedText;
            info.samplePath = samplePathField(textField(bytes, song.layout.pathOffset, kPathSize),
                                              path, &rejectedText);
            if (info.samplePath)
                paths.insert(*info.samplePath);
            else if (!rejectedText.isEmpty())
                rejected.insert(rejectedText);
        }
        metadata.instruments.append(std::move(info));
    }
    metadata.samplePaths = paths.sorted();
    metadata.rejectedSamplePaths = rejected.sorted();
    return metadata;
}

QStringList samplePaths(const QString &path, QStringList *rejected)
{
    if (rejected)
        rejected->clear();
    SongBytes song;
    if (!readSong(path, song))
        return {};
    DistinctPaths paths(kSlotCount);
    DistinctPaths refused(0);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QByteArrayView bytes = record(song, slot);
        if (byteAt(bytes, 0) != kSamplerType)
            continue;
        QString refusedText;
        if (auto samplePath = samplePathField(textField(bytes, song.layout.pathOffset, kPathSize),
                                              path, &refusedText))
            paths.insert(*samplePath);
        else if (!refusedText.isEmpty())
            refused.insert(refusedText);
    }
    if (rejected)
        *rejected = refused.sorted();
    return paths.sorted();
}

std::optional<QString> readInstrument(const QString &path)
{
    using Kind = InstrumentError::Kind;
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        throw InstrumentError(Kind::unreadable, path);
    const std::optional<QByteArray> bytes =
        file.read(0, std::min<qint64>(file.size(), kHeaderSize + kLongestPathOffset + kPathSize));
    if (!bytes)
        throw InstrumentError(Kind::unreadable, path);
    if (bytes->size() < kMagic.size() || !hasM8Header(*bytes))
        throw InstrumentError(Kind::notAnInstrument, path);
    if (bytes->size() < kHeaderSize + 1)
        throw InstrumentError(Kind::unreadable, path);
    if (byteAt(*bytes, kHeaderSize) != kSamplerType)
        return std::nullopt;
    const qsizetype pathStart = kHeaderSize + layoutFor(*bytes).pathOffset;
    if (pathStart >= bytes->size())
        throw InstrumentError(Kind::unreadable, path);
    return samplePathField(textField(*bytes, pathStart, kPathSize), path);
}

} // namespace M8SongParser

bool looksLikeM8Card(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/System/STARTUP.m8s")) || isM8Root(folder);
}

bool isM8Root(const QString &folder)
{
    const auto isFolder = [&](const char *name) {
        struct stat st = {};
        const QByteArray entry = QFile::encodeName(folder) + '/' + name;
        return ::stat(entry.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    return isFolder("Songs") && isFolder("Instruments");
}

bool folderAccessDenied(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir) {
        ::closedir(dir);
        return false;
    }
    return isPermissionDeniedError(std::error_code(errno, std::generic_category()));
}

bool isPermissionDeniedError(const std::error_code &error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

bool isPermissionDeniedError(const std::exception &error)
{
    if (const auto *systemError = dynamic_cast<const std::system_error *>(&error)) {
        if (isPermissionDeniedError(systemError->code()))
            return true;
    }
    if (const auto *nested = dynamic_cast<const std::nested_exception *>(&error))
        return isPermissionDeniedError(nested->nested_ptr());
    return false;
}

bool isPermissionDeniedError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isPermissionDeniedError(e);
    } catch (...) {
        return false; // not an error type that can carry a permission code
    }
}

} // namespace quillo
