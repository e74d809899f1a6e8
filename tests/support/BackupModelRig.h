#pragma once

#include "backup/BackupViewModel.h"
#include "backup/VersionTrash.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OperationLock.h"
#include "core/RsyncLocations.h"
#include "core/VolumeScanner.h"
#include "edits/EditManifestStore.h"
#include "edits/PendingEdits.h"
#include "support/BackupCopyGate.h"
#include "support/CardRegistryRig.h"
#include "support/FakeEjector.h"
#include "support/InjectedVolumes.h"
#include "support/SilentServices.h"
#include "support/TestTree.h"

#include <QSettings>

#include <memory>

namespace quillo::test {

// What one backup model rig differs in.
struct BackupModelOptions {
    bool systemRsync = true;           // the settings name the system's rsync
    bool otherCards = true;            // removable disks count as other cards
    bool editStore = false;            // pending edits kept in `editStore`, over the backup folder
    bool backupFolderReachable = true; // whatever the machine's mounts
    Clock *clock = nullptr;            // the registry's; unset: the manual `clock`
    VolumeEjector *ejector = nullptr;  // unset: the recording `ejector`
    CardRegistry::ConfirmIdentity confirmIdentity{}; // unset: a re-probe through the scanner
    Trash *trash = nullptr;                          // of `versionTrash`; unset: the system's
    BackupOperation::RunProcess runProcess{};        // unset: rsync through `copies`
};

// A backup model over the card registry as the application builds them, in a temporary home:
// a settings file, a backup folder "Backups" and a mount list the test controls (this machine
// has no card reader). rsync runs through `copies`, open until closed, unless the options bring
// their own runner. The model goes first.
class BackupModelRig
{
public:
    explicit BackupModelRig(BackupModelOptions options = {})
    {
        settings.setBackupBaseDirPath(tree.mkdir(QStringLiteral("Backups")));
        if (options.systemRsync)
            settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        VolumeScanner::Options scanning = volumes.scannerOptions();
        if (!options.otherCards)
            scanning.otherCardClassifier = {};
        scanner = std::make_unique<VolumeScanner>(defaults, scanning);
        if (options.editStore)
            editStore = std::make_shared<EditManifestStore>(settings.backupBaseURL());

        CardRegistry::Services cardServices;
        cardServices.clock = options.clock ? options.clock : &clock;
        cardServices.operationLock = &lock;
        cardServices.ejector = options.ejector ? options.ejector : &ejector;
        cardServices.confirmIdentity = std::move(options.confirmIdentity);
        cards = makeCardRegistry(settings, *scanner, std::move(cardServices));

        BackupViewModel::Services backupServices;
        backupServices.notifier = &notifier;
        backupServices.sounds = &sounds;
        backupServices.runProcess =
            options.runProcess ? std::move(options.runProcess) : copies.runner();
        pendingEdits = std::make_unique<PendingEdits>(*cards, editStore.get());
        versionTrash = std::make_unique<VersionTrash>(*cards, options.trash);
        backup = std::make_unique<BackupViewModel>(*cards, *pendingEdits, *versionTrash,
                                                   std::move(backupServices));
        if (options.backupFolderReachable)
            backup->backupLocationAvailable = [](const QString &) { return true; };
    }

    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    InjectedVolumes volumes;
    ManualClock clock;
    OperationLock lock;
    FakeEjector ejector;
    SilentNotifier notifier;
    SilentSounds sounds;
    BackupCopyGate copies;
    std::unique_ptr<VolumeScanner> scanner;
    std::shared_ptr<EditManifestStore> editStore;
    std::unique_ptr<CardRegistry> cards;
    std::unique_ptr<PendingEdits> pendingEdits;
    std::unique_ptr<VersionTrash> versionTrash; // the model's, as the shell shares it
    std::unique_ptr<BackupViewModel> backup;
};

} // namespace quillo::test
