#include "browse/BrowseSessionViewModel.h"

#include "core/AppSettings.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;

class BrowseSessionViewModelTest : public ::testing::Test
{
protected:
    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    BrowseSessionViewModel model{settings};
    QSignalSpy published{&model, &BrowseSessionViewModel::availableSetsChanged};

    QStringList setNames() const
    {
        QStringList names;
        for (const BackupSet &set : model.availableSets())
            names.append(set.folderName);
        return names;
    }

    void waitForListing(qsizetype count)
    {
        ASSERT_TRUE(waitUntil([&] { return published.size() >= count; }));
    }
};

TEST_F(BrowseSessionViewModelTest, ListsTheSetsOfTheBackupFolder)
{
    tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-02-100000"));
    tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-03-090000"));
    tree.mkdir(QStringLiteral("Backups/alpha_99999999"));
    tree.writeFile(QStringLiteral("Backups/notes.txt"), "not a set");
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    waitForListing(1);
    published.clear();

    // Listing again publishes the same sets again.
    model.reloadSets();
    waitForListing(1);
    EXPECT_EQ(setNames(),
              QStringList({QStringLiteral("M8_1234ABCD"), QStringLiteral("alpha_99999999")}));
    EXPECT_EQ(model.availableSets()[0].versions.size(), 2);
    EXPECT_FALSE(model.listingError());
}

TEST_F(BrowseSessionViewModelTest, FollowsTheBackupFolderSetting)
{
    tree.mkdir(QStringLiteral("One/first_11111111"));
    tree.mkdir(QStringLiteral("Two/second_22222222"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("One")));
    waitForListing(1);
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("first_11111111")});

    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Two")));
    waitForListing(2);
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("second_22222222")});

    // A folder that does not exist holds no sets.
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Missing")));
    waitForListing(3);
    EXPECT_TRUE(model.availableSets().isEmpty());
    EXPECT_FALSE(model.listingError());
}

TEST_F(BrowseSessionViewModelTest, OnlyTheNewestOfOverlappingListingsPublishes)
{
    tree.mkdir(QStringLiteral("One/first_11111111"));
    tree.mkdir(QStringLiteral("Two/second_22222222"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("One")));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Two")));
    waitForListing(1);
    ASSERT_TRUE(waitUntil([&] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("second_22222222")});
}

} // namespace
} // namespace quillo
