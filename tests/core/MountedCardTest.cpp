#include "core/VolumeScanner.h"
#include "support/MountedCardImage.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <iostream>

namespace quillo {

namespace {

const QString kLabel = QStringLiteral("M8TEST");

} // namespace

TEST(MountedCardTest, RealScannerRecognisesAMountedM8Card)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    test::TestTree tree;
    test::MountedCardImage card(tree.path("card.img"), kLabel);
    ASSERT_TRUE(card.ok());
    ASSERT_TRUE(QDir().mkpath(card.mountPoint() + "/System"));
    QFile marker(card.mountPoint() + "/System/STARTUP.m8s");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    const QString uuid = card.uuid();
    ASSERT_EQ(uuid.size(), 9); // exFAT serial, e.g. 6BFF-9663

    QSettings settings(tree.path("Quillo.conf"), QSettings::IniFormat);
    const VolumeScanner scanner(settings);
    const VolumeScanResult result = scanner.scan();
    const SDCard expected{card.mountPoint(), kLabel, uuid, SDCard::Kind::m8};
    EXPECT_TRUE(result.cards.contains(expected)) << result.cards.size() << " cards";
    EXPECT_EQ(scanner.reprobeCard(expected), expected);
    EXPECT_EQ(
        scanner.validateVolume(uuid),
        (VolumeScanner::ValidateResult{VolumeScanner::ValidateResult::Kind::found, expected}));

    // The probe sees a loop device: a disk image, neither internal nor removable.
    const DiskInfo info = DiskProbe::runDiskProbe(card.device());
    EXPECT_EQ(info, (DiskInfo{uuid, false, false, true, "exfat", kLabel, info.fileSystemVersion}));
    EXPECT_EQ(DiskProbe::plainFileSystemName(info), "exFAT");
}

// The lock that holds a card's mount point against the machine's other test processes leaves
// nothing in /tmp once the card has gone, and the next card of the label takes it anew.
TEST(MountedCardTest, TheMountPointsLockGoesWithTheCard)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::TestTree tree;
    const QString label = test::MountedCardImage::labelForRunningTest(QStringLiteral("M8LOCK"));
    const QString lock = QStringLiteral("/tmp/quillo-test-card-%1.lock").arg(label);
    for (int card = 1; card <= 2; ++card) {
        SCOPED_TRACE(card);
        {
            test::MountedCardImage image(tree.path(QStringLiteral("card%1.img").arg(card)), label);
            ASSERT_TRUE(image.ok());
            EXPECT_TRUE(QFileInfo::exists(lock));
        }
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}

} // namespace quillo
