/*
 * Words the failures of a restore and hands the text to the UserFacingError base. Factories pass
 * kind, status, payload and detail to the constructor, and textFor() turns them into the text
 * before the payload is stored. For a failed rsync run, a known cause replaces the plain exit code
 * message.
 */
#include "backup/TransferError.h"

#include "core/TransferFailureCause.h"

namespace quillo {

namespace {

QString textFor(TransferError::Kind kind, qint32 exitStatus, const QString &payload,
                const QString &detail)
{
    using Kind = TransferError::Kind;
    switch (kind) {
    case Kind::rsyncFailed:
        // The payload of this kind is the cause. Without one, or with an empty one, the text falls
        // back to the exit code.
        if (!payload.isEmpty())
            return TransferFailureCause::withDetail(payload, detail);
        return QStringLiteral("rsync failed with exit code ") + QString::number(exitStatus);
    case Kind::parseFailedWithLog:
        return QStringLiteral("rsync output parse failed — raw log saved to ") + payload;
    case Kind::volumeDisconnectedMidRun:
        return QStringLiteral(
            "M8 card disconnected during restore — the target may be partially restored");
    case Kind::partialTransfer:
        return QStringLiteral("Partial restore: some files could not be transferred (rsync code "
                              "23). Check the log for details.");
    case Kind::sourceFilesVanished:
        return QStringLiteral("Restore incomplete: source files disappeared during transfer. "
                              "Check the log and backup source.");
    case Kind::operationInProgress:
        return QStringLiteral("Another operation is already running for this card.");
    case Kind::volumeUnmounted:
        return QStringLiteral("Target volume is no longer mounted. Was the device disconnected?");
    case Kind::backupNotFound:
        return QStringLiteral("Backup source no longer exists on disk.");
    case Kind::cancelled:
        return QStringLiteral("Restore was cancelled — the target may be partially restored");
    case Kind::missingVolumeUUID:
        return QStringLiteral("Missing volume UUID — reconnect card and retry.");
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return {};
}

} // namespace

TransferError TransferError::rsyncFailed(qint32 exitStatus, const QString &tail,
                                         const std::optional<QString> &cause)
{
    if (!cause)
        return TransferError(Kind::rsyncFailed, exitStatus);
    // For example status 23 with the tail "some error" gives the detail "rsync exit 23: some
    // error"; an empty tail leaves "rsync exit 23".
    QString detail = QStringLiteral("rsync exit ") + QString::number(exitStatus);
    if (!tail.isEmpty())
        detail += QStringLiteral(": ") + tail;
    return TransferError(Kind::rsyncFailed, exitStatus, *cause, detail);
}

TransferError TransferError::parseFailedWithLog(const QString &path)
{
    return TransferError(Kind::parseFailedWithLog, 0, path);
}

TransferError TransferError::volumeDisconnectedMidRun(const QString &uuid)
{
    return TransferError(Kind::volumeDisconnectedMidRun, 0, uuid);
}

// The base is initialised first, so textFor() reads `payload` before it is moved into the member.
// The detail is not stored apart from the text, so errors that differ only in their tail compare
// equal.
TransferError::TransferError(Kind kind, qint32 exitStatus, QString payload, QString detail)
    : UserFacingError(textFor(kind, exitStatus, payload, detail)), m_kind(kind),
      m_exitStatus(exitStatus), m_payload(std::move(payload))
{}

} // namespace quillo
