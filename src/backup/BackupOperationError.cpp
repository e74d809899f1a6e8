/*
 * Builds the three kinds of backup failure through one private constructor, which hands the
 * finished text to UserFacingError and keeps kind, exit status and payload as separate fields.
 * Because operator== compares those fields and not the text, each factory has to store in them
 * whatever tells two errors apart.
 */
#include "backup/BackupOperationError.h"

#include "core/TransferFailureCause.h"

#include <utility>

namespace quillo {

namespace {

constexpr qint32 kSourceVanishedStatus = 24;

} // namespace

BackupOperationError::BackupOperationError(Kind kind, qint32 exitStatus, QString payload,
                                           QString text)
    : UserFacingError(std::move(text)), m_kind(kind), m_exitStatus(exitStatus),
      m_payload(std::move(payload))
{}

BackupOperationError BackupOperationError::message(const QString &text)
{
    return BackupOperationError(Kind::message, 0, text, text);
}

BackupOperationError BackupOperationError::transferFailed(qint32 exitStatus,
                                                          const std::optional<QString> &cause)
{
    // A known cause wins over the status, so even status 24 gets the cause's text here. The
    // payload keeps the bare cause, without the added sentence or the exit detail.
    if (cause)
        return BackupOperationError(Kind::transferFailed, exitStatus, *cause,
                                    TransferFailureCause::withDetail(
                                        *cause + QStringLiteral(" The backup was not published."),
                                        QStringLiteral("rsync exit %1").arg(exitStatus)));
    // Without a cause the payload stays empty, so two such errors are equal exactly when their
    // statuses are.
    QString text = exitStatus == kSourceVanishedStatus
                       ? QStringLiteral("Source files disappeared during backup. The backup is "
                                        "incomplete and was not published.")
                       : QStringLiteral("Backup transfer failed (rsync exit %1). The backup was "
                                        "not published.")
                             .arg(exitStatus);
    return BackupOperationError(Kind::transferFailed, exitStatus, QString(), std::move(text));
}

BackupOperationError BackupOperationError::verification(const QString &detail)
{
    return BackupOperationError(Kind::verification, 0, detail,
                                QStringLiteral("Backup verification failed: ") + detail);
}

} // namespace quillo
