/*
 * Lets a test sleep until a condition on files holds, woken by inotify when something below the
 * folder changes. Each turn looks at the condition, sleeps in poll(), then drains the events,
 * which also puts watches on new folders before the next look. A file written in a new folder
 * before its watch was on raises no event there, but that look can still find it.
 */
#include "support/TreeWatch.h"

#include "support/Wait.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace quillo::test {
namespace {

// An inotify descriptor on a folder and every folder below it, those made later too.
class TreeWatch
{
public:
    explicit TreeWatch(const QString &root) : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd >= 0)
            watchTree(root);
    }
    // Whether the root itself is watched.
    bool isOn() const { return !m_folders.isEmpty(); }
    ~TreeWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TreeWatch(const TreeWatch &) = delete;
    TreeWatch &operator=(const TreeWatch &) = delete;

    int fd() const { return m_fd; }

    // Reads the events that came and watches the folders they made.
    void drain()
    {
        alignas(inotify_event) char buffer[16384];
        ssize_t size = 0;
        // The descriptor is non-blocking, so read() returns -1 once the queue is empty, where a
        // blocking one would hang.
        while ((size = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                    event->len > 0)
                    watchTree(m_folders.value(event->wd) + u'/' + QFile::decodeName(event->name));
                // Records vary in length: a 16-byte header with a 16-byte name field puts the next
                // one 32 bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    void watchTree(const QString &root)
    {
        // Watched before it is listed: a subfolder made directly in it meanwhile raises an event
        // even if the listing misses it.
        watch(root);
        QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            watch(it.next());
    }

    void watch(const QString &folder)
    {
        // A folder already watched gives the same descriptor again, so the insert just renews its
        // path. Deletions are not in the mask and wake nobody.
        const int wd =
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd >= 0)
            m_folders.insert(wd, folder);
    }

    int m_fd;
    QHash<int, QString> m_folders;
};

} // namespace

bool waitUntilBelow(const QString &folder, const std::function<bool()> &condition,
                    std::stop_token stop, int endedFd)
{
    TreeWatch watch(folder);
    if (!watch.isOn()) {
        ADD_FAILURE() << "cannot watch " << folder.toStdString();
        return false;
    }
    // poll() cannot wait on a stop token, so the callback turns a stop into a readable descriptor.
    const int stopped = ::eventfd(0, EFD_CLOEXEC);
    const std::stop_callback onStop(stop, [stopped] { ::eventfd_write(stopped, 1); });
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    bool held = false;
    for (;;) {
        // Looked at once the watch is on, so no change goes unseen.
        held = condition();
        if (held || stop.stop_requested())
            break;
        // Worked out anew each turn, so a stream of unrelated changes does not push the deadline
        // back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // poll() ignores a negative descriptor, so an endedFd of -1 adds nothing to wait for.
        pollfd polled[] = {{watch.fd(), POLLIN, 0}, {stopped, POLLIN, 0}, {endedFd, POLLIN, 0}};
        const int ready = ::poll(polled, 3, int(std::max<qint64>(left.count(), 0)));
        if (ready == 0) {
            ADD_FAILURE() << "waited in vain for a change below " << folder.toStdString();
            break;
        }
        if (ready < 0 && errno != EINTR)
            break;
        // A stop or an event on endedFd ends the wait with false, but does not fail the test as
        // the timeout does.
        if (polled[1].revents != 0 || polled[2].revents != 0)
            break;
        watch.drain();
    }
    ::close(stopped);
    return held;
}

} // namespace quillo::test
