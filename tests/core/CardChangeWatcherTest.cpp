/*
 * Tests a watcher that reports changes on a card, first through its Sink alone and then with real
 * inotify events. ManualClock stands in for time, so throttle windows and gathering delays pass
 * only when a test advances it. Most live tests change the folder tree, wait in real time until
 * the watcher has scheduled a call, then advance the clock by kLatency and wait for the report.
 * Reports records callbacks on the watcher's thread and can block that thread, while Resources
 * compares descriptors and threads before and after.
 */
#include "core/CardChangeWatcher.h"

#include "core/ModelWorkers.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sched.h>
#include <semaphore>
#include <unistd.h>
#include <vector>

namespace quillo {

namespace {

using namespace std::chrono_literals;
using TimePoint = CardChangeWatcher::TimePoint;
using Duration = CardChangeWatcher::Duration;

// Milliseconds count from TimePoint{}, which is also where a new ManualClock starts, so atMs(0) is
// its first moment.
TimePoint atMs(int ms)
{
    return TimePoint{} + std::chrono::milliseconds(ms);
}

int msOf(TimePoint t)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - TimePoint{}).count());
}

// A clock that moves only when told. Due calls run on the thread that moves it, each with the
// clock set to its own deadline. Safe to use from several threads.
class ManualClock final : public CardChangeWatcher::Clock
{
public:
    TimePoint now() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }

    void callAfter(Duration delay, std::function<void()> call) override
    {
        const std::lock_guard lock(m_mutex);
        // The deadline is taken from the manual time at the moment of the call. Calls with equal
        // deadlines keep their insertion order in a multimap.
        m_calls.emplace(m_now + delay, std::move(call));
    }

    std::size_t pendingCalls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls.size();
    }

    void advanceTo(TimePoint target)
    {
        // Takes one due call per turn and runs it after the lock is released, because the call may
        // itself use now() or callAfter() and the mutex is not recursive. A call added on the way
        // also runs if it is due: with one at 1000 that adds another 500 later,
        // advanceTo(atMs(2000)) runs them at 1000 and 1500 and ends at 2000.
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard lock(m_mutex);
                if (m_calls.empty() || m_calls.begin()->first > target)
                    break;
                // Taking the maximum keeps the clock from going back when another thread has
                // already moved it past this deadline.
                m_now = std::max(m_now, m_calls.begin()->first);
                call = std::move(m_calls.begin()->second);
                m_calls.erase(m_calls.begin());
            }
            call();
        }
        const std::lock_guard lock(m_mutex);
        m_now = std::max(m_now, target);
    }

    // The target is fixed before advanceTo() takes the lock again, so two threads advancing by 10
    // at once may both aim for the same moment instead of adding up to 20.
    void advance(Duration by) { advanceTo(now() + by); }

private:
    mutable std::mutex m_mutex;
    TimePoint m_now{};
    // Ordered by deadline, so begin() is the next call due.
    std::multimap<TimePoint, std::function<void()>> m_calls;
};

const QString kRoot = QStringLiteral("/media/user/M8");

// The callback keeps references to the clock and the vector, so both must outlive the sink. It
// records the clock's time, which for a trailing report is that call's deadline.
std::shared_ptr<CardChangeWatcher::Sink> makeSink(ManualClock &clock, std::vector<int> &reportsMs)
{
    return CardChangeWatcher::Sink::create(
        QStringLiteral("card-1"), kRoot,
        [&clock, &reportsMs](const QString &cardID) {
            EXPECT_EQ(cardID, QStringLiteral("card-1"));
            reportsMs.push_back(msOf(clock.now()));
        },
        clock);
}

} // namespace

