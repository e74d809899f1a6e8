#pragma once

#include "core/UserFacingError.h"

#include <QString>

#include <exception>
#include <functional>
#include <stop_token>
#include <string>

namespace quillo {

// Saves a folder (a backup version) as one ZIP archive. The archive is written to a
// temporary file beside the destination, tested by reading it back, and only then moved over
// the destination through AtomicFileExport, so the destination is replaced only by an archive
// that passed the test and is on the drive. Stateless; exportFolder() blocks and may run on
// any thread.
namespace ZipExporter {

// Its text is the reason an export's outcome gives after "Export failed: ", in the app's own
// words: what could not be read, or which folder could not take the archive and why.
class Error : public UserFacingError
{
public:
    enum class Kind {
        destinationInsideSource, // the destination lies in the folder, or is the folder
        readFailed,              // an item of the folder could not be read
        writeFailed,             // the archive could not be written
        testFailed,              // the written archive did not read back intact
    };

    static Error destinationInsideSource();
    static Error readFailed(const QString &entryName, const QString &reason);
    // `systemError` is the errno behind the failure, 0 when unknown; `reason` is shown only
    // for an errno the app has no words of its own for.
    static Error writeFailed(const QString &folder, int systemError, const QString &reason);
    static Error testFailed(const QString &folder, const QString &reason);

    Kind kind() const { return m_kind; }

private:
    Error(Kind kind, QString text);

    Kind m_kind;
};

// Bytes processed so far and in all: every byte of the folder's files counts once when it is
// written and once when it is read back in the test. Called on the exporting thread.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Writes `folder` as a deflated ZIP archive (ZIP64 where sizes or counts need it) to
// `destination`, creating or replacing it. Every entry path begins with the folder's own
// name; folders (empty ones too) get entries of their own; symbolic links inside the folder
// are stored as links with their target text and never followed; other special files are
// skipped with a log line.
//
// Throws Error, the errors of AtomicFileExport::exportFile (the folder changed while it was
// read, a failed sync …) and Cancelled once `stop` is requested. After any failure no
// temporary file is left and the destination is as it was (but for the one case
// exportFile() names).
void exportFolder(const QString &folder, const QString &destination, std::stop_token stop = {},
                  const Progress &onProgress = {});

} // namespace ZipExporter

} // namespace quillo
