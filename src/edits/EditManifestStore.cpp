/*
 * Keeps the edits of each set folder in ".edits/<set>/manifest.json" below a base folder, with the
 * edited files in "staged" and small marker files in "commit-pending". A change runs under a lock
 * for its set: load and validate the manifest, alter the copy, then write a temporary file and
 * rename it over the old one. A stamp taken at each load and save lets the next save notice that
 * another writer has replaced the file. New files are moved into "staged" before the manifest
 * names them and moved back if the save fails, while files no longer needed are deleted only after
 * the save. Change notifications go out once the lock is released. ApplyBatch holds one loaded
 * copy, collects outcomes in memory and writes them together in save().
 */
#include "edits/EditManifestStore.h"

#include "core/AppNotifications.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"
#include "edits/EditJson.h"
#include "edits/EditNameSuggester.h"
#include "edits/EditPathValidator.h"
#include "edits/Log.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

namespace quillo {

using FileOps::systemText;

using Kind = EditManifestStore::Error::Kind;

namespace {

const QString kMacFolder = QStringLiteral("mac-folder");
// isMacFolderEdit() compares this prefix without regard to case, validateEntry() exactly. So
// "/.Quillo-Mac/x" is recognised as a Mac-folder path and then refused for its spelling.
const QString kMacPrefix = QStringLiteral("/.quillo-mac/");

// The two kinds whose text is a whole sentence, notFound and staleManifest, are raised without a
// payload; the others end in ": " and expect one.
QString prefixFor(Kind kind)
{
    switch (kind) {
    case Kind::ioFailed:
        return QStringLiteral("I/O error: ");
    case Kind::decodingFailed:
        return QStringLiteral("Failed to decode manifest: ");
    case Kind::pathInvalid:
        return QStringLiteral("Invalid path: ");
    case Kind::modeInvalid:
        return QStringLiteral("Mode invariant violated: ");
    case Kind::symlinkInStorage:
        return QStringLiteral("Edit storage contains a symbolic link: ");
    case Kind::notFound:
        return QStringLiteral("Manifest not found.");
    case Kind::staleManifest:
        return QStringLiteral("Manifest was modified by another writer \u2014 reload and retry.");
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can point out a kind that was added but not handled.
    return {};
}

// Being noreturn, it can end a function that has a result, as in isSymbolicLink(), without a dummy
// return after it.
[[noreturn]] void fail(Kind kind, const QString &payload = {})
{
    throw EditManifestStore::Error(kind, payload);
}

// The result is a temporary in most calls below, so its constData() is valid only until the end of
// the full expression that makes it.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString join(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

// The path must contain a "/": without one lastIndexOf() gives -1 and left(-1) returns the whole
// text.
QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(u'/'));
}

// Must run before a name is put into a path or a lock key. It turns the validator's exception into
// this store's pathInvalid, with the name as payload.
void checkComponent(const QString &name)
{
    try {
        EditPathValidator::validateComponent(name);
    } catch (const EditPathValidator::Error &) {
        fail(Kind::pathInvalid, name);
    }
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any failure of
// the call reads as "not there".
bool existsAt(const QString &path)
{
    struct stat info {
    };
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// A rename is durable only when the folder that holds the name is flushed too; syncing the file
// alone does not cover its entry.
void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // best effort: the rename already stands
    ::close(fd);
}

// Writes `bytes` to a new file at `path` (never over an existing one) and syncs it; returns
// 0 or the errno of the failure, the file removed then.
int writeNewFile(const QString &path, const QByteArray &bytes)
{
    // O_EXCL makes the open fail with EEXIST when the name is taken, also by a symbolic link, so
    // nothing is written through a link.
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    qsizetype written = 0;
    int error = 0;
    // One write may take fewer bytes than offered, so the loop goes on from the count reached. For
    // 10 bytes of which 4 were taken, the next call offers the 6 from offset 4.
    while (written < bytes.size()) {
        const ssize_t got =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (got < 0) {
            // Interrupted before anything was written: the same range is offered again.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += got;
    }
    // The data must be on disk before a caller renames the file into place, or a crash could leave
    // the final name on incomplete content.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // The file is closed in every case, but its error counts only when nothing failed earlier, so
    // the first cause is the one returned.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(encoded(path).constData());
    return error;
}

// Copies `from` to `to` (never over anything) with its data and name synced, then removes
// `from`. Returns 0 or an errno; nothing is left at `to` on failure.
int copyAcross(const QString &from, const QString &to)
{
    try {
        FileOps::copyFile(from, to, {}, true);
    } catch (const std::system_error &error) {
        // The numeric code is handed on as an errno, so callers of moveFile() treat a failed copy
        // and a failed rename alike.
        return error.code().value();
    }
    ::unlink(encoded(from).constData());
    return 0;
}

// Moves a file without replacing anything at `to`; across file systems by a synced copy.
// Returns 0 or an errno.
int moveFile(const QString &from, const QString &to)
{
    const int error = FileSystem::renameExclusive(from, to);
    // A rename cannot cross file systems. The file to be staged may lie on another volume than the
    // store, and only that case falls back to copying.
    if (error == EXDEV)
        return copyAcross(from, to);
    // copyAcross() syncs the new name itself, so the folder is flushed here only after a plain
    // rename.
    if (error == 0)
        syncFolder(folderOf(to));
    return error;
}

// One of the three signs is enough to make it a Mac-folder edit; validateEntry() then demands all
// of them, so a half-filled entry is refused rather than taken for an ordinary one.
bool isMacFolderEdit(const EditEntry &entry)
{
    return entry.sourceVersionFolder == kMacFolder ||
           entry.sourceRelativePath.toLower().startsWith(kMacPrefix) || entry.hasSourceOrigin();
}

void print(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

// Whether the file at `path` was changed after `ns` (its data or its entry).
bool changedSince(const QString &path, qint64 ns)
{
    struct stat info {
    };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return true; // gone meanwhile: leave it be
    const auto toNs = [](const timespec &t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    // The later of the two times decides, and an equal time counts as changed. The modification
    // time alone is not enough: a file renamed into the folder keeps its old one.
    return std::max(toNs(info.st_mtim), toNs(info.st_ctim)) >= ns;
}

QString uuidText(const QUuid &id)
{
    return EditJson::uuidText(id);
}

// With length 8 the name is "manifest-", eight hex digits and ".tmp"; with 36 the whole hyphenated
// UUID is kept. Random names keep two writers from sharing a temporary file.
QString newTemporaryName(const char *prefix, qsizetype length)
{
    return QLatin1String(prefix) +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(length) +
           QStringLiteral(".tmp");
}

} // namespace

// The base class is initialised before the members, so the payload is still whole when the text is
// put together and is moved into its member afterwards.
EditManifestStore::Error::Error(Kind kind, QString payload)
    : UserFacingError(prefixFor(kind) + payload), m_kind(kind), m_payload(std::move(payload))
{}

// One lock per set folder of one base folder, shared by every store of the process.
class EditManifestStore::SetLock
{
public:
    // The mutex is not recursive: a thread that already holds the lock of a set must not ask for
    // it again, which is why the functions ending in "Locked" take no lock themselves.
    explicit SetLock(const QString &key)
    {
        static std::mutex registryMutex;
        static std::map<QString, std::shared_ptr<std::mutex>> registry;
        {
            // Guards only the look-up. Entries are never removed, so a key leads to the same mutex
            // for the life of the process.
            const std::lock_guard guard(registryMutex);
            std::shared_ptr<std::mutex> &slot = registry[key];
            if (!slot)
                slot = std::make_shared<std::mutex>();
            m_mutex = slot;
        }
        // Taken after the registry guard has gone. Waiting here while holding it would stall the
        // stores working on other sets as well.
        m_lock = std::unique_lock(*m_mutex);
    }

    void unlock() { m_lock.unlock(); }

private:
    // Declared before m_lock so that it is destroyed after it: the lock is released while the
    // mutex is still held alive.
    std::shared_ptr<std::mutex> m_mutex;
    std::unique_lock<std::mutex> m_lock;
};

EditManifestStore::EditManifestStore(QString baseURL, WriteHook beforeManifestWrite)
    : m_baseURL(std::move(baseURL)), m_beforeManifestWrite(std::move(beforeManifestWrite))
{}

// Builds the text only and checks nothing on disk. Base "/a/b/" and set "S1" give
// "/a/b/.edits/S1".
QString EditManifestStore::setFolder(const QString &setFolderName) const
{
    return join(join(QDir::cleanPath(m_baseURL), QStringLiteral(".edits")), setFolderName);
}

QString EditManifestStore::manifestURL(const QString &setFolderName) const
{
    return join(setFolder(setFolderName), QStringLiteral("manifest.json"));
}

// The key uses the canonical base path, so stores whose base paths lead to the same canonical
// folder wait for each other even when they were given different spellings.
EditManifestStore::SetLock EditManifestStore::lockSet(const QString &setFolderName) const
{
    return SetLock(PathRules::canonicalPath(m_baseURL) + QStringLiteral("/.edits/") +
                   setFolderName);
}

// The frame for changing one edit: lock, load, find, then call `use` with the lock still held. The
// manifest is a local copy, so `use` must call saveLocked() itself or its changes are dropped, and
// it must not call anything that locks the set again, such as loadManifest(). Returns what `use`
// returns, or false for an unknown ID with Missing::skip.
bool EditManifestStore::withEdit(const QUuid &id, const QString &setFolderName, Missing missing,
                                 const EditUse &use) const
{
    SetLock lock = lockSet(setFolderName);
    EditManifest manifest = loadLocked(setFolderName);
    const auto it = std::ranges::find(manifest.edits, id, &EditEntry::id);
    if (it == manifest.edits.end()) {
        if (missing == Missing::fail)
            fail(Kind::notFound);
        return false;
    }
    return use(manifest, it);
}

// Call it without holding the set's lock, so that a listener that loads the manifest at once in
// the same thread does not block on it.
void EditManifestStore::postEditsDidChange() const
{
    AppNotifications::postEditsDidChange(m_baseURL);
}

// MARK: storage

bool EditManifestStore::isSymbolicLink(const QString &path) const
{
    struct stat info {
    };
    // AT_SYMLINK_NOFOLLOW examines the last piece of the path itself. Links higher up are still
    // followed, so checkStoragePath() asks about one piece after another from the base down.
    if (::fstatat(AT_FDCWD, encoded(path).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(info.st_mode);
    // A missing path is no link. Other errors throw instead of being read as "no link", since the
    // question was not answered.
    if (errno == ENOENT)
        return false;
    fail(Kind::ioFailed,
         QStringLiteral("Could not inspect ") + path + QStringLiteral(": ") + systemText(errno));
}

// Requires `path` to lie at or below the base and no piece below the base to be a symbolic link.
// For base "/a" and path "/a/.edits/S1/manifest.json" it looks at "/a/.edits", "/a/.edits/S1" and
// the file, in this order. The base itself may be a link. The answer holds only for the moment of
// the call, so callers repeat it around their writes.
void EditManifestStore::checkStoragePath(const QString &path, bool missingAllowed) const
{
    const QString base = QDir::cleanPath(m_baseURL);
    // Cleaning resolves ".." in the text before the comparison: "/a/b/../c" becomes "/a/c" and
    // fails for base "/a/b".
    const QString target = QDir::cleanPath(path);
    // The closing "/" keeps "/a/bc" from passing as a child of "/a/b". The root already ends in
    // one, and a second would match nothing.
    const QString prefix = base == u"/" ? base : base + u'/';
    if (target != base && !target.startsWith(prefix))
        fail(Kind::pathInvalid, target);
    QString current = base;
    const QString rest = target == base ? QString() : target.mid(prefix.size());
    for (const QString &piece : rest.split(u'/', Qt::SkipEmptyParts)) {
        current = current == u"/" ? current + piece : current + u'/' + piece;
        if (isSymbolicLink(current))
            fail(Kind::symlinkInStorage, current);
        if (!existsAt(current)) {
            // Nothing can exist below a missing piece, so the walk ends here.
            if (missingAllowed)
                return;
            fail(Kind::ioFailed, QStringLiteral("Edit storage path is missing: ") + current);
        }
    }
}

// Checked before creating, so that no folder is made through a link, and again afterwards, when
// every piece must exist and still be no link. An existing folder is no error.
void EditManifestStore::ensureDirectory(const QString &folder) const
{
    checkStoragePath(folder, true);
    std::error_code error;
    std::filesystem::create_directories(encoded(folder).toStdString(), error);
    // This leaves as a plain std::system_error, not as the store's Error, so a handler for Error
    // alone does not see it.
    if (error)
        throw std::system_error(error, folder.toStdString());
    checkStoragePath(folder, false);
}

// The entry is validated first because its stagedFileName becomes a piece of the path. The file
// may be missing: callers also ask for the path before the file is moved in.
QString EditManifestStore::stagedFileURL(const EditEntry &entry, const QString &setFolderName) const
{
    checkComponent(setFolderName);
    validateEntry(entry);
    const QString url =
        join(join(setFolder(setFolderName), QStringLiteral("staged")), entry.stagedFileName);
    checkStoragePath(url, true);
    return url;
}

// Holds for each entry on loading as well as on saving, so a new rule here also turns down
// manifests already on disk that break it.
void EditManifestStore::validateEntry(const EditEntry &entry)
{
    try {
        EditPathValidator::validate(entry.sourceRelativePath);
        EditPathValidator::validate(entry.targetRelativePath);
        EditPathValidator::validateComponent(entry.sourceVersionFolder);
        EditPathValidator::validateComponent(entry.stagedFileName);
        for (const QString &song : entry.affectedSongs)
            EditPathValidator::validate(song);
    } catch (const EditPathValidator::Error &error) {
        fail(Kind::pathInvalid, error.text());
    }
    // Kind and parameters must agree in both directions: a sampleTrim edit without TrimParameters
    // is refused, and so are TrimParameters under another kind.
    const bool trim = std::holds_alternative<TrimParameters>(entry.parameters);
    if (trim != (entry.kind == EditKind::sampleTrim))
        fail(Kind::modeInvalid, QStringLiteral("kind ") + rawValue(entry.kind) +
                                    QStringLiteral(" does not match its parameters"));
    if (isMacFolderEdit(entry)) {
        if (entry.mode != EditMode::saveAsNew)
            fail(Kind::modeInvalid,
                 QStringLiteral("an edit from a Mac folder can only be saved as a new file"));
        if (!entry.hasSourceOrigin() || entry.sourceVersionFolder != kMacFolder ||
            !entry.sourceRelativePath.startsWith(kMacPrefix))
            fail(Kind::modeInvalid,
                 QStringLiteral("a Mac-folder edit needs its origin and its placeholders"));
    }
    // Compared by the rules for card paths rather than character by character. The modes need
    // opposite answers: overwrite writes to its source, saveAsNew must not.
    const bool same = PathRules::sameCardPath(entry.targetRelativePath, entry.sourceRelativePath);
    if (entry.mode == EditMode::overwrite && !same)
        fail(Kind::modeInvalid,
             QStringLiteral("overwrite requires targetRelativePath == sourceRelativePath"));
    if (entry.mode == EditMode::saveAsNew) {
        if (same)
            fail(Kind::modeInvalid, QStringLiteral("saveAsNew requires a different target path"));
        // A new file replaces nothing, so this mode may not list affected songs;
        // convertToSaveAsNew() clears the list for this reason.
        if (!entry.affectedSongs.isEmpty())
            fail(Kind::modeInvalid,
                 QStringLiteral("saveAsNew invariant: affectedSongs must be empty"));
    }
}

void EditManifestStore::validate(const EditManifest &manifest, const QString &setFolderName)
{
    checkComponent(setFolderName);
    // Versions 1 and 2 both read. loadLocked() then raises the number in memory, and the next save
    // writes the current one.
    if (manifest.schemaVersion != 1 && manifest.schemaVersion != 2)
        fail(Kind::decodingFailed,
             QStringLiteral("Unsupported schema version %1.").arg(manifest.schemaVersion));
    // Ties the document to the folder it lies in, so a manifest copied from another set is
    // refused. On saving the folder name is taken from the manifest itself, so there the test
    // holds by construction.
    if (manifest.backupRootName != setFolderName)
        fail(Kind::decodingFailed, QStringLiteral("Manifest belongs to a different backup root."));
    // IDs and staged names must be unique: an edit is found by its ID, and deleting the staged
    // file of one edit must not take away that of another.
    QSet<QUuid> ids;
    QSet<QString> names;
    for (const EditEntry &entry : manifest.edits) {
        validateEntry(entry);
        if (ids.contains(entry.id))
            fail(Kind::decodingFailed, QStringLiteral("Manifest contains duplicate edit IDs."));
        ids.insert(entry.id);
        if (names.contains(entry.stagedFileName))
            fail(Kind::decodingFailed,
                 QStringLiteral("Manifest contains duplicate staged file names."));
        names.insert(entry.stagedFileName);
    }
}

// Each pair is {source, staged}; the moves are undone last to first. Results are ignored because
// the caller is about to rethrow the error that started the rollback, and moveFile() does not
// replace a file that has since appeared at the source.
void EditManifestStore::rollbackMoves(const QList<std::pair<QString, QString>> &moves)
{
    for (auto it = moves.crbegin(); it != moves.crend(); ++it)
        moveFile(it->second, it->first);
}

// MARK: loading and saving

EditManifest EditManifestStore::loadLocked(const QString &setFolderName) const
{
    // The caller must hold the lock of the set.
    checkComponent(setFolderName);
    const QString url = manifestURL(setFolderName);
    checkStoragePath(url, true);
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(url, kMaxManifestBytes);
    // No manifest means a set without edits. No stamp is recorded here, as there is no file to
    // compare with later.
    if (file.error == std::errc::no_such_file_or_directory)
        return EditManifest{EditManifest::kCurrentSchemaVersion, setFolderName, {}};
    if (file.error == std::errc::file_too_large)
        fail(Kind::decodingFailed, QStringLiteral("manifest.json is larger than 64 MiB"));
    if (file.error == std::errc::is_a_directory)
        fail(Kind::ioFailed, systemText(EINVAL));
    if (file.error)
        fail(Kind::ioFailed, systemText(file.error.value()));
    const QByteArray &bytes = file.bytes;
    // The stamp comes from the status returned with the bytes. A separate look at the path could
    // already see a newer file and record it as read.
    const struct stat &info = file.status;

    EditManifest manifest;
    try {
        manifest = EditJson::decodeManifest(bytes);
    } catch (const EditJson::DecodingError &error) {
        fail(Kind::decodingFailed, QString::fromStdString(error.what()));
    }
    validate(manifest, setFolderName);
    // Called for its checks only, the path is dropped. Applied edits are passed over because their
    // staged file is no longer needed.
    for (const EditEntry &entry : std::as_const(manifest.edits)) {
        if (entry.isPending())
            stagedFileURL(entry, setFolderName);
    }
    {
        // The stamps of all sets share one map, and two sets can load at the same time under
        // different set locks, so the map needs a mutex of its own.
        const std::lock_guard guard(m_stampsMutex);
        m_stamps.insert(
            setFolderName,
            FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                      qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
    }
    manifest.schemaVersion = EditManifest::kCurrentSchemaVersion;
    return manifest;
}

// The caller must hold the lock of given.backupRootName, which also decides the folder written to.
// Until the final rename the old manifest stays untouched, so every failure before it leaves the
// former state readable.
void EditManifestStore::saveLocked(const EditManifest &given) const
{
    const QString &setFolderName = given.backupRootName;
    validate(given, setFolderName);
    EditManifest manifest = given;
    manifest.schemaVersion = EditManifest::kCurrentSchemaVersion;
    const QString url = manifestURL(setFolderName);
    const QString folder = setFolder(setFolderName);
    ensureDirectory(folder);
    // ensureDirectory() has looked at the folder only; manifest.json itself could still be a link.
    checkStoragePath(url, true);

    // A file this store never read is read before it is replaced, so a document it cannot
    // read is never lost.
    std::optional<FileStamp> seen = recordedStamp(setFolderName);
    if (!seen && stampAt(url)) {
        // Called for its side effects: it throws if the document cannot be read and otherwise
        // records the stamp fetched next. The manifest it returns is dropped.
        loadLocked(setFolderName);
        seen = recordedStamp(setFolderName);
    }

    QByteArray bytes;
    try {
        bytes = EditJson::encodeManifest(manifest);
    } catch (const EditJson::EncodingError &error) {
        fail(Kind::ioFailed, QStringLiteral("Encoding failed: ") + QString::fromUtf8(error.what()));
    }
    // Runs when the bytes are ready but no temporary file exists yet, so an exception from the
    // hook leaves nothing to clean up.
    if (m_beforeManifestWrite)
        m_beforeManifestWrite();

    // The temporary file lies beside the manifest because a rename replaces its target in one step
    // only within a file system.
    const QString temporary = join(folder, newTemporaryName("manifest-", 8));
    checkStoragePath(temporary, true);
    if (const int error = writeNewFile(temporary, bytes); error != 0)
        fail(Kind::ioFailed, QStringLiteral("Write to temp file failed: ") + systemText(error));
    try {
        // Repeated because the folders may have changed while the file was written. The temporary
        // file must exist by now, the manifest need not.
        checkStoragePath(url, true);
        checkStoragePath(temporary, false);
    } catch (const Error &error) {
        ::unlink(encoded(temporary).constData());
        fail(Kind::ioFailed, QStringLiteral("Atomic replace failed: ") + error.text());
    }
    // Checked last, right before the rename, so the window for another process is smallest.
    if (const std::optional<FileStamp> now = stampAt(url); seen && now && *now != *seen) {
        ::unlink(encoded(temporary).constData());
        // The manifest to be saved rests on an older state; renaming it into place would drop the
        // other writer's edits. A first save, with no stamp and no file, does not come here.
        fail(Kind::staleManifest);
    }
    if (::rename(encoded(temporary).constData(), encoded(url).constData()) != 0) {
        // Kept before the unlink, which may set errno anew.
        const int error = errno;
        ::unlink(encoded(temporary).constData());
        fail(Kind::ioFailed, QStringLiteral("Atomic replace failed: ") + systemText(error));
    }
    syncFolder(folder);
    // Takes over the stamp of the file just written. Without it the next save would take this
    // store's own write for that of another writer.
    if (const std::optional<FileStamp> now = stampAt(url)) {
        const std::lock_guard guard(m_stampsMutex);
        m_stamps.insert(setFolderName, *now);
    }
}

// The state of the manifest this store last read or wrote, or nothing when it has done neither for
// this set.
std::optional<EditManifestStore::FileStamp>
EditManifestStore::recordedStamp(const QString &setFolderName) const
{
    const std::lock_guard guard(m_stampsMutex);
    const auto it = m_stamps.constFind(setFolderName);
    return it == m_stamps.cend() ? std::nullopt : std::optional<FileStamp>(*it);
}

// Device, inode, size and modification time together identify one state of the file. A save
// renames a new file into place, so the inode usually tells two states apart even when size and
// time are equal.
std::optional<EditManifestStore::FileStamp> EditManifestStore::stampAt(const QString &path)
{
    struct stat info {
    };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    // The time is held in nanoseconds: 2 s and 5 ns become 2000000005.
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

EditManifest EditManifestStore::loadManifest(const QString &setFolderName) const
{
    // Checked before locking, because the name becomes part of a key that stays in the lock
    // registry.
    checkComponent(setFolderName);
    SetLock lock = lockSet(setFolderName);
    return loadLocked(setFolderName);
}

void EditManifestStore::saveManifest(const EditManifest &manifest) const
{
    // The lock needs its own block: it must be gone before the notification is posted.
    checkComponent(manifest.backupRootName);
    {
        SetLock lock = lockSet(manifest.backupRootName);
        saveLocked(manifest);
    }
    postEditsDidChange();
}

// MARK: commit-pending markers

QString EditManifestStore::commitMarkerURL(const QUuid &id, const QString &setFolderName) const
{
    checkComponent(setFolderName);
    // For set "S1" this ends in ".edits/S1/commit-pending/", the edit's UUID in upper case and
    // ".json", so an edit has at most one marker.
    const QString url = join(join(setFolder(setFolderName), QStringLiteral("commit-pending")),
                             uuidText(id) + QStringLiteral(".json"));
    checkStoragePath(url, true);
    return url;
}

// Only a missing marker gives nullopt. One that is too large, does not parse or belongs to another
// state of the edit throws, so it is never mistaken for "no commit pending".
std::optional<EditManifestStore::PendingCommitMarker>
EditManifestStore::readCommitMarker(const EditEntry &entry, const QString &setFolderName) const
{
    const QString url = commitMarkerURL(entry.id, setFolderName);
    if (!existsAt(url))
        return std::nullopt;
    checkStoragePath(url, false);
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(url, kMaxCommitMarkerBytes);
    if (file.error == std::errc::file_too_large)
        fail(Kind::decodingFailed, QStringLiteral("Pending commit marker is too large."));
    if (!file)
        fail(Kind::ioFailed, systemText(file.error.value()));
    PendingCommitMarker marker;
    try {
        const QJsonObject object = EditJson::parseObject(file.bytes);
        const qint64 version = EditJson::requiredInteger(object, "schemaVersion");
        // Any version but 1 is stored as 0, so a marker of version 2 fails the comparison below.
        marker.schemaVersion = version == 1 ? 1 : 0;
        marker.editID = QUuid::fromString(EditJson::requiredString(object, "editID"));
        marker.stagedFileName = EditJson::requiredString(object, "stagedFileName");
        marker.targetRelativePath = EditJson::requiredString(object, "targetRelativePath");
    } catch (const EditJson::DecodingError &error) {
        fail(Kind::decodingFailed, QString::fromStdString(error.what()));
    }
    // A marker counts only for the staged file and target it was written for. After a rename of
    // the target the old marker no longer matches, which is why renameEditTarget() removes it.
    if (marker.schemaVersion != 1 || marker.editID != entry.id ||
        marker.stagedFileName != entry.stagedFileName ||
        !PathRules::sameCardPath(marker.targetRelativePath, entry.targetRelativePath))
        fail(Kind::decodingFailed,
             QStringLiteral("Pending commit marker does not match its edit."));
    return marker;
}

void EditManifestStore::writeCommitMarker(const QUuid &id, const QString &setFolderName) const
{
    checkComponent(setFolderName);
    // False means that a matching marker was already there; then nothing has changed and nobody is
    // notified. An unknown ID throws notFound.
    const bool written = withEdit(id, setFolderName, Missing::fail, [&](EditManifest &, auto it) {
        return writeCommitMarkerLocked(*it, setFolderName);
    });
    if (written)
        postEditsDidChange();
}

// The caller must hold the lock of the set. Returns true only when a marker was written.
bool EditManifestStore::writeCommitMarkerLocked(const EditEntry &entry,
                                                const QString &setFolderName) const
{
    if (!entry.isPending() || entry.mode != EditMode::saveAsNew)
        fail(Kind::modeInvalid, QStringLiteral("Pending commit markers are only valid for "
                                               "pending saveAsNew edits."));
    // A matching marker is kept as it is. One that does not match makes readCommitMarker() throw,
    // so it is not overwritten either.
    if (readCommitMarker(entry, setFolderName))
        return false;
    const QString folder = join(setFolder(setFolderName), QStringLiteral("commit-pending"));
    ensureDirectory(folder);
    const QString url = commitMarkerURL(entry.id, setFolderName);
    const QString temporary = join(folder, newTemporaryName("marker-", 36));
    checkStoragePath(temporary, true);
    const QJsonObject object{{"schemaVersion", 1},
                             {"editID", uuidText(entry.id)},
                             {"stagedFileName", entry.stagedFileName},
                             {"targetRelativePath", entry.targetRelativePath}};
    int error = writeNewFile(temporary, EditJson::compactBytes(object));
    if (error == 0) {
        try {
            checkStoragePath(temporary, false);
        } catch (const Error &) {
            // Stands in for the failed path check, so that this case takes the same way out as a
            // failed write: remove the temporary file, then report.
            error = ELOOP;
        }
    }
    if (error == 0 && ::rename(encoded(temporary).constData(), encoded(url).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(encoded(temporary).constData());
        fail(Kind::ioFailed,
             QStringLiteral("Could not persist pending commit marker: ") + systemText(error));
    }
    syncFolder(folder);
    return true;
}

QSet<QUuid> EditManifestStore::pendingCommitMarker(const QString &setFolderName) const
{
    QSet<QUuid> ids;
    // The loop's reference to .edits keeps the whole temporary manifest alive. The lock covers
    // only the loading; the markers are read after it is released, and one that does not match
    // ends the call with an exception.
    for (const EditEntry &entry : loadManifest(setFolderName).edits) {
        if (entry.isPending() && readCommitMarker(entry, setFolderName))
            ids.insert(entry.id);
    }
    return ids;
}

// Takes no lock and does not need the edit to exist, so it also works after the edit has been
// discarded. A missing marker is no error and posts nothing. Callers that have already saved the
// manifest catch its exceptions and only log them.
void EditManifestStore::removeCommitMarker(const QUuid &id, const QString &setFolderName) const
{
    const QString url = commitMarkerURL(id, setFolderName);
    if (!existsAt(url))
        return;
    checkStoragePath(url, false);
    if (::unlink(encoded(url).constData()) != 0)
        throw std::system_error(errno, std::generic_category(), url.toStdString());
    syncFolder(folderOf(url));
    postEditsDidChange();
}

// MARK: staging

QString EditManifestStore::addEdit(const EditEntry &entry, const QString &sourceFile,
                                   const QString &setFolderName) const
{
    checkComponent(setFolderName);
    validateEntry(entry);
    QString staged;
    {
        SetLock lock = lockSet(setFolderName);
        EditManifest manifest = loadLocked(setFolderName);
        // The same conditions would fail in validate() during the save; tested here, they stop the
        // call before the source file is moved.
        if (std::ranges::find(manifest.edits, entry.id, &EditEntry::id) != manifest.edits.cend())
            fail(Kind::modeInvalid, QStringLiteral("An edit with this ID already exists."));
        if (std::ranges::find(manifest.edits, entry.stagedFileName, &EditEntry::stagedFileName) !=
            manifest.edits.cend())
            fail(Kind::modeInvalid, QStringLiteral("A staged file with this name already exists."));
        ensureDirectory(join(setFolder(setFolderName), QStringLiteral("staged")));
        // A rename would move the link itself into storage, where later path checks refuse it.
        if (isSymbolicLink(sourceFile))
            fail(Kind::symlinkInStorage, sourceFile);
        staged = stagedFileURL(entry, setFolderName);
        // Gives the clearer message. moveFile() does not replace an existing file either, should
        // one appear after this test.
        if (existsAt(staged))
            fail(Kind::ioFailed, QStringLiteral("Staged destination already exists."));
        if (const int error = moveFile(sourceFile, staged); error != 0)
            fail(Kind::ioFailed,
                 QStringLiteral("Failed to move staged file: ") + systemText(error));
        manifest.edits.append(entry);
        try {
            // The file is moved first, so a manifest that was saved does not name a file that
            // never arrived. If the save fails the file goes back to where the caller had it.
            saveLocked(manifest);
        } catch (const std::exception &saveError) {
            if (const int error = moveFile(staged, sourceFile); error != 0)
                fail(Kind::ioFailed, QStringLiteral("Manifest save failed (") +
                                         QString::fromUtf8(saveError.what()) +
                                         QStringLiteral("); staged rollback also failed (") +
                                         systemText(error) + QStringLiteral(")."));
            // Rethrows the original exception with its own type, so a staleManifest still reaches
            // the caller as such.
            throw;
        }
    }
    postEditsDidChange();
    return staged;
}

// All or nothing: every item is checked before the first file moves, all entries go into one save,
// and a failure moves back the files already staged. The returned paths are in the order of the
// items.
QStringList EditManifestStore::addEdits(const QList<std::pair<EditEntry, QString>> &items,
                                        const QString &setFolderName) const
{
    checkComponent(setFolderName);
    // No items means no lock, no write and no notification.
    if (items.isEmpty())
        return {};
    QStringList stagedFiles;
    {
        SetLock lock = lockSet(setFolderName);
        EditManifest manifest = loadLocked(setFolderName);
        QSet<QUuid> ids;
        QSet<QString> names;
        QSet<QString> targets;
        const auto targetKey = [](const QString &path) { return PathRules::cardPathKey(path); };
        for (const EditEntry &edit : std::as_const(manifest.edits)) {
            ids.insert(edit.id);
            names.insert(UnicodeText::precomposed(edit.stagedFileName));
            // An applied edit no longer holds its target, so the path may be used again. Pending
            // edits of either mode reserve theirs.
            if (edit.isPending())
                targets.insert(targetKey(edit.targetRelativePath));
        }
        for (const auto &[entry, source] : items) {
            validateEntry(entry);
            const QString name = UnicodeText::precomposed(entry.stagedFileName);
            if (ids.contains(entry.id) || names.contains(name))
                fail(Kind::modeInvalid,
                     QStringLiteral("An edit with this ID or staged file name already exists."));
            // The sets grow with each item, so a clash within the batch is found too: of two items
            // with the same ID the second is refused.
            ids.insert(entry.id);
            names.insert(name);
            // An overwrite targets its own source by rule, so only saveAsNew entries must find
            // their target free.
            if (entry.mode == EditMode::saveAsNew) {
                const QString key = targetKey(entry.targetRelativePath);
                if (targets.contains(key))
                    fail(Kind::modeInvalid,
                         QStringLiteral("Target path already used by another pending edit: ") +
                             entry.targetRelativePath);
                targets.insert(key);
            }
            if (isSymbolicLink(source))
                fail(Kind::symlinkInStorage, source);
        }
        ensureDirectory(join(setFolder(setFolderName), QStringLiteral("staged")));
        QList<std::pair<QString, QString>> moved;
        for (const auto &[entry, source] : items) {
            try {
                const QString staged = stagedFileURL(entry, setFolderName);
                if (existsAt(staged))
                    fail(Kind::ioFailed, QStringLiteral("Staged destination already exists."));
                if (const int error = moveFile(source, staged); error != 0)
                    fail(Kind::ioFailed,
                         QStringLiteral("Failed to move staged file: ") + systemText(error));
                // Recorded only after the move succeeded, so a rollback does not touch the item
                // that failed.
                moved.append({source, staged});
                stagedFiles.append(staged);
            } catch (...) {
                rollbackMoves(moved);
                throw;
            }
        }
        for (const auto &item : items)
            manifest.edits.append(item.first);
        try {
            saveLocked(manifest);
        } catch (...) {
            rollbackMoves(moved);
            throw;
        }
    }
    postEditsDidChange();
    return stagedFiles;
}

// Puts `entry` in the place of the pending edit `id`. The old staged file stays until the new
// manifest is saved, so a failure at any earlier step leaves the old edit usable.
QString EditManifestStore::replaceEdit(const QUuid &id, const EditEntry &entry,
                                       const QString &sourceFile,
                                       const QString &setFolderName) const
{
    checkComponent(setFolderName);
    validateEntry(entry);
    QString staged;
    QString old;
    withEdit(id, setFolderName, Missing::fail, [&](EditManifest &manifest, auto it) {
        if (entry.appliedAt)
            fail(Kind::modeInvalid, QStringLiteral("A replacement edit must be pending."));
        const qsizetype index = it - manifest.edits.begin();
        // The edit being replaced is passed over, so the new entry may keep its ID. Its staged
        // name must still be new, which is tested below.
        for (qsizetype i = 0; i < manifest.edits.size(); ++i) {
            if (i != index && (manifest.edits[i].id == entry.id ||
                               manifest.edits[i].stagedFileName == entry.stagedFileName))
                fail(Kind::modeInvalid,
                     QStringLiteral("Replacement edit ID or staged file name is already in use."));
        }
        if (!it->isPending())
            fail(Kind::modeInvalid, QStringLiteral("Applied edits cannot be replaced."));
        old = stagedFileURL(*it, setFolderName);
        staged = stagedFileURL(entry, setFolderName);
        // Both files must exist side by side until the save has succeeded, which one shared name
        // would not allow.
        if (QDir::cleanPath(old) == QDir::cleanPath(staged))
            fail(Kind::modeInvalid, QStringLiteral("Replacement must use a new staged file name."));
        ensureDirectory(folderOf(staged));
        if (isSymbolicLink(sourceFile))
            fail(Kind::symlinkInStorage, sourceFile);
        if (existsAt(staged))
            fail(Kind::ioFailed, QStringLiteral("Replacement staged destination already exists."));
        if (const int error = moveFile(sourceFile, staged); error != 0)
            fail(Kind::ioFailed,
                 QStringLiteral("Failed to move replacement staged file: ") + systemText(error));
        manifest.edits[index] = entry;
        try {
            saveLocked(manifest);
        } catch (const std::exception &saveError) {
            if (const int error = moveFile(staged, sourceFile); error != 0)
                fail(Kind::ioFailed, QStringLiteral("Manifest save failed (") +
                                         QString::fromUtf8(saveError.what()) +
                                         QStringLiteral("); replacement rollback also failed (") +
                                         systemText(error) + QStringLiteral(")."));
            throw;
        }
        return true;
    });
    // From here on the replacement stands. Trouble with the old file or its marker is printed or
    // logged but not thrown, as the caller could not undo anything.
    postEditsDidChange();
    deleteStagedFile(old, "replaceEdit: could not delete old staged file ", true);
    try {
        // The marker names the old staged file, so it would not match if the new entry keeps this
        // ID.
        removeCommitMarker(id, setFolderName);
    } catch (...) {
        logDroppedFailure("Removing the commit marker");
    }
    return staged;
}

// MARK: settling and changing

void EditManifestStore::deleteStagedFile(const QString &path, const char *line, bool report) const
{
    // Collects the problem instead of throwing, because callers have already saved the manifest. A
    // file that is already missing counts as a problem too, since the path check requires it to
    // exist.
    QString problem;
    try {
        checkStoragePath(path, false);
        if (::unlink(encoded(path).constData()) != 0)
            problem = systemText(errno);
    } catch (const Error &error) {
        problem = error.text();
    }
    // Prints the file name only: "/a/staged/x.wav" gives "x.wav".
    if (!problem.isEmpty() && report)
        print(QStringLiteral("[EditManifestStore] ") + QLatin1String(line) +
              path.mid(path.lastIndexOf(u'/') + 1) + QStringLiteral(": ") + problem);
}

void EditManifestStore::markApplied(const QUuid &id, const QString &setFolderName) const
{
    QString staged;
    withEdit(id, setFolderName, Missing::fail, [&](EditManifest &manifest, auto it) {
        // The path is worked out under the lock, but the file is deleted only after the save. If
        // the save throws, the edit is still pending on disk and still has its file.
        staged = stagedFileURL(*it, setFolderName);
        it->appliedAt = QDateTime::currentDateTimeUtc();
        it->applyError.reset();
        saveLocked(manifest);
        return true;
    });
    postEditsDidChange();
    deleteStagedFile(staged, "markApplied: could not delete staged file ", true);
    try {
        removeCommitMarker(id, setFolderName);
    } catch (...) {
        logDroppedFailure("Removing the commit marker");
    }
}

void EditManifestStore::recordApplyError(const QUuid &id, const QString &message,
                                         const QString &setFolderName) const
{
    const bool saved =
        withEdit(id, setFolderName, Missing::skip, [&](EditManifest &manifest, auto it) {
            // An edit that was applied meanwhile keeps its state, and an unknown one is skipped.
            // Both give false, so nothing is written or posted.
            if (!it->isPending())
                return false;
            it->applyError = message;
            saveLocked(manifest);
            return true;
        });
    if (saved)
        postEditsDidChange();
}

// MARK: apply batches

EditManifestStore::ApplyBatch::ApplyBatch(const EditManifestStore &store, QString setFolderName)
    : m_store(store), m_setFolderName(std::move(setFolderName))
{}

// An outcome is either a failure or a success. A failure sets only the error and leaves the edit
// pending; a success sets the time and clears an earlier error.
void EditManifestStore::ApplyBatch::apply(EditEntry &entry, const Outcome &outcome)
{
    if (outcome.error) {
        entry.applyError = outcome.error;
    } else {
        entry.appliedAt = outcome.appliedAt;
        entry.applyError.reset();
    }
}

// Call it with the set's lock held, right after loading, so that the stamp belongs to this
// manifest. The index maps IDs to positions and stays right because a batch alters entries but
// never adds or removes any.
void EditManifestStore::ApplyBatch::adopt(EditManifest manifest)
{
    m_manifest = std::move(manifest);
    m_index.clear();
    m_index.reserve(m_manifest->edits.size());
    for (qsizetype i = 0; i < m_manifest->edits.size(); ++i)
        m_index.insert(m_manifest->edits[i].id, i);
    m_stamp = m_store.recordedStamp(m_setFolderName);
}

void EditManifestStore::ApplyBatch::load()
{
    // Loaded once and kept over later calls. After a failed save() the copy is gone and the next
    // call reads the file again.
    if (m_manifest)
        return;
    SetLock lock = m_store.lockSet(m_setFolderName);
    adopt(m_store.loadLocked(m_setFolderName));
}

// The pointer leads into m_manifest and is void once adopt() or a failed save() replaces that
// copy.
EditEntry *EditManifestStore::ApplyBatch::find(const QUuid &id)
{
    load();
    const auto it = m_index.constFind(id);
    return it == m_index.cend() ? nullptr : &m_manifest->edits[*it];
}

// Changes the copy in memory only; the manifest, the staged file and the marker stay as they are
// until save().
void EditManifestStore::ApplyBatch::markApplied(const QUuid &id)
{
    EditEntry *entry = find(id);
    if (!entry)
        fail(Kind::notFound);
    Outcome outcome{id, std::nullopt, QDateTime::currentDateTimeUtc(),
                    m_store.stagedFileURL(*entry, m_setFolderName)};
    // Applied before the outcome is moved into the list, after which it may no longer be read.
    apply(*entry, outcome);
    m_unsaved.append(std::move(outcome));
    ++m_recorded;
}

void EditManifestStore::ApplyBatch::recordApplyError(const QUuid &id, const QString &message)
{
    EditEntry *entry = find(id);
    if (!entry || !entry->isPending())
        return;
    Outcome outcome{id, message, {}, {}};
    apply(*entry, outcome);
    m_unsaved.append(std::move(outcome));
    ++m_recorded;
}

void EditManifestStore::ApplyBatch::writeCommitMarker(const QUuid &id)
{
    checkComponent(m_setFolderName);
    // Must come before the lock below: find() may load the manifest, and load() takes the same
    // lock.
    const EditEntry *entry = find(id);
    if (!entry)
        fail(Kind::notFound);
    bool written = false;
    {
        SetLock lock = m_store.lockSet(m_setFolderName);
        // Works on the batch's copy of the entry. One that the batch has already marked as applied
        // is no longer pending and is refused.
        written = m_store.writeCommitMarkerLocked(*entry, m_setFolderName);
    }
    if (written)
        m_store.postEditsDidChange();
}

void EditManifestStore::ApplyBatch::save()
{
    if (m_unsaved.isEmpty())
        return;
    try {
        SetLock lock = m_store.lockSet(m_setFolderName);
        // Compares the file with the state the copy was loaded from or last saved as. A save
        // outside the batch, even through the same store, makes them differ.
        if (stampAt(m_store.manifestURL(m_setFolderName)) != m_stamp) {
            // Another writer: its manifest with this batch's unsaved outcomes.
            adopt(m_store.loadLocked(m_setFolderName));
            // Replayed in the order they were recorded, so for an edit that first failed and then
            // succeeded the success stands.
            for (const Outcome &outcome : std::as_const(m_unsaved)) {
                const auto it = m_index.constFind(outcome.id);
                EditEntry *entry = it == m_index.cend() ? nullptr : &m_manifest->edits[*it];
                // An edit the other writer removed is left out. A failure is noted only while the
                // edit is pending, so it does not mark one that was applied meanwhile; a success
                // is entered in either case.
                if (entry && (!outcome.error || entry->isPending()))
                    apply(*entry, outcome);
            }
        }
        m_store.saveLocked(*m_manifest);
        m_stamp = m_store.recordedStamp(m_setFolderName);
    } catch (...) {
        // As with a single save, the file keeps its text; the copy is read again.
        m_unsaved.clear();
        // Makes the next find() load again. The outcomes not yet saved are dropped with the copy,
        // so the caller must record them anew to keep them.
        m_manifest.reset();
        throw;
    }
    m_store.postEditsDidChange();
    // Emptied before the clean-up, so a later save() does not write these outcomes a second time.
    const QList<Outcome> saved = std::exchange(m_unsaved, {});
    for (const Outcome &outcome : saved) {
        // A failed edit is still pending and keeps its staged file and its marker.
        if (outcome.error)
            continue;
        m_store.deleteStagedFile(outcome.staged, "markApplied: could not delete staged file ",
                                 true);
        try {
            m_store.removeCommitMarker(outcome.id, m_setFolderName);
        } catch (...) {
            logDroppedFailure("Removing the commit marker");
        }
    }
}

void EditManifestStore::discardEdit(const QUuid &id, const QString &setFolderName) const
{
    QString staged;
    const bool saved =
        withEdit(id, setFolderName, Missing::skip, [&](EditManifest &manifest, auto it) {
            // Must precede the erase, which makes `it` invalid.
            staged = stagedFileURL(*it, setFolderName);
            manifest.edits.erase(it);
            saveLocked(manifest);
            return true;
        });
    if (!saved)
        return;
    postEditsDidChange();
    QString problem;
    // A staged file that is already gone is no problem here; the aim was to be rid of it.
    if (existsAt(staged)) {
        try {
            checkStoragePath(staged, false);
            if (::unlink(encoded(staged).constData()) != 0)
                problem = systemText(errno);
        } catch (const Error &error) {
            problem = error.text();
        }
    }
    try {
        removeCommitMarker(id, setFolderName);
    } catch (...) {
        logDroppedFailure("Removing the commit marker");
    }
    // Thrown last, when the edit is gone from the manifest and the marker has been dealt with. The
    // caller learns of the leftover file, but must not take the exception to mean that the edit
    // still exists.
    if (!problem.isEmpty())
        fail(Kind::ioFailed,
             QStringLiteral("Edit was discarded, but staged cleanup failed: ") + problem);
}

QList<EditEntry> EditManifestStore::pendingEdits(const QString &setFolderName) const
{
    QList<EditEntry> pending;
    // The loaded manifest is a temporary of this call, so its entries can be moved out. Their
    // order is kept.
    for (EditEntry &entry : loadManifest(setFolderName).edits) {
        if (entry.isPending())
            pending.append(std::move(entry));
    }
    return pending;
}

// Follows the order of the manifest; a target that two applied edits share appears twice.
QStringList EditManifestStore::appliedTargets(const QString &setFolderName) const
{
    QStringList targets;
    for (const EditEntry &entry : loadManifest(setFolderName).edits) {
        if (!entry.isPending())
            targets.append(entry.targetRelativePath);
    }
    return targets;
}

void EditManifestStore::renameEditTarget(const QUuid &id, const QString &newTarget,
                                         const QString &setFolderName) const
{
    try {
        EditPathValidator::validate(newTarget);
    } catch (const EditPathValidator::Error &) {
        fail(Kind::pathInvalid, newTarget);
    }
    const bool saved =
        withEdit(id, setFolderName, Missing::skip, [&](EditManifest &manifest, auto it) {
            if (it->mode != EditMode::saveAsNew)
                fail(Kind::modeInvalid,
                     QStringLiteral("renameEditTarget only allowed on saveAsNew edits"));
            // The normal form is what gets compared and stored, not the caller's spelling.
            const QString target = PathRules::normalCardPath(newTarget);
            for (const EditEntry &other : std::as_const(manifest.edits)) {
                // The edit itself is passed over by its ID, so a change in the spelling of its own
                // target does not clash with it.
                if (other.id != id && PathRules::sameCardPath(other.targetRelativePath, target))
                    fail(Kind::modeInvalid,
                         QStringLiteral("Target path already used by another pending edit: ") +
                             target);
            }
            it->targetRelativePath = target;
            // The error belonged to the attempt with the old target.
            it->applyError.reset();
            saveLocked(manifest);
            return true;
        });
    if (!saved)
        return;
    postEditsDidChange();
    try {
        // The marker still names the old target, and readCommitMarker() would throw for it from
        // now on.
        removeCommitMarker(id, setFolderName);
    } catch (...) {
        logDroppedFailure("Removing the commit marker");
    }
}

void EditManifestStore::convertToSaveAsNew(const QUuid &id, const QString &newTarget,
                                           const QString &setFolderName) const
{
    withEdit(id, setFolderName, Missing::fail, [&](EditManifest &manifest, auto it) {
        if (!it->isPending() || it->mode != EditMode::overwrite)
            fail(Kind::modeInvalid,
                 QStringLiteral("Only a pending Replace Original can become Save as New."));
        const QString target = PathRules::normalCardPath(newTarget);
        // Targets of applied edits are left out, as they no longer reserve their path.
        QList<QString> pendingTargets;
        for (const EditEntry &other : std::as_const(manifest.edits)) {
            if (other.id != id && other.isPending())
                pendingTargets.append(other.targetRelativePath);
        }
        try {
            EditNameSuggester::validateNewTarget(target, it->sourceRelativePath, QList<QString>(),
                                                 pendingTargets);
        } catch (const std::exception &error) {
            // Whatever the validator objects to reaches the caller as pathInvalid with the
            // validator's text.
            fail(Kind::pathInvalid, QString::fromUtf8(error.what()));
        }
        // Mode, target and songs have to change together: saveAsNew demands a target other than
        // the source and an empty song list, and saveLocked() refuses an entry that meets only
        // part of this.
        it->mode = EditMode::saveAsNew;
        it->targetRelativePath = target;
        it->appliedAt.reset();
        it->applyError.reset();
        it->affectedSongs.clear();
        it->sourceFingerprint.reset();
        saveLocked(manifest);
        return true;
    });
    postEditsDidChange();
    try {
        removeCommitMarker(id, setFolderName);
    } catch (...) {
        logDroppedFailure("Removing the commit marker");
    }
}

void EditManifestStore::cleanupOrphanedStagedFiles(const QString &setFolderName,
                                                   const QDateTime &startedAt) const
{
    // Held to the end. addEdit() moves a file in before the manifest names it, and without the
    // lock such a file would look like an orphan.
    SetLock lock = lockSet(setFolderName);
    // If the manifest cannot be read this throws and nothing is deleted; without the list of names
    // in use every staged file would seem orphaned.
    const EditManifest manifest = loadLocked(setFolderName);
    const QString stagedFolder = join(setFolder(setFolderName), QStringLiteral("staged"));
    checkStoragePath(stagedFolder, true);
    QDir folder(stagedFolder);
    if (!folder.exists())
        return;
    // Names of applied edits count as in use too, as long as the manifest lists them.
    QSet<QString> inUse;
    for (const EditEntry &entry : manifest.edits)
        inUse.insert(entry.stagedFileName);
    // Without QDir::Hidden the names beginning with "." are left out.
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The start time less the slack, from milliseconds to nanoseconds. With a start at 10000 ms
    // and a slack of 2000 ms, entries changed at or after 8000000000 ns are kept.
    const qint64 keepFromNs =
        (startedAt.toMSecsSinceEpoch() -
         std::chrono::duration_cast<std::chrono::milliseconds>(kChangeSlack).count()) *
        1'000'000;
    for (const QString &name : names) {
        if (inUse.contains(name))
            continue;
        const QString path = folder.filePath(name);
        // Something staged it while the clean-up ran; a later launch judges it again.
        if (changedSince(path, keepFromNs))
            continue;
        // A symbolic link throws here and ends the clean-up, before anything is removed by way of
        // it.
        checkStoragePath(path, false);
        std::error_code error;
        // Removes folders with their content as well. The error is printed rather than thrown, so
        // one stubborn entry does not keep the others from being removed.
        std::filesystem::remove_all(std::filesystem::path(encoded(path).toStdString()), error);
        if (error)
            print(QStringLiteral("[EditManifestStore] cleanupOrphanedStagedFiles: could not "
                                 "remove ") +
                  name + QStringLiteral(": ") + QString::fromStdString(error.message()));
    }
}

} // namespace quillo
