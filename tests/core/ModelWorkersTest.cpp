/*
 * Runs ModelWorkers with real threads and checks when its tasks end, which thread their results
 * arrive on and when results are dropped. Tasks block on semaphores, latches or stop tokens, so a
 * test can act at a known moment while work is still running. Results reach the application's
 * thread through its event loop, so tests pump events before they look at flags set by callbacks.
 * Pending tasks are also counted for the whole process, which is why tests compare against an
 * earlier count and the fixture drains the work at its end.
 */
#include "core/ModelWorkers.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <vector>

namespace quillo {
namespace {

using namespace std::chrono_literals;

// How long a wait for tasks to end may take.
constexpr std::chrono::milliseconds kTasksEndWait{test::kEventWaitMs};

// The production rule: a dying model does not wait. Test programs switch waiting on.
class ModelWorkersTest : public ::testing::Test
{
protected:
    // The setting is static and outlives the fixture, so the destructor switches it back on for
    // later tests in the same program.
    ModelWorkersTest() { ModelWorkers::setWaitOnDestructionForTests(false); }
    ~ModelWorkersTest() override
    {
        // The test body's locals are gone by now, but a task may outlive its model. Draining here
        // keeps it out of the next test's counts. EXPECT rather than ASSERT, since the line below
        // must run even after a timeout.
        EXPECT_TRUE(ModelWorkers::waitForProcessIdle(kTasksEndWait));
        ModelWorkers::setWaitOnDestructionForTests(true);
    }
};

// The owner is separate from the workers, so it can die while the workers and their task live on.
TEST_F(ModelWorkersTest, PostsRunOnTheOwnersThreadOnlyWhileTheOwnerLives)
{
    auto owner = std::make_unique<QObject>();
    ModelWorkers workers(owner.get());
    std::atomic<QThread *> postedOn{nullptr};
    // Holds the task between its two posts, so the second one surely happens after the owner's
    // end.
    std::binary_semaphore secondPost{0};
    std::atomic_bool latePostRan{false};

    const ModelWorkers::Poster post = workers.poster();
    workers.run([&, post](std::stop_token) {
        post([&] { postedOn = QThread::currentThread(); });
        secondPost.acquire();
        post([&] { latePostRan = true; });
    });
    ASSERT_TRUE(test::waitUntil([&] { return postedOn.load() != nullptr; }));
    EXPECT_EQ(postedOn.load(), QCoreApplication::instance()->thread());

    // The owner goes first and the task is released second; the other order would let the late
    // post reach a living owner.
    owner.reset();
    secondPost.release();
    ASSERT_TRUE(workers.waitForIdle(kTasksEndWait));
    // A late post that was queued by mistake would run here. Without this call the flag would stay
    // false whether or not the post had been dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(latePostRan);
}

// Unlike its neighbours, this test destroys the workers while a task is blocked, then follows that
// task through the static process count alone.
TEST_F(ModelWorkersTest, DestructionStopsTasksWithoutWaitingAndTheCountsFollow)
{
    QObject owner;
    std::binary_semaphore release{0};
    std::atomic_bool sawStop{false};
    // The count covers the whole process, so the checks below use the difference from this value,
    // not a fixed number.
    const int before = ModelWorkers::pendingInProcess();
    {
        ModelWorkers workers(&owner);
        // The task keeps its own state alive; the model's end only requests stop.
        auto state = std::make_shared<int>(7);
        workers.run([state, &release, &sawStop](std::stop_token stop) {
            release.acquire();
            // Read after the acquire, which succeeds only once the model is gone, so the stop must
            // already be visible. The 7 shows that the shared state survived the model's scope.
            sawStop = stop.stop_requested() && *state == 7;
        });
        EXPECT_EQ(workers.pending(), 1);
        EXPECT_EQ(ModelWorkers::pendingInProcess(), before + 1);
    } // returns while the task still blocks
    EXPECT_EQ(ModelWorkers::pendingInProcess(), before + 1);
    release.release();
    // The model that started the task no longer exists, so the wait has to be the static one.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(kTasksEndWait));
    EXPECT_TRUE(sawStop);
}

TEST_F(ModelWorkersTest, ShutdownFiresEachTaskStopWhileATaskStopsOnlyItself)
{
    QObject owner;
    ModelWorkers workers(&owner);
    std::stop_source first;
    std::stop_source second;
    // Both tasks must be inside their loops before the first stop; otherwise the test would not
    // show that a running task is left alone.
    std::counting_semaphore<2> started{0};
    std::atomic_int ended{0};
    for (std::stop_source *source : {&first, &second}) {
        workers.run(*source, [&](std::stop_token stop) {
            started.release();
            while (!stop.stop_requested())
                QThread::yieldCurrentThread();
            ++ended;
        });
    }
    started.acquire();
    started.acquire();

    first.request_stop();
    // One task ends and the other keeps spinning, because each was started with its own stop
    // source.
    ASSERT_TRUE(test::waitUntil([&] { return ended.load() == 1; }));
    EXPECT_FALSE(second.stop_requested());

    // The shutdown fires the very source the caller passed in, so the caller sees the stop as well
    // as the task.
    workers.requestStop();
    EXPECT_TRUE(second.stop_requested());
    ASSERT_TRUE(workers.waitForIdle(kTasksEndWait));
    EXPECT_EQ(ended.load(), 2);
}

TEST_F(ModelWorkersTest, AThrowingTaskStillEndsAndFreesWhatItHeld)
{
    QObject owner;
    ModelWorkers workers(&owner);
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    // The pointer is moved into the task, which leaves the closure as its only owner; the weak
    // pointer then tells when the closure is destroyed.
    workers.run([held = std::move(held)](std::stop_token) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(workers.waitForIdle(kTasksEndWait));
    EXPECT_EQ(workers.pending(), 0);
    // Checked straight after the wait, so what a task captured must be freed before the task
    // counts as ended.
    EXPECT_TRUE(watch.expired());
}

TEST_F(ModelWorkersTest, WhenProcessIdleAnswersOnTheGuiThreadAfterTheLastTask)
{
    QObject owner;
    ModelWorkers workers(&owner);
    std::binary_semaphore release{0};
    workers.run([&](std::stop_token) { release.acquire(); });

    // Empty means no answer yet, which a plain bool could not tell from an answer of false.
    std::optional<bool> answer;
    QObject context;
    ModelWorkers::whenProcessIdle(&context, kTasksEndWait, [&](bool idle) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        answer = idle;
    });
    // The task is still blocked, so pumping events now must not bring an answer.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    release.release();
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
}

TEST_F(ModelWorkersTest, AValueReachesItsContinuationOnTheOwnersThread)
{
    QObject owner;
    ModelWorkers workers(&owner);
    std::optional<int> got;
    // Neither this nor its neighbours are atomic, because the continuations write them on the
    // thread that reads them.
    QThread *ranOn = nullptr;
    bool voidRan = false;
    // A value that can only move, as a loaded file would.
    workers.run([](std::stop_token) { return std::make_unique<int>(42); },
                [&](std::unique_ptr<int> value) {
                    got = *value;
                    ranOn = QThread::currentThread();
                });
    // Work that returns nothing has a continuation without a parameter.
    workers.run([](std::stop_token) {}, [&] { voidRan = true; });
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value() && voidRan; }));
    EXPECT_EQ(*got, 42);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(ModelWorkersTest, AContinuationIsDroppedWhenItsOwnerIsGoneOrItsStopWasRequested)
{
    // Both passes change things while the work is blocked, so the work itself always completes and
    // only the delivery of its value is in question.
    for (const bool ownerGoes : {true, false}) {
        SCOPED_TRACE(ownerGoes ? "owner gone" : "stop requested");
        auto owner = std::make_unique<QObject>();
        ModelWorkers workers(owner.get());
        std::stop_source stop;
        std::binary_semaphore release{0};
        std::atomic_bool workEnded{false};
        bool continued = false;
        bool failed = false;
        workers.run(
            stop,
            [&](std::stop_token) {
                release.acquire();
                workEnded = true;
                return 1;
            },
            [&](int) { continued = true; }, [&](std::exception_ptr) { failed = true; });
        if (ownerGoes)
            owner.reset();
        else
            stop.request_stop();
        release.release();
        ASSERT_TRUE(workers.waitForIdle(kTasksEndWait));
        QCoreApplication::processEvents();
        EXPECT_TRUE(workEnded);
        EXPECT_FALSE(continued);
        // A dropped result is not reported as a failure either.
        EXPECT_FALSE(failed);
    }
}

