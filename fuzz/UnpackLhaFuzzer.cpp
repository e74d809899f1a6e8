// Hostile LHA archives through quillo-unpack's extraction into an empty folder. Aborts when
// anything but numbered regular files appears there, when they hold more bytes than the cap,
// when the listing passes its cap, or when anything but the helper's failure is thrown.

#include "FuzzSupport.h"
#include "helpers/unpack/LhaArchive.h"
#include "helpers/unpack/UnpackListing.h"
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace quillo::unpack;
using quillo::fuzz::check;

namespace {

bool isFileNumber(const char *name)
{
    if (name[0] < '1' || name[0] > '9')
        return false;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// The folder the archives go into, made once, emptied after each input.
int destination()
{
    static const int fd = [] {
        static char path[] = "/tmp/quillo-unpack-fuzz-XXXXXX";
        check(::mkdtemp(path) != nullptr, "temporary folder");
        std::atexit([] { ::rmdir(path); });
        return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }();
    check(fd >= 0, "temporary folder opened");
    return fd;
}

// Checks and removes what the extraction left.
void checkAndEmpty(int folderFd)
{
    DIR *folder = ::fdopendir(::dup(folderFd));
    check(folder != nullptr, "folder listed");
    ::rewinddir(folder);
    std::uint64_t total = 0;
    std::size_t count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        check(::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0, "entry found");
        check(S_ISREG(info.st_mode), "only regular files");
        check(isFileNumber(name.c_str()), "numbered names");
        total += static_cast<std::uint64_t>(info.st_size);
        ++count;
        check(::unlinkat(folderFd, name.c_str(), 0) == 0, "entry removed");
    }
    ::closedir(folder);
    check(count <= kMaxEntries, "entry cap");
    check(total <= kMaxTotalBytes, "byte cap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int folderFd = destination();
    const int archiveFd = ::memfd_create("archive", MFD_CLOEXEC);
    check(archiveFd >= 0, "archive file");
    check(::write(archiveFd, data, size) == static_cast<ssize_t>(size), "archive written");
    try {
        const std::string listing = extractLha(archiveFd, folderFd);
        check(listing.size() <= kMaxListingBytes, "listing cap");
    } catch (const Failure &) {
    }
    ::close(archiveFd);
    checkAndEmpty(folderFd);
    return 0;
}
