/*
 * Keeps each encoded waveform as one file in a flat folder, with no index in memory. cacheKey
 * builds a file name from the source's stat fields and a partial hash from contentDigest; load and
 * store check such a name through filePath. store encodes, writes and then prunes, while load
 * decodes and refreshes the file's modification time. prune sorts by that time and deletes from
 * the oldest on. Failures end as an empty result or an early return.
 */
#include "samples/WaveformPeakCache.h"

#include "core/FileOps.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace quillo {
namespace {

// Part of the naming scheme: another span gives other digests for sources, so files stored under
// the old names are no longer found and stay until pruned.
constexpr qint64 kDigestSpan = 65536;
// 4 bytes of magic, three 32-bit fields and a 64-bit duration. encode and decode both place the
// floats right after it.
constexpr qsizetype kHeaderBytes = 24;

// A descriptor closed on every way out, a failure to close ignored.
class FileHandle
{
public:
    explicit FileHandle(int descriptor) : m_descriptor(descriptor) {}
    ~FileHandle()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reads up to `count` bytes at `offset` into the hash; false when nothing could be read.
bool hashRange(int descriptor, qint64 offset, qint64 count, QCryptographicHash &hash)
{
    QByteArray buffer(static_cast<qsizetype>(count), Qt::Uninitialized);
    qint64 total = 0;
    while (total < count) {
        const ssize_t got = ::pread(descriptor, buffer.data() + total,
                                    static_cast<size_t>(count - total), offset + total);
        // A signal may interrupt the read before any byte arrives; the same range is simply tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // The file ended before `count` bytes, for instance because it shrank after its size was
        // taken. What was read so far is still hashed.
        if (got == 0)
            break;
        total += got;
    }
    // Also reached with a count of 0, so an empty source gets no digest and therefore no cache
    // key.
    if (total == 0)
        return false;
    hash.addData(QByteArrayView(buffer.constData(), static_cast<qsizetype>(total)));
    return true;
}

template <typename T> T readLittle(const QByteArray &bytes, qsizetype offset)
{
    // Does no bounds check; decode compares the size with the header and the bin count before it
    // reads.
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

template <typename T> void appendLittle(QByteArray &bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

std::vector<float> floatsAt(const QByteArray &bytes, qsizetype offset, quint32 count)
{
    std::vector<float> values(count);
    for (quint32 i = 0; i < count; ++i)
        values[i] = readLittle<float>(bytes, offset + 4 * static_cast<qsizetype>(i));
    return values;
}

struct Entry {
    QString path;
    qint64 size;
    qint64 modifiedNs;
};

} // namespace

WaveformPeakCache::WaveformPeakCache(QString directory, qint64 capacityBytes)
    : m_directory(std::move(directory)), m_capacityBytes(capacityBytes)
{}

WaveformPeakCache &WaveformPeakCache::shared()
{
    static WaveformPeakCache cache(defaultDirectory());
    // Runs once, on the first call. The inner shared() executes only when the application object
    // is torn down; calling it directly in this initialiser would re-enter a static that is still
    // being initialised.
    static const bool removedAfterTestRun = [] {
        // A test run's folder goes with the run.
        if (qEnvironmentVariableIsSet("QUILLO_TEST_RUN") && QCoreApplication::instance())
            qAddPostRoutine([] { QDir(shared().directory()).removeRecursively(); });
        return true;
    }();
    Q_UNUSED(removedAfterTestRun);
    return cache;
}

QString WaveformPeakCache::defaultDirectory()
{
    if (qEnvironmentVariableIsSet("QUILLO_TEST_RUN")) {
        QString temporary;
        try {
            temporary = FileOps::privateTemporaryFolder();
        } catch (const std::system_error &) {
            temporary = QDir::tempPath();
        }
        return temporary + QStringLiteral("/QuilloTests-waveforms-") +
               QString::number(QCoreApplication::applicationPid());
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Quillo/waveforms");
}

std::optional<QString> WaveformPeakCache::cacheKey(const QString &sourcePath, int binCount,
                                                   bool normalized)
{
    struct stat status {
    };
    // stat follows symbolic links, so a link and its target yield the same device, inode and name.
    if (::stat(QFile::encodeName(sourcePath).constData(), &status) != 0)
        return std::nullopt;
    const std::optional<QString> digest = contentDigest(sourcePath, status.st_size);
    if (!digest)
        return std::nullopt;
    // Nanoseconds are not zero-padded: 12 s and 5 ns appear as "12.5". The result contains no
    // slash, which filePath requires.
    return QStringLiteral("%1-%2-%3-%4.%5-%6-%7%8.peaks")
        .arg(static_cast<quint64>(status.st_dev))
        .arg(static_cast<quint64>(status.st_ino))
        .arg(static_cast<qint64>(status.st_size))
        .arg(static_cast<qint64>(status.st_mtim.tv_sec))
        .arg(static_cast<qint64>(status.st_mtim.tv_nsec))
        .arg(*digest)
        .arg(binCount)
        .arg(normalized ? QLatin1Char('s') : QLatin1Char('r'));
}

std::optional<QString> WaveformPeakCache::contentDigest(const QString &path, qint64 size)
{
    // Non-blocking open, so that a FIFO in place of the source never stalls the scan.
    const FileHandle file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return std::nullopt;
    struct stat status {
    };
    // Checks the opened descriptor rather than the path, so the file tested is the file read.
    // Directories and devices end here.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hashRange(file.get(), 0, std::min(size, kDigestSpan), hash))
        return std::nullopt;
    if (size > kDigestSpan) {
        // The tail never overlaps the head. Size 100,000 gives offset 65,536 and a tail of 34,464
        // bytes; size 200,000 gives offset 134,464 and a full span. Bytes between the two spans do
        // not enter the hash, so a change there shows in the key only through the stat fields.
        const qint64 offset = std::max(size, 2 * kDigestSpan) - kDigestSpan;
        if (!hashRange(file.get(), offset, size - offset, hash))
            return std::nullopt;
    }
    return QString::fromLatin1(hash.result().left(8).toHex());
}

std::optional<QString> WaveformPeakCache::filePath(const QString &name) const
{
    // The name must be a single path component, so that load and store cannot leave m_directory.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return std::nullopt;
    return m_directory + QLatin1Char('/') + name;
}

std::optional<SampleWaveform> WaveformPeakCache::load(const QString &name) const
{
    const std::optional<QString> path = filePath(name);
    if (!path)
        return std::nullopt;
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(*path, m_capacityBytes);
    if (!file)
        return std::nullopt;
    std::optional<SampleWaveform> waveform = decode(file.bytes);
    // Left in place, an undecodable file would fail on each load and still count towards the
    // budget.
    if (!waveform) {
        FileOps::removeItemIgnoringErrors(*path);
        return std::nullopt;
    }
    // Leaves the access time alone and sets the modification time to now, the one prune sorts by.
    // The result is ignored: on failure the entry merely looks older than it is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, QFile::encodeName(*path).constData(), times, 0);
    return waveform;
}

void WaveformPeakCache::store(const std::vector<float> &peaks, const std::vector<float> &lows,
                              const std::vector<float> &highs, const QString &name,
                              double durationSeconds)
{
    const std::optional<QString> path = filePath(name);
    if (peaks.empty() || !path)
        return;
    const QByteArray bytes = encode(SampleWaveform{peaks, durationSeconds, lows, highs});
    if (bytes.isEmpty() || !QDir().mkpath(m_directory))
        return;
    // QSaveFile writes to a temporary file and renames it on commit, so a concurrent load sees the
    // old file or the complete new one. An early return discards the temporary.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    prune();
}

void WaveformPeakCache::prune()
{
    // Held for the whole pass, so no other pass of this object deletes files while this one totals
    // them. load and store do not take it for their own file access.
    const std::lock_guard lock(m_pruning);
    const QDir directory(m_directory);
    if (!directory.exists())
        return;
    std::vector<Entry> entries;
    qint64 total = 0;
    for (const QString &name : directory.entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".peaks")))
            continue;
        const QString path = m_directory + QLatin1Char('/') + name;
        struct stat status {
        };
        // A file may vanish between the listing and this call, through load or another process; it
        // is then left out of the total.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        // One 64-bit count of nanoseconds, enough for about 292 years either side of 1970.
        const qint64 modified =
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        entries.push_back({path, static_cast<qint64>(status.st_size), modified});
        total += status.st_size;
    }
    if (total <= m_capacityBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.path < b.path;
    });
    // With a budget of 100 and sizes 60, 30 and 40 from oldest to newest, removing the 60 brings
    // 130 down to 70 and the loop stops. A single file larger than the budget is removed too, even
    // if just stored.
    for (const Entry &entry : entries) {
        if (total <= m_capacityBytes)
            break;
        FileOps::removeItemIgnoringErrors(entry.path);
        total -= entry.size;
    }
}

