#pragma once

#include "core/UserFacingError.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace quillo {

// Writes a file the user asked to export so that the destination either keeps its old
// content or receives the complete new file: the output goes to a temporary file beside the
// destination and is moved over it with one rename. With a source, the export also refuses
// to overwrite that source and to publish when the source changed while it was read.
// Stateless; every function blocks and may run on any thread.
namespace AtomicFileExport {

class Error : public UserFacingError
{
public:
    enum class Kind {
        sourceAndDestinationAreSame, // "Refusing to overwrite the export source."
        sourceChangedDuringExport,   // "The export source changed while it was being read."
        outputMissing,               // "The export did not produce an output file."
    };

    explicit Error(Kind kind);

    Kind kind() const { return m_kind; }
    friend bool operator==(const Error &a, const Error &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// What the export remembers of its source, from the status record of an open descriptor.
// For a folder it is the folder's own record: only entries added to, removed from or renamed
// in the folder itself change it.
struct Snapshot {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modificationSeconds = 0;
    qint64 modificationNanoseconds = 0;
    qint64 statusChangeSeconds = 0;
    qint64 statusChangeNanoseconds = 0;

    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// Receives the temporary path it must create; may throw.
using Writer = std::function<void(const QString &temporaryPath)>;

// Opens `path` read-only (links followed) and reads its status. Throws std::system_error
// with the call's errno.
Snapshot snapshot(const QString &path);

// Whether two paths name one file: equal once links are resolved, or equal device and inode
// (hard links count). False when either cannot be opened.
bool isSameFile(const QString &a, const QString &b);

// ".<name without extension>-export-<UUID>.tmp[.<extension>]" in the destination's folder.
QString temporaryPath(const QString &destination);

// Runs `writer` on a temporary path beside `destination`, syncs its output to the drive,
// renames it over `destination` and syncs the destination's folder. Throws Cancelled (checked
// before and after the writer), the snapshot's std::system_error, Error, the writer's own
// exceptions, or std::system_error of a sync or the rename. On every failure after the writer
// was called the temporary file is removed and the destination is as it was, except when the
// folder's sync after the rename fails: the destination then holds the new output, which may
// not be on the drive yet. The source is never changed.
void exportFile(const std::optional<QString> &source, const QString &destination,
                const Writer &writer, std::stop_token stop = {});

// Copies the file, link or folder (with its contents, links copied as links) at `source` to
// `destination`, which must not exist yet; files through FileOps::copyFile(). Throws Cancelled
// when `stop` fires (checked between files and between pieces of a file) and
// std::filesystem::filesystem_error for a failed copy. Meant as the writer of exports that
// copy a file.
void copyItem(const QString &destination, const QString &source, std::stop_token stop = {});

} // namespace AtomicFileExport

// "CHOOSE A FOLDER OUTSIDE YOUR BACKUPS" when `destination` is the backup base folder or
// lies inside it (also through links, or in folders not made yet); nothing otherwise.
std::optional<QString> destinationInsideBackupsMessage(const QString &destination,
                                                       const QString &backupBase);

} // namespace quillo
