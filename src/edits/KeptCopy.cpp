/*
 * Writes a kept copy to the backup drive and makes it durable before returning. The copy comes
 * first, then the folders above it are synced upwards to the set folder; a system error during the
 * copy is turned into the most specific exception that can be found.
 */
#include "edits/KeptCopy.h"

#include "cards/AccessProblem.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "edits/Log.h"

#include <QDir>

#include <algorithm>
#include <system_error>
#include <utility>

namespace quillo::KeptCopy {

namespace {

QString parentFolderOf(const QString &path)
{
    // Keeping at least one character makes the parent of "/kick.wav" come out as "/".
    return path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
}

} // namespace

Error::Error(QString cause, QString detail)
    : UserFacingError(TransferFailureCause::withDetail(cause, detail)), m_cause(std::move(cause)),
      m_detail(std::move(detail))
{}

void write(const QString &from, const QString &to, const QString &setFolderURL,
           const TransferFailureCause::Facts &card, std::optional<qint64> bytesNeeded,
           std::stop_token stop)
{
    try {
        FileOps::makePath(parentFolderOf(to));
        FileOps::copyFile(from, to, std::move(stop), true);
    } catch (const std::system_error &error) {
        // Refused access is singled out before any search for a cause, so it always surfaces as
        // AccessDeniedError.
        if (isPermissionDeniedError(error))
            throw AccessDeniedError(AccessProblem::backupFolder);
        qCWarning(lcEdits) << "Keeping a copy of" << from << "failed:" << error.what();
        TransferFailureCause::Facts facts = card;
        facts.destinations = {
            {TransferFailureCause::Drive::backupDrive, setFolderURL, bytesNeeded}};
        facts.error = error.code().value();
        if (const std::optional<QString> cause = TransferFailureCause::explain(facts))
            throw Error(*cause, QString::fromLocal8Bit(error.what()));
        throw;
    }
    // copyFile synced the file's own folder; the folders above it are new entries too.
    const QString top = QDir::cleanPath(setFolderURL);
    // For "/b/set/Replaced/v1/kick.wav" in "/b/set" this syncs "/b/set/Replaced", and the call
    // after the loop syncs "/b/set". The length test ends the climb, which relies on `to` lying
    // below the set folder.
    for (QString folder = parentFolderOf(parentFolderOf(to)); folder.size() > top.size();
         folder = parentFolderOf(folder))
        FileOps::syncToDisk(folder, FileOps::SyncScope::item);
    FileOps::syncToDisk(top, FileOps::SyncScope::item);
}

} // namespace quillo::KeptCopy
