/*
 * Watches a folder tree with inotify and reports changes outside the ignored top-level folders to
 * a callback, spaced by kReportWindow. A Queue owns one thread, on which poll waits for file
 * events, posted tasks and timers. An event passes from readEvents through handleEvent to record,
 * which gathers paths in a batch; after kLatency deliver gives the batch to the Sink, which
 * reports at once or schedules one trailing report. The callback runs on that thread too, so it
 * may stop or destroy the watcher, and the thread is then joined later from elsewhere.
 */
#include "core/CardChangeWatcher.h"

#include "core/Log.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillo {

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the call fail if a folder has been replaced by a file or link
// since it was listed. Overflow, unmount and ignored events are sent by the kernel without being
// asked for.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_DONT_FOLLOW;

// Paths kept per batch before its first relevant one; later ones cannot change the outcome.
constexpr qsizetype kMaxIgnoredPathsPerBatch = 64;

std::string joinPath(const std::string &dir, const char *name)
{
    // Joining to "/" with another slash would give "//name".
    return dir == "/" ? "/" + std::string(name) : dir + '/' + name;
}

QString resolvedRootPath(const QString &rootPath)
{
    const QFileInfo info(rootPath);
    // canonicalFilePath is empty for a path that does not exist. Events are later compared with
    // the root as text, so one resolved spelling is used throughout.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

// The watcher's serial queue: one worker thread that reads inotify, runs posted tasks and, with
// the steady clock, its own timers. Everything but the task and timer lists is touched only on
// that thread (or before it starts).
class CardChangeWatcher::Queue final : public CardChangeWatcher::Clock,
                                       public std::enable_shared_from_this<Queue>
{
public:
    Queue(const QString &rootPath, std::shared_ptr<Clock> injectedClock)
        : m_rootPath(rootPath), m_root(QFile::encodeName(rootPath).toStdString()),
          m_injectedClock(std::move(injectedClock))
    {}

    ~Queue() override
    {
        // The thread's lambda shares ownership of the queue, so the descriptors stay open while
        // run uses them. The last owner may be that thread itself; shutdown has moved m_thread out
        // by then, as destroying a joinable std::thread ends the program.
        if (m_inotifyFd >= 0)
            ::close(m_inotifyFd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    // Watches the whole tree and starts the thread; false leaves nothing running.
    bool start(const QString &cardID, OnChange onChange);
    // Stops the sink on the queue and ends the thread. Called on that thread (from its own
    // callback), it hands the thread back to be joined once the callback has returned.
    std::thread shutdown();

    TimePoint now() const override
    {
        return m_injectedClock ? m_injectedClock->now() : std::chrono::steady_clock::now();
    }

    void callAfter(Duration delay, std::function<void()> call) override;

private:
    void post(std::function<void()> task);
    void wake();
    void run();
    void runTasks();
    void runDueTimers();
    int pollTimeoutMs();
    void readEvents();
    void handleEvent(const inotify_event &event);
    // Adds watches for `top` and every folder below it, skipping the ignored top-level folders.
    // With `recordEntries`, everything found counts as changed (it may predate the watch).
    // Returns the watch of `top`, or -1.
    int watchTree(const std::string &top, bool recordEntries);
    int addWatch(const std::string &dir);
    void unwatchTree(const std::string &top);
    bool isIgnoredTopLevelPath(const std::string &path) const;
    void record(const std::string &path);
    void deliver();

    const QString m_rootPath;
    const std::string m_root;
    // Null means the steady clock, with timers kept in m_timers.
    const std::shared_ptr<Clock> m_injectedClock;
    std::shared_ptr<Sink> m_sink;
    int m_inotifyFd = -1;
    int m_wakeFd = -1;
    // Tells the root's own removal, which has to be reported, from that of a sub-folder.
    int m_rootWatch = -1;
    std::thread m_thread;

    std::mutex m_mutex; // guards m_tasks and m_timers
    std::deque<std::function<void()>> m_tasks;
    // Ordered by deadline, so begin() is the next one due; equal deadlines are all kept.
    std::multimap<TimePoint, std::function<void()>> m_timers;

    // Set and read on the queue's thread, so it needs no lock.
    bool m_quit = false;
    std::unordered_map<int, std::string> m_watches; // watch descriptor -> folder path
    // Not empty exactly while a call of deliver is pending.
    QStringList m_batch;
    bool m_batchRelevant = false;
    bool m_watchLimitLogged = false;
};

bool CardChangeWatcher::Queue::start(const QString &cardID, OnChange onChange)
{
    // Non-blocking, because readEvents reads until nothing is left; a blocking read would hold up
    // tasks and timers. After a failure the destructor closes what was opened.
    m_inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_inotifyFd < 0 || m_wakeFd < 0) {
        qCWarning(lcCore, "Cannot watch %s for changes: %s", qUtf8Printable(m_rootPath),
                  std::strerror(errno));
        return false;
    }
    m_sink = Sink::create(cardID, m_rootPath, std::move(onChange), *this);
    // Runs on the caller's thread before the queue's thread exists, so m_watches needs no lock and
    // changes made after start returns are seen. Files already there are no change, hence false.
    m_rootWatch = watchTree(m_root, false);
    if (m_rootWatch < 0)
        return false;
    // shared_from_this requires that a shared_ptr already owns the queue.
    m_thread = std::thread([self = shared_from_this()] { self->run(); });
    return true;
}

std::thread CardChangeWatcher::Queue::shutdown()
{
    // The thread was not started, or has been handed over before.
    if (!m_thread.joinable())
        return {};
    // A thread cannot join itself. Setting m_quit lets run finish its current pass and leave the
    // loop.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        // The thread ends after the callback returns and owns the queue until then.
        m_sink->stop();
        m_quit = true;
        return std::move(m_thread);
    }
    // Stopping the sink as a task keeps it on the queue's thread. Capturing `this` is enough,
    // since join below waits for the thread; once it returns, no callback is running or will
    // follow.
    post([this] {
        m_sink->stop();
        m_quit = true;
    });
    m_thread.join();
    return {};
}

void CardChangeWatcher::Queue::callAfter(Duration delay, std::function<void()> call)
{
    // The injected clock may fire on another thread or after the queue is gone. The weak pointer
    // covers the latter, and post brings the call back to the queue's thread.
    if (m_injectedClock) {
        m_injectedClock->callAfter(delay, [weak = weak_from_this(), call = std::move(call)] {
            if (const auto self = weak.lock())
                self->post(call);
        });
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_timers.emplace(std::chrono::steady_clock::now() + delay, std::move(call));
    }
    // The thread may be asleep with a longer timeout or none; waking it makes pollTimeoutMs take
    // the new deadline into account.
    wake();
}

void CardChangeWatcher::Queue::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    wake();
}

