#pragma once

#include "cards/CardIdentityCheck.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <stop_token>

class QSettings;

namespace quillo {

// Copies one file or folder of a backup version onto a card, to the same path on the card,
// with rsync under the card's browse lease, and proves the copy by reading it back from the
// card. Card files it replaces are kept, each whole or not at all, in a new folder
// "<set>/Replaced/…" of the version's backup set before they are replaced (the order is
// described in BrowseCopyOperation.cpp). The lease is taken on the GUI thread; everything after
// it runs on a worker of the caller's ModelWorkers, and the lease is given back once however
// the copy ends, before `done` hears of the end.
class BrowseCopyOperation
{
public:
    struct Dependencies {
        // Probes that the card is still the one at its mount path; throws when it is not. Each
        // copy puts it behind a CardIdentityCheck of its own that refuses a remount, and checks
        // before and after it makes the folders, right before rsync, after rsync and after the
        // verification. Worker thread.
        ConfirmIdentity validateVolume;
        // Runs rsync, handing over each output line; returns its exit status. Worker thread.
        std::function<int(const QString &rsyncPath, const QStringList &arguments,
                          std::stop_token stop, const std::function<void(const QString &)> &onLine)>
            run;
        // Throws unless `destination` holds the bytes of `source` (verifyCopy). Worker thread.
        std::function<void(const QString &source, const QString &destination, std::stop_token stop)>
            verifyContents;
        // Takes the card's browse lease or throws OperationLockError. GUI thread.
        std::function<Lease(const VolumeUUID &uuid)> acquire;
        // Gives the lease back. Any thread.
        std::function<void(const Lease &lease)> release;

        // Takes and gives back the leases in `lock`, which must outlive every copy.
        void takeLeasesFrom(OperationLock &lock);

        // The shared lock and process runner, verifyCopy, and `probe` as validateVolume. Without
        // a probe no card can be confirmed, and every copy fails with the identity text.
        static Dependencies standard(ConfirmIdentity probe);
        // The same with the card probe of `settings` (CardIdentityCheck::probe), which
        // must outlive every copy.
        static Dependencies standard(const QSettings &settings);
    };

    // Where a copy has got to, for the test hook.
    enum class Step {
        leaseTaken,     // before the first identity check
        foldersMade,    // the destination's parent folders exist on the card
        beforeTransfer, // everything is ready; the last identity check comes next, then rsync
    };

    using Progress = std::function<void(const QString &line)>;
    // Gets the destination path, or the failure. GUI thread.
    using Done = std::function<void(const QString &destination, std::exception_ptr failure)>;

    explicit BrowseCopyOperation(Dependencies deps) : dependencies(std::move(deps)) {}

    // Copies `source` (a file or folder inside the version folder `versionURL`) to its
    // version-relative path under the card's mount folder and returns that destination through
    // `done`. A card without a UUID, a source outside the version or missing, and a held card
    // are refused through `done` before the lease is held. rsync's output lines reach `progress`.
    // `progress` and `done` run on the GUI thread, and only while `workers`' owner lives.
    // Failures: BrowseFileError (transferFailed and keepFailed with the cause
    // TransferFailureCause finds), OperationLockError, the identity check's error, Cancelled,
    // EditPathValidator::Error contentsDiffer, ReplacedFolder::Error, AccessDeniedError (the
    // backup folder), std::system_error.
    void run(const QString &source, const QString &versionURL, const SDCard &card,
             const QString &rsyncPath, ModelWorkers &workers, Progress progress, Done done,
             std::stop_source stop = {}) const;

    // Throws destinationSymlink with the first component of `destination` below `mountPath`
    // that is a symbolic link, looked at from the top by lstat; a component that does not exist
    // ends the walk with success. Throws sourceOutsideVersion when `destination` does not lie
    // below `mountPath`, std::system_error when a component cannot be looked at for any
    // reason other than its absence (ENOENT). Blocking.
    static void checkDestination(const QString &destination, const QString &mountPath);

    // Every entry below `folder`, hidden ones included, by its "/"-joined path below it: true
    // for a folder, false for a regular file. Entries rsync does not copy
    // (RsyncArguments::isExcludedFromRsync) are left out with everything below them. Throws
    // sourceMissing when `folder` cannot be listed, unsupportedSource for a symbolic link or
    // anything that is no file or folder, std::system_error when an entry cannot be looked
    // at, Cancelled. Blocking.
    static QMap<QString, bool> treeManifest(const QString &folder, std::stop_token stop = {});

    // The standard verifyContents: throws unless `destination` holds what `source` holds, each
    // file read back from the card's medium (EditPathValidator::verifyCopiedContents). For a
    // folder every entry of the source's manifest must be in the destination's, with the same
    // kind; entries only the destination holds are not looked at. Throws unsupportedSource for a
    // link or anything that is no file or folder, EditPathValidator::Error contentsDiffer,
    // std::system_error, Cancelled. Blocking.
    static void verifyCopy(const QString &source, const QString &destination,
                           std::stop_token stop = {});

    Dependencies dependencies;
    // Test hook: called on the worker after each step, holding the lease.
    std::function<void(Step step)> afterStep;
};

} // namespace quillo
