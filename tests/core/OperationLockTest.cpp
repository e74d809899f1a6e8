/*
 * Checks that a card has at most one operation running on it at a time, first through the
 * signalling OperationLock and then through OperationLockCore with threads competing for it. The
 * fixture records every signal the lock causes, so a test can compare both the published state and
 * how often it was announced. A grant hands back a Lease naming card and kind, and giving that
 * lease back is what frees the card. The last test pins the text form of the operation kinds.
 */
#include "core/OperationLock.h"

#include "core/AppNotifications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace quillo {
namespace {

const VolumeUUID kCardA{QStringLiteral("6BFF-9663")};
const VolumeUUID kCardB{QStringLiteral("0000-1111-ABCD4567")};

class OperationLockTest : public ::testing::Test
{
protected:
    OperationLockTest()
    {
        // AppNotifications is a shared instance that outlives each test, so lock is passed as the
        // context object: Qt drops the connection when lock is destroyed, and no later test calls
        // into a dead fixture. The tests read the records straight after each call without running
        // an event loop, so they rely on synchronous delivery.
        QObject::connect(&AppNotifications::instance(),
                         &AppNotifications::cardContentMayHaveChanged, &lock,
                         [this](const QString &uuid) { posted << uuid; });
        QObject::connect(&lock, &OperationLock::activeVolumeUUIDsChanged, &lock,
                         [this] { ++uuidSignals; });
        QObject::connect(&lock, &OperationLock::activeKindsChanged, &lock,
                         [this] { ++kindSignals; });
    }

    OperationKind conflictKind(const VolumeUUID &uuid, OperationKind kind)
    {
        try {
            lock.acquire(uuid, kind);
        } catch (const OperationLockError &error) {
            return error.existing;
        }
        // Reached only when the card was granted. The failure has to be recorded here, because the
        // returned kind may happen to equal the one the caller expects, as when restore is asked
        // for and restore is expected.
        ADD_FAILURE() << "acquire did not refuse";
        return kind;
    }

    OperationLock lock;
    QStringList posted;
    int uuidSignals = 0;
    int kindSignals = 0;
};

TEST_F(OperationLockTest, GrantsAFreeCardAndPublishesIt)
{
    const Lease lease = lock.acquire(kCardA, OperationKind::restore);
    EXPECT_EQ(lease, (Lease{kCardA, OperationKind::restore}));
    EXPECT_EQ(lock.activeVolumeUUIDs(), QSet<VolumeUUID>{kCardA});
    EXPECT_EQ(lock.activeKinds(), (OperationLock::ActiveKinds{{kCardA, OperationKind::restore}}));
    EXPECT_TRUE(lock.isBusy(kCardA));
    EXPECT_EQ(uuidSignals, 1);
    EXPECT_EQ(kindSignals, 1);
}

TEST_F(OperationLockTest, RefusesAHeldCardWithTheHoldersKindWhateverIsAsked)
{
    // The returned lease is dropped at once, yet the card stays held: a lease is a plain value,
    // and only release() gives the card back.
    lock.acquire(kCardA, OperationKind::restore);
    for (OperationKind asked : kOperationKinds) {
        SCOPED_TRACE(rawValue(asked).toStdString());
        EXPECT_EQ(conflictKind(kCardA, asked), OperationKind::restore);
    }
    EXPECT_EQ(lock.activeKinds(), (OperationLock::ActiveKinds{{kCardA, OperationKind::restore}}));
    // The one signal comes from the successful acquire above the loop.
    EXPECT_EQ(uuidSignals, 1); // refusals publish nothing
    EXPECT_EQ(OperationLockError(OperationKind::browse), OperationLockError(OperationKind::browse));
}

TEST_F(OperationLockTest, OnlyALeaseOfTheHoldersKindFreesTheCard)
{
    const Lease restore = lock.acquire(kCardA, OperationKind::restore);
    // Right card, wrong kind: the call is ignored without an error and the restore keeps the card.
    lock.release(Lease{kCardA, OperationKind::backup});
    EXPECT_TRUE(lock.isBusy(kCardA));
    EXPECT_EQ(lock.activeKinds().value(kCardA), OperationKind::restore);

    lock.release(restore);
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    // A second release after another operation took the card frees nothing.
    lock.acquire(kCardA, OperationKind::apply);
    lock.release(restore);
    EXPECT_EQ(lock.activeKinds().value(kCardA), OperationKind::apply);
}

TEST_F(OperationLockTest, ReleaseTellsThatCardContentMayHaveChangedExceptAfterBackup)
{
    for (OperationKind kind : kOperationKinds) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        // The list grows across rounds, so it is emptied to leave only what this kind's release
        // posts.
        posted.clear();
        lock.release(lock.acquire(kCardA, kind));
        const QStringList expected =
            kind == OperationKind::backup ? QStringList() : QStringList{kCardA.rawValue};
        EXPECT_EQ(posted, expected);
    }
}

TEST_F(OperationLockTest, HoldsSeveralCardsAtOnceAndEndsEmpty)
{
    const Lease a = lock.acquire(kCardA, OperationKind::firmware);
    const Lease b = lock.acquire(kCardB, OperationKind::firmware);
    EXPECT_EQ(lock.activeVolumeUUIDs(), (QSet<VolumeUUID>{kCardA, kCardB}));
    lock.release(b);
    lock.release(a);
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_TRUE(lock.activeKinds().isEmpty());
}

TEST(OperationLockCoreTest, SimultaneousRequestsForOneCardGetExactlyOneGrant)
{
    constexpr int kThreads = 8;
    constexpr int kCards = 200;
    OperationLockCore core;
    std::vector<std::atomic<int>> grants(kCards);
    std::barrier start(kThreads);
    {
        // The inner scope ends the jthreads, whose destructors join, so every counter is final
        // before it is read below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int card = 0; card < kCards; ++card) {
                    // With eight threads and five kinds, threads 5 to 7 ask for the same kinds as
                    // threads 0 to 2, so a request matching the holder's kind must be refused too.
                    const auto answer =
                        core.tryAcquire(VolumeUUID{QString::number(card)}, kOperationKinds[t % 5]);
                    if (std::holds_alternative<Lease>(answer))
                        ++grants[card];
                }
            });
        }
    }
    for (int card = 0; card < kCards; ++card)
        ASSERT_EQ(grants[card].load(), 1) << "card " << card;
    // Nothing is released, so each card still has its one owner.
    EXPECT_EQ(core.owners().size(), kCards);
}

TEST(OperationKindTest, RawValuesAreExactLowerCaseNames)
{
    QStringList raws;
    for (OperationKind kind : kOperationKinds) {
        raws << rawValue(kind);
        EXPECT_EQ(operationKindFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_EQ(raws, (QStringList{"backup", "restore", "browse", "apply", "firmware"}));
    for (const char *other : {"", "Backup", "backup ", "eject"})
        EXPECT_EQ(operationKindFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace
} // namespace quillo