// Run to its end: the task's own stop still reaches the work and its end reaches the owner, a
// value or a failure; the owner's shutdown drops both.
TEST_F(ModelWorkersTest, RunToEndDeliversAfterItsOwnStopButNotAfterTheShutdown)
{
    QObject owner;
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "failure" : "value");
        // Made anew in each pass, since the end of the pass shuts it down.
        ModelWorkers workers(&owner);
        std::stop_source stop;
        std::optional<bool> sawStop;
        bool failed = false;
        workers.runToEnd(
            stop,
            [&, throws](std::stop_token token) {
                while (!token.stop_requested())
                    QThread::yieldCurrentThread();
                if (throws)
                    throw std::runtime_error("cancelled");
                return true;
            },
            [&](bool saw) { sawStop = saw; }, [&](std::exception_ptr) { failed = true; });
        // After this stop a task started with run would lose its continuation; one started with
        // runToEnd still delivers.
        stop.request_stop();
        ASSERT_TRUE(test::waitUntil([&] { return sawStop.has_value() || failed; }));
        // Exactly the matching callback ran: a value leaves failed false, a throw sets it.
        EXPECT_EQ(failed, throws);

        bool continued = false;
        std::binary_semaphore release{0};
        workers.runToEnd(
            std::stop_source(),
            [&](std::stop_token) {
                release.acquire();
                return 1;
            },
            [&](int) { continued = true; }, [&](std::exception_ptr) { continued = true; });
        // The shutdown comes before the release, so the work ends after it. Both callbacks set the
        // same flag, so either delivery would show.
        workers.requestStop();
        release.release();
        ASSERT_TRUE(workers.waitForIdle(kTasksEndWait));
        QCoreApplication::processEvents();
        EXPECT_FALSE(continued);
    }
}

