#include "cards/CardIdentityCheck.h"

#include "core/Cancellation.h"
#include "core/MountStamp.h"
#include "core/UserFacingError.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillo {
namespace {

using test::TestTree;
using OnRemount = CardIdentityCheck::OnRemount;

// What a probe of these tests throws when told to refuse.
struct ProbeRefused : std::runtime_error {
    ProbeRefused() : std::runtime_error("changed") {}
};

const MountStamp kCardMount{40, 9001, makedev(8, 17), 77, makedev(8, 17)};
// A mount without a block device (major 0), such as tmpfs.
const MountStamp kNoDevice{40, 9001, makedev(0, 50), 78, 0};

// A check over a counting probe, reading the mount from `mount` and the block devices from
// the tree's "sys" folder, which holds the card's device.
struct Rig {
    explicit Rig(OnRemount onRemount)
    {
        tree.mkdir("sys/8:17");
        check = CardIdentityCheck::forRun(
            [this](const SDCard &, std::stop_token) {
                ++probes;
                if (refuse)
                    throw ProbeRefused();
            },
            onRemount, {[this](const QString &) { return mount; }, tree.path("sys")});
    }

    // The text of the error the check throws, or nothing when it passes.
    std::optional<QString> outcome()
    {
        try {
            check(card, {});
            return std::nullopt;
        } catch (const UserFacingError &error) {
            return error.text();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }

    TestTree tree;
    SDCard card{tree.mkdir("card"), "M8", "1234-ABCD", SDCard::Kind::m8};
    std::optional<MountStamp> mount = kCardMount;
    int probes = 0;
    bool refuse = false;
    ConfirmIdentity check;
};

// After the first check confirmed the card, what one change of the mount leads to under each
// policy: the probes made after the first, and the refusal.
TEST(CardIdentityCheckTest, ALaterCheckFollowsThePolicyForAChangedMount)
{
    const QString changed = CardIdentityCheck::kChangedText;
    MountStamp remounted = kCardMount;
    remounted.mountID = 41;
    remounted.uniqueMountID = 9002;
    struct Case {
        const char *name;
        OnRemount onRemount;
        std::function<void(Rig &)> change;
        int laterProbes;
        std::optional<QString> outcome;
    };
    const auto unchanged = [](Rig &) {};
    const auto remount = [&](Rig &rig) { rig.mount = remounted; };
    const auto unmount = [](Rig &rig) { rig.mount.reset(); };
    const auto pullDevice = [](Rig &rig) { QDir(rig.tree.path("sys/8:17")).removeRecursively(); };
    for (const Case &c : {
             Case{"same mount, probe again", OnRemount::probeAgain, unchanged, 0, std::nullopt},
             Case{"same mount, refuse", OnRemount::refuse, unchanged, 0, std::nullopt},
             Case{"remount, probe again", OnRemount::probeAgain, remount, 1, std::nullopt},
             Case{"remount, refuse", OnRemount::refuse, remount, 0, changed},
             Case{"unmounted, probe again", OnRemount::probeAgain, unmount, 1, std::nullopt},
             Case{"unmounted, refuse", OnRemount::refuse, unmount, 0, changed},
             Case{"device gone, probe again", OnRemount::probeAgain, pullDevice, 0, changed},
             Case{"device gone, refuse", OnRemount::refuse, pullDevice, 0, changed},
         }) {
        SCOPED_TRACE(c.name);
        Rig rig(c.onRemount);
        ASSERT_EQ(rig.outcome(), std::nullopt);
        ASSERT_EQ(rig.probes, 1);
        c.change(rig);
        EXPECT_EQ(rig.outcome(), c.outcome);
        EXPECT_EQ(rig.probes, 1 + c.laterProbes);
    }
}

// Until a probe passed nothing is noted: a refused first probe leaves the next call probing.
TEST(CardIdentityCheckTest, AFailedProbeIsNotRemembered)
{
    for (const OnRemount onRemount : {OnRemount::probeAgain, OnRemount::refuse}) {
        Rig rig(onRemount);
        rig.refuse = true;
        EXPECT_EQ(rig.outcome(), "changed");
        rig.refuse = false;
        EXPECT_EQ(rig.outcome(), std::nullopt);
        EXPECT_EQ(rig.outcome(), std::nullopt);
        EXPECT_EQ(rig.probes, 2);
    }
}

// Calls from several threads at once probe one at a time, and only the first probes.
TEST(CardIdentityCheckTest, ConcurrentCallsShareOneProbe)
{
    for (const OnRemount onRemount : {OnRemount::probeAgain, OnRemount::refuse}) {
        constexpr int kThreads = 4;
        std::atomic<int> probes = 0;
        std::atomic<bool> inside = false;
        std::atomic<bool> overlapped = false;
        std::atomic<int> calling = 0;
        const ConfirmIdentity check = CardIdentityCheck::forRun(
            [&](const SDCard &, std::stop_token) {
                if (inside.exchange(true))
                    overlapped = true;
                ++probes;
                // The probe lasts until every thread has made its call, and a little beyond
                // for a second probe to show (none comes to wait for).
                EXPECT_TRUE(test::waitUntil([&] { return calling == kThreads; }));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                inside = false;
            },
            onRemount, {[](const QString &) { return std::optional<MountStamp>(kNoDevice); }, {}});
        const SDCard card{"/card", "M8", "1234-ABCD", SDCard::Kind::m8};
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                ++calling;
                check(card, {});
            });
        threads.clear();
        EXPECT_EQ(probes, 1);
        EXPECT_FALSE(overlapped);
    }
}

