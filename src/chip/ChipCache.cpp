/*
 * Locates the chip cache, derives a key for each source file, extracts module samples into one
 * folder per key and prunes the cached folders to a budget. extractModuleSamples renders into a
 * temporary folder, moves the results into a staging folder and publishes that by rename, then
 * prunes. The folders in use are counted in a process-wide map behind a mutex, and pruneChipCaches
 * spares what it finds there. Paths are brought to one absolute, cleaned form before they are
 * compared or used as map keys, so the two sides must both go through that step.
 */
#include "chip/ChipCache.h"

#include "chip/ChipTuneService.h"
#include "chip/SharedRuns.h"
#include "core/FileOps.h"
#include "edits/EditNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>

namespace quillo {

namespace {

namespace fs = std::filesystem;

// Works on the text of the path: links are not resolved and the path need not exist. A relative
// path is taken from the current working directory.
QString chipCacheStandardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString chipCacheModuleSamples()
{
    return ChipTuneService::chipCacheFolder() + QStringLiteral("/ModuleSamples");
}

QString chipCacheFreshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

[[noreturn]] void chipCacheThrow(int error, const char *what, const QString &path)
{
    throw fs::filesystem_error(what, fs::path(QFile::encodeName(path).toStdString()),
                               std::error_code(error, std::generic_category()));
}

// A null time argument sets both dates to now. pruneChipCaches reads the modification date as the
// last use, and a failure is ignored because it costs no more than a refreshed date.
void chipCacheTouch(const QString &path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

// stat follows links, so a link to a regular file counts; a folder or an error gives false.
bool chipCacheIsFile(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Moves a file, copying where the two sides are on different file systems.
void chipCacheMove(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    // Only a move across file systems falls back to copying, and the source is removed after the
    // copy has returned. Other errors are thrown at once.
    if (errno != EXDEV)
        chipCacheThrow(errno, "cannot move a sample", from);
    FileOps::copyFile(from, to);
    FileOps::removeItemIgnoringErrors(from);
}

// Guards the map below, which holds a count per standardized folder. An entry exists just while
// its count is above zero.
std::mutex openFoldersMutex;
std::map<QString, int> openFolders;

// The module-sample extractions running now, by folder.
SharedRuns<std::vector<ExtractedSample>> moduleExtractions;

// Keeps the order of the module's samples but leaves out those without a file, so the result may
// be shorter than the sample list.
std::vector<ExtractedSample> chipCacheListed(const ModuleInfo &info, const QString &folder)
{
    std::vector<ExtractedSample> listed;
    for (const ModuleSample &sample : info.samples) {
        const QString path = ChipTuneService::sampleFileURL(folder, sample);
        if (chipCacheIsFile(path))
            listed.push_back({sample, path});
    }
    return listed;
}

} // namespace

void OpenChipFolders::open(const QString &folder)
{
    const std::lock_guard lock(openFoldersMutex);
    ++openFolders[chipCacheStandardized(folder)];
}

void OpenChipFolders::close(const QString &folder)
{
    const std::lock_guard lock(openFoldersMutex);
    const auto found = openFolders.find(chipCacheStandardized(folder));
    // A folder opened twice needs two closes before it loses its protection. A close without a
    // matching open finds no entry and is ignored.
    if (found != openFolders.end() && --found->second <= 0)
        openFolders.erase(found);
}

// Returns a copy, so the caller works on a snapshot and holds no lock while it deletes.
QStringList OpenChipFolders::paths()
{
    const std::lock_guard lock(openFoldersMutex);
    QStringList paths;
    for (const auto &[path, count] : openFolders)
        paths.append(path);
    return paths;
}

OpenChipFolders::Hold::Hold(QString folder) : m_folder(std::move(folder))
{
    // Uses the member, because the parameter has already been moved from.
    open(m_folder);
}

OpenChipFolders::Hold::~Hold()
{
    close(m_folder);
}

int waitingModuleExtractions(const QString &folder)
{
    // Must standardize just as extractModuleSamples does, or the key would not match the running
    // extraction.
    return moduleExtractions.waiting(chipCacheStandardized(folder));
}

QString ChipTuneService::chipCacheFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a cache location from the platform, the cache goes below the temporary folder.
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Quillo");
}

// The key depends on path, size and modification time; the content is not read. A changed or moved
// file therefore gets a new key, and the folder of the old one stays until pruning removes it.
// Throws when the file cannot be examined.
QString ChipTuneService::cacheKey(const QString &path)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        chipCacheThrow(errno, "cannot read the file's attributes", path);
    // The modification time as the shortest text that reads back to the same double, with at
    // least one digit after the point.
    const double seconds = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string time(buffer, written.ptr);
    // A whole number of seconds is printed without a point, so 1700000000 becomes "1700000000.0",
    // while 1700000000.5 stays as it is.
    if (time.find('.') == std::string::npos)
        time += ".0";
    // The hashed text looks like "/m/a.mod|1200|1700000000.5".
    const QByteArray text = chipCacheStandardized(path).toUtf8() + '|' +
                            QByteArray::number(qint64(status.st_size)) + '|' +
                            QByteArray::fromStdString(time);
    // This is 64-bit FNV-1a: each byte is mixed in by xor before the multiplication, which wraps
    // as unsigned arithmetic does. Changing any step would orphan the folders already cached.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text) {
        // char may be signed; without the cast a byte above 127 would be sign-extended and alter
        // the upper bits of the hash too.
        hash ^= std::uint8_t(byte);
        hash *= 0x100000001b3ULL;
    }
    // Zero padding gives a fixed 16 digits, usable directly as a folder name.
    return QString::asprintf("%016llx", static_cast<unsigned long long>(hash));
}