void CardChangeWatcher::Queue::wake()
{
    const uint64_t one = 1;
    // EAGAIN means that the counter is full. The descriptor is then readable anyway, so the thread
    // wakes and nothing is lost.
    if (::write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        qCWarning(lcCore, "Cannot wake the card change watcher: %s", std::strerror(errno));
}

void CardChangeWatcher::Queue::run()
{
    QThread::currentThread()->setObjectName(QString::fromLatin1(kQueueName));
    // The kernel keeps 15 characters of a thread's name.
    const std::string osName = std::string(kQueueName).substr(0, 15);
    ::pthread_setname_np(::pthread_self(), osName.c_str());

    while (!m_quit) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_inotifyFd, POLLIN, 0}};
        if (::poll(fds, 2, pollTimeoutMs()) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcCore, "Card change watcher for %s stopped: %s", qUtf8Printable(m_rootPath),
                      std::strerror(errno));
            // Nobody reads events from here on. A later shutdown finds the thread still joinable
            // and joins it, although its posted task no longer runs.
            m_sink->stop();
            return;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // Reading sets the counter back to 0; otherwise poll would return at once forever. It
            // comes before runTasks, so a task posted after the swap there raises the counter
            // again and is not slept through.
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN)
            readEvents();
        runTasks();
        runDueTimers();
    }
}