// Refusing: the same mount with its block device present passes after one probe; the device
// gone, another device at the path, or no mount there is refused.
TEST(CardIdentityCheckTest, RefusePassesOnlyWhileTheSameMountAndDeviceRemain)
{
    Rig rig(OnRemount::refuse);
    EXPECT_EQ(rig.outcome(), std::nullopt);
    EXPECT_EQ(rig.outcome(), std::nullopt);
    EXPECT_EQ(rig.probes, 1);
    QDir(rig.tree.path("sys/8:17")).removeRecursively();
    EXPECT_NE(rig.outcome(), std::nullopt);
    rig.tree.mkdir("sys/8:17");
    MountStamp otherDevice = kCardMount;
    otherDevice.device = makedev(8, 18);
    rig.mount = otherDevice;
    EXPECT_NE(rig.outcome(), std::nullopt);
    rig.mount.reset();
    EXPECT_NE(rig.outcome(), std::nullopt);
}

TEST(CardIdentityCheckTest, ProbeAgainProbesOnlyWhenTheRealMountChanged)
{
    TestTree tree;
    const SDCard card{tree.mkdir("card"), "card", "1234-ABCD", SDCard::Kind::m8};
    int probes = 0;
    bool refuse = false;
    const ConfirmIdentity check = CardIdentityCheck::forRun(
        [&](const SDCard &checked, std::stop_token) {
            EXPECT_EQ(checked, card);
            ++probes;
            if (refuse)
                throw ProbeRefused();
        },
        OnRemount::probeAgain);
    const auto probesFor = [&](int checks) {
        const int before = probes;
        for (int i = 0; i < checks; ++i)
            check(card, {});
        return probes - before;
    };

    // A folder that is no mount point is probed every time.
    EXPECT_EQ(probesFor(3), 3);

    QString whyNot;
    auto first = test::ScopedMount::fileSystem("tmpfs", card.mountPath, &whyNot);
    if (!first)
        GTEST_SKIP() << whyNot.toStdString();
    // Where the kernel reuses mount IDs, a mount anywhere else asks for a probe as well.
    const bool exact = MountStamp::of(card.mountPath).value().uniqueMountID != 0;
    const auto expectProbes = [&](int checks, int expected) {
        const int made = probesFor(checks);
        if (exact || made < expected) {
            EXPECT_EQ(made, expected);
        }
    };
    expectProbes(4, 1);

    // Another file system at the same path is probed; a failed probe is not remembered.
    first.reset();
    const auto second = test::ScopedMount::fileSystem("tmpfs", card.mountPath, &whyNot);
    ASSERT_TRUE(second) << whyNot.toStdString();
    refuse = true;
    EXPECT_THROW(check(card, {}), ProbeRefused);
    EXPECT_THROW(check(card, {}), ProbeRefused);
    refuse = false;
    expectProbes(3, 1);

    // Detached while a file on it is open: the path is a plain folder again.
    QFile open(card.mountPath + "/open");
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    ASSERT_EQ(::umount2(QFile::encodeName(card.mountPath).constData(), MNT_DETACH), 0);
    EXPECT_EQ(MountStamp::of(card.mountPath), std::nullopt);
    EXPECT_EQ(probesFor(2), 2);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(check(card, stopped.get_token()), Cancelled);
}

} // namespace
} // namespace quillo