TEST(CardChangeWatcherTest, ReportsOnlyChangesOutsideTopLevelBookkeepingFolders)
{
    struct Case {
        const char *name;
        QStringList paths;
        bool reported;
    };
    // A bookkeeping name counts only as the first part below the root, so Songs/.Trashes is
    // reported. The sibling case begins with the same text as the root (M81 against M8) and must
    // not be taken for a path inside it.
    const Case cases[] = {
        {"bookkeeping only",
         {kRoot + "/.Spotlight-V100/Store-V2/x", kRoot + "/.fseventsd/0001",
          kRoot + "/.Trashes/501/a.m8s", kRoot + "/.Trash-1000/files/b.wav",
          kRoot + "/.Trash/1000/c", kRoot + "/.Trashes"},
         false},
        {"bookkeeping and a song", {kRoot + "/.Trashes/501/a.m8s", kRoot + "/Songs/a.m8s"}, true},
        {"hidden file in Songs", {kRoot + "/Songs/.DS_Store"}, true},
        {"bookkeeping name further down", {kRoot + "/Songs/.Trashes/a.m8s"}, true},
        {"empty pieces dropped", {kRoot + "//.Trashes/a.m8s"}, false},
        {"the root itself", {kRoot}, true},
        {"the root and a slash", {kRoot + "/"}, true},
        {"a sibling of the root", {kRoot + "1/.Trashes/a.m8s"}, true},
        {"outside the root", {QStringLiteral("/elsewhere/.Trashes")}, true},
        {"no paths", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        std::vector<int> reports;
        const auto sink = makeSink(clock, reports);
        sink->handle(c.paths);
        // The first reportable change goes out inside handle() itself, so the clock need not move
        // and no call may be left waiting.
        EXPECT_EQ(reports.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(clock.pendingCalls(), 0u);
    }
}

TEST(CardChangeWatcherTest, ReportsAtMostOncePerWindowPlusOneTrailingReport)
{
    struct Case {
        const char *name;
        std::vector<int> eventsMs;
        std::vector<int> reportsMs;
    };
    // The window is 3000 ms. For events at 0, 1000 and 4000, the first is reported at once and the
    // second waits until 3000. That trailing report opens a new window, so the event at 4000 waits
    // until 6000. An event exactly 3000 after a report is already outside the window.
    const Case cases[] = {
        {"burst inside one window", {0, 1000, 2000, 2500}, {0, 3000}},
        {"events more than a window apart", {0, 3500}, {0, 3500}},
        {"event exactly a window later", {0, 3000}, {0, 3000}},
        {"event after a trailing report", {0, 1000, 4000}, {0, 3000, 6000}},
        {"first event", {7000}, {7000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        std::vector<int> reports;
        const auto sink = makeSink(clock, reports);
        for (const int t : c.eventsMs) {
            // Moving the clock first runs a trailing report that falls due before this event, as
            // the real order of time would.
            clock.advanceTo(atMs(t));
            sink->handle({kRoot + "/Songs/a.m8s"});
        }
        // A further minute lets the last trailing report run and would also reveal surplus ones.
        clock.advanceTo(atMs(c.eventsMs.back() + 60000));
        EXPECT_EQ(reports, c.reportsMs);
    }
}

TEST(CardChangeWatcherTest, StoppedOrDroppedSinkMakesNoTrailingReport)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "stopped");
        ManualClock clock;
        std::vector<int> reports;
        auto sink = makeSink(clock, reports);
        sink->handle({kRoot + "/Songs/a.m8s"});
        clock.advanceTo(atMs(1000));
        sink->handle({kRoot + "/Songs/b.m8s"});
        // The change at 1000 falls in the window opened at 0, so one trailing call now waits for
        // 3000. The clock keeps that call after the sink is stopped or dropped, and running it
        // must report nothing.
        ASSERT_EQ(clock.pendingCalls(), 1u);
        if (drop) {
            sink.reset();
        } else {
            sink->stop();
        }
        clock.advanceTo(atMs(10000));
        // Only the stopped sink is still there to receive another change, which it must ignore as
        // well.
        if (sink)
            sink->handle({kRoot + "/Songs/c.m8s"});
        EXPECT_EQ(reports, std::vector<int>{0});
    }
}

namespace {

// What a live watcher reported, recorded from its queue thread. holdNextReport() keeps the
// queue inside the next callback until release(), so the test can change the card while the
// watcher cannot read.
class Reports
{
public:
    struct Report {
        QString cardID;
        QString thread;
        bool onMainThread;
        int atMs;
    };

    // Without a clock, reports carry the time 0. The pointer is not owned, so the clock must
    // outlive this object.
    explicit Reports(const CardChangeWatcher::Clock *clock = nullptr) : m_clock(clock) {}

    // The function captures this object, so it must outlive the watcher. The report is stored
    // before the wait, which lets count() see it while the queue is held; waiting gives up the
    // mutex, so the test can still read and release.
    CardChangeWatcher::OnChange callback()
    {
        return [this](const QString &cardID) {
            std::unique_lock lock(m_mutex);
            m_reports.push_back({cardID, QThread::currentThread()->objectName(),
                                 QThread::currentThread() == qApp->thread(),
                                 m_clock ? msOf(m_clock->now()) : 0});
            m_held.wait(lock, [this] { return !m_hold; });
        };
    }

    std::size_t count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reports.size();
    }

    std::vector<Report> all() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }

    void holdNextReport()
    {
        const std::lock_guard lock(m_mutex);
        // The flag stays set until release(), so a test that returns early must still release, or
        // the watcher's thread stays blocked.
        m_hold = true;
    }

    void release()
    {
        {
            // Changed under the mutex so that a callback between checking the flag and going to
            // sleep cannot miss the notification.
            const std::lock_guard lock(m_mutex);
            m_hold = false;
        }
        m_held.notify_all();
    }

private:
    const CardChangeWatcher::Clock *m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_held;
    std::vector<Report> m_reports;
    bool m_hold = false;
};