// The name follows from the sample alone, so extraction and lookup agree without a stored list.
// Index 3 with " Bass " gives "03 Bass.wav" if sanitizing leaves "Bass" unchanged, and "03.wav" if
// it yields "_". The leading index keeps samples of equal name apart.
QString ChipTuneService::sampleFileURL(const QString &folder, const ModuleSample &sample)
{
    QString name = sample.name;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!name.isEmpty() && blank(name.front()))
        name.remove(0, 1);
    while (!name.isEmpty() && blank(name.back()))
        name.chop(1);
    const QString clean = sanitizedFileName(name);
    QString file = QString::asprintf("%02lld", static_cast<long long>(sample.index));
    if (clean != QStringLiteral("_"))
        file += u' ' + clean;
    return folder + u'/' + file + QStringLiteral(".wav");
}

bool ChipTuneService::isExtractedModuleSample(const QString &path)
{
    // The slash excludes the samples folder itself and siblings whose names merely begin the same
    // way.
    return chipCacheStandardized(path).startsWith(chipCacheStandardized(chipCacheModuleSamples()) +
                                                  u'/');
}

// For a folder this adds up the regular files directly inside it, without descending further.
// Links count 0, as does anything that cannot be read.
qint64 ChipTuneService::itemSize(const QString &path)
{
    struct stat status {
    };
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &status) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    qint64 total = 0;
    DIR *folder = ::opendir(encoded.constData());
    if (!folder)
        return 0;
    while (const dirent *entry = ::readdir(folder)) {
        struct stat child {
        };
        if (::fstatat(::dirfd(folder), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(child.st_mode))
            total += child.st_size;
    }
    ::closedir(folder);
    return total;
}

// Keeps order and length, so callers may pick results by position.
QStringList ChipTuneService::standardizedPaths(const QStringList &paths)
{
    QStringList standardized;
    for (const QString &path : paths)
        standardized.append(chipCacheStandardized(path));
    return standardized;
}

void ChipTuneService::removeItemQuietly(const QString &path)
{
    FileOps::removeItemIgnoringErrors(path);
}

void ChipTuneService::pruneChipCaches(const QStringList &keeping)
{
    // The open folders were standardized when they were registered, so only the caller's paths
    // need it here.
    QStringList spared = standardizedPaths(keeping) + OpenChipFolders::paths();
    const time_t now = ::time(nullptr);
    struct PruneRecord {
        QString path;
        // Stays zero when lstat fails, which makes the entry the oldest in the sort below.
        timespec modified{};
        qint64 size = 0;
    };
    std::vector<PruneRecord> entries;
    // Both subfolders feed one list, so they share a single budget and one order of age. A
    // subfolder that does not exist adds nothing.
    for (const char *sub : {"ModuleSamples", "TFMX"}) {
        const QString folder = chipCacheFolder() + u'/' + QLatin1String(sub);
        const QFileInfoList listed = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &info : listed) {
            PruneRecord entry{chipCacheStandardized(info.filePath()), {}, 0};
            struct stat status {
            };
            if (::lstat(QFile::encodeName(entry.path).constData(), &status) == 0)
                entry.modified = status.st_mtim;
            // A staging folder being filled is not the prune's; one left from a crash is swept
            // once it is an hour old. Neither counts against the budget.
            if (info.fileName().startsWith(QLatin1String(".partial-"))) {
                if (now - entry.modified.tv_sec > kStagingSweepAge)
                    removeItemQuietly(entry.path);
                continue;
            }
            entry.size = itemSize(entry.path);
            entries.push_back(entry);
        }
    }
    qint64 total = 0;
    for (const PruneRecord &entry : entries)
        total += entry.size;
    std::stable_sort(
        entries.begin(), entries.end(), [](const PruneRecord &a, const PruneRecord &b) {
            // Seconds decide first; nanoseconds separate entries from the same second.
            return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                          : a.modified.tv_nsec < b.modified.tv_nsec;
        });
    for (const PruneRecord &entry : entries) {
        // Checked before each removal, so pruning stops as soon as the total fits. A total equal
        // to the budget removes nothing.
        if (total <= kChipCacheBudget)
            break;
        if (spared.contains(entry.path))
            continue;
        std::error_code error;
        fs::remove_all(fs::path(QFile::encodeName(entry.path).toStdString()), error);
        // Space counts as freed only without an error. An entry that another process has already
        // deleted raises none and is deducted as well.
        if (!error)
            total -= entry.size;
    }
}