QByteArray WaveformPeakCache::encode(const SampleWaveform &waveform)
{
    const std::size_t n = waveform.peaks.size();
    if (n == 0 || n > std::numeric_limits<quint32>::max())
        return {};
    const bool minMax = waveform.hasMinMax();
    QByteArray bytes;
    // One float per bin, or three with lows and highs: 1,000 bins take 4,024 or 12,024 bytes.
    bytes.reserve(kHeaderBytes + static_cast<qsizetype>(n) * (minMax ? 12 : 4));
    bytes.append("M8PK", 4);
    // The explicit template arguments fix the width of each field. Order and widths must match the
    // offsets 4, 8, 12 and 16 in decode.
    appendLittle<quint32>(bytes, 1);
    appendLittle<quint32>(bytes, static_cast<quint32>(n));
    appendLittle<quint32>(bytes, minMax ? 1 : 0);
    appendLittle<double>(bytes, waveform.durationSeconds);
    auto appendAll = [&bytes](const std::vector<float> &values) {
        for (const float value : values)
            appendLittle<float>(bytes, value);
    };
    appendAll(waveform.peaks);
    if (minMax) {
        appendAll(waveform.lows);
        appendAll(waveform.highs);
    }
    return bytes;
}

std::optional<SampleWaveform> WaveformPeakCache::decode(const QByteArray &bytes)
{
    // The size test comes first, as the header reads below rely on it.
    if (bytes.size() < kHeaderBytes || !bytes.startsWith("M8PK") ||
        readLittle<quint32>(bytes, 4) != 1)
        return std::nullopt;
    const quint32 n = readLittle<quint32>(bytes, 8);
    const bool minMax = readLittle<quint32>(bytes, 12) == 1;
    const double duration = readLittle<double>(bytes, 16);
    if (n == 0 || !std::isfinite(duration) || duration < 0)
        return std::nullopt;
    // Computed in 64 bits, where even the largest n times 12 fits. The exact match comes before
    // the vectors are allocated, so a corrupt n cannot request memory beyond what the file backs.
    const qint64 expected = kHeaderBytes + static_cast<qint64>(n) * (minMax ? 12 : 4);
    if (bytes.size() != expected)
        return std::nullopt;
    SampleWaveform waveform;
    waveform.durationSeconds = duration;
    waveform.peaks = floatsAt(bytes, kHeaderBytes, n);
    // NaN fails both comparisons and is rejected as well.
    if (!std::all_of(waveform.peaks.begin(), waveform.peaks.end(),
                     [](float peak) { return peak >= 0 && peak <= 1; }))
        return std::nullopt;
    if (minMax) {
        // For 100 bins the peaks start at 24, the lows at 424 and the highs at 824, ending at
        // 1,224.
        waveform.lows = floatsAt(bytes, kHeaderBytes + 4 * static_cast<qsizetype>(n), n);
        waveform.highs = floatsAt(bytes, kHeaderBytes + 8 * static_cast<qsizetype>(n), n);
        const auto withinOne = [](float value) { return std::abs(value) <= 1; };
        if (!std::all_of(waveform.lows.begin(), waveform.lows.end(), withinOne) ||
            !std::all_of(waveform.highs.begin(), waveform.highs.end(), withinOne))
            return std::nullopt;
    }
    return waveform;
}

} // namespace quillo
