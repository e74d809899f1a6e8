// A song restored from BROWSE's song preview onto an exFAT card image, with everything the
// preview uses made by the application itself: its card registry, card check, lock and browse
// session.
#include "app/AppServices.h"
#include "app/QuilloApp.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/SongPreview.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/RsyncLocations.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8PrimaryButton.h"
#include "support/M8SongFixture.h"
#include "support/MountedCardImage.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace quillo {
namespace {

using test::waitUntil;

// A file that can't be opened is recorded as a failure and read as empty; the calling test goes
// on.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Follows one song from a backup version on disk through scan, browse session, preview and
// confirmation to the mounted card, where it must replace an older file of the same name.
TEST(SongRestoreTest, ASongFromTheSongPreviewReachesTheCardThroughTheAppsOwnCardCheck)
{
    // Mounting depends on the machine, so where it can't be done the test is skipped, not failed.
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    test::TestTree tree;
    const QString version = tree.mkdir("Backups/M8SNG_X/backup-2024-05-06-070809");
    test::M8SongFixture song;
    song.setTempo(133).setSampler(0, "KICK", "/Samples/kick.wav");
    tree.mkdir("Backups/M8SNG_X/backup-2024-05-06-070809/Songs");
    ASSERT_TRUE(song.writeSong(version + "/Songs/TUNE.m8s"));
    // The sample that the song's first instrument names, at the same path below the version as on
    // a card.
    tree.writeFile("Backups/M8SNG_X/backup-2024-05-06-070809/Samples/kick.wav", "RIFF kick");
    tree.mkdir("Backups/M8SNG_X/backup-2024-05-06-070809/Instruments");

    test::MountedCardImage image(tree.path("card.img"),
                                 test::MountedCardImage::labelForRunningTest("M8SNG"));
    ASSERT_TRUE(image.ok());
    const QString card = image.mountPoint();
    for (const char *folder : {"Songs", "Instruments", "Samples"})
        ASSERT_TRUE(QDir().mkpath(card + u'/' + QLatin1String(folder)));
    {
        // Different bytes under the target name, so the comparison at the end can only succeed if
        // the file was really replaced.
        QFile old(card + "/Songs/TUNE.m8s");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the card's older song");
    }

    // The app sees this card alone, probed as any volume is.
    VolumeScanner::Options volumes;
    // The lambda refers to card and image. Both are declared before the app and so outlive it.
    volumes.volumesProvider = [&] { return QList<MountedVolume>{{card, image.device()}}; };
    QuilloApp app({.testHost = true, .settingsFile = tree.path("Quillo.conf"), .volumes = volumes});
    AppServices &services = app.services();
    services.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
    services.settings.setBackupBaseDirPath(tree.path("Backups"));
    // The scan finishes through a future. The card has to be registered before the preview can
    // offer it as a target.
    const QFuture<void> scan = services.cards.scanForCards();
    ASSERT_TRUE(waitUntil([&] { return scan.isFinished(); }));
    ASSERT_EQ(services.cards.m8Cards().size(), 1);

    BrowseSessionViewModel &session = services.browse;
    // The sets arrive later, so the list is polled before its first entry is taken.
    session.reloadSets();
    ASSERT_TRUE(waitUntil([&] { return !session.availableSets().isEmpty(); }));
    const BackupSet set = session.availableSets().first();
    session.selectVersion(set.versions.first(), set);
    ASSERT_NE(session.browser(), nullptr);
    BackupBrowserViewModel &browser = *session.browser();
    // Nothing is selected until the whole version has been read.
    ASSERT_TRUE(waitUntil([&] { return browser.isTreeComplete(); }));

    FileNode node;
    // The node is filled by hand instead of being taken from the tree; the url is a plain file
    // path and is read again for the final comparison.
    node.url = version + "/Songs/TUNE.m8s";
    node.name = "TUNE.m8s";
    node.fileSize = QFileInfo(node.url).size();
    browser.selectNode(node);
    SongPreview preview(node, browser, session, services.cards);
    preview.resize(300, 900);
    preview.show();
    // A click on a disabled button is ignored, and no question would follow.
    ASSERT_TRUE(waitUntil([&] { return preview.restoreButton()->isEnabled(); }));

    QTest::mouseClick(preview.restoreButton(), Qt::LeftButton);
    M8ConfirmDialog *confirm = preview.restoreConfirm();
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(confirm->confirmButton()->title(), "Restore");
    confirm->confirmButton()->accessiblePress();
    // Pressed again while it copies (Return, Space): no question, so no second copy, and the
    // focus stays on it.
    ASSERT_TRUE(browser.isCopying());
    M8PrimaryButton *restore = preview.restoreButton();
    // A widget reports focus only while its window is the active one, so the focus checks below
    // depend on this.
    QApplication::setActiveWindow(&preview);
    restore->setFocus(Qt::TabFocusReason);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(restore, key);
        const M8ConfirmDialog *asked = preview.restoreConfirm();
        // The dialog that was just confirmed may still exist, so a hidden one counts as no
        // question.
        EXPECT_TRUE(!asked || asked->isHidden()) << "asked again while copying";
        EXPECT_TRUE(restore->hasFocus());
    }
    ASSERT_TRUE(waitUntil([&] { return !browser.isCopying(); }));
    // The status names the card as the settings do, which need not be its volume label, so the
    // expected text is built from the same source.
    const QString name = services.settings.cardName(services.cards.m8Cards().first());
    EXPECT_EQ(preview.copyStatus(), "Copied TUNE.m8s to " + name);
    EXPECT_EQ(readFile(card + "/Songs/TUNE.m8s"), readFile(node.url));
}

} // namespace
} // namespace quillo
