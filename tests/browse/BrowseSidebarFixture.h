/*
 * Runs a BrowseSessionViewModel over the folders of a test tree, with its settings kept in that
 * tree. Tests lay out versions with cardVersion() first and then call load(), which points the
 * settings at "Backups" and waits for the listing. Only then can set() find a set by folder name.
 * Listing and folder checks finish later than the calls that start them, so load() and addFolder()
 * wait before they return.
 */
#pragma once

#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {

// A session over laid-out backup sets under "Backups" and folders of this computer under
// "Here", listed by the real repository and found by the real store.
class BrowseSidebarFixture : public ::testing::Test
{
protected:
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    SampleSetStore sampleSets;
    ManualClock clock;
    // Declared after the stores, clock and settings because dependencies() hands out their
    // addresses while the model is constructed, and they must outlive it.
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
    QSignalSpy published{&model, &BrowseSessionViewModel::availableSetsChanged};

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.sampleSets = &sampleSets;
        made.clock = &clock;
        made.listSets = [](const QString &root) { return BackupRepository(root).listBackupSets(); };
        return made;
    }

    // A version of a card's backup.
    void cardVersion(const QString &set, const QString &folder)
    {
        tree.mkdir(QStringLiteral("Backups/%1/%2/Songs").arg(set, folder));
        tree.mkdir(QStringLiteral("Backups/%1/%2/Instruments").arg(set, folder));
    }

    void load()
    {
        // Counted before the path is set, so a list published at once still ends the wait and an
        // earlier one does not.
        const qsizetype before = published.size();
        settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
        ASSERT_TRUE(
            test::waitUntil([&] { return published.size() > before && !model.isLoadingSets(); }));
    }

    const BackupSet &set(const QString &name) const
    {
        for (const BackupSet &set : model.availableSets()) {
            if (set.folderName == name)
                return set;
        }
        ADD_FAILURE() << "no set " << name.toStdString();
        return model.availableSets().first();
    }

    // Adds "Here/<name>" to the store (made first when `made`) and waits for the check.
    MacFolder addFolder(const QString &name, bool made = true)
    {
        // With `made` false the path is only named, which gives a stored folder that was not
        // created on disk.
        const QString path = made ? tree.mkdir(QStringLiteral("Here/") + name)
                                  : tree.path(QStringLiteral("Here/") + name);
        const MacFolder folder{QUuid::createUuid(), path, std::nullopt};
        macFolders.append(folder);
        settle();
        return folder;
    }

    static void settle()
    {
        ASSERT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        // Runs the events already queued for this thread, which a pending count of 0 alone would
        // leave undelivered.
        QCoreApplication::processEvents();
    }
};

} // namespace quillo
