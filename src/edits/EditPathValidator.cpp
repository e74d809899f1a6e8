#include "edits/EditPathValidator.h"

#include "core/Cancellation.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int openForReading(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    return fd;
}

// Fills `buffer` until it is full or the file ends; returns the number of bytes read.
std::size_t readChunk(int fd, std::vector<char> &buffer, const QString &path)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(),
                                    QFile::encodeName(path).toStdString());
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace

EditPathError::EditPathError(Kind kind)
    : std::runtime_error("Copied content does not match the source file."), m_kind(kind)
{}

void EditPathValidator::verifySameContents(const QString &first, const QString &second,
                                           std::stop_token stop)
{
    FileDescriptor a{openForReading(first)};
    FileDescriptor b{openForReading(second)};
    throwIfStopped(stop);
    std::vector<char> chunkA(kChunkSize);
    std::vector<char> chunkB(kChunkSize);
    for (;;) {
        const std::size_t gotA = readChunk(a.fd, chunkA, first);
        const std::size_t gotB = readChunk(b.fd, chunkB, second);
        if (gotA != gotB || std::memcmp(chunkA.data(), chunkB.data(), gotA) != 0)
            throw EditPathError(EditPathError::Kind::contentsDiffer);
        if (gotA == 0)
            return;
        throwIfStopped(stop);
    }
}

} // namespace quillo