TEST_F(ModelWorkersTest, AnExceptionFromTheWorkGoesToItsFailureOnTheOwnersThread)
{
    QObject owner;
    ModelWorkers workers(&owner);
    std::optional<std::string> failure;
    bool continued = false;
    // The body only throws, so its return type would be deduced as void; the explicit int matches
    // the continuation's parameter.
    workers.run([](std::stop_token) -> int { throw std::runtime_error("unreadable"); },
                [&](int) { continued = true; },
                [&](std::exception_ptr error) {
                    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::runtime_error &caught) {
                        failure = caught.what();
                    }
                });
    // Without a failure handler the exception is logged and the task still ends.
    workers.run([](std::stop_token) -> int { throw std::runtime_error("logged"); },
                [&](int) { continued = true; });
    ASSERT_TRUE(test::waitUntil([&] { return failure.has_value(); }));
    // The failure above tells only of the first task. This wait covers the second, and the pump
    // after it would run a continuation queued by mistake.
    ASSERT_TRUE(workers.waitForIdle(kTasksEndWait));
    QCoreApplication::processEvents();
    EXPECT_EQ(*failure, "unreadable");
    EXPECT_FALSE(continued);
}

TEST_F(ModelWorkersTest, APartGetsItsOwnStopAndCountsForTheProcess)
{
    std::stop_source stop;
    std::binary_semaphore started{0};
    std::atomic_bool sawStop{false};
    const int before = ModelWorkers::pendingInProcess();
    ModelWorkers::runPart(stop.get_token(), [&](std::stop_token token) {
        started.release();
        while (!token.stop_requested())
            QThread::yieldCurrentThread();
        sawStop = true;
    });
    // The part cannot end before the stop is requested, so the count below is read while it surely
    // runs.
    started.acquire();
    EXPECT_EQ(ModelWorkers::pendingInProcess(), before + 1);
    stop.request_stop();
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(kTasksEndWait));
    EXPECT_TRUE(sawStop);
}