class CardChangeWatcherLiveTest : public ::testing::Test
{
protected:
    // Lets the gathering delay pass whenever events are waiting for it, until `n` reports exist.
    bool deliverUntilReports(std::size_t n)
    {
        // Here `n` is the total since this recorder was made, not the number of new reports. The
        // clock moves only while a call is pending; repeated steps of kLatency also bring a
        // trailing report to its deadline.
        return test::waitUntil([&] {
            if (reports.count() >= n)
                return true;
            if (clock->pendingCalls() > 0)
                clock->advance(CardChangeWatcher::kLatency);
            return false;
        });
    }

    // A rename puts a finished file or tree in place in one step, without the separate create and
    // write events of writing it there. It fails between file systems, so both trees must be on
    // the same one. A failed assertion here leaves only this function, and the calling test goes
    // on.
    static void move(const QString &from, const QString &to)
    {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(from).toStdString(),
                                QFile::encodeName(to).toStdString(), error);
        ASSERT_FALSE(error) << error.message();
    }

    // Declared before the recorder, which takes its address, and therefore destroyed after it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Reports reports{clock.get()};
};

// Counts this process's open inotify and eventfd descriptors and watcher threads.
struct Resources {
    int descriptors = 0;
    int threads = 0;

    static Resources current()
    {
        namespace fs = std::filesystem;
        Resources r;
        for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
            // A descriptor can close between listing and reading, the listing's own included; with
            // an error code that gives an empty target instead of an exception.
            std::error_code error;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (target == "anon_inode:inotify" || target == "anon_inode:[eventfd]")
                ++r.descriptors;
        }
        // Linux keeps at most 15 bytes of a thread name, so the queue name is cut to match what
        // comm shows.
        const std::string osName = std::string(CardChangeWatcher::kQueueName).substr(0, 15);
        for (const auto &task : fs::directory_iterator("/proc/self/task")) {
            QFile comm(QString::fromStdString((task.path() / "comm").string()));
            // A thread that has ended since the listing can no longer be opened and is not
            // counted.
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == osName.c_str())
                ++r.threads;
        }
        return r;
    }
};

} // namespace

