#include "core/ChildReadSampler.h"

#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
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

// rsync reads the list of its files from a pipe, a name at a time, and then the file: the
// sampler made on the thread that runs it sees the count rise at each step, as the steps wait
// for its reports; one made on another thread follows that thread's children: none.
TEST(ChildReadSamplerTest, FollowsTheChildOfItsOwnThread)
{
    test::TestTree tree;
    tree.writeFileOfSize("source/a.bin", 2'000'000);
    const QString copy = tree.mkdir("copy");
    const QString list = tree.path("list");
    ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<qint64> counts;
    // Whether the sampler has given `reports` counts, the last at least `bytes`.
    const auto reportsReach = [&](std::size_t reports, qint64 bytes) {
        std::unique_lock lock(mutex);
        return reported.wait_for(lock, std::chrono::milliseconds(test::kEventWaitMs), [&] {
            return counts.size() >= reports && counts.back() >= bytes;
        });
    };
    std::atomic<int> otherCalls = 0;
    std::jthread other([&](std::stop_token stop) {
        const ChildReadSampler sampler(50ms, [&](qint64) { ++otherCalls; });
        while (!stop.stop_requested())
            std::this_thread::sleep_for(10ms);
    });
    QString output;
    {
        const ChildReadSampler sampler(50ms, [&](qint64 bytes) {
            const std::lock_guard lock(mutex);
            counts.push_back(bytes);
            reported.notify_all();
        });
        // Both ends, so that opening blocks neither side; closed to end the list.
        const int names = ::open(QFile::encodeName(list).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(names, 0);
        std::jthread feeder([&] {
            EXPECT_TRUE(reportsReach(1, 0)) << "no count while rsync starts";
            EXPECT_EQ(::write(names, "a.bin\n", 6), 6);
            EXPECT_TRUE(reportsReach(2, 0)) << "no count after the name was read";
            ::close(names);
        });
        const ProcessRunner::Result result = ProcessRunner::shared().run(
            QString::fromLatin1(kSystemRsyncPath),
            {"-v", "--files-from=" + list, tree.path("source") + "/", copy + "/"}, {},
            [&](const QString &line) {
                output += line + u'\n';
                // The child, exited or not, is not reaped while a line is handled.
                EXPECT_TRUE(reportsReach(3, 1'000'000)) << "no count after the file was read";
            });
        ASSERT_EQ(result.status, 0) << output.toStdString();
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
