/*
 * Walks a folder tree and turns its files into a manifest and, for a scan, a running tally.
 * walkFiles() takes folders from a stack and hands the kept files to a callback; scanCard() puts
 * them into the manifest and a Tally, which yields the summary that formatted() prints, while
 * manifest() fills a manifest alone. quickDiff() then compares two such manifests by size and date
 * without touching the disk. The cache is separate from the walk: storeSummary() and
 * cachedSummary() share one JSON text in the settings that holds the entries of all cards.
 */
#include "core/M8ContentScanner.h"

#include "core/CountText.h"
#include "core/FileSizeText.h"
#include "core/Log.h"
#include "core/RsyncArguments.h"
#include "core/UnicodeText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QSettings>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillo {

namespace {

using ContentSummary = M8ContentScanner::ContentSummary;

constexpr auto kCacheKey = "contentSummaryCache";
constexpr qint64 kProgressInterval = 50;

struct Category {
    const char *extension;
    const char *singular;
    const char *label; // the plural
};
// The row order is the order of the counts in a summary. Extensions are written in lower-case
// ASCII because extensionIs() relies on that.
constexpr std::array<Category, 4> kCategories{{
    {"m8s", "Song", "Songs"},
    {"m8i", "Instrument", "Instruments"},
    {"wav", "Wav", "Wavs"},
    {"m8t", "Theme", "Themes"},
}};
// Index of the "m8s" row above; it has to move with that row, or versions of another category
// would be merged by name.
constexpr qsizetype kSongCategory = 0;

// Top-level folders whose files never count toward the category summary.
constexpr auto kSkippedTopLevelFolder = "System";

// Pure ASCII is already in precomposed form, so only a name with a byte of 0x80 or more needs the
// decoding and normalizing.
QString decodeName(const char *name)
{
    for (const char *c = name; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80)
            return UnicodeText::precomposed(QFile::decodeName(name));
    }
    return QString::fromLatin1(name);
}