int CardChangeWatcher::Queue::pollTimeoutMs()
{
    const std::lock_guard lock(m_mutex);
    if (!m_tasks.empty())
        return 0;
    // -1 makes poll wait without limit.
    if (m_timers.empty())
        return -1;
    const auto wait = m_timers.begin()->first - std::chrono::steady_clock::now();
    if (wait <= Duration::zero())
        return 0;
    // Rounded up so that a timer is never woken for just before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    // poll takes an int. A longer wait is cut to INT_MAX milliseconds, after which the loop just
    // computes the rest anew.
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

void CardChangeWatcher::Queue::runTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        const std::lock_guard lock(m_mutex);
        // Tasks run without the lock, so they may post more. Those wait for the next pass, which
        // gives events and timers their turn in between.
        tasks.swap(m_tasks);
    }
    for (const auto &task : tasks)
        task();
}

void CardChangeWatcher::Queue::runDueTimers()
{
    // One timer is taken at a time and the list looked at again, since a call may add timers. The
    // lock is released before the call because callAfter takes the same mutex and would deadlock.
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard lock(m_mutex);
            if (m_timers.empty() || m_timers.begin()->first > std::chrono::steady_clock::now())
                return;
            call = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
        }
        call();
    }
}

void CardChangeWatcher::Queue::readEvents()
{
    // Aligned because the bytes are read in place as inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_inotifyFd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                qCWarning(lcCore, "Cannot read changes of %s: %s", qUtf8Printable(m_rootPath),
                          std::strerror(errno));
            return;
        }
        if (n == 0)
            return;
        for (const char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            handleEvent(*event);
            // Events vary in size: `len` counts the name with its padding, so the next header is
            // aligned again.
            p += sizeof(inotify_event) + event->len;
        }
    }
}

void CardChangeWatcher::Queue::handleEvent(const inotify_event &event)
{
    // Must come before the lookup, because an overflow event has no watch descriptor.
    if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost, folders created meanwhile among them: report and watch them now.
        qCWarning(lcCore, "Change events of %s overflowed; rescanning", qUtf8Printable(m_rootPath));
        record(m_root);
        // Adding a watch to a folder already watched returns its existing descriptor, so the known
        // part of the tree is just entered again.
        watchTree(m_root, false);
        return;
    }
    const auto it = m_watches.find(event.wd);
    // Events still queued for a folder that unwatchTree has dropped end here.
    if (it == m_watches.end())
        return;
    const std::string dir = it->second;
    // The kernel has removed this watch, after a deletion for instance, so the entry is stale.
    if (event.mask & IN_IGNORED) {
        m_watches.erase(it);
        return;
    }
    if (event.mask & IN_UNMOUNT) {
        record(dir);
        return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // A sub-folder's own removal is already known from its parent; the root has none.
        if (event.wd == m_rootWatch)
            record(dir);
        return;
    }
    // Without a name the event concerns the watched folder itself, such as a change of its
    // attributes.
    if (event.len == 0 || event.name[0] == '\0') {
        record(dir);
        return;
    }
    const std::string path = joinPath(dir, event.name);
    record(path);
    if (event.mask & IN_ISDIR) {
        // A watch follows the folder, not its path, and would go on reporting under the old name.
        // A move within the tree arrives as two events: the first drops the watches, the second
        // adds them under the new path. Deleted folders need no such step, as IN_IGNORED clears
        // them.
        if (event.mask & IN_MOVED_FROM)
            unwatchTree(path);
        if (event.mask & (IN_CREATE | IN_MOVED_TO))
            watchTree(path, true);
    }
}

int CardChangeWatcher::Queue::watchTree(const std::string &top, bool recordEntries)
{
    int topWatch = -1;
    // An explicit stack instead of recursion, so deep trees do not use up the call stack.
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        if (isIgnoredTopLevelPath(dir))
            continue;
        const int wd = addWatch(dir);
        if (wd < 0) {
            // Relies on addWatch leaving its errno intact. Watches set so far stay in use, and -1
            // is returned if `top` itself failed.
            if (errno == ENOSPC)
                return topWatch; // every further folder would fail the same way
            // One folder that cannot be watched, perhaps because it has just vanished, does not
            // end the walk.
            continue;
        }
        if (dir == top)
            topWatch = wd;
        // Assignment, not insertion: a folder already watched keeps its descriptor but may have a
        // new path.
        m_watches[wd] = dir;

        // Listed after the watch is in place, so nothing created in between is missed.
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // From here the listing owns `fd`, and closedir closes it; after a failure it has to be
        // closed by hand.
        DIR *listing = ::fdopendir(fd);
        if (!listing) {
            ::close(fd);
            continue;
        }
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string child = joinPath(dir, entry->d_name);
            bool isDir = entry->d_type == DT_DIR;
            // Some file systems do not fill in the type. lstat does not follow links, so a link to
            // a folder is not entered.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            // Has to come before the push below, which moves `child` away.
            if (recordEntries)
                record(child);
            if (isDir)
                pending.push_back(std::move(child));
        }
        ::closedir(listing);
    }
    return topWatch;
}

