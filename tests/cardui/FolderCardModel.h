#pragma once

#include "backup/BackupRepository.h"
#include "backup/BackupViewModel.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "platform/SoundPlayer.h"
#include "platform/Trash.h"
#include "platform/UserNotifier.h"
#include "support/CardRegistryRig.h"
#include "support/FakeEjector.h"
#include "support/InjectedVolumes.h"
#include "support/SilentServices.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace quillo::test {

// A backup model over a temporary backup folder "Backups" and card folders that the injected
// mount list reports as removable FAT volumes (this machine has no card reader). `trash` is
// the freedesktop trash under the test's XDG folders unless a test puts its own.
class FolderCardModel
{
public:
    explicit FolderCardModel(Trash *trash = nullptr)
        : defaults(tree.path("settings.ini"), QSettings::IniFormat), settings(defaults)
    {
        settings.setBackupBaseDirPath(tree.mkdir("Backups"));
        VolumeScanner::Options options = volumes.scannerOptions();
        options.otherCardClassifier = {};
        scanner = std::make_unique<VolumeScanner>(defaults, options);
        CardRegistry::Services cardServices;
        cardServices.operationLock = &lock;
        cardServices.ejector = &ejector;
        cards = makeCardRegistry(settings, *scanner, cardServices);
        BackupViewModel::Services services;
        services.notifier = &notifier;
        services.sounds = &sounds;
        services.trash = trash;
        model = std::make_unique<BackupViewModel>(*cards, nullptr, services);
        model->backupLocationAvailable = [](const QString &) { return true; };
    }

    ~FolderCardModel() { model.reset(); }

    // The card folder `name` with its start-up song, not yet mounted.
    QString makeCard(const QString &name)
    {
        const QString path = tree.mkdir(name);
        tree.writeFile(name + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        return path;
    }

    void mount(const QString &path, const QString &uuid)
    {
        volumes.mount(path, "/dev/fake-" + uuid,
                      InjectedVolumes::fatCard(uuid, QDir(path).dirName()));
    }

    void unmountAll() { volumes.unmountAll(); }

    void rescan()
    {
        const QFuture<void> scan = model->scanForCards();
        ASSERT_TRUE(waitUntil([&] { return scan.isFinished(); }));
    }

    // The set folder of a card, made with its versions (each a copy of `files`), "latest" on the
    // first (newest) one.
    QString makeSet(const QString &setName, const QStringList &versionNames,
                    const QHash<QString, QByteArray> &files = {})
    {
        const QString set = tree.mkdir("Backups/" + setName);
        for (const QString &version : versionNames) {
            tree.mkdir("Backups/" + setName + "/" + version);
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                tree.writeFile("Backups/" + setName + "/" + version + "/" + it.key(), it.value());
        }
        if (!versionNames.isEmpty())
            BackupRepository::replaceSymlinkAtomically(set, set + "/" + versionNames.first());
        return set;
    }

    BackupSet listedSet(const QString &setName)
    {
        BackupRepository repository(settings.backupBaseURL());
        for (const BackupSet &set : repository.listBackupSets())
            if (set.folderName == setName)
                return set;
        ADD_FAILURE() << "no set " << setName.toStdString();
        return {};
    }

    TestTree tree;
    QSettings defaults;
    AppSettings settings;
    OperationLock lock;
    FakeEjector ejector;
    test::SilentNotifier notifier;
    test::SilentSounds sounds;
    InjectedVolumes volumes;
    std::unique_ptr<VolumeScanner> scanner;
    std::unique_ptr<CardRegistry> cards;
    std::unique_ptr<BackupViewModel> model;
};

} // namespace quillo::test
