/*
 * Drives a CardRegistry through mounts, tasks, leases and state changes, and checks which cards it
 * lists and calls idle or busy, and what it signals and logs. The fixture owns the clock, lock,
 * ejector and mount list and hands them in, so a test acts on the registry by changing these from
 * outside. A change to the mount list reaches the registry through scan(), which has to run before
 * the detected cards are read. Sessions are reached by card ID and need no mounted card, so some
 * tests do without a scan.
 */
#include "cards/CardRegistry.h"

#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "support/FakeEjector.h"
#include "support/InjectedVolumes.h"
#include "support/LogCapture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;

// A registry over card folders that an injected mount list reports as removable FAT volumes,
// a manual clock and a lock of its own. No card reader here: the identity check passes.
class CardRegistryTest : public ::testing::Test
{
protected:
    // The registry gets pointers to the fixture's clock, lock and ejector, so these must outlive
    // it. The scanner is made first because the registry is built over it.
    CardRegistryTest()
    {
        scanner = std::make_unique<VolumeScanner>(defaults, volumes.scannerOptions());
        CardRegistry::Services services;
        services.clock = &clock;
        services.operationLock = &lock;
        services.confirmIdentity = [](const SDCard &, std::stop_token) {};
        services.ejector = &ejector;
        cards = std::make_unique<CardRegistry>(settings, *scanner, services);
    }

