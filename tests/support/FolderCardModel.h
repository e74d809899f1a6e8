#pragma once

#include "backup/BackupRepository.h"
#include "platform/Trash.h"
#include "support/BackupModelRig.h"
#include "support/Wait.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quillo::test {

// A backup model over a temporary backup folder "Backups" and card folders that the injected
// mount list reports as removable FAT volumes (this machine has no card reader). `trash` is
// the freedesktop trash under the test's XDG folders unless a test puts its own.
class FolderCardModel : public BackupModelRig
{
public:
    explicit FolderCardModel(Trash *trash = nullptr)
        : BackupModelRig({.systemRsync = false,
                          .otherCards = false,
                          .clock = &Clock::steady(),
                          .trash = trash})
    {}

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
        const QFuture<void> scan = cards->scanForCards();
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

    std::unique_ptr<BackupViewModel> &model = backup;
};

} // namespace quillo::test