// Milliseconds since 1970, finer parts dropped. The nanoseconds count forward even before 1970: -1
// s with 500,000,000 ns gives -1000 + 500 = -500 ms.
QDateTime modificationDate(const struct statx &st)
{
    if (!(st.stx_mask & STATX_MTIME))
        return M8ContentScanner::distantPast();
    const qint64 ms =
        static_cast<qint64>(st.stx_mtime.tv_sec) * 1000 + st.stx_mtime.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

enum class WalkEnd { finished, stopped, unlistableRoot };

// Calls onFile(relativePath, entry) for every regular file below `root` whose path the rsync
// exclusions keep. Entries whose names begin with "." are left out, and folders among them
// are not entered; symbolic links are not followed; folders that cannot be listed are
// passed over. The stop token is tested before each entry.
template <typename OnFile>
WalkEnd walkFiles(const QString &root, const std::stop_token &stop, OnFile &&onFile)
{
    const int rootFd =
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (rootFd < 0)
        return WalkEnd::unlistableRoot;

    // Both spellings are kept because a precomposed name may differ in bytes from the one on disk:
    // `raw` is for opening the folder, `relative` for the paths handed out.
    struct Folder {
        QByteArray raw;   // path below the root as the file system spells it ("" for the root)
        QString relative; // the same path decoded and precomposed
    };
    // A stack instead of recursion: however deep the tree, no more than the root and one listed
    // folder are open at a time. The single entry with empty paths stands for the root.
    std::vector<Folder> pending(1); // the root
    bool rootListed = false;
    WalkEnd end = WalkEnd::finished;

    while (!pending.empty() && end == WalkEnd::finished) {
        const Folder folder = std::move(pending.back());
        pending.pop_back();
        // The root is duplicated because closedir() closes the descriptor it was given, while
        // rootFd must stay open for the later openat() calls. O_NOFOLLOW makes the open fail if
        // the folder's last component has meanwhile become a symbolic link.
        const int fd = folder.raw.isEmpty()
                           ? ::dup(rootFd)
                           : ::openat(rootFd, folder.raw.constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // On success the stream owns `fd`; on failure it is still ours to close.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        if (folder.raw.isEmpty())
            rootListed = true;
        const QString prefix =
            folder.relative.isEmpty() ? QString() : folder.relative + QLatin1Char('/');
        while (const dirent *entry = ::readdir(dir)) {
            if (stop.stop_requested()) {
                end = WalkEnd::stopped;
                break;
            }
            const char *name = entry->d_name;
            if (name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            struct statx st = {};
            // An entry already reported as a folder needs no statx. Some file systems report
            // DT_UNKNOWN, and then the mode decides; a symbolic link stays DT_UNKNOWN and is
            // dropped below. A file that vanished since it was listed fails here and is skipped.
            if (type == DT_REG || type == DT_UNKNOWN) {
                if (::statx(::dirfd(dir), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) != 0 ||
                    !(st.stx_mask & STATX_TYPE))
                    continue;
                type = S_ISREG(st.stx_mode) ? DT_REG : S_ISDIR(st.stx_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                QByteArray raw =
                    folder.raw.isEmpty() ? QByteArray(name) : folder.raw + '/' + QByteArray(name);
                pending.push_back({std::move(raw), prefix + decodeName(name)});
                continue;
            }
            if (type != DT_REG)
                continue;
            const QString relative = prefix + decodeName(name);
            if (RsyncArguments::isExcludedFromRsync(relative))
                continue;
            const qint64 size = (st.stx_mask & STATX_SIZE) ? static_cast<qint64>(st.stx_size) : 0;
            onFile(relative, M8ContentScanner::ManifestEntry{size, modificationDate(st)});
        }
        ::closedir(dir);
    }
    ::close(rootFd);
    // The root was opened but could not be duplicated or listed. Without this test the walk would
    // pass for a finished one that found no files.
    if (end == WalkEnd::finished && !rootListed)
        return WalkEnd::unlistableRoot;
    return end;
}

// Whether a file of an M8 card counts toward its category summary: nothing under the
// top-level "System" folder, and no song-area file inside a folder named like a backup.
bool countsOnM8Card(const QString &relative)
{
    QStringView first(relative);
    while (first.startsWith(u'/'))
        first = first.sliced(1);
    if (const qsizetype slash = first.indexOf(u'/'); slash >= 0)
        first.truncate(slash);
    if (first.isEmpty() || first == QLatin1String(kSkippedTopLevelFolder))
        return false;
    if (!relative.startsWith(QLatin1String("Songs")))
        return true;
    // Only folder names are tested, as the loop stops before the last part: "Songs/Old
    // Backup/a.m8s" is left out, "Songs/backup.m8s" counts.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].toLower().contains(QLatin1String("backup")))
            return false;
    }
    return true;
}

// A song name in lower case without its trailing numerals ("Track01" and "track2" are
// one song); the whole lower-cased name when nothing else is left.
QString songKey(const QString &name)
{
    const QString lower = name.toLower();
    qsizetype end = lower.size();
    while (end > 0) {
        // Numerals beyond U+FFFF take two UTF-16 units, so a surrogate pair is joined before the
        // test and removed whole. "track01" ends as "track", while "808" would lose everything and
        // is therefore returned unchanged.
        char32_t c = lower[end - 1].unicode();
        qsizetype width = 1;
        if (end >= 2 && lower[end - 1].isLowSurrogate() && lower[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(lower[end - 2], lower[end - 1]);
            width = 2;
        }
        if (!QChar::isNumber(c))
            break;
        end -= width;
    }
    return end == 0 ? lower : lower.left(end);
}

// Whether `extension` in lower case is `lower` (ASCII); plain ASCII extensions are compared
// without building the lower-case text.
bool extensionIs(QStringView extension, QLatin1String lower)
{
    // A case-insensitive comparison folds case, which is not the same as lower case outside ASCII:
    // U+017F folds to "s" but is its own lower case, so "m8" followed by it must not pass for
    // "m8s".
    for (QChar c : extension) {
        if (c.unicode() >= 0x80)
            return extension.toString().toLower() == lower;
    }
    return extension.compare(lower, Qt::CaseInsensitive) == 0;
}

// Running counts of one walk.
class Tally
{
public:
    explicit Tally(bool otherCard) : m_otherCard(otherCard) {}

    // Adds a file; true when it was counted.
    bool add(const QString &relative, qint64 size)
    {
        if (m_otherCard) {
            ++m_fileCount;
            m_totalBytes += size;
            return true;
        }
        if (!countsOnM8Card(relative))
            return false;
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QStringView fileName = QStringView(relative).sliced(slash + 1);
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 starts a name rather than an extension, and -1 means there is no
        // dot.
        if (dot > 0) {
            const QStringView extension = fileName.sliced(dot + 1);
            for (std::size_t i = 0; i < kCategories.size(); ++i) {
                if (extensionIs(extension, QLatin1String(kCategories[i].extension))) {
                    ++m_tallies[i];
                    if (i == kSongCategory)
                        m_songKeys.insert(songKey(fileName.first(dot).toString()));
                }
            }
        }
        // Files of no known category count here too, so this number can exceed the sum of the
        // tallies; in M8 mode it serves to pace the progress reports.
        ++m_fileCount;
        return true;
    }

    qint64 fileCount() const { return m_fileCount; }

    ContentSummary summary() const
    {
        ContentSummary summary;
        if (m_otherCard) {
            summary.counts = {{QStringLiteral("files"), m_fileCount}};
            summary.totalBytes = m_totalBytes;
            return summary;
        }
        for (std::size_t i = 0; i < kCategories.size(); ++i) {
            const qint64 tally = m_tallies[i];
            if (tally < 1)
                continue;
            // Numbered versions of a song count once. "Track01.m8s", "track2.m8s" and "Intro.m8s"
            // give 2 keys for 3 files, hence the count 2 with " (3 files)" added to the label.
            // With no versions the plain tally is used.
            const qint64 distinctSongs = m_songKeys.size();
            const bool songVersions = i == kSongCategory && distinctSongs < tally;
            const qint64 count = songVersions ? distinctSongs : tally;
            const QString label = countNoun(count, QString::fromLatin1(kCategories[i].singular),
                                            QString::fromLatin1(kCategories[i].label));
            if (songVersions)
                summary.counts.append({label + QStringLiteral(" (%1 files)").arg(tally), count});
            else
                summary.counts.append({label, count});
        }
        return summary;
    }

private:
    bool m_otherCard;
    qint64 m_fileCount = 0;
    qint64 m_totalBytes = 0;
    std::array<qint64, kCategories.size()> m_tallies{};
    QSet<QString> m_songKeys;
};

const QLocale &usEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The stored cache: card key -> list of {"label", "count"[, "bytes"]}. Empty when absent or
// not a JSON object.
QJsonObject readCache(const QSettings &settings)
{
    const QVariant stored = settings.value(QLatin1String(kCacheKey));
    if (!stored.isValid())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = stored.typeId() == QMetaType::QString
                                       ? QJsonDocument::fromJson(stored.toString().toUtf8(), &error)
                                       : QJsonDocument();
    if (!document.isObject() || error.error != QJsonParseError::NoError) {
        qCWarning(lcCore) << "Ignoring the malformed" << kCacheKey << "setting";
        return {};
    }
    return document.object();
}

// A JSON number as a 64-bit integer, the fraction dropped; absent for anything else.
std::optional<qint64> int64Of(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The smallest qint64 serves as the "not an integer" answer. A fractional number such as 12.7
    // takes the second route and becomes 12; the bound of 9.2e18 lies just below 2^63, so the cast
    // cannot overflow.
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min())
        return exact;
    const double d = std::trunc(value.toDouble());
    if (!(std::fabs(d) < 9.2e18))
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

QString M8ContentScanner::ContentSummary::formatted() const
{
    // The presence of a total, not the labels, selects the form: the counts are summed and their
    // labels ignored.
    if (totalBytes) {
        qint64 files = 0;
        for (const Count &c : counts)
            files += c.count;
        return usEnglish().toString(files) + QLatin1Char(' ') +
               countNoun(files, QStringLiteral("file")) + QStringLiteral(" \u00B7 ") +
               fileSizeText(*totalBytes);
    }
    // These numbers have no digit grouping, unlike the total above: 1234 stays "1234".
    QStringList parts;
    for (const Count &c : counts)
        parts.append(QString::number(c.count) + QLatin1Char(' ') + c.label);
    return parts.join(QStringLiteral(", "));
}

// A valid date on purpose of comparison: msecsTo() returns 0 when either date is invalid, which
// quickDiff() would take for an unchanged time. Two unknown dates still compare as equal, leaving
// the decision to the size.
QDateTime M8ContentScanner::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

M8ContentScanner::ScanResult M8ContentScanner::scanCard(const QString &root, bool otherCard,
                                                        const ProgressCallback &progress,
                                                        std::stop_token stop) const
{
    ScanResult result;
    Tally tally(otherCard);
    const WalkEnd end =
        walkFiles(root, stop, [&](const QString &relative, const ManifestEntry &entry) {
            result.manifest.insert(relative, entry);
            // add() must come first, as it updates the count. Testing its result keeps an
            // uncounted file after the 50th from reporting the same summary again.
            if (tally.add(relative, entry.size) && progress &&
                tally.fileCount() % kProgressInterval == 0)
                progress(tally.summary());
        });
    if (end != WalkEnd::finished) {
        if (end == WalkEnd::unlistableRoot)
            qCWarning(lcCore) << "Cannot list the card at" << root;
        // What was gathered before a stop is dropped, so a partial manifest cannot be mistaken for
        // a whole card.
        return {};
    }
    result.summary = tally.summary();
    return result;
}

std::optional<M8ContentScanner::Manifest> M8ContentScanner::manifest(const QString &root,
                                                                     std::stop_token stop)
{
    Manifest manifest;
    const WalkEnd end =
        walkFiles(root, stop, [&](const QString &relative, const ManifestEntry &entry) {
            manifest.insert(relative, entry);
        });
    switch (end) {
    case WalkEnd::finished:
        return manifest;
    case WalkEnd::stopped:
        return std::nullopt;
    case WalkEnd::unlistableRoot:
        qCWarning(lcCore) << "Cannot list" << root;
        return Manifest();
    }
    return std::nullopt;
}

QList<FileDiff> M8ContentScanner::quickDiff(const Manifest &card, const Manifest &baseline)
{
    // FAT keeps times to 2 seconds, and a time-zone or daylight-saving change shifts them by
    // an hour on some systems: neither is a change of content.
    constexpr double kTolerance = 2.0;
    constexpr double kHour = 3600.0;
    QList<FileDiff> diffs;
    for (auto it = card.cbegin(); it != card.cend(); ++it) {
        const auto base = baseline.constFind(it.key());
        if (base == baseline.cend()) {
            diffs.append(FileDiff(it.key(), FileDiff::Kind::added));
            continue;
        }
        bool modified = it->size != base->size;
        if (!modified) {
            const double seconds =
                std::fabs(static_cast<double>(base->modified.msecsTo(it->modified)) / 1000.0);
            // The distance counts in either direction: 3601 s is 1 s from an hour and passes as
            // unchanged, 90 s is modified.
            modified = seconds > kTolerance && std::fabs(seconds - kHour) > kTolerance;
        }
        if (modified)
            diffs.append(FileDiff(it.key(), FileDiff::Kind::modified));
    }
    for (auto it = baseline.cbegin(); it != baseline.cend(); ++it) {
        if (!card.contains(it.key()))
            diffs.append(FileDiff(it.key(), FileDiff::Kind::deleted));
    }
    // The hashes are walked in no fixed order; sorting makes the result repeatable. A path occurs
    // once at most, so there are no ties.
    std::sort(diffs.begin(), diffs.end(), [](const FileDiff &a, const FileDiff &b) {
        return UnicodeText::scalarLess(a.path, b.path);
    });
    return diffs;
}

std::optional<M8ContentScanner::ContentSummary>
M8ContentScanner::cachedSummary(const QString &cardKey, const QSettings &settings)
{
    const QJsonObject cache = readCache(settings);
    const auto entry = cache.constFind(cardKey);
    if (entry == cache.constEnd() || !entry->isArray())
        return std::nullopt;
    const QJsonArray list = entry->toArray();
    // One item that is not an object rejects the whole entry, whereas an object without a usable
    // label or count merely adds no count. An empty list passes and gives an empty summary.
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return std::nullopt;

    ContentSummary summary;
    for (const QJsonValue value : list) {
        const QJsonObject pair = value.toObject();
        const QJsonValue label = pair.value(QLatin1String("label"));
        const QJsonValue count = pair.value(QLatin1String("count"));
        const qint64 noInteger = std::numeric_limits<qint64>::min();
        if (label.isString() && count.isDouble() && count.toInteger(noInteger) != noInteger)
            summary.counts.append({label.toString(), count.toInteger()});
        if (!summary.totalBytes)
            summary.totalBytes = int64Of(pair.value(QLatin1String("bytes")));
    }
    return summary;
}

void M8ContentScanner::storeSummary(const ContentSummary &summary, const QString &cardKey,
                                    QSettings &settings)
{
    QJsonArray list;
    for (const ContentSummary::Count &c : summary.counts) {
        QJsonObject pair{{QStringLiteral("label"), c.label}, {QStringLiteral("count"), c.count}};
        // The total is repeated in every pair; cachedSummary() takes the first one it can read.
        if (summary.totalBytes)
            pair.insert(QStringLiteral("bytes"), *summary.totalBytes);
        list.append(pair);
    }
    // The whole cache is read, changed and written back to keep the other cards' entries. A
    // malformed setting reads as empty, so this write replaces it.
    QJsonObject cache = readCache(settings);
    cache.insert(cardKey, list);
    // Stored as text because readCache() accepts nothing but a string.
    settings.setValue(QLatin1String(kCacheKey),
                      QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
}

} // namespace quillo
