#pragma once

#include "core/UserFacingError.h"

#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <string>

namespace quillo {

// The failures of a backup run and its steps, each with the text the backup screens show and
// the failure marker of a kept staging folder carries.
class BackupOperationError : public UserFacingError
{
public:
    enum class Kind {
        message,        // a text of its own
        transferFailed, // rsync ended with a non-zero exit status
        verification,   // the checksum comparison found a difference
    };

    static BackupOperationError message(const QString &text);
    // Status 24 (source files vanished) has its own text. With a cause (TransferFailureCause),
    // the text is the cause's, with rsync's status as its detail.
    static BackupOperationError transferFailed(qint32 exitStatus,
                                               const std::optional<QString> &cause = std::nullopt);
    static BackupOperationError verification(const QString &detail);

    Kind kind() const { return m_kind; }
    // rsync's exit status for transferFailed, else 0.
    qint32 exitStatus() const { return m_exitStatus; }
    // The text of message, the detail of verification or the cause of transferFailed, else
    // empty.
    const QString &payload() const { return m_payload; }

    friend bool operator==(const BackupOperationError &a, const BackupOperationError &b)
    {
        return a.m_kind == b.m_kind && a.m_exitStatus == b.m_exitStatus &&
               a.m_payload == b.m_payload;
    }

private:
    BackupOperationError(Kind kind, qint32 exitStatus, QString payload, QString text);

    Kind m_kind;
    qint32 m_exitStatus;
    QString m_payload;
};

} // namespace quillo
