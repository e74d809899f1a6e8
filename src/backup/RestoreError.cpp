/*
 * Words the failures of a restore and builds the errors that carry a value. A factory passes its
 * kind with the exit status, log path or UUID to the private constructor, which has textFor()
 * choose the text once and keeps it in two string forms.
 */
#include "backup/RestoreError.h"

namespace quillo {

namespace {

QString textFor(RestoreError::Kind kind, qint32 exitStatus, const QString &payload)
{
    using Kind = RestoreError::Kind;
    // There is no default case, so a compiler can warn when a new kind has no text; a value
    // outside the enum falls through to the empty string.
    switch (kind) {
    case Kind::rsyncFailed:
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
    return {};
}

} // namespace

RestoreError RestoreError::rsyncFailed(qint32 exitStatus)
{
    return RestoreError(Kind::rsyncFailed, exitStatus);
}

RestoreError RestoreError::parseFailedWithLog(const QString &path)
{
    return RestoreError(Kind::parseFailedWithLog, 0, path);
}

RestoreError RestoreError::volumeDisconnectedMidRun(const QString &uuid)
{
    // The UUID is kept as payload only; the text for this kind does not mention it.
    return RestoreError(Kind::volumeDisconnectedMidRun, 0, uuid);
}

// Members are set in the order of their declaration. The text is made from m_payload, since the
// parameter has been moved from by then, and m_what from the finished m_text.
RestoreError::RestoreError(Kind kind, qint32 exitStatus, QString payload)
    : m_kind(kind), m_exitStatus(exitStatus), m_payload(std::move(payload)),
      m_text(textFor(kind, exitStatus, m_payload)), m_what(m_text.toStdString())
{}

} // namespace quillo
