#include "app/QuilloApp.h"

#include "app/AppDelegate.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/RsyncLogStore.h"
#include "firmware/FirmwareStore.h"
#include "firmware/FirmwareViewModel.h"
#include "support/FirmwareArchive.h"
#include "support/Gate.h"
#include "support/InjectedVolumes.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedFirmwareFileSystem.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace quillo {
namespace {

// The application as test programs host it, in a temporary home: it asks no onboarding
// question and so marks nothing, and it wires the delegate to the settings it opened.
TEST(QuilloAppTest, UnderATestHostOnboardingIsNeitherStartedNorMarkedDone)
{
    test::TestTree tree;
    const test::ScopedEnv home("HOME", tree.mkdir("home").toUtf8());
    const test::ScopedEnv state("XDG_STATE_HOME", tree.mkdir("state").toUtf8());
    const test::ScopedEnv data("XDG_DATA_HOME", tree.mkdir("data").toUtf8());
    const QString settingsFile = tree.path("Quillo.conf");
    {
        QuilloApp app({.testHost = true, .settingsFile = settingsFile});
        EXPECT_FALSE(app.services().startsWithOnboarding);
        EXPECT_FALSE(app.services().settings.onboardingCompleted());

        app.services().settings.setMenuBarMode(true);
        EXPECT_FALSE(app.services().delegate.shouldQuitAfterLastWindowClosed());
        app.services().settings.setMenuBarMode(false);
        EXPECT_TRUE(app.services().delegate.shouldQuitAfterLastWindowClosed());
    }
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains("onboardingCompleted"));
}

// The thread that told of removing an old rsync log, while a test listens; every message goes
// on to the handler that was there before.
std::atomic<QThread *> g_logRemover = nullptr;
QtMessageHandler g_nextHandler = nullptr;

void noteLogRemover(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("removed old rsync log")))
        g_logRemover = QThread::currentThread();
    if (g_nextHandler)
        g_nextHandler(type, context, message);
}

// Start-up removes the rsync logs older than 30 days and keeps the newer ones, and the GUI
// thread does none of that file work.
TEST(QuilloAppTest, StartUpPrunesOldRsyncLogsOffTheGUIThread)
{
    test::TestTree tree;
    const test::ScopedEnv home("HOME", tree.mkdir("home").toUtf8());
    const test::ScopedEnv state("XDG_STATE_HOME", tree.mkdir("state").toUtf8());
    const test::ScopedEnv data("XDG_DATA_HOME", tree.mkdir("data").toUtf8());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto log = [&](const QDateTime &written) {
        const QString path = tree.writeFile("state/Quillo/logs/rsync-" +
                                            RsyncLogStore::fileTimestamp(written) + ".log");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
        return path;
    };
    const QString old = log(now.addDays(-31));
    const QString recent = log(now.addDays(-29));

    g_logRemover = nullptr;
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.core.debug=true"));
    g_nextHandler = qInstallMessageHandler(&noteLogRemover);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_nextHandler);
        QLoggingCategory::setFilterRules(QString());
    });
    QuilloApp app({.testHost = true, .settingsFile = tree.path("Quillo.conf")});
    ASSERT_TRUE(test::waitUntil([&] { return g_logRemover.load() != nullptr; }));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_NE(g_logRemover.load(), QCoreApplication::instance()->thread());
}

// A test host sees only the volumes it is given: none by default, so that a card plugged into
// the machine running the tests never reaches them.
TEST(QuilloAppTest, ATestHostSeesOnlyTheVolumesItIsGiven)
{
    test::TestTree tree;
    int listed = 0;
    QuilloApp bare({.testHost = true, .settingsFile = tree.path("bare.conf")});
    EXPECT_EQ(bare.services().scanner.scan({}), VolumeScanResult{});
    VolumeScanner::Options volumes;
    volumes.volumesProvider = [&] {
        ++listed;
        return QList<MountedVolume>{};
    };
    QuilloApp given(
        {.testHost = true, .settingsFile = tree.path("given.conf"), .volumes = volumes});
    given.services().scanner.scan({});
    EXPECT_GE(listed, 1);
}

// Quits while a card scan is held in its volume listing, the end waiting `quitWait` for it.
// The scan goes on once the quit has begun, or with `outlastTheWait` once the app is gone;
// true once the scan has ended.
bool quitDuringAScan(std::chrono::milliseconds quitWait, bool outlastTheWait)
{
    ModelWorkers::setWaitOnDestructionForTests(false);
    const auto restore = qScopeGuard([] { ModelWorkers::setWaitOnDestructionForTests(true); });
    test::TestTree tree;
    std::atomic_bool listing = false;
    std::atomic_bool quitting = false;
    std::atomic_bool appGone = false;
    const auto letGo = [](std::atomic_bool &flag) {
        flag = true;
        flag.notify_all();
    };
    VolumeScanner::Options volumes;
    volumes.volumesProvider = [&] {
        listing = true;
        (outlastTheWait ? appGone : quitting).wait(false);
        return QList<MountedVolume>{MountedVolume{tree.path("card"), "/dev/fake-card"}};
    };
    auto app =
        std::make_unique<QuilloApp>(QuilloApp::Options{.testHost = true,
                                                       .settingsFile = tree.path("Quillo.conf"),
                                                       .volumes = volumes,
                                                       .quitWait = quitWait});
    const auto release = qScopeGuard([&] {
        letGo(quitting);
        letGo(appGone);
    });
    app->services().cards.scanForCards();
    if (!test::waitUntil([&] { return listing.load(); }))
        return false;
    letGo(quitting);
    app.reset();
    letGo(appGone);
    return ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs));
}

