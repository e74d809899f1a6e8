#pragma once

#include "core/TransferFailureCause.h"
#include "core/UserFacingError.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stop_token>

namespace quillo {

// How a card file that a copy onto the card replaces is kept on the backup drive: whole or not
// at all, and on the drive before the card's file may go. Every copy onto a card that keeps what
// it replaces (applying edits, BROWSE's copy) writes its kept files here. Blocking; any thread.
namespace KeptCopy {

// A kept copy could not be written for a cause TransferFailureCause names; the system's text
// is the detail.
class Error : public UserFacingError
{
public:
    Error(QString cause, QString detail);

    const QString &cause() const { return m_cause; }
    const QString &detail() const { return m_detail; }

private:
    QString m_cause;
    QString m_detail;
};

// Copies `from` to `to`, a file below "<setFolderURL>/Replaced" that must not exist yet: under
// a temporary name, synced, then renamed (FileOps::copyFile), so `to` never holds part of the
// bytes; `to`'s folder and every folder above it up to `setFolderURL` are synced before it
// returns. A failure is looked into with `card` (its root and check) and the backup drive
// (`bytesNeeded` when known). Throws AccessDeniedError (backupFolder) when the drive refuses
// this user, Error with the cause found, else the std::system_error; Cancelled.
void write(const QString &from, const QString &to, const QString &setFolderURL,
           const TransferFailureCause::Facts &card, std::optional<qint64> bytesNeeded,
           std::stop_token stop);

} // namespace KeptCopy

} // namespace quillo