int CardChangeWatcher::Queue::addWatch(const std::string &dir)
{
    const int wd = ::inotify_add_watch(m_inotifyFd, dir.c_str(), kWatchMask);
    if (wd >= 0)
        return wd;
    // Logging may overwrite errno, which watchTree checks after the return, so it is saved here
    // and put back at the end.
    const int error = errno;
    if (error == ENOSPC) {
        if (!m_watchLimitLogged)
            qCWarning(lcCore,
                      "Watch limit reached (fs.inotify.max_user_watches) while watching %s; "
                      "changes below %s and further new folders go unnoticed",
                      qUtf8Printable(m_rootPath), dir.c_str());
        m_watchLimitLogged = true;
    } else if (dir == m_root || (error != ENOENT && error != ENOTDIR)) {
        // A folder below the root that is already gone again is no news.
        qCWarning(lcCore, "Cannot watch %s for changes: %s", dir.c_str(), std::strerror(error));
    }
    errno = error;
    return -1;
}

void CardChangeWatcher::Queue::unwatchTree(const std::string &top)
{
    // The slash keeps "/card/Songs2" watched when "/card/Songs" is dropped. Watches are keyed by
    // descriptor, so all of them are looked through.
    const std::string prefix = top + '/';
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second == top || it->second.starts_with(prefix)) {
            ::inotify_rm_watch(m_inotifyFd, it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

bool CardChangeWatcher::Queue::isIgnoredTopLevelPath(const std::string &path) const
{
    // The length test also makes sure that there is a character at the index read last.
    if (path.size() <= m_root.size() + 1 || !path.starts_with(m_root) || path[m_root.size()] != '/')
        return false;
    const std::string name = path.substr(m_root.size() + 1);
    // With root "/card", "/card/.Trashes" is ignored but "/card/Songs/.Trashes" is not. Skipping
    // the folder itself saves the watches for everything below it.
    return name.find('/') == std::string::npos &&
           isIgnoredTopLevelName(QFile::decodeName(QByteArray::fromStdString(name)));
}

void CardChangeWatcher::Queue::record(const std::string &path)
{
    // One relevant path already settles that the batch is reported.
    if (m_batchRelevant)
        return;
    QString decoded = QFile::decodeName(QByteArray::fromStdString(path));
    const bool relevant = m_sink->isRelevant(decoded);
    // The limit holds back ignored paths alone; a relevant one is still added to a full batch.
    if (!relevant && m_batch.size() >= kMaxIgnoredPathsPerBatch)
        return;
    const bool first = m_batch.isEmpty();
    m_batch.append(std::move(decoded));
    m_batchRelevant = relevant;
    // The delay runs from the first path and is not extended by later ones, so steady writing
    // cannot put off the delivery.
    if (first)
        callAfter(kLatency, [this] { deliver(); });
}

void CardChangeWatcher::Queue::deliver()
{
    // Emptying the batch and clearing the flag lets the next recorded path start a new batch with
    // its own timer.
    const QStringList paths = std::exchange(m_batch, {});
    m_batchRelevant = false;
    m_sink->handle(paths);
}

CardChangeWatcher::CardChangeWatcher(const QString &rootPath, const QString &cardID,
                                     OnChange onChange, std::shared_ptr<Clock> clock)
    : m_rootPath(resolvedRootPath(rootPath))
{
    auto queue = std::make_shared<Queue>(m_rootPath, std::move(clock));
    // If watching fails, m_queue stays null: the watcher then reports nothing and stop has nothing
    // to do.
    if (queue->start(cardID, std::move(onChange)))
        m_queue = std::move(queue);
}

CardChangeWatcher::~CardChangeWatcher()
{
    stop();
    // Still joinable just when stop ran inside the callback; otherwise shutdown has joined the
    // thread itself.
    if (!m_stoppedThread.joinable())
        return;
    if (std::this_thread::get_id() != m_stoppedThread.get_id()) {
        m_stoppedThread.join();
        return;
    }
    // Dropped from its own callback: a worker joins the thread, and a quit waits for that.
    ModelWorkers::runUnowned({}, [thread = std::make_shared<std::thread>(std::move(
                                      m_stoppedThread))](std::stop_token) { thread->join(); });
}

void CardChangeWatcher::stop()
{
    // The exchange makes a second stop do nothing, so m_stoppedThread is assigned once; assigning
    // over a joinable thread would end the program. The local pointer keeps the queue alive during
    // shutdown.
    if (const auto queue = std::exchange(m_queue, nullptr))
        m_stoppedThread = queue->shutdown();
}

bool CardChangeWatcher::isIgnoredTopLevelName(QStringView name)
{
    // The system's index, event log and trash folders; ".Trash" and ".Trash-<uid>" are the trash
    // folders Linux file managers keep on removable media.
    static const QStringList kIgnored = {
        QStringLiteral(".Spotlight-V100"),
        QStringLiteral(".fseventsd"),
        QStringLiteral(".Trashes"),
        QStringLiteral(".Trash"),
    };
    // ".Trash-1000" is ignored by its prefix, while ".Trash2" is not.
    return kIgnored.contains(name) || name.startsWith(u".Trash-");
}

std::shared_ptr<CardChangeWatcher::Sink>
CardChangeWatcher::Sink::create(QString cardID, QString rootPath, OnChange onChange, Clock &clock)
{
    // handle calls weak_from_this, which works only for a sink owned by a shared_ptr.
    return std::shared_ptr<Sink>(
        new Sink(std::move(cardID), std::move(rootPath), std::move(onChange), clock));
}

// The clock is held by reference and must outlive the sink. The queue passes itself and owns the
// sink.
CardChangeWatcher::Sink::Sink(QString cardID, QString rootPath, OnChange onChange, Clock &clock)
    : m_cardID(std::move(cardID)), m_rootPath(std::move(rootPath)), m_onChange(std::move(onChange)),
      m_clock(clock)
{}

bool CardChangeWatcher::Sink::isRelevant(const QString &path) const
{
    // A path outside the root cannot be matched to an ignored folder and counts as a change.
    if (!PathRules::isAtOrBelow(path, m_rootPath))
        return true;
    const QStringList parts =
        path.mid(m_rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The first component decides: below "/card", "/card/.Trashes/501/a" is ignored. The root
    // itself has no components and is relevant, which makes an overflow or an unmount count.
    return parts.isEmpty() || !isIgnoredTopLevelName(parts.first());
}

void CardChangeWatcher::Sink::handle(const QStringList &paths)
{
    if (m_stopped || paths.isEmpty())
        return;
    if (std::none_of(paths.begin(), paths.end(),
                     [this](const QString &path) { return isRelevant(path); }))
        return;
    const TimePoint now = m_clock.now();
    // The first change is reported at once, later ones within the window by one trailing report.
    // If the window were 2 s and the last report at 10 s, a change at 10.5 s would schedule a
    // report in 1.5 s, and another at 11 s would add nothing.
    if (m_lastReport && now - *m_lastReport < kReportWindow) {
        if (!m_trailingScheduled) {
            m_trailingScheduled = true;
            // The timer may outlive the sink, so it holds a weak pointer.
            m_clock.callAfter(kReportWindow - (now - *m_lastReport), [weak = weak_from_this()] {
                if (const auto sink = weak.lock())
                    sink->fireTrailing();
            });
        }
        return;
    }
    report(now);
}

void CardChangeWatcher::Sink::fireTrailing()
{
    // Cleared first, so that a change in the next window can schedule again.
    m_trailingScheduled = false;
    if (!m_stopped)
        report(m_clock.now());
}

void CardChangeWatcher::Sink::report(TimePoint now)
{
    // Set before the callback, so the window counts from the start of the report however long the
    // callback takes. A trailing report opens a new window in the same way.
    m_lastReport = now;
    // Calling an empty std::function would throw.
    if (m_onChange)
        m_onChange(m_cardID);
}

} // namespace quillo
