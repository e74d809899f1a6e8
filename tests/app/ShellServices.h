#pragma once

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/BugReportController.h"
#include "app/CompactProgressController.h"
#include "app/EditManifestStoreBox.h"
#include "app/FirmwareWiring.h"
#include "app/UpdaterController.h"
#include "app/settings/ShortcutsDisclosure.h"
#include "browse/BrowseSessionViewModel.h"
#include "cards/CardIdentityCheck.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "firmware/FirmwareSide.h"
#include "keys/KeyMapStore.h"
#include "midi/MIDIMappingStore.h"
#include "remote/M8RemoteViewModel.h"
#include "restore/RestoreViewModel.h"
#include "support/BackupModelRig.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quillo::test {

// The application's shared objects over a temporary home: a settings file, a backup folder and
// a mount list the test controls (this machine has no card reader). Cards are folders of the
// tree that the injected mount list reports as removable FAT volumes.
class ShellServices : public BackupModelRig
{
public:
    // Makes the remote model over the shell's objects (tests give it a device watcher of their
    // own); empty: the model over the machine's M8 devices.
    using MakeRemote = std::function<std::unique_ptr<M8RemoteViewModel>(ShellServices &shell)>;

    // Ejects through `volumeEjector` where given, else through the recording `ejector`. The
    // firmware side takes `firmwareOptions` and the registry's card check, a re-probe through
    // `scanner`. The card registry and the backup model wait on `cardClock`.
    explicit ShellServices(VolumeEjector *volumeEjector = nullptr,
                           FirmwareSideOptions firmwareOptions = {},
                           const MakeRemote &makeRemote = {}, Clock *cardClock = &Clock::steady())
        : BackupModelRig({.systemRsync = false,
                          .editStore = true,
                          .backupFolderReachable = false,
                          .clock = cardClock,
                          .ejector = volumeEjector})
    {
        VolumeEjector *const ejecting = volumeEjector ? volumeEjector : &ejector;
        m_ejecting = ejecting;
        keyMap = std::make_unique<KeyMapStore>(defaults);
        midiStore = std::make_unique<MIDIMappingStore>(defaults);
        editStoreBox = std::make_unique<EditManifestStoreBox>(editStore);
        makeRestore(nullptr);
        browse = std::make_unique<BrowseSessionViewModel>(settings, BrowserCardAccess::of(*cards));
        remote =
            makeRemote ? makeRemote(*this) : std::make_unique<M8RemoteViewModel>(*cards, settings);
        firmware = std::make_unique<FirmwareSide>(
            buildFirmwareSide(*cards, settings, std::move(firmwareOptions)));
        wireFirmware(*firmware->viewModel, *remote, *backup);
        updater = std::make_unique<UpdaterController>(settings);
        makeServices();
    }

    // Makes the browse session again over the rig's manual clock (its toasts then wait for
    // clock.advance()); before any window is made over the services.
    void useManualClockForBrowse()
    {
        services.reset();
        BrowseSessionViewModel::Dependencies dependencies;
        dependencies.clock = &clock;
        browse = std::make_unique<BrowseSessionViewModel>(settings, BrowserCardAccess::of(*cards),
                                                          std::move(dependencies));
        makeServices();
    }

    // Makes the restore model again over the rig's manual clock (its results then stay until
    // clock.advance()); before any window is made over the services.
    void useManualClockForRestore()
    {
        services.reset();
        makeRestore(&clock);
        makeServices();
    }

    void makeRestore(Clock *restoreClock)
    {
        RestoreViewModel::Services restoreServices;
        restoreServices.operationLock = &lock;
        restoreServices.scanner = volumes.scannerOptions();
        restoreServices.ejector = m_ejecting;
        restoreServices.clock = restoreClock;
        restore = std::make_unique<RestoreViewModel>(settings, restoreServices);
    }

    void makeServices()
    {
        services = std::make_unique<AppServices>(
            AppServices{settings,      lock,          *scanner,
                        *cards,        *editStoreBox, *pendingEdits,
                        *versionTrash, *backup,       *restore,
                        *browse,       *remote,       *firmware->viewModel,
                        *keyMap,       *midiStore,    compact,
                        *updater,      bugReport,     delegate,
                        editor,        false,         SetStagingService::services()});
        services->shortcutsDisclosure = &shortcutsDisclosure;
    }

    ~ShellServices()
    {
        services.reset();
        firmware.reset();
        remote.reset();
        browse.reset();
        restore.reset();
        backup.reset();
    }

    // Mounts a card folder `name` (an M8 card unless `m8` is false) and rescans.
    SDCard mountCard(const QString &name, const QString &uuid, bool m8 = true)
    {
        const QString path = tree.mkdir(name);
        if (m8)
            tree.writeFile(name + QStringLiteral("/System/STARTUP.m8s"),
                           QByteArray("M8VERSION", 10));
        else
            settings.setRecognizeOtherCards(true);
        return mountFolder(path, name, uuid);
    }

    // Reports the folder `path` as a card `name` and rescans.
    SDCard mountFolder(const QString &path, const QString &name, const QString &uuid)
    {
        volumes.mount(path, QStringLiteral("/dev/fake-") + name,
                      InjectedVolumes::fatCard(uuid, name));
        rescan();
        // A scan the setting change started may overtake ours; the newest one publishes.
        std::optional<SDCard> found;
        waitUntil([&] {
            for (const SDCard &card : cards->detectedCards())
                if (card.diskUtilUUID == uuid)
                    found = card;
            return found.has_value();
        });
        if (!found)
            ADD_FAILURE() << "card not detected: " << name.toStdString();
        return found.value_or(SDCard{});
    }

    // Backs `card` up as the BACKUP tab's buttons do and waits for it to succeed.
    void backUp(const SDCard &card)
    {
        backup->run().requestBackup(card);
        ASSERT_TRUE(
            waitUntil([&] { return backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        backup->run().startBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return backup->cardState(card.diskUtilUUID).kind == CardState::Kind::success; }));
    }

    void rescan()
    {
        bool done = false;
        cards->scanForCards().then(backup.get(), [&done] { done = true; });
        EXPECT_TRUE(waitUntil([&done] { return done; }));
    }

    std::unique_ptr<KeyMapStore> keyMap;
    std::unique_ptr<MIDIMappingStore> midiStore;
    std::unique_ptr<EditManifestStoreBox> editStoreBox;
    std::unique_ptr<RestoreViewModel> restore;
    std::unique_ptr<BrowseSessionViewModel> browse;
    std::unique_ptr<M8RemoteViewModel> remote;
    std::unique_ptr<FirmwareSide> firmware;
    CompactProgressController compact;
    std::unique_ptr<UpdaterController> updater;
    BugReportController bugReport;
    AppDelegate delegate;
    // The editor window the tests reach as the shared one.
    SampleEditorWindowController &editor = SampleEditorWindowController::shared();
    ShortcutsDisclosure shortcutsDisclosure;
    std::unique_ptr<AppServices> services;

private:
    VolumeEjector *m_ejecting = nullptr;
};

// Saves a picture of `widget` as gallery/<name>.png beside the test program.
inline void saveGalleryPicture(QWidget &widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace quillo::test
