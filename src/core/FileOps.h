#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <dirent.h>
#include <filesystem>
#include <stop_token>
#include <system_error>

namespace quillo::FileOps {

// `path` in the file system's encoding, for the C file calls. Any thread.
QByteArray encoded(const QString &path);

// `path` for std::filesystem, in the file system's encoding. Any thread.
std::filesystem::path fsPath(const QString &path);

// The system's own text for `error` (an errno), in the locale's encoding. Any thread.
QString systemText(int error);

// Throws std::system_error with `error` (an errno) and `context` as its text.
[[noreturn]] void throwErrno(int error, const QString &context);

// Whether anything is at `path`: a link counts as itself, even when dangling. Any thread.
bool itemExists(const QString &path);

// Closes a directory stream: the deleter of a std::unique_ptr<DIR, DirCloser>.
struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// Removes the file, the symbolic link itself (never what it points to) or the folder with
// all its contents at `path`. Every error, including nothing being there, is ignored.
// Any thread.
void removeItemIgnoringErrors(const QString &path);

// The user's private temporary folder: "$XDG_RUNTIME_DIR/quillo" when that runtime folder is
// set and exists, else "/tmp/quillo-<uid>". Created with mode 0700 when missing; an existing
// one must be a real folder (not a link) owned by this user, and loses any group or other
// permissions. Throws std::system_error when it cannot be created, opened or is not ours.
// Any thread.
QString privateTemporaryFolder();

// What syncToDisk() writes out.
enum class SyncScope {
    item,       // the file or folder itself (fsync): a file's data, a folder's entries
    fileSystem, // everything not yet written on the file system holding the path (syncfs)
};

// Writes what the kernel still holds in memory for `path` to the drive and returns once the
// drive has it. `path` must be a regular file or a folder; a link is not followed. A folder
// whose file system cannot sync folders (EINVAL) or is mounted read-only (EROFS) counts as
// synced. Throws std::system_error with the errno of the open or the sync (EIO, ENOSPC …).
// Blocking, for as long as the drive takes; any thread.
void syncToDisk(const QString &path, SyncScope scope);

// Makes the folder `folder` and every missing folder above it (mode 0755 less the umask), as
// `mkdir -p` does, and checks that `folder` is a folder once done (links followed). Throws
// std::system_error with the errno of the failing step (ENOTDIR where a file is in the way).
// Blocking; any thread.
void makePath(const QString &folder);

// Renames `from` to `to` only when nothing exists at `to` (renameat2 with RENAME_NOREPLACE).
// On a file system that does not support that flag, checks that `to` is absent and then
// renames. Returns 0, or the errno of the failure (EEXIST when `to` exists). Any thread.
int renameExclusive(const QString &from, const QString &to);

// Copies the file at `from` (links followed) to `to`, which must not exist yet. The bytes go
// to a temporary file beside `to` that takes `to`'s name through renameExclusive() once
// complete, so `to` never holds part of a copy; on a failure or a stop the temporary is
// removed. The copy gets `from`'s permission bits. Copies 1 MiB at a time with
// copy_file_range, by read and write where the kernel cannot copy between the two file
// systems; `stop` is checked before each piece. With `sync` the data is on the drive before
// the rename and the new name after it. Throws std::filesystem::filesystem_error (EEXIST when
// `to` exists, else the errno of the failing step) and Cancelled. Blocking; any thread.
void copyFile(const QString &from, const QString &to, std::stop_token stop = {}, bool sync = false);

// Whether `fileName` (a name, no folder) is that of copyFile()'s temporary: what a copy that
// never ended (a kill, a pulled drive) leaves. Any thread.
bool isCopyTemporary(const QString &fileName);

// What readSmallRegularFile() read: the bytes, or why there are none.
struct SmallFile {
    QByteArray bytes;
    // The errno of the open or read (ENOENT, EACCES …; ELOOP for a link), EISDIR for a folder,
    // EINVAL for anything else that is no regular file (FIFO, device, socket), EFBIG over the
    // cap. Empty when the bytes were read.
    std::error_code error;
    // What fstat said of the file the bytes were read from (zero before the open succeeded).
    struct stat status = {};

    explicit operator bool() const { return !error; }
};

// The whole content of the regular file at `path`, for small metadata files (notes, caches,
// JSON stores). A link in the last component is refused, as is anything that is no regular
// file once opened (checked on the open descriptor, so a FIFO or device is never read and
// never blocks) and a file of more than `maxBytes` bytes, also one that grows past the cap
// while it is read. Blocking; any thread.
SmallFile readSmallRegularFile(const QString &path, qint64 maxBytes);

// Whether the two files hold the same bytes; links are followed. Throws std::system_error
// when either cannot be opened or read and Cancelled when `stop` is requested. Reads 1 MiB of
// each at a time; neither file is changed. Blocking; any thread.
bool sameContents(const QString &first, const QString &second, std::stop_token stop = {});

// Whether `copy`, read back from its drive, holds the bytes of `original` (sameContents): `copy`
// is synced (fsync) and its cached pages are dropped, and its folder is synced, before both are
// read, so the comparison sees what the drive kept rather than what the kernel still holds.
// Throws std::system_error when the sync or a read fails (EIO, ENOTCONN …) and Cancelled.
// Blocking; any thread.
bool verifyContents(const QString &original, const QString &copy, std::stop_token stop = {});

// What sha256OfDescriptor() read.
struct Digest {
    QByteArray sha256; // the 32 raw bytes
    qint64 size = 0;   // the bytes read
};

// The SHA-256 of what is left to read from the open `fd` (not closed), read 1 MiB at a time.
// Throws std::system_error with the read's errno and Cancelled when `stop` is requested.
// Blocking; any thread.
Digest sha256OfDescriptor(int fd, std::stop_token stop = {});

} // namespace quillo::FileOps