TEST_F(CardChangeWatcherLiveTest, ReportsNewFoldersAndChangesDeepInsideThemFromItsQueue)
{
    test::TestTree card;
    card.makeM8Card();
    test::TestTree outside;
    outside.writeFile("tree/b/c/old.m8s");
    outside.writeFile("one.m8s");
    outside.writeFile("two.m8s");

    CardChangeWatcher watcher(card.root(), QStringLiteral("card-1"), reports.callback(), clock);
    // Declared after the watcher, so it runs first when an assertion returns early: the queue is
    // let go before the watcher is destroyed.
    const auto releaseOnExit = qScopeGuard([this] { reports.release(); });
    ASSERT_TRUE(watcher.isWatching());

    // A whole folder tree moved onto the card.
    move(outside.path("tree"), card.path("Songs/tree"));
    ASSERT_TRUE(deliverUntilReports(1));
    // Ten seconds carry the clock beyond the 3000 ms window, so the next change is not held back
    // as a trailing report.
    clock->advance(10s);

    // A file moved into its deepest folder: that folder was watched when the tree arrived.
    reports.holdNextReport();
    move(outside.path("one.m8s"), card.path("Songs/tree/b/c/one.m8s"));
    ASSERT_TRUE(deliverUntilReports(2));
    clock->advance(10s);

    // While the watcher is held, a file deep in new folders: the inner folders exist before
    // their parent can be watched.
    card.writeFile("Songs/n/m/o/new.m8s");
    reports.release();
    ASSERT_TRUE(deliverUntilReports(3));
    clock->advance(10s);

    // No folder on this path existed when the watcher was built, so a fourth report proves that
    // the innermost one was picked up while handling the third.
    move(outside.path("two.m8s"), card.path("Songs/n/m/o/two.m8s"));
    ASSERT_TRUE(deliverUntilReports(4));

    for (const Reports::Report &r : reports.all()) {
        EXPECT_EQ(r.cardID, QStringLiteral("card-1"));
        EXPECT_EQ(r.thread, QString::fromLatin1(CardChangeWatcher::kQueueName));
        EXPECT_FALSE(r.onMainThread);
    }
}

TEST_F(CardChangeWatcherLiveTest, IgnoresBookkeepingFoldersOfACardReachedThroughALink)
{
    test::TestTree tree;
    const QString card = tree.mkdir("card");
    tree.writeFile("card/.Trashes/501/old.m8s");
    tree.mkdir("card/.Spotlight-V100");
    tree.mkdir("card/Songs");
    tree.writeFile("song.m8s");
    const QString link = tree.symlink(card, "link");

    // The watcher is given the link but must work with the real folder, because the bookkeeping
    // names are recognised by their place below the root.
    CardChangeWatcher watcher(link, QStringLiteral("card-1"), reports.callback(), clock);
    ASSERT_TRUE(watcher.isWatching());
    EXPECT_EQ(watcher.rootPath(), card);

    // These writes cover files in folders that were there from the start as well as new top-level
    // folders such as .fseventsd and .Trash-0.
    tree.writeFile("link/.Trashes/501/a.m8s");
    tree.writeFile("link/.Spotlight-V100/Store-V2/db");
    tree.writeFile("link/.fseventsd/0001");
    tree.writeFile("link/.Trash-0/files/b.wav");
    ASSERT_TRUE(test::waitUntil([&] { return clock->pendingCalls() > 0; }));
    clock->advance(CardChangeWatcher::kLatency);
    // A change that starts a new gathering delay shows that the batch above has been handled.
    ASSERT_TRUE(test::waitUntil([&] {
        tree.setModified("card/.Trashes", QDateTime::currentDateTime());
        return clock->pendingCalls() > 0;
    }));
    EXPECT_EQ(reports.count(), 0u);

    // A reported song shows that the earlier silence came from filtering and not from a watcher
    // that had stopped working.
    move(tree.path("song.m8s"), tree.path("link/Songs/song.m8s"));
    ASSERT_TRUE(deliverUntilReports(1));
}

