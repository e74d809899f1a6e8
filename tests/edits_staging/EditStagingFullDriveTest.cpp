/*
 * Stages renders on a small ext4 image that is filled on purpose, to show how staging behaves when
 * the backup drive runs out of room. A short trim first creates the set's edits folder and
 * manifest; a filler file then takes the space, and a full-length render must fail without
 * altering the manifest or leaving files behind. Removing the filler and repeating the same
 * request must succeed, so the order of these steps carries the test.
 */
#include "core/FileOps.h"
#include "edits/staging/EditStagingService.h"
#include "support/SmallExt4Drive.h"

#include "EditStagingFixture.h"

#include <cerrno>

namespace quillo {
namespace {

// The backup base on a drive without room for the render: the system's text, nothing changed;
// once room is made the same request stages once.
TEST(EditStagingFullDriveTest, AFullBackupDriveFailsWithTheSystemsTextAndChangesNothing)
{
    const QString reason = test::SmallExt4Drive::unavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::TestTree tree;
    const QString root = tree.path("drive");
    test::SmallExt4Drive drive(tree.path("drive.img"), root, 16 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());

    const QString base = root + "/Backups";
    const QString version = base + u'/' + test::kEditSet + u'/' + test::kEditVersion;
    const QString source =
        test::EditStagingFixture::wav(version + "/Samples/pad.wav", 44100 * 20, 44100, 1);
    EditManifestStore store(base);
    EditStagingService::Request request;
    request.source = source;
    request.range = {0, 20};
    request.originalDuration = 20;
    request.mode = EditMode::saveAsNew;
    request.sourceVersionFolder = test::kEditVersion;
    request.sourceRelativePath = "/Samples/pad.wav";
    request.backupRootName = test::kEditSet;
    request.dither = false;
    request.newestVersionURL = version;
    request.targetRelativePath = "/Samples/small.wav";
    // One second instead of the 20 set above, so this edit fits easily and gives the snapshot a
    // manifest and a staged file to compare.
    request.range = {0, 1};
    EditStagingService::stage(request, store);

    // Leave less room than the 1.7 MB the full render needs.
    const QString filler = root + "/filler";
    ASSERT_TRUE(drive.fillLeaving(filler, 512 * 1024));
    const QString editsFolder = base + "/.edits/" + test::kEditSet;
    // Takes the manifest's bytes and the names of staged files and work folders, so a leftover
    // half-written render shows up even when the manifest is unchanged.
    const auto snapshot = [&] {
        QFile manifest(editsFolder + "/manifest.json");
        manifest.open(QIODevice::ReadOnly);
        return std::pair(manifest.readAll(),
                         QDir(editsFolder + "/staged").entryList(QDir::Files | QDir::Hidden) +
                             QDir(editsFolder).entryList({".work-*"}, QDir::Dirs | QDir::Hidden));
    };
    const auto before = snapshot();

    request.targetRelativePath = "/Samples/pad_trim.wav";
    request.range = {0, 20};
    const QString failure =
        test::EditStagingFixture::failureOf([&] { EditStagingService::stage(request, store); });
    EXPECT_TRUE(failure.contains(FileOps::systemText(ENOSPC))) << failure.toStdString();
    EXPECT_EQ(snapshot(), before);

    ASSERT_TRUE(QFile::remove(filler));
    const QString staged = EditStagingService::stage(request, store);
    EXPECT_TRUE(QFileInfo::exists(staged));
    EXPECT_EQ(store.pendingEdits(test::kEditSet).size(), 2);
    // The retry is now a pending edit itself, so a third identical request is refused for its
    // target.
    EXPECT_EQ(
        test::EditStagingFixture::failureOf([&] { EditStagingService::stage(request, store); }),
        "A pending edit already targets this path.");
}

} // namespace
} // namespace quillo
