#pragma once

// What the fuzz targets share: the invariant check and a temporary folder per run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quillo::fuzz {

// Aborts, naming the invariant, unless `ok`.
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A fresh temporary folder "<temp>/<prefix>XXXXXX" made at the first call, removed when the
// fuzzer exits (the path itself is never destroyed, so it outlives the exit handler).
inline const std::string &workFolder(const char *prefix)
{
    static const std::string *folder = [prefix] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        check(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

// Writes the input to a new or emptied file.
inline void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "input file");
    check(::write(fd, data, size) == static_cast<ssize_t>(size), "input written");
    ::close(fd);
}

} // namespace quillo::fuzz
