#pragma once

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/RsyncLocations.h"
#include "core/VolumeScanner.h"
#include "platform/SoundPlayer.h"
#include "platform/UserNotifier.h"
#include "support/CardRegistryRig.h"
#include "support/FakeEjector.h"
#include "support/InjectedVolumes.h"
#include "support/SilentServices.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace quillo::test {

// A real backup model over folder cards that an injected mount list reports (this machine has
// no card reader), a manual clock, and the system's rsync.
class BackupPanelFixture : public ::testing::Test
{
protected:
    BackupPanelFixture()
    {
        settings.setBackupBaseDirPath(tree.mkdir("Backups"));
        settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        VolumeScanner::Options options = volumes.scannerOptions();
        scanner = std::make_unique<VolumeScanner>(defaults, options);
        CardRegistry::Services cardServices;
        cardServices.clock = &clock;
        cardServices.operationLock = &lock;
        cardServices.ejector = &ejector;
        cards = makeCardRegistry(settings, *scanner, cardServices);
        BackupViewModel::Services services;
        services.notifier = &notifier;
        services.sounds = &sounds;
        services.runProcess = [this](const QString &rsync, const QStringList &arguments,
                                     const BackupOperation::LineHandler &onLine,
                                     std::stop_token stop) {
            if (beforeRsync)
                beforeRsync(stop);
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        };
        model = std::make_unique<BackupViewModel>(*cards, nullptr, services);
        model->backupLocationAvailable = [](const QString &) { return true; };
    }

    ~BackupPanelFixture() override
    {
        view.reset();
        model.reset();
    }

    // A card folder `name` (its volume name) with songs, samples and the M8 marker, or another
    // removable card; waits until the model detects it.
    SDCard mountCard(const QString &name, const QString &uuid, bool m8 = true)
    {
        const QString folder = uuid + "/" + name;
        const QString path = tree.mkdir(folder);
        if (m8) {
            tree.writeFile(folder + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
            tree.writeFile(folder + "/Songs/a.m8s", "song a");
            tree.writeFile(folder + "/Samples/kick.wav", "kick");
        } else {
            settings.setRecognizeOtherCards(true);
            tree.writeFile(folder + "/notes.txt", "notes");
        }
        volumes.mount(path, "/dev/fake-" + uuid, InjectedVolumes::fatCard(uuid, name));
        rescan();
        std::optional<SDCard> found;
        waitUntil([&] {
            for (const SDCard &card : model->detectedCards())
                if (card.diskUtilUUID == uuid)
                    found = card;
            return found.has_value();
        });
        if (!found)
            ADD_FAILURE() << "card not detected: " << name.toStdString();
        return found.value_or(SDCard{});
    }

    void rescan()
    {
        const QFuture<void> scan = model->scanForCards();
        EXPECT_TRUE(waitUntil([&] { return scan.isFinished(); }));
    }

    BackupView &showView(BackupCardHooks hooks = {})
    {
        view = std::make_unique<BackupView>(*model, std::move(hooks));
        view->resize(1100, 800);
        view->show();
        // The scan the tab starts on showing, settled.
        EXPECT_TRUE(waitUntil([&] { return !model->isScanning(); }));
        return *view;
    }

    BackupCardPanel &panel()
    {
        EXPECT_TRUE(waitUntil([&] { return view->cardPanel() != nullptr; }));
        return *view->cardPanel();
    }

    // Runs the model until the card's backup task ended.
    bool finishBackup(const QString &id)
    {
        return waitUntil(
            [&] {
                clock.advance(BackupViewModel::kOutputFlushInterval);
                return !model->hasRunningTask(id);
            },
            60000);
    }

    TestTree tree;
    QSettings defaults{tree.path("Quillo.conf"), QSettings::IniFormat};
    AppSettings settings{defaults};
    InjectedVolumes volumes;
    std::unique_ptr<VolumeScanner> scanner;
    ManualClock clock;
    OperationLock lock;
    FakeEjector ejector;
    test::SilentNotifier notifier;
    test::SilentSounds sounds;
    std::function<void(std::stop_token)> beforeRsync;
    std::unique_ptr<CardRegistry> cards;
    std::unique_ptr<BackupViewModel> model;
    std::unique_ptr<BackupView> view;
};

} // namespace quillo::test
