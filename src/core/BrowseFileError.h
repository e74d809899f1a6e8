#pragma once

#include "core/UserFacingError.h"

#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <string>

namespace quillo {

// The failures of copies and drag exports out of a backup version, each with the one text the
// screens show. A path payload shows only its last component; a text payload stands as given.
class BrowseFileError : public UserFacingError
{
public:
    enum class Kind {
        sourceMissing,            // path
        unsupportedSource,        // path
        destinationSymlink,       // text: the component that is a link
        transferFailed,           // rsync's exit status; text: the cause when one was found
        keepFailed,               // text: the cause
        invalidSong,              // path
        samplePathEscapesVersion, // text: the reference as the song holds it
        sampleMissing,            // text: the reference as the song holds it
        missingVolumeIdentity,
        sourceOutsideVersion,
        indexNotReady,
    };

    static BrowseFileError sourceMissing(const QString &path);
    static BrowseFileError unsupportedSource(const QString &path);
    static BrowseFileError destinationSymlink(const QString &component);
    // With a cause (TransferFailureCause), the cause, then rsync's status and last line
    // (`tail`) as its detail.
    static BrowseFileError transferFailed(qint32 exitStatus, const QString &tail = {},
                                          const std::optional<QString> &cause = std::nullopt);
    // A card file the copy replaces could not be kept, for `cause`; `detail` is the system's
    // text.
    static BrowseFileError keepFailed(const QString &cause, const QString &detail);
    static BrowseFileError invalidSong(const QString &path);
    static BrowseFileError samplePathEscapesVersion(const QString &reference);
    static BrowseFileError sampleMissing(const QString &reference);
    static BrowseFileError missingVolumeIdentity();
    static BrowseFileError sourceOutsideVersion();
    static BrowseFileError indexNotReady();

    Kind kind() const { return m_kind; }
    // The path or text the error carries; empty for the cases without one.
    const QString &payload() const { return m_payload; }
    qint32 exitStatus() const { return m_exitStatus; }

    friend bool operator==(const BrowseFileError &a, const BrowseFileError &b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload &&
               a.m_exitStatus == b.m_exitStatus;
    }

private:
    BrowseFileError(Kind kind, QString payload, qint32 exitStatus, QString text);

    Kind m_kind;
    QString m_payload;
    qint32 m_exitStatus = 0;
};

} // namespace quillo