std::vector<ExtractedSample> ChipTuneService::extractModuleSamples(const QString &modulePath) const
{
    const QString samplesFolder = chipCacheModuleSamples();
    // cacheKey throws for a missing module here, before any run is joined or started.
    const QString folder = chipCacheStandardized(samplesFolder + u'/' + cacheKey(modulePath));

    // One extraction per folder: a later caller waits for the running one and shares it.
    return moduleExtractions.run(folder, [&] {
        const ModuleInfo info = moduleInfo(modulePath);
        // A folder is reused only if every listed sample has its file; a single missing one causes
        // a full new extraction. A module without samples counts as complete, so nothing is
        // rendered and the result is empty.
        const bool complete =
            std::all_of(info.samples.begin(), info.samples.end(), [&](const ModuleSample &sample) {
                return chipCacheIsFile(sampleFileURL(folder, sample));
            });
        if (!complete) {
            const QString temporary = FileOps::privateTemporaryFolder() +
                                      QStringLiteral("/quillo-samples-") + chipCacheFreshUuid();
            const QString staging =
                samplesFolder + QStringLiteral("/.partial-") + chipCacheFreshUuid();
            const OpenChipFolders::Hold stagingHold(staging);
            // The destructor clears both folders on every way out, exceptions included. After a
            // successful publish the staging name no longer exists, so just the temporary folder
            // is left to remove.
            struct Cleanup {
                QString temporary, staging;
                ~Cleanup()
                {
                    removeItemQuietly(temporary);
                    removeItemQuietly(staging);
                }
            } cleanup{temporary, staging};

            // mkpath reports failure only as false and errno may be zero, so EIO stands in to keep
            // the exception from carrying a success code.
            if (!QDir().mkpath(temporary))
                chipCacheThrow(errno ? errno : EIO, "cannot create a folder", temporary);
            runRenderHelper({QStringLiteral("samples"), modulePath, temporary}, kRenderOutputCap,
                            30);
            if (!QDir().mkpath(staging))
                chipCacheThrow(errno ? errno : EIO, "cannot create a folder", staging);
            for (const ModuleSample &sample : info.samples) {
                // The helper's files are looked up by index alone, such as "/07.wav" for index 7;
                // the move gives them their final names. A sample without a file is passed over.
                const QString source =
                    temporary +
                    QString::asprintf("/%02lld.wav", static_cast<long long>(sample.index));
                if (chipCacheIsFile(source))
                    chipCacheMove(source, sampleFileURL(staging, sample));
            }
            // Publish by one rename; an incomplete folder found there goes aside first.
            if (QFileInfo::exists(folder)) {
                // The exclusive rename needs the final name to be free. Using the staging prefix
                // for the old folder means that, if its removal is cut short, a later prune sweeps
                // the rest.
                const QString aside =
                    samplesFolder + QStringLiteral("/.partial-") + chipCacheFreshUuid();
                if (::rename(QFile::encodeName(folder).constData(),
                             QFile::encodeName(aside).constData()) == 0)
                    removeItemQuietly(aside);
            }
            const int error = FileOps::renameExclusive(staging, folder);
            // EEXIST: another program published the same folder meanwhile; that one is kept.
            if (error != 0 && error != EEXIST)
                chipCacheThrow(error, "cannot publish the samples", folder);
            // The new folder is passed along so that this prune cannot delete what is about to be
            // returned.
            pruneChipCaches({folder});
        }
        // Runs for reused folders too, so a cache hit also counts as a use when the next prune
        // sorts by date.
        chipCacheTouch(folder);
        // Listed from the final folder, not from staging, so the paths are right even when another
        // program's copy was kept.
        return chipCacheListed(info, folder);
    });
}

} // namespace quillo