TEST_F(CardChangeWatcherLiveTest, LostEventsReportAChangeAndFoldersCreatedMeanwhileAreWatched)
{
    test::TestTree card;
    card.mkdir(".Trashes");
    card.mkdir(".fseventsd");
    card.mkdir("Songs");
    test::TestTree outside;
    outside.writeFile("one.m8s");
    outside.writeFile("two.m8s");
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    // The queue length is a kernel setting that differs between machines, so it is read instead of
    // assumed.
    const int limit = limitFile.readAll().trimmed().toInt();
    ASSERT_GT(limit, 0);

    CardChangeWatcher watcher(card.root(), QStringLiteral("card-1"), reports.callback(), clock);
    const auto releaseOnExit = qScopeGuard([this] { reports.release(); });
    // Set before the first change, so that its report is the one that blocks the queue.
    reports.holdNextReport();
    move(outside.path("one.m8s"), card.path("Songs/one.m8s"));
    ASSERT_TRUE(deliverUntilReports(1));

    // While the watcher is held, more events than the kernel queues, all in bookkeeping
    // folders, then a new folder whose creation is lost with them.
    const QByteArray ignored[] = {QFile::encodeName(card.path(".Trashes")),
                                  QFile::encodeName(card.path(".fseventsd"))};
    // Runs limit + 1 times, one event more than the queue holds. The two folders alternate because
    // inotify merges identical successive events, and touching a single folder would never fill
    // the queue.
    for (int i = 0; i <= limit; ++i)
        ASSERT_EQ(::utimensat(AT_FDCWD, ignored[i % 2].constData(), nullptr, 0), 0);
    card.mkdir("Songs/late");
    clock->advance(10s);
    reports.release();
    ASSERT_TRUE(deliverUntilReports(2));
    clock->advance(10s);

    // The creation of Songs/late was lost, so this move is reported only if the watcher found the
    // folder by looking again after the overflow.
    move(outside.path("two.m8s"), card.path("Songs/late/two.m8s"));
    ASSERT_TRUE(deliverUntilReports(3));
}

TEST_F(CardChangeWatcherLiveTest, ReportsTheRootGoingAway)
{
    enum class Way { removed, movedAway, unmounted };
    const std::pair<Way, const char *> ways[] = {
        {Way::removed, "removed"}, {Way::movedAway, "moved away"}, {Way::unmounted, "unmounted"}};
    for (const auto &[way, name] : ways) {
        SCOPED_TRACE(name);
        test::TestTree tree;
        const QString root = tree.mkdir("card");
        const QByteArray rootBytes = QFile::encodeName(root);
        bool mounted = false;
        // Covers an early return while the file system is still mounted; it runs before the tree
        // is destroyed. The flag is cleared after a successful unmount so that it is not attempted
        // twice.
        const auto unmountOnExit = qScopeGuard([&] {
            if (mounted)
                ::umount2(rootBytes.constData(), MNT_DETACH);
        });
        if (way == Way::unmounted) {
            // Must come before the watcher is built, so that it watches the root of the mounted
            // file system and not the folder covered by it. Mounting needs privileges; without
            // them only this case is left out.
            mounted = ::mount("quillo-test", rootBytes.constData(), "tmpfs", 0, nullptr) == 0;
            if (!mounted) {
                std::cout << "[  SKIPPED ] cannot mount a file system here\n";
                continue;
            }
        }
        // A fresh recorder for each way, since a shared one would still count the reports of the
        // earlier rounds.
        Reports seen(clock.get());
        CardChangeWatcher watcher(root, QStringLiteral("card-1"), seen.callback(), clock);
        ASSERT_TRUE(watcher.isWatching());

        switch (way) {
        case Way::removed:
            ASSERT_TRUE(QDir().rmdir(root));
            break;
        case Way::movedAway:
            move(root, tree.path("moved"));
            break;
        case Way::unmounted:
            ASSERT_EQ(::umount(rootBytes.constData()), 0);
            mounted = false;
            break;
        }
        ASSERT_TRUE(test::waitUntil([&] {
            if (seen.count() > 0)
                return true;
            if (clock->pendingCalls() > 0)
                clock->advance(CardChangeWatcher::kLatency);
            return false;
        }));
        // The clock is shared between rounds, so calls still due are run now and do not count as
        // pending in the next one.
        clock->advance(10s);
    }
}