// A bounded fan-out: every index once, never more than the limit at once (the first batch meets
// at a latch, so the limit is also reached); a failure skips what has not begun and comes back
// after what runs has ended; fan-outs inside parts that fill the parts' pool still finish.
TEST_F(ModelWorkersTest, RunPartsRunsEachIndexOnceWithinItsLimit)
{
    constexpr int kLimit = 3;
    constexpr qsizetype kCount = 12;
    // Sized once and never grown, since atomics can be neither copied nor moved.
    std::vector<std::atomic_int> runs(kCount);
    std::atomic_int running{0};
    std::atomic_int most{0};
    std::latch firstBatch(kLimit);
    ModelWorkers::runParts(
        {}, kCount,
        [&](qsizetype index, std::stop_token) {
            const int now = ++running;
            // Raises the maximum to now. A failed exchange reloads seen: with now 3 and seen 1, if
            // another thread has stored 2, seen becomes 2 and the loop tries again; had it stored
            // 3, the loop would end.
            for (int seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);)
                ;
            // Indexes 0 to 2 wait for each other, so three parts must run at once or the call
            // never returns.
            if (index < kLimit)
                firstBatch.arrive_and_wait();
            ++runs[std::size_t(index)];
            --running;
        },
        kLimit);
    for (const std::atomic_int &count : runs)
        EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(most.load(), kLimit);

    // A plain vector is enough, because a limit of 1 runs one part at a time.
    std::vector<qsizetype> begun;
    EXPECT_THROW(ModelWorkers::runParts(
                     {}, 5,
                     [&](qsizetype index, std::stop_token) {
                         begun.push_back(index);
                         if (index == 1)
                             throw std::runtime_error("part failed");
                     },
                     1),
                 std::runtime_error);
    // Index 1 throws, so 2, 3 and 4 never begin.
    EXPECT_EQ(begun, (std::vector<qsizetype>{0, 1}));

    // Must agree with the size of the parts' pool: 16 ideal threads give 8, and 4 give 4. A larger
    // number than the pool holds would leave the latch below closed for good.
    const int poolSize = std::min(8, std::max(1, QThread::idealThreadCount()));
    std::atomic_int nestedDone{0};
    std::latch poolFull(poolSize);
    for (int i = 0; i < poolSize; ++i) {
        ModelWorkers::runPart({}, [&](std::stop_token stop) {
            // Opens once every pool thread holds an outer part, so the inner fan-outs start with
            // no thread free. If they merely waited for one, they would all wait on each other.
            poolFull.arrive_and_wait();
            std::atomic_int parts{0};
            ModelWorkers::runParts(stop, 4, [&](qsizetype, std::stop_token) { ++parts; });
            if (parts == 4)
                ++nestedDone;
        });
    }
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(kTasksEndWait));
    EXPECT_EQ(nestedDone.load(), poolSize);
}

// Threads of this process now.
int threadsInProcess()
{
    // Linux shows each thread as a directory here; the dot entries would add two to the count.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

TEST_F(ModelWorkersTest, WhenProcessIdleWaitsWithoutAThreadAndAnswersFalseAtItsTimeout)
{
    QObject owner;
    ModelWorkers workers(&owner);
    std::binary_semaphore started{0};
    std::binary_semaphore release{0};
    workers.run([&](std::stop_token) {
        started.release();
        release.acquire();
    });
    started.acquire();

    // Taken after the task has started, so its thread is already included.
    const int threads = threadsInProcess();
    std::vector<bool> answers;
    QObject context;
    ModelWorkers::whenProcessIdle(&context, kTasksEndWait,
                                  [&](bool idle) { answers.push_back(idle); });
    // Asked second but answered first, as its 1 ms runs out while the task is still blocked.
    ModelWorkers::whenProcessIdle(&context, 1ms, [&](bool idle) { answers.push_back(idle); });
    // Fewer threads are accepted, since one may end between the two counts.
    EXPECT_LE(threadsInProcess(), threads);
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 1; }));
    EXPECT_FALSE(answers[0]) << "the short wait timed out while the task ran";

    release.release();
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_TRUE(answers[1]);
    // Gives a repeated answer the chance to arrive before the size is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 2u) << "each answers once";
}

} // namespace
} // namespace quillo
