/*
 * Runs one unpack command and turns its outcome into an exit status. The mode word and the
 * argument count pick the branch in answer(), which opens the archive, hands it to the LHA or DMS
 * unpacker and returns the whole output as one string. A Failure thrown on the way is caught in
 * runUnpack, which writes its text to errFd, so outFd gets nothing unless the unpacking succeeded.
 */
#include "UnpackCommand.h"

#include "core/RegularFile.h"

#include "DmsImage.h"
#include "LhaArchive.h"
#include "UnpackListing.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace quillo::unpack {

namespace {

// Owns the descriptor of an open that must have succeeded.
class OpenFile
{
public:
    // `fd` is the open's result: -1 throws Failure with `failureText`.
    OpenFile(int fd, const char *failureText) : m_fd(fd)
    {
        if (m_fd < 0)
            throw Failure(failureText);
    }
    // Runs only for a valid descriptor, because a constructor that throws leaves no object to
    // destroy.
    ~OpenFile() { ::close(m_fd); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// False when the output is gone.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The whole file, or the too-large failure once it passes `limit`.
std::vector<std::uint8_t> readAtMost(int fd, std::size_t limit)
{
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
    for (;;) {
        // Keeps 65536 bytes free for each read; `size` counts the bytes read, bytes.size() the
        // room. After a first read of 1000 bytes, 64536 are free, so the buffer grows to 66536.
        if (bytes.size() - size < 65536)
            bytes.resize(size + 65536);
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure(kCannotReadText);
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
        // Checked after each read, so an endless input stops at most 65536 bytes past the limit.
        if (size > limit)
            throw Failure(kTooLargeText);
    }
    bytes.resize(size);
    return bytes;
}

std::string answer(std::span<const char *const> arguments)
{
    const std::string_view mode = arguments.empty() ? "" : arguments[0];
    if (mode == "lha" && arguments.size() == 3) {
        const OpenFile archive(RegularFile::openForReading(arguments[1]), kCannotReadText);
        const OpenFile destination(
            ::open(arguments[2], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
            kCannotWriteText);
        return extractLha(archive.get(), destination.get());
    }
    if (mode == "dms" && arguments.size() == 2) {
        const OpenFile archive(RegularFile::openForReading(arguments[1]), kCannotReadText);
        const std::vector<std::uint8_t> image =
            unpackDms(readAtMost(archive.get(), maxDmsFileBytes()));
        // The string carries binary data, zero bytes included, so its length alone marks the end.
        return {image.begin(), image.end()};
    }
    throw Failure("USAGE: QUILLO-UNPACK LHA ARCHIVE FOLDER | DMS ARCHIVE");
}

} // namespace

int runUnpack(std::span<const char *const> arguments, int outFd, int errFd)
{
    std::string reason;
    try {
        if (writeAll(outFd, answer(arguments)))
            return 0;
        reason = "COULD NOT WRITE THE ANSWER";
    } catch (const Failure &failure) {
        reason = failure.what();
    }
    // The result is ignored, as the status is 1 either way.
    writeAll(errFd, reason + "\n");
    return 1;
}

} // namespace quillo::unpack