    // An M8 card folder `name`, mounted.
    void mountCard(const QString &name, const QString &uuid)
    {
        const QString path = tree.mkdir(name);
        // The length of 10 takes in the zero byte that ends the literal after its nine characters.
        tree.writeFile(name + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        // The device name is made from the ID, so cards with different IDs sit on different
        // devices: AAAA-0001 is on /dev/fake-AAAA-0001.
        volumes.mount(path, "/dev/fake-" + uuid, test::InjectedVolumes::fatCard(uuid, name));
    }

    void scan()
    {
        // The scan finishes asynchronously; a test that read the list without waiting could still
        // see the old one.
        const QFuture<void> scanned = cards->scanForCards();
        ASSERT_TRUE(test::waitUntil([&] { return scanned.isFinished(); }));
    }

    QStringList detectedIDs() const
    {
        QStringList ids;
        for (const SDCard &card : cards->detectedCards())
            ids.append(card.diskUtilUUID);
        return ids;
    }

    // The order of these members matters. The settings file lies in the tree, so the tree comes
    // first; destruction runs backwards, so the registry goes before the ejector, lock, clock and
    // scanner it was given.
    test::TestTree tree;
    QSettings defaults{tree.path("settings.ini"), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::InjectedVolumes volumes;
    std::unique_ptr<VolumeScanner> scanner;
    ManualClock clock;
    OperationLock lock;
    test::FakeEjector ejector;
    std::unique_ptr<CardRegistry> cards;
};

TEST_F(CardRegistryTest, ASessionIsBusyWhileATaskOrALeaseHoldsItsCard)
{
    const SDCard card{tree.mkdir("card"), "card", "AAAA-0001", SDCard::Kind::m8};
    CardSession &session = cards->session(card.diskUtilUUID);
    QSignalSpy busy(&session, &CardSession::busyChanged);
    EXPECT_TRUE(cards->isCardIdle(card));

    session.setTask(CardJob::firmwareCopy, std::make_shared<CardTask>());
    EXPECT_TRUE(session.isBusy());
    EXPECT_FALSE(cards->isCardIdle(card));
    EXPECT_EQ(busy.size(), 1);

    // The lease holds the card once the task has gone: no change to tell.
    const Lease lease = lock.acquire(VolumeUUID{card.diskUtilUUID}, OperationKind::restore);
    // The lease is taken before the task is cleared, so there is no moment without a holder. The
    // signal count therefore goes 1 for the task, still 1 here, and 2 once the lease is released.
    session.setTask(CardJob::firmwareCopy, nullptr);
    EXPECT_TRUE(session.isBusy());
    EXPECT_EQ(busy.size(), 1);
    lock.release(lease);
    // Nothing was called on the session itself: releasing the lease on the shared lock is enough
    // to end its busy state and send the signal.
    EXPECT_FALSE(session.isBusy());
    EXPECT_EQ(busy.size(), 2);

    // A state that is not settled keeps the card from new work without making it busy.
    session.setState(CardState::confirming());
    EXPECT_FALSE(cards->isCardIdle(card));
    EXPECT_EQ(busy.size(), 2);
    session.setState(CardState::failed("no"));
    // A failed state counts as settled, so the card can take new work again.
    EXPECT_TRUE(cards->isCardIdle(card));
}

TEST_F(CardRegistryTest, ASessionsLogAndBackupFactsAreToldUnderItsCard)
{
    CardSession &session = cards->session("AAAA-0001");
    QSignalSpy logs(cards.get(), &CardRegistry::cardLogChanged);
    QSignalSpy facts(cards.get(), &CardRegistry::cardBackupInfoChanged);
    QSignalSpy freshness(cards.get(), &CardRegistry::cardFreshnessChanged);
    // The log signal is counted per call and not per line: two calls with three lines in total
    // give two signals.
    session.appendLog({"one"});
    session.appendLog({"two", "three"});
    session.setBackupInfo(CardBackupInfo{2, 10});
    session.setBackupInfo(CardBackupInfo{2, 10}); // unchanged: not told
    session.setFreshness(BackupFreshness::changes(1, 0, 0));
    session.setFreshness(BackupFreshness::changes(1, 0, 0));
    // Clearing the freshness is a change too, so the three calls make two signals: the first value
    // and its removal, with the repeat left out.
    session.setFreshness(std::nullopt);
    EXPECT_EQ(session.log(), (QStringList{"one", "two", "three"}));
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[1][0].toString(), "AAAA-0001");
    ASSERT_EQ(facts.size(), 1);
    EXPECT_EQ(facts[0][0].toString(), "AAAA-0001");
    ASSERT_EQ(freshness.size(), 2);
    EXPECT_EQ(freshness[0][0].toString(), "AAAA-0001");
    EXPECT_EQ(session.freshness(), std::nullopt);
}

TEST_F(CardRegistryTest, CancellingEveryTaskStopsEachJobOfEachCardAndItsDelayedCall)
{
    QObject context;
    bool called = false;
    QList<std::pair<CardJob, CardTaskHandle>> held;
    for (const QString &id : {QStringLiteral("AAAA-0001"), QStringLiteral("BBBB-0002")}) {
        for (const CardJob job :
             {CardJob::backup, CardJob::autoBackupCountdown, CardJob::firmwareCopy}) {
            const auto task = std::make_shared<CardTask>();
            // Due after 1 s on the manual clock. The test later advances 2 s, past that point, so
            // `called` can stay false only if cancelling the task dropped the call.
            task->call = clock.callAfter(1s, &context, [&] { called = true; });
            cards->session(id).setTask(job, task);
            // Keeps a handle to each task for the checks after the cancel. The inner loop runs
            // through three jobs per card, so held[2] is the firmware copy of AAAA-0001.
            held.append({job, task});
        }
    }
    cards->cancelAllCardTasks();
    clock.advance(2s);
    EXPECT_FALSE(called);
    for (const auto &[job, task] : held)
        EXPECT_TRUE(task->stop.stop_requested()) << int(job);
    // The handles stay until their owners forget them.
    EXPECT_EQ(cards->session(QStringLiteral("AAAA-0001")).task(CardJob::firmwareCopy),
              held[2].second);
}

TEST_F(CardRegistryTest, AnUnpluggedCardLeavesTheListButKeepsItsSessionAndARunningOneStays)
{
    mountCard("IDLE", "AAAA-0001");
    mountCard("BUSY", "BBBB-0002");
    scan();
    // BUSY comes first although IDLE was mounted first, so the list does not follow the order of
    // mounting.
    ASSERT_EQ(detectedIDs(), (QStringList{"BBBB-0002", "AAAA-0001"}));
    cards->session("AAAA-0001").setState(CardState::failed("kept"));
    // The running state is what keeps this card listed after the unmount; the failed state of the
    // other one does not.
    cards->session("BBBB-0002").setState(CardState::running());

    QSignalSpy vanished(cards.get(), &CardRegistry::cardVanished);
    volumes.unmountAll();
    scan();
    EXPECT_EQ(detectedIDs(), QStringList{"BBBB-0002"});
    ASSERT_EQ(vanished.size(), 1);
    EXPECT_EQ(vanished[0][0].toString(), "AAAA-0001");
    // Looked up by ID after the card has left the list, to show that the session and its failed
    // state outlast it.
    const CardSession *gone = cards->findSession("AAAA-0001");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->state(), CardState::failed("kept"));
}

