#pragma once

#include "core/OperationLock.h"
#include "core/SDCard.h"
#include "core/UserFacingError.h"
#include "edits/EditEntry.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quillo {

class EditManifestStore;

// The progress of one edit, sent to the applier's sink with the edit's id.
struct ApplyProgress {
    enum class Kind { starting, copying, verifying, done, doneKeptCopy, failed };

    Kind kind = Kind::starting;
    std::optional<qint64> bytesWritten; // copying: always absent
    QString keptFile;                   // doneKeptCopy: the kept file
    std::optional<QString> note;        // doneKeptCopy
    QString message;                    // failed: the text the manifest records

    static ApplyProgress of(Kind kind) { return ApplyProgress{kind, {}, {}, {}, {}}; }
    static ApplyProgress doneKeptCopy(const QString &file, const std::optional<QString> &note)
    {
        return ApplyProgress{Kind::doneKeptCopy, {}, file, note, {}};
    }
    static ApplyProgress failed(const QString &message)
    {
        return ApplyProgress{Kind::failed, {}, {}, {}, message};
    }

    friend bool operator==(const ApplyProgress &, const ApplyProgress &) = default;
};

// Writes pending edits of one backup set to a mounted card: every write to the card goes
// through rsync after the card's identity and content were checked again; a card file that is
// kept is copied whole to the backup drive before that. Each copy is read back from the card,
// and every outcome is recorded in the manifest. The order of what is durable when is described
// in EditApplier.cpp.
class EditApplier
{
public:
    class ApplyError : public UserFacingError
    {
    public:
        enum class Kind {
            symlinkInTargetPath,
            pathInvalid,
            rsyncFailed,
            persistenceFailed,
            pathEscape,
            operationLocked,
            sourceMissing,
            changedOnCard,
            copyFailed, // a kept copy could not be written
        };

        static ApplyError symlinkInTargetPath(const QString &component);
        static ApplyError pathInvalid(const QString &text);
        // With a cause: the cause, then rsync's status and last line as its detail.
        static ApplyError rsyncFailed(qint32 code, const QString &tail,
                                      const std::optional<QString> &cause = std::nullopt);
        // The cause of a failed kept copy, with the system's text as its detail.
        static ApplyError copyFailed(const QString &cause, const QString &detail);
        static ApplyError persistenceFailed(const QString &text);
        static ApplyError pathEscape();
        static ApplyError operationLocked();
        static ApplyError sourceMissing();
        static ApplyError changedOnCard();

        Kind kind() const { return m_kind; }

    private:
        ApplyError(Kind kind, QString text);

        Kind m_kind;
    };

    enum class CardFileState { unchanged, alreadyApplied, changed };

    // What the caller's scan of the card found.
    struct LiveState {
        QSet<QString> livePathsCanonical; // carried along, not consulted
        std::function<bool(const QString &cardPath)> containsOnCard;
        QSet<QUuid> missingSampleIDs; // overwrite edits whose source is not on the card
    };

    using LineHandler = std::function<void(const QString &line)>;
    // The work that touches volumes, processes and file contents. Each may throw; each runs on
    // the run's worker.
    struct Dependencies {
        // The card probe; each run calls it through a CardIdentityCheck of its own that
        // refuses a remount.
        std::function<void(const SDCard &card, std::stop_token stop)> validateVolume;
        std::function<qint32(const QString &executable, const QStringList &arguments,
                             const LineHandler &onLine, std::stop_token stop)>
            run;
        // Reads a copy back from its drive and compares it with the first file; the copy's data
        // is on the drive already (rsync synced it), its folder need not be.
        std::function<void(const QString &first, const QString &second, std::stop_token stop)>
            verifyContents;
        std::function<FileFingerprint(const QString &file, std::stop_token stop)> fingerprint;
    };

    // Points of one edit at which Request::afterStep is called (on the worker).
    enum class Step {
        markerWritten,  // a save-as-new edit's commit-pending marker is in place
        keptFolderMade, // the empty folder for a kept copy exists
        rsyncProgress,  // rsync printed its first progress line of the copy
        rsyncDone,      // rsync exited with 0
        verified,       // the card's bytes equal the staged file's
        markedApplied,  // the manifest records the edit as applied
    };

    using ProgressSink = std::function<void(const QUuid &id, const ApplyProgress &progress)>;

    struct Request {
        QList<EditEntry> edits; // applied in this order
        QString volumeUUID;     // the lease's key, compared with the card's UUID
        QString setFolder;      // the set folder's name: the key of every store call
        QString mountURL;       // where the card is mounted
        std::optional<SDCard> validatedCard;
        LiveState liveState;
        // When given, called once after the lease is taken; its result replaces liveState.
        std::function<LiveState(std::stop_token stop)> rescan;
        QString rsyncPath;
        // Where an edit's staged file lies; the store's checked stagedFileURL when not given.
        std::function<QString(const EditEntry &entry)> stagedFileURL;
        std::shared_ptr<const EditManifestStore> store;
        std::optional<QString> setFolderURL; // root of kept copies and backup sources
        QHash<QUuid, OverwriteDecision> decisions;
        Dependencies dependencies;
        std::function<void(Step step)> afterStep; // a seam for tests; may be empty
    };

    // Checks the card's identity and takes its lease of kind apply on `lock` here (call it on
    // the GUI thread), then applies the edits one after another on a worker (a quit waits for it).
    // Never throws: every outcome reaches `progress` (on the GUI thread, in order) and the
    // manifest. The lease is released on the GUI thread however the run ends; the future
    // finishes after that and after the last report. `stop` cancels the run.
    static QFuture<void> apply(Request request, ProgressSink progress, std::stop_token stop,
                               OperationLock &lock);

    // The standard dependencies: validateVolume the card probe of `settings` (which must
    // outlive the run), the shared process runner, readBack, and FileFingerprint::compute.
    static Dependencies standardDependencies(const QSettings &settings);

    // Throws symlinkInTargetPath with the first component below `mountURL` on the way to
    // `target` that is a symbolic link; stops at the first one that does not exist. Any other
    // failure to inspect a component throws std::system_error.
    static void checkSymlinks(const QString &target, const QString &mountURL);

    // Drops the cached pages of `copy`, whose data is on its drive, and compares it with
    // `original` as the drive holds it. Throws EditPathValidator::Error (contentsDiffer),
    // std::system_error and Cancelled. Blocking; any thread.
    static void readBack(const QString &original, const QString &copy, std::stop_token stop);

    // Sizes and SHA-256 only; dates take no part.
    static CardFileState cardFileState(const FileFingerprint &current,
                                       const FileFingerprint &staged,
                                       const std::optional<FileFingerprint> &expected);

    // "<set>/<sourceVersionFolder>/<sourceRelativePath>".
    static QString backupSourceURL(const EditEntry &entry, const QString &setFolderURL);

    // The text recorded for an error.
    static QString failureMessage(const std::exception_ptr &error);

    // The copy's rsync argument list.
    static QStringList rsyncArguments(const QString &staged, const QString &target,
                                      const std::optional<QString> &backupDirectory,
                                      bool saveAsNew);

    static inline const QString kChangedNote =
        QStringLiteral("The card changed during apply; the kept copy holds what was replaced.");
};

} // namespace quillo