TEST_F(CardChangeWatcherLiveTest, StopEndsEverythingAndDropsAPendingTrailingReport)
{
    const Resources before = Resources::current();
    test::TestTree card;
    card.makeM8Card();
    test::TestTree outside;
    outside.writeFile("a.m8s");
    outside.writeFile("b.m8s");
    CardChangeWatcher watcher(card.root(), QStringLiteral("card-1"), reports.callback(), clock);
    ASSERT_TRUE(watcher.isWatching());
    // Polled, because the new thread may not show its name in /proc at once.
    ASSERT_TRUE(
        test::waitUntil([&] { return Resources::current().threads == before.threads + 1; }));

    move(outside.path("a.m8s"), card.path("Songs/a.m8s"));
    ASSERT_TRUE(deliverUntilReports(1));
    // The clock was not moved on after the first report, so this change falls inside its window.
    move(outside.path("b.m8s"), card.path("Songs/b.m8s"));
    // The gathering delay, then the trailing report waits for the end of the window.
    ASSERT_TRUE(test::waitUntil([&] { return clock->pendingCalls() > 0; }));
    clock->advance(CardChangeWatcher::kLatency);
    ASSERT_TRUE(test::waitUntil([&] { return clock->pendingCalls() > 0; }));

    // The trailing call is still waiting in the clock here. Advancing by a minute runs it, and the
    // count must stay at 1; the second stop() must do no harm.
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
    clock->advance(60s);
    watcher.stop();
    EXPECT_EQ(reports.count(), 1u);
    // Read once without polling: the thread and the descriptors must be gone by the time stop()
    // has returned.
    const Resources after = Resources::current();
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
}

TEST_F(CardChangeWatcherLiveTest, StopFromItsOwnCallbackEndsTheQueueOnceTheCallbackReturns)
{
    const Resources before = Resources::current();
    test::TestTree card;
    card.makeM8Card();
    std::atomic<int> reportCount = 0;
    // The callback needs the watcher it is being passed to, so it goes through a pointer that is
    // set after construction and before the first change on the card.
    CardChangeWatcher *self = nullptr;
    CardChangeWatcher watcher(
        card.root(), QStringLiteral("card-1"),
        [&](const QString &) {
            // Runs on the watcher's own thread, which cannot join itself, so the release of
            // resources is polled for below. The count rises after stop() to show that the
            // callback carries on to its end.
            self->stop();
            ++reportCount;
        },
        clock);
    self = &watcher;

    card.writeFile("Songs/a.m8s");
    ASSERT_TRUE(test::waitUntil([&] {
        if (clock->pendingCalls() > 0)
            clock->advance(CardChangeWatcher::kLatency);
        const Resources now = Resources::current();
        return reportCount == 1 && now.threads == before.threads &&
               now.descriptors == before.descriptors;
    }));
    card.writeFile("Songs/b.m8s");
    clock->advance(60s);
    EXPECT_EQ(reportCount, 1);
}

TEST_F(CardChangeWatcherLiveTest, DroppedFromItsOwnCallbackItsThreadIsJoinedBeforeAQuitEnds)
{
    test::TestTree card;
    card.makeM8Card();
    std::unique_ptr<CardChangeWatcher> watcher;
    std::binary_semaphore dropped{0};
    std::binary_semaphore finish{0};
    // The callback owns this value and the test keeps only a weak pointer, which expires when the
    // callback has been destroyed.
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> heldByCallback = held;
    watcher = std::make_unique<CardChangeWatcher>(
        card.root(), QStringLiteral("card-1"),
        [&, held = std::move(held)](const QString &) {
            // Destroys the watcher from inside its own callback, which then goes on using its
            // captures, so the function must stay alive longer than the watcher.
            watcher.reset();
            dropped.release();
            // Keeps the thread inside the callback until the test has seen it counted as pending
            // work.
            finish.acquire();
        },
        clock);

    card.writeFile("Songs/a.m8s");
    ASSERT_TRUE(test::waitUntil([&] {
        if (clock->pendingCalls() > 0)
            clock->advance(CardChangeWatcher::kLatency);
        return dropped.try_acquire();
    }));
    // Its thread is still inside the callback: a quit waits for it.
    EXPECT_GT(ModelWorkers::pendingInProcess(), 0);
    finish.release();
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    // Once the wait reports idle, the callback and its references to this test's locals must be
    // gone, or they could outlive the test.
    EXPECT_TRUE(heldByCallback.expired());
}

