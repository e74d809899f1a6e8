#pragma once

#include "browse/FileNode.h"
#include "cards/CardIdentityCheck.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <stop_token>

namespace quillo {

// Copies one file or folder of a backup version onto a card with rsync, under a browse lease,
// and checks the copied bytes. The checks and the lease are taken on the GUI thread; rsync, the
// comparison and the card's identity checks run on a worker of the caller's ModelWorkers.
class BrowseCopyOperation
{
public:
    struct Dependencies {
        // Throws when the card cannot take a copy (the standard one refuses an empty UUID).
        std::function<void(const SDCard &card)> validateVolume;
        // Probes that the card at its mount path is still this card (the card registry's
        // identityCheck). Each copy confirms the card through a CardIdentityCheck of its own
        // that refuses a remount: before and after it makes the folders, after rsync and after
        // verifying. None in the standard dependencies; without one a copy confirms nothing.
        // Worker thread.
        ConfirmIdentity confirmIdentity;
        // Runs rsync, handing over each output line; returns its exit status. Worker thread.
        std::function<int(const QString &rsyncPath, const QStringList &arguments,
                          std::stop_token stop, const std::function<void(const QString &)> &onLine)>
            run;
        // Throws unless `copy` holds the bytes of `source` (folders compared file by file).
        // Worker thread.
        std::function<void(const QString &source, const QString &copy, std::stop_token stop)>
            verifyContents;
        // Takes the card's browse lease or throws OperationLockError. GUI thread.
        std::function<Lease(const VolumeUUID &uuid)> acquire;
        // Gives the lease back. Any thread.
        std::function<void(const Lease &lease)> release;

        static Dependencies standard();
    };

    using Progress = std::function<void(const QString &text)>;
    // Gets the destination path, or the failure. GUI thread.
    using Done = std::function<void(const QString &destination, std::exception_ptr failure)>;

    BrowseCopyOperation() : dependencies(Dependencies::standard()) {}
    explicit BrowseCopyOperation(Dependencies deps) : dependencies(std::move(deps)) {}

    // Copies `node` to its version-relative path under the card's mount folder. Refusals
    // (missing UUID, source missing or outside the version, a link on the destination path, a
    // held card) arrive through `done` before anything runs; a card that is no longer the one
    // confirmed fails the copy with CardIdentityCheck::kChangedText. `progress` and `done` run on
    // the GUI thread, and only while `workers`' owner lives.
    void run(const FileNode &node, const QString &versionURL, const SDCard &card,
             const QString &rsyncPath, ModelWorkers &workers, Progress progress, Done done,
             std::stop_source stop = {}) const;

    Dependencies dependencies;
};

} // namespace quillo
