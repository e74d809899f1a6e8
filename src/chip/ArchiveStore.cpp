/*
 * Keeps each unpacked archive in a folder named by its key and holds the total size of those
 * folders to a budget. extractArchive returns a folder that already exists, or fills a hidden
 * staging folder beside it and publishes that by one rename, so a half-filled folder never carries
 * a key's name. The skipped tally travels inside the folder as JSON, which lets a later reuse
 * report the counts again. pruneExtractions deletes by modification date, and a reuse refreshes
 * that date. Extractions sits in front and merges simultaneous calls for one key.
 */
#include "chip/ArchiveStore.h"

#include "core/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillo::ArchiveService {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The skipped-entries file holds a few reasons; anything larger is not ours.
constexpr qint64 kSkippedFileCap = 65'536;

// Held just for the read and set of the flag below; the prune itself runs without it.
std::mutex prunedThisRunMutex;
bool prunedThisRun = false;

fs::path archiveStoreFsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The error number is an argument because a caller may have to save errno before its own cleanup
// changes it.
[[noreturn]] void archiveStoreThrow(int error, const char *what, const QString &path)
{
    throw fs::filesystem_error(what, archiveStoreFsPath(path),
                               std::error_code(error, std::generic_category()));
}

// lstat makes a dangling link count as existing, since it still occupies the name. Any lstat error
// reads as absent.
bool archiveStoreExists(const QString &path)
{
    struct stat status {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The count of a tally member: a whole number that fits 64 bits.
std::optional<qint64> archiveStoreCount(const QJsonValue &value)
{
    // toInteger() gives its default for anything else, so two defaults tell it apart.
    const qint64 count = value.toInteger(0);
    // Example: 7 gives 7 both times and passes, while "x" or 1.5 gives 0 and then 1 and is
    // refused.
    if (count != value.toInteger(1))
        return std::nullopt;
    return count;
}

// The tally in a skipped-entries file; empty when it is missing, no regular file, too large or
// not an object of whole counts whose total fits.
SkippedTally archiveStoreReadTally(const QString &path)
{
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(path, kSkippedFileCap);
    if (!file)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    SkippedTally tally;
    qint64 total = 0;
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        const std::optional<qint64> count = archiveStoreCount(member.value());
        // One bad member discards the whole tally instead of returning part of it. The running
        // total serves just the overflow check, because skippedSummary later adds up the same
        // counts.
        if (!count || __builtin_add_overflow(total, *count, &total))
            return {};
        tally.insert(member.key(), *count);
    }
    return tally;
}

// Creates the file or fails: O_EXCL refuses a name that is already there, even one held by a link,
// so nothing existing is overwritten.
void archiveStoreWriteNew(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        archiveStoreThrow(errno, "cannot create the skipped-entries file", path);
    qsizetype written = 0;
    // write may accept fewer bytes than offered, so each round continues at the offset reached. A
    // call interrupted by a signal is repeated.
    while (written < bytes.size()) {
        const ssize_t got =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may replace errno.
            const int error = errno;
            ::close(fd);
            archiveStoreThrow(error, "cannot write the skipped-entries file", path);
        }
        written += got;
    }
    // Some file systems report a failed write only at close, so an error here counts as a write
    // error.
    if (::close(fd) != 0)
        archiveStoreThrow(errno, "cannot write the skipped-entries file", path);
}

// The sizes of the regular files at and below `path`; links are never followed, and what cannot
// be read counts 0.
qint64 archiveStoreTreeSize(const QString &path)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    qint64 total = 0;
    std::error_code error;
    fs::recursive_directory_iterator walk(archiveStoreFsPath(path),
                                          fs::directory_options::skip_permission_denied, error);
    // An error while stepping ends the walk, and the result is then the sum of the files seen so
    // far.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        struct stat child {
        };
        if (::lstat(walk->path().c_str(), &child) == 0 && S_ISREG(child.st_mode))
            total += child.st_size;
    }
    return total;
}

// Gives nothing when the item cannot be examined. The sort in pruneExtractions relies on an empty
// optional comparing less than any date.
std::optional<Clock::time_point> archiveStoreModified(const QString &path)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // The cast is needed because the clock's own tick may be coarser than a nanosecond.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) +
        std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// Removes `path`; true when nothing is left there.
bool archiveStoreRemove(const QString &path)
{
    ChipTuneService::removeItemQuietly(path);
    // The quiet removal reports nothing, so looking again is how pruneExtractions learns whether
    // the space was freed.
    return !archiveStoreExists(path);
}

} // namespace

QString archivesFolder()
{
    return ChipTuneService::chipCacheFolder() + QStringLiteral("/Archives");
}

bool isExtractedArchivePath(const QString &path)
{
    const QStringList standardized = ChipTuneService::standardizedPaths({path, archivesFolder()});
    // The added slash keeps a sibling such as "/c/Archives2/x" from matching "/c/Archives".
    // Cleaning both paths first turns "/c/Archives/../x" into "/c/x", which does not match either.
    return standardized[0].startsWith(standardized[1] + u'/');
}

// Example: LINK 2 and NAME 1 give "3 FILES SKIPPED: LINK, NAME"; a total of 1 drops the "S".
std::optional<QString> Opened::skippedSummary() const
{
    if (skipped.isEmpty())
        return std::nullopt;
    qint64 total = 0;
    for (const qint64 count : skipped)
        total += count;
    // QMap keeps the reasons sorted.
    return QString::number(total) + QStringLiteral(" FILE") +
           (total == 1 ? QString() : QStringLiteral("S")) + QStringLiteral(" SKIPPED: ") +
           skipped.keys().join(QStringLiteral(", "));
}

