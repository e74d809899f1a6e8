#include "core/ChildReadSampler.h"

#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/PollUntil.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <limits>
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
        const std::thread::id runner = std::this_thread::get_id();
        std::jthread feeder([&] {
            EXPECT_TRUE(reportsReach(1, 0)) << "no count while rsync starts";
            // The write end opens only once rsync has opened the list to read it; a name
            // written before would be lost with the pipe.
            int names = -1;
            EXPECT_TRUE(test::pollUntil([&] {
                names =
                    ::open(QFile::encodeName(list).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return names >= 0;
            })) << "rsync never opened its list";
            if (names < 0)
                return;
            EXPECT_EQ(::write(names, "a.bin\n", 6), 6);
            // Read once the pipe is empty; rsync then waits for the next name, so what it has
            // read stands still until the list is closed.
            EXPECT_TRUE(test::pollUntil([&] {
                int waiting = -1;
                return ::ioctl(names, FIONREAD, &waiting) == 0 && waiting == 0;
            })) << "rsync never read the name";
            const std::optional<pid_t> child = ProcessRunner::shared().childOf(runner);
            const qint64 afterName =
                child ? processReadBytes(*child).value_or(0) : std::numeric_limits<qint64>::max();
            EXPECT_TRUE(reportsReach(2, afterName)) << "no count after the name was read";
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
