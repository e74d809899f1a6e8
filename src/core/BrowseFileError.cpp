/*
 * Builds the errors for copies out of a backup: each named function fixes the kind, payload and
 * finished message and passes them to the private constructor. The message goes to
 * UserFacingError, while kind, payload and exit status stay here for callers to read. Equality
 * looks at those three and not at the message, so two transfer failures that differ only in
 * rsync's last line compare equal.
 */
#include "core/BrowseFileError.h"

#include "core/TransferFailureCause.h"

#include <QFileInfo>

namespace quillo {

namespace {

QString fileNameOf(const QString &path)
{
    // For /a/b/KICK.wav the message shows KICK.wav, while the payload keeps the full path.
    return QFileInfo(path).fileName();
}

} // namespace

BrowseFileError::BrowseFileError(Kind kind, QString payload, qint32 exitStatus, QString text)
    : UserFacingError(std::move(text)), m_kind(kind), m_payload(std::move(payload)),
      m_exitStatus(exitStatus)
{}

BrowseFileError BrowseFileError::sourceMissing(const QString &path)
{
    return {Kind::sourceMissing, path, 0,
            QStringLiteral("Source file not found: ") + fileNameOf(path)};
}

BrowseFileError BrowseFileError::unsupportedSource(const QString &path)
{
    return {Kind::unsupportedSource, path, 0,
            QStringLiteral("Unsupported source type: ") + fileNameOf(path)};
}

BrowseFileError BrowseFileError::destinationSymlink(const QString &component)
{
    return {Kind::destinationSymlink, component, 0,
            QStringLiteral("Destination path contains a symbolic link: ") + component};
}

BrowseFileError BrowseFileError::transferFailed(qint32 exitStatus, const QString &tail,
                                                const std::optional<QString> &cause)
{
    // With status 5 and the tail "read error", the detail reads "rsync exit 5: read error"; an
    // empty tail leaves out the colon. The cause becomes the payload, the detail goes into the
    // message only.
    if (cause) {
        QString detail = QStringLiteral("rsync exit ") + QString::number(exitStatus);
        if (!tail.isEmpty())
            detail += QStringLiteral(": ") + tail;
        return {Kind::transferFailed, *cause, exitStatus,
                TransferFailureCause::withDetail(*cause, detail)};
    }
    // Without a cause the tail is dropped and the payload stays empty, so the status is the only
    // detail shown.
    return {Kind::transferFailed,
            {},
            exitStatus,
            QStringLiteral("Copy failed (rsync exit %1).").arg(exitStatus)};
}

BrowseFileError BrowseFileError::keepFailed(const QString &cause, const QString &detail)
{
    // No rsync status belongs to this failure, so the exit status is 0; the system's text is kept
    // only in the message.
    return {Kind::keepFailed, cause, 0, TransferFailureCause::withDetail(cause, detail)};
}

BrowseFileError BrowseFileError::invalidSong(const QString &path)
{
    return {Kind::invalidSong, path, 0,
            QStringLiteral("Could not read song or instrument: ") + fileNameOf(path)};
}

BrowseFileError BrowseFileError::samplePathEscapesVersion(const QString &reference)
{
    return {Kind::samplePathEscapesVersion, reference, 0,
            QStringLiteral("Sample path escapes the backup: ") + reference};
}

BrowseFileError BrowseFileError::sampleMissing(const QString &reference)
{
    return {Kind::sampleMissing, reference, 0,
            QStringLiteral("Referenced sample is missing: ") + reference};
}

BrowseFileError BrowseFileError::missingVolumeIdentity()
{
    return {Kind::missingVolumeIdentity,
            {},
            0,
            QStringLiteral("Cannot copy without a stable volume UUID.")};
}

BrowseFileError BrowseFileError::sourceOutsideVersion()
{
    return {Kind::sourceOutsideVersion,
            {},
            0,
            QStringLiteral("The selected file is outside this backup version.")};
}

BrowseFileError BrowseFileError::indexNotReady()
{
    return {Kind::indexNotReady, {}, 0, QStringLiteral("Sample usage is not ready.")};
}

} // namespace quillo
