#pragma once

#include "core/UserFacingError.h"

#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <string>

namespace quillo {

// The failures of a restore, its preview and the version comparison, each with the text the
// screens show.
class TransferError : public UserFacingError
{
public:
    enum class Kind {
        rsyncFailed,
        parseFailedWithLog,
        volumeDisconnectedMidRun,
        partialTransfer,
        sourceFilesVanished,
        operationInProgress,
        volumeUnmounted,
        backupNotFound,
        cancelled,
        missingVolumeUUID, // the target card reports no volume UUID
    };

    // With a cause (TransferFailureCause), the cause, then rsync's status and last line
    // (`tail`) as its detail; the payload is the cause.
    static TransferError rsyncFailed(qint32 exitStatus, const QString &tail = {},
                                     const std::optional<QString> &cause = std::nullopt);
    static TransferError parseFailedWithLog(const QString &path);
    static TransferError volumeDisconnectedMidRun(const QString &uuid);
    static TransferError partialTransfer() { return TransferError(Kind::partialTransfer); }
    static TransferError sourceFilesVanished() { return TransferError(Kind::sourceFilesVanished); }
    static TransferError operationInProgress() { return TransferError(Kind::operationInProgress); }
    static TransferError volumeUnmounted() { return TransferError(Kind::volumeUnmounted); }
    static TransferError backupNotFound() { return TransferError(Kind::backupNotFound); }
    static TransferError cancelled() { return TransferError(Kind::cancelled); }
    static TransferError missingVolumeUUID() { return TransferError(Kind::missingVolumeUUID); }

    Kind kind() const { return m_kind; }
    qint32 exitStatus() const { return m_exitStatus; }
    // The log path of parseFailedWithLog, the UUID of volumeDisconnectedMidRun, the cause of
    // rsyncFailed; else empty.
    const QString &payload() const { return m_payload; }

    friend bool operator==(const TransferError &a, const TransferError &b)
    {
        return a.m_kind == b.m_kind && a.m_exitStatus == b.m_exitStatus &&
               a.m_payload == b.m_payload;
    }

private:
    explicit TransferError(Kind kind, qint32 exitStatus = 0, QString payload = {},
                           QString detail = {});

    Kind m_kind;
    qint32 m_exitStatus;
    QString m_payload;
};

} // namespace quillo