// Quitting while a card scan is under way: the app waits for the scan before the scanner and
// the settings it reads go away. A scan that outlasts the wait (a device that does not answer)
// still finds them: the sanitizer build stops on a read of freed memory.
TEST(QuilloAppTest, AScanUnderWayOutlivesNoneOfWhatItUses)
{
    EXPECT_TRUE(quitDuringAScan(std::chrono::milliseconds(test::kEventWaitMs), false));
    EXPECT_TRUE(quitDuringAScan(std::chrono::milliseconds(50), true));
}

// Quitting while a firmware copy is under way: the end waits for the copy, which goes on to its
// journal step after the quit has begun and must not need the GUI thread for it. Held where the
// writer looks at the card's free space, just before it journals its temporary file.
TEST(QuilloAppTest, AFirmwareCopyUnderWayLetsTheQuitEnd)
{
    ModelWorkers::setWaitOnDestructionForTests(false);
    const auto restore = qScopeGuard([] { ModelWorkers::setWaitOnDestructionForTests(true); });
    test::TestTree tree;
    FirmwareStore store(tree.path(QStringLiteral("data/Quillo")));
    const QByteArray bin = test::FirmwareArchive::randomBytes(4096, 7);
    const QString binName = QStringLiteral("M8_V6_7_0_MODEL02.bin");
    tree.writeFile(QStringLiteral("data/Quillo/Firmware/6.7.0/") + binName, bin);
    const FirmwareRelease release{QStringLiteral("c0ffee"), {6, 7, 0, std::nullopt},
                                  QStringLiteral("blob"),   4096,
                                  QStringLiteral("terms"),  QStringLiteral("terms-sha")};
    store.recordCheck(release, std::nullopt, QDateTime::currentDateTimeUtc());
    store.setStaged(StagedFirmware{release.commit,
                                   release.zipBlobSHA,
                                   release.version,
                                   QStringLiteral("6.7.0"),
                                   {{QStringLiteral("MODEL02"), {binName, sha256Hex(bin), 4096}}},
                                   release.eulaText,
                                   release.eulaSHA256});
    store.acceptEULA(release.eulaSHA256);

    test::Gate held;
    held.close();
    std::atomic_bool atFreeSpace = false;
    auto fileSystem = std::make_shared<test::ScriptedFileSystem>();
    fileSystem->before = [&](const QString &call, const QString &) {
        if (call != QStringLiteral("statvfs"))
            return;
        atFreeSpace = true;
        held.pass();
    };
    FirmwareSideOptions firmware;
    firmware.store = &store;
    firmware.fileSystem = fileSystem;
    // The card is a folder the app's mount list reports, proven by the app's own card check.
    const SDCard card{tree.mkdir(QStringLiteral("card")), QStringLiteral("M8"),
                      QStringLiteral("CARD-1")};
    test::InjectedVolumes volumes;
    volumes.mount(card.mountPath, QStringLiteral("/dev/fake-card"),
                  test::InjectedVolumes::fatCard(card.diskUtilUUID, card.volumeName));
    auto app = std::make_unique<QuilloApp>(
        QuilloApp::Options{.testHost = true,
                           .settingsFile = tree.path(QStringLiteral("Quillo.conf")),
                           .volumes = volumes.scannerOptions(),
                           .firmware = firmware,
                           .quitWait = std::chrono::milliseconds(test::kEventWaitMs)});
    const auto letGo = qScopeGuard([&] { held.open(); });
    FirmwareViewModel &model = app->services().firmware;
    model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.6.1")});
    model.noteMountedCard(M8MountedCard{card.id(), QStringLiteral("VOL1"), QStringLiteral("SN1")});
    const std::optional<FirmwareViewModel::Offer> offer = model.offer(card);
    ASSERT_TRUE(offer);
    ASSERT_EQ(offer->kind, FirmwareViewModel::Offer::Kind::ready);
    model.copyToCard(card);
    ASSERT_TRUE(test::waitUntil([&] { return atFreeSpace.load(); }));

    held.open();
    app.reset();
    // The end waited for the copy rather than giving up on it.
    EXPECT_EQ(ModelWorkers::pendingInProcess(), 0);
    EXPECT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    // The card's lease went back, also with the model gone.
    EXPECT_TRUE(
        test::waitUntil([&] { return !OperationLock::shared().isBusy(VolumeUUID{card.id()}); }));
    // Stopped before it created anything on the card, and nothing is left journalled.
    EXPECT_TRUE(QDir(card.mountPath).isEmpty());
    EXPECT_TRUE(store.journalTempNames(QStringLiteral("VOL1")).isEmpty());
}

} // namespace
} // namespace quillo