Opened extractArchive(const QString &source, const QString &key, const QStringList &keeping,
                      const ChipTuneService &service)
{
    const QString archives = archivesFolder();
    const QString folder = archives + u'/' + key;
    // The key's own folder is spared so that the first prune cannot delete what is about to be
    // reused, nor the last one what is about to be returned, even when it exceeds the budget
    // alone.
    const QStringList spared = keeping + QStringList{folder};

    bool prunedBefore = false;
    {
        const std::lock_guard lock(prunedThisRunMutex);
        // Reads the old value and sets the flag in one locked step, so a single caller per process
        // sees false. Others go on without waiting for that caller's prune.
        prunedBefore = std::exchange(prunedThisRun, true);
    }
    if (!prunedBefore)
        pruneExtractions(spared, Clock::now());

    // The final name appears only through the rename below, so a folder found here was filled
    // completely. Setting its date to now moves it to the end of the pruning order.
    if (archiveStoreExists(folder)) {
        ::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
        return {folder, archiveStoreReadTally(folder + u'/' + QLatin1String(kSkippedFileName))};
    }

    std::error_code error;
    fs::create_directories(archiveStoreFsPath(archives), error);
    if (error)
        throw fs::filesystem_error("cannot create the archives folder",
                                   archiveStoreFsPath(archives), error);
    const QString staging = archives + QStringLiteral("/.partial-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir fails on an existing name, which gives Writer the new, empty folder it requires.
    // Staging lies inside the archives folder so that the later rename need not cross file
    // systems.
    if (::mkdir(QFile::encodeName(staging).constData(), 0777) != 0)
        archiveStoreThrow(errno, "cannot create the staging folder", staging);

    SkippedTally skipped;
    try {
        Writer writer(staging);
        skipped = fill(source, writer, archives, service);
        // The tally goes in before the rename, so whoever finds the published folder finds its
        // tally too. With nothing skipped no file is written, and a missing file reads back as an
        // empty tally.
        if (!skipped.isEmpty()) {
            QJsonObject object;
            for (auto reason = skipped.cbegin(); reason != skipped.cend(); ++reason)
                object.insert(reason.key(), reason.value());
            archiveStoreWriteNew(staging + u'/' + QLatin1String(kSkippedFileName),
                                 QJsonDocument(object).toJson(QJsonDocument::Compact));
            FileOps::syncToDisk(staging, FileOps::SyncScope::item);
        }
        // Another extraction of the key that published first wins; its folder is kept.
        const int renamed = FileOps::renameExclusive(staging, folder);
        if (renamed != 0 && !archiveStoreExists(folder))
            archiveStoreThrow(renamed, "cannot publish the extraction", folder);
    } catch (...) {
        // Covers failures of filling, of the tally file and of publishing; the rethrow keeps the
        // original exception type for the caller.
        ChipTuneService::removeItemQuietly(staging);
        throw;
    }
    pruneExtractions(spared, Clock::now());
    // After a successful rename the staging name is gone and this does nothing; it matters when
    // another extraction was published first and this copy is left over.
    ChipTuneService::removeItemQuietly(staging);
    return {folder, skipped};
}

void pruneExtractions(const QStringList &keeping, Clock::time_point now)
{
    const QString archives = archivesFolder();
    // Standardized here and again for each candidate below, because the comparison is by plain
    // string equality.
    const QStringList protectedPaths = ChipTuneService::standardizedPaths(keeping);

    struct Extraction {
        QString path;
        std::optional<Clock::time_point> modified;
        qint64 size = 0;
    };
    std::vector<Extraction> extractions;
    if (DIR *folder = ::opendir(QFile::encodeName(archives).constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == u"." || name == u"..")
                continue;
            const QString path = archives + u'/' + name;
            const std::optional<Clock::time_point> modified = archiveStoreModified(path);
            if (name.startsWith(QStringLiteral(".partial-"))) {
                // A younger folder may still be being filled, perhaps by another process, so it
                // stays and is left out of the budget. One whose date cannot be read is treated as
                // a leftover.
                if (!modified || now - *modified > std::chrono::seconds(kStagingLeftoverAge))
                    ChipTuneService::removeItemQuietly(path);
                continue;
            }
            extractions.push_back({path, modified, 0});
        }
        ::closedir(folder);
    }

    qint64 total = 0;
    for (Extraction &extraction : extractions) {
        extraction.size = archiveStoreTreeSize(extraction.path);
        total += extraction.size;
    }
    // Oldest first; no date counts as the distant past.
    std::stable_sort(
        extractions.begin(), extractions.end(),
        [](const Extraction &a, const Extraction &b) { return a.modified < b.modified; });
    // Example: with a 2 GiB budget and folders of 1.5, 0.4 and 0.6 GiB from oldest to newest,
    // removing the first leaves 1.0 GiB and the loop stops. Protected folders count towards the
    // total but stay, so the total may end above the budget.
    for (const Extraction &extraction : extractions) {
        if (total <= kExtractionBudget)
            break;
        if (protectedPaths.contains(ChipTuneService::standardizedPaths({extraction.path})[0]))
            continue;
        // A folder that could not be removed keeps its share of the total, so the loop moves on to
        // the next oldest.
        if (archiveStoreRemove(extraction.path))
            total -= extraction.size;
    }
}

Extractions &Extractions::shared()
{
    // Built on first use, which C++ makes thread-safe. Callers must share this one instance, as
    // separate instances would not see each other's runs.
    static Extractions extractions;
    return extractions;
}

Opened Extractions::extract(const QString &key, const std::function<Opened()> &operation)
{
    return m_running.run(key, operation);
}

int Extractions::waiting(const QString &key) const
{
    return m_running.waiting(key);
}

} // namespace quillo::ArchiveService
