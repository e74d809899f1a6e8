#pragma once

#include <QByteArray>

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillo::test {

// A lock every process of the machine sees (another CI run, a colleague's build): a file outside
// any test's temporary folder, locked (flock) for the life of the object. Taking it waits until
// the holder lets go or ends; CTest's timeout caps the wait. held() is false only when the file
// could not be opened.
class MachineLock
{
public:
    explicit MachineLock(QByteArray path) : m_path(std::move(path))
    {
        while (m_fd < 0) {
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (m_fd < 0)
                return;
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            // The holder before deletes the file as it lets go: a lock on a file no longer at
            // the path holds nothing.
            struct stat locked {
            };
            struct stat named {
            };
            if (::fstat(m_fd, &locked) != 0 || ::stat(m_path.constData(), &named) != 0 ||
                locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    // Deleted while still locked, so that /tmp keeps nothing; a process waiting for it then
    // finds it gone and makes it anew.
    ~MachineLock()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
    MachineLock(const MachineLock &) = delete;
    MachineLock &operator=(const MachineLock &) = delete;

    bool held() const { return m_fd >= 0; }

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace quillo::test
