#include "core/ChildReadSampler.h"

#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

using namespace std::chrono_literals;

TEST(ChildReadSamplerTest, ReadBytesCountReadsOfAProcess)
{
    test::TestTree tree;
    const QString file = tree.writeFileOfSize("a.bin", 1'000'000);
    const std::optional<qint64> before = processReadBytes(::getpid());
    ASSERT_TRUE(before.has_value());
    QFile reading(file);
    ASSERT_TRUE(reading.open(QIODevice::ReadOnly));
    EXPECT_EQ(reading.readAll().size(), 1'000'000);
    EXPECT_GE(processReadBytes(::getpid()).value_or(0) - *before, 1'000'000);
    EXPECT_EQ(processReadBytes(-1), std::nullopt);
}

// rsync at a limited rate reads its file bit by bit. The sampler made on the thread that runs
// it sees the count rise; one made on another thread follows that thread's children: none.
TEST(ChildReadSamplerTest, FollowsTheChildOfItsOwnThread)
{
    test::TestTree tree;
    const QString file = tree.writeFileOfSize("source/a.bin", 2'000'000);
    const QString copy = tree.mkdir("copy");
    std::mutex mutex;
    std::vector<qint64> counts;
    std::atomic<int> otherCalls = 0;
    std::jthread other([&](std::stop_token stop) {
        const ChildReadSampler sampler(50ms, [&](qint64) { ++otherCalls; });
        while (!stop.stop_requested())
            std::this_thread::sleep_for(10ms);
    });
    {
        const ChildReadSampler sampler(50ms, [&](qint64 bytes) {
            const std::lock_guard lock(mutex);
            counts.push_back(bytes);
        });
        const ProcessRunner::Result result = ProcessRunner::shared().run(
            QString::fromLatin1(kSystemRsyncPath), {"--bwlimit=1000", file, copy + "/"});
        ASSERT_EQ(result.status, 0) << result.output.toStdString();
    }
    other.request_stop();
    other.join();

    const std::lock_guard lock(mutex);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_GE(counts.size(), 3u);
    EXPECT_TRUE(std::adjacent_find(counts.begin(), counts.end(), std::greater_equal<>()) ==
                counts.end())
        << ::testing::PrintToString(counts);
    EXPECT_GE(counts.back(), 1'000'000);
}

} // namespace
} // namespace quillo