TEST_F(CardChangeWatcherLiveTest, MissingRootLeavesASilentWatcher)
{
    const Resources before = Resources::current();
    // The dots are removed from the text even though no part of the path exists, so rootPath()
    // still gives a tidy path.
    CardChangeWatcher watcher(QStringLiteral("/nonexistent-quillo/a/../card"),
                              QStringLiteral("card-1"), reports.callback(), clock);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(watcher.rootPath(), QStringLiteral("/nonexistent-quillo/card"));
    const Resources after = Resources::current();
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
}

namespace {

bool writeProcFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    // The text goes out in a single write, and a short write or -1 counts as failure.
    const bool ok = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::close(fd);
    return ok;
}

// Moves this (single-threaded) process into a user namespace of its own where it may hold at
// most `limit` inotify watches.
bool enterNamespaceWithWatchLimit(const char *limit)
{
    // The order matters: a process without privileges may write gid_map only after setgroups is
    // denied, and the limit belongs to the namespace just entered. The maps cover a single ID, 0
    // inside for 0 outside. The move cannot be undone, so callers make it in a child process.
    return ::unshare(CLONE_NEWUSER) == 0 && writeProcFile("/proc/self/setgroups", "deny") &&
           writeProcFile("/proc/self/uid_map", "0 0 1") &&
           writeProcFile("/proc/self/gid_map", "0 0 1") &&
           writeProcFile("/proc/sys/user/max_inotify_watches", limit);
}

bool canLowerWatchLimit()
{
    // Tries the move in a child, leaving this process in its own namespace. The child ends with
    // _Exit so that it neither runs exit handlers nor flushes output buffers copied from the
    // parent.
    const pid_t pid = ::fork();
    if (pid == 0)
        std::_Exit(enterNamespaceWithWatchLimit("3") ? 0 : 1);
    int status = 0;
    // A failed fork gives -1 and is ruled out before waitpid, where -1 would mean any child. A
    // child killed by a signal counts as failure too.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

TEST(CardChangeWatcherLimitTest, RunningOutOfWatchesIsLoggedAndTheWatchedPartStillReports)
{
    if (!canLowerWatchLimit())
        GTEST_SKIP() << "cannot lower the inotify watch limit here";
    test::TestTree card;
    // With the root and Songs this makes ten folders for three watches, so the limit is certain to
    // be reached.
    for (int i = 0; i < 8; ++i)
        card.mkdir(QStringLiteral("Songs/%1").arg(i));

    // The block runs in a child process, so the lowered limit ends with it. Exit codes 2, 3 and 4
    // tell which step failed: entering the namespace, starting to watch, or getting a report. The
    // new file lies directly in the root, which must therefore be among the watched folders.
    EXPECT_EXIT(
        {
            if (!enterNamespaceWithWatchLimit("3"))
                std::_Exit(2);
            auto clock = std::make_shared<ManualClock>();
            Reports reports(clock.get());
            CardChangeWatcher watcher(card.root(), QStringLiteral("card-1"), reports.callback(),
                                      clock);
            if (!watcher.isWatching())
                std::_Exit(3);
            card.writeFile("new.m8s");
            const bool reported = test::waitUntil([&] {
                if (clock->pendingCalls() > 0)
                    clock->advance(CardChangeWatcher::kLatency);
                return reports.count() > 0;
            });
            watcher.stop();
            std::_Exit(reported ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "Watch limit reached");
}

TEST(CardChangeWatcherSteadyClockTest, ReportsAfterTheGatheringDelay)
{
    test::TestTree card;
    card.makeM8Card();
    Reports reports;
    // No clock is passed, so the watcher uses its default one and the delay passes in real time.
    CardChangeWatcher watcher(card.root(), QStringLiteral("card-7"), reports.callback());
    ASSERT_TRUE(watcher.isWatching());
    // Taken before the write, so the measured time includes the whole gathering delay and cannot
    // come out shorter than it.
    const auto start = std::chrono::steady_clock::now();
    card.writeFile("Songs/a.m8s");
    ASSERT_TRUE(test::waitUntil([&] { return reports.count() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, CardChangeWatcher::kLatency);
    EXPECT_EQ(reports.all().front().cardID, QStringLiteral("card-7"));
}

} // namespace quillo
