// The browser against the machine's own parts: a copy onto an exFAT card image mounted as a
// desktop mounts a card, and a reveal reaching the file manager over the session bus.
#include "backup/BackupOperation.h"
#include "browse/BackupBrowserViewModel.h"
#include "cards/CardIdentityCheck.h"
#include "core/OperationLock.h"
#include "core/RsyncLocations.h"
#include "support/BrowseCards.h"
#include "support/FakeFileManager.h"
#include "support/MountedCardImage.h"
#include "support/NoFileManager.h"
#include "support/PrivateDBus.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;
using Model = BackupBrowserViewModel;

FileNode nodeOf(const QString &path)
{
    FileNode node;
    node.url = path;
    node.name = QFileInfo(path).fileName();
    node.isDirectory = QFileInfo(path).isDir();
    return node;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A file and a folder of a version copied onto the card image with the real rsync and the
// standard checks; what the card already held beside them stays.
TEST(BrowserMountedCardTest, CopiesAFileAndAFolderOntoAnExfatCard)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    TestTree tree;
    const QString version = tree.mkdir("Backups/M8BRW_X/backup-2024-05-06-070809");
    const QByteArray kick(300'000, 'k');
    tree.writeFile("Backups/M8BRW_X/backup-2024-05-06-070809/Samples/Drums/Kick.wav", kick);
    tree.writeFile("Backups/M8BRW_X/backup-2024-05-06-070809/Songs/a.m8s", "song a");
    tree.writeFile("Backups/M8BRW_X/backup-2024-05-06-070809/Songs/Live/b.m8s", "song b");
    test::MountedCardImage image(tree.path("card.img"), "M8BRW");
    ASSERT_TRUE(image.ok());
    const QString &card = image.mountPoint();
    ASSERT_TRUE(QDir().mkpath(card + "/Songs"));
    {
        QFile kept(card + "/Songs/kept.m8s");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("on the card only");
    }
    const SDCard target{card, "M8BRW", image.uuid(), SDCard::Kind::m8};
    // The card is proven by a registry made as the app makes it, over the machine's mounts.
    QSettings defaults(tree.path("Quillo.conf"), QSettings::IniFormat);
    AppSettings settings(defaults);
    const test::BrowseCards cards(settings, VolumeScanner::Options{});
    Model model(version, QString::fromLatin1(kSystemRsyncPath), Model::RootKind::backupVersion,
                cards.access());

    struct Case {
        const char *relative;
        const char *status;
    };
    for (const Case &c : {Case{"Samples/Drums/Kick.wav", "Copied Kick.wav to Live rig"},
                          Case{"Songs", "Copied Songs to Live rig"}}) {
        SCOPED_TRACE(c.relative);
        model.copySelectionToCard(nodeOf(version + u'/' + QString::fromLatin1(c.relative)), target,
                                  QStringLiteral("Live rig"));
        ASSERT_TRUE(waitUntil([&] { return !model.isCopying(); }, 60000));
        EXPECT_EQ(model.copyStatus(), QString::fromUtf8(c.status));
        EXPECT_TRUE(waitUntil([&] { return !cards.lock.isBusy(VolumeUUID{target.diskUtilUUID}); }));
    }
    EXPECT_TRUE(readFile(card + "/Samples/Drums/Kick.wav") == kick);
    EXPECT_EQ(readFile(card + "/Songs/a.m8s"), "song a");
    EXPECT_EQ(readFile(card + "/Songs/Live/b.m8s"), "song b");
    EXPECT_EQ(readFile(card + "/Songs/kept.m8s"), "on the card only");
}

// The model's reveal asks the session bus's file manager to show the file, by a URI that leads
// back to it (spaces and "#" in its name included).
TEST(BrowserRevealTest, ShowItemsReachesTheFileManagerWithTheFileURI)
{
    QString whyNot;
    const auto bus = test::PrivateDBus::start(&whyNot);
    if (!bus) {
        std::cout << "No message bus for the test: " << whyNot.toStdString() << '\n';
        GTEST_SKIP() << whyNot.toStdString();
    }
    QDBusConnection service = bus->connect();
    test::FakeFileManager manager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // The model reveals through the session bus, first connected here in this program.
    const test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    TestTree tree;
    const QString version = tree.mkdir("backup-2024-05-06-070809");
    const QString file = tree.writeFile("backup-2024-05-06-070809/Samples/Kick #1 ü.wav", "kick");
    const test::BrowseCards cards;
    Model model(version, QString::fromLatin1(kSystemRsyncPath), Model::RootKind::backupVersion,
                cards.access());

    model.revealInFinder(file);

    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    ASSERT_EQ(manager.shown.size(), 1);
    const QUrl shown(manager.shown.first());
    EXPECT_EQ(shown.scheme(), "file") << manager.shown.first().toStdString();
    EXPECT_EQ(shown.toLocalFile(), file) << manager.shown.first().toStdString();
}

// With no file manager on the session bus and no program on PATH to open a folder with, the
// model's reveal says so, naming the file; a reveal that a file manager takes says nothing.
TEST(BrowserRevealTest, ARevealNothingCouldOpenLeavesItsFailure)
{
    const test::NoFileManager none;
    if (!none.available()) {
        std::cout << "No message bus for the test: " << none.whyNot().toStdString() << '\n';
        GTEST_SKIP() << none.whyNot().toStdString();
    }
    TestTree tree;
    const QString version = tree.mkdir("backup-2024-05-06-070809");
    const QString file = tree.writeFile("backup-2024-05-06-070809/Samples/kick.wav", "kick");
    const test::BrowseCards cards;
    Model model(version, QString::fromLatin1(kSystemRsyncPath), Model::RootKind::backupVersion,
                cards.access());

    model.revealInFinder(file);

    ASSERT_TRUE(waitUntil([&] { return model.revealFailure().has_value(); }));
    EXPECT_EQ(*model.revealFailure(), "No file manager could open " + file + ".");
}

} // namespace
} // namespace quillo