TEST_F(CardRegistryTest, ASetIsBusyWhileABackupOfItsCardIsUnderWayOrAnyLeaseIsOut)
{
    mountCard("ONE", "AAAA-0001");
    mountCard("TWO", "BBBB-0002");
    scan();
    const SDCard one = *cards->detectedCard("AAAA-0001");
    const QString set = one.setFolderName();
    const QString other = cards->detectedCard("BBBB-0002")->setFolderName();
    CardSession &session = cards->session(one.diskUtilUUID);
    const auto now = clock.now();
    // Each row sets one state and at most one task for card ONE. `busy` is expected of its set,
    // and `running` tells whether the set is among the running backups.
    const struct {
        CardState state;
        std::optional<CardJob> task;
        bool busy;
        bool running;
    } cases[] = {
        {CardState::idle(), std::nullopt, false, false},
        {CardState::failed("no"), std::nullopt, false, false},
        {CardState::confirming(), std::nullopt, true, false},
        {CardState::countdown(now, now + 5s), std::nullopt, true, false},
        {CardState::running(), std::nullopt, true, true},
        {CardState::idle(), CardJob::backup, true, false},
        {CardState::idle(), CardJob::autoBackupCountdown, true, false},
        {CardState::idle(), CardJob::firmwareCopy, false, false},
    };
    for (const auto &c : cases) {
        session.setState(c.state);
        // Goes through all three jobs so that no task of the previous row is left. An empty c.task
        // equals no job, which clears them all.
        for (const CardJob job :
             {CardJob::backup, CardJob::autoBackupCountdown, CardJob::firmwareCopy})
            session.setTask(job, c.task == job ? std::make_shared<CardTask>() : nullptr);
        SCOPED_TRACE(int(c.state.kind));
        SCOPED_TRACE(c.task ? int(*c.task) : -1);
        EXPECT_EQ(cards->isSetBusy(set), c.busy);
        EXPECT_FALSE(cards->isSetBusy(other));
        // Only the running state puts the set in here: a backup task on an idle session makes the
        // set busy without naming it.
        EXPECT_EQ(cards->runningBackupSetNames(), c.running ? QSet<QString>{set} : QSet<QString>{});
    }

    // Any lease holds every set; a card that left the list holds nothing.
    session.setTask(CardJob::firmwareCopy, nullptr);
    session.setState(CardState::idle());
    // The lease is for a third card that neither session belongs to, and it still makes the set of
    // TWO busy.
    const Lease lease = lock.acquire(VolumeUUID{"CCCC-0003"}, OperationKind::browse);
    EXPECT_TRUE(cards->isSetBusy(other));
    lock.release(lease);
    // Set before the unmount so that ONE stays listed through the scan, while the idle TWO drops
    // out.
    session.setState(CardState::running());
    volumes.unmountAll();
    scan();
    ASSERT_FALSE(cards->detectedCard("BBBB-0002"));
    // A running state alone is not enough: TWO is no longer detected, so its set stays free and
    // only that of ONE is named.
    cards->session("BBBB-0002").setState(CardState::running());
    EXPECT_FALSE(cards->isSetBusy(other));
    EXPECT_EQ(cards->runningBackupSetNames(), QSet<QString>{set});
}

TEST_F(CardRegistryTest, EjectFailuresShownToTheUserAreLogged)
{
    mountCard(QStringLiteral("CARD"), QStringLiteral("AAAA-0001"));
    scan();
    const SDCard card = cards->detectedCards().first();
    const test::LogCapture log("quillo.cards");

    const Lease held = lock.acquire(VolumeUUID{card.diskUtilUUID}, OperationKind::restore);
    // The returned optional holds the error text, so having a value means that the eject failed.
    ASSERT_TRUE(cards->ejectCard(card).result().has_value());
    EXPECT_TRUE(log.has({QStringLiteral("Eject of"), card.mountPath, QStringLiteral("refused")}))
        << log.lines().join(u'\n').toStdString();
    // Without this release the next eject would meet the lease again and not get as far as the
    // failing ejector.
    lock.release(held);

    ejector.failures = 3;
    const QFuture<std::optional<QString>> eject = cards->ejectCard(card);
    ASSERT_TRUE(test::waitUntil([&] {
        // The clock stands still unless the test moves it, so each poll adds 100 ms to let waits
        // on it run out.
        clock.advance(100ms);
        return eject.isFinished();
    }));
    ASSERT_TRUE(eject.result().has_value());
    EXPECT_TRUE(
        log.has({card.mountPath, QStringLiteral("failed:"), QStringLiteral("The volume is busy.")}))
        << log.lines().join(u'\n').toStdString();
}

} // namespace
} // namespace quillo
