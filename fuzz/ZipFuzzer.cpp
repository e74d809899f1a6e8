// Hostile ZIP files and gzip members. The first byte picks the reader: even, the rest is a ZIP
// file, written to a temporary file, whose directory is read and whose files are all extracted
// into a temporary folder; odd, the rest is a gzip member decoded with a small limit. Aborts when
// a reader throws anything but its failure (an uncaught exception), when anything but a regular
// file appears in the folder or a file passes its entry's size, or when gunzip returns more than
// its limit.

#include "chip/ZipArchive.h"

#include <QString>

#include "FuzzSupport.h"
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quillo;
using fuzz::check;

namespace {

// Not a multiple of the decoder's 64 KiB steps, so the limit falls inside a step.
constexpr qint64 kGzipLimit = 300000;
// Declared sizes extracted per input at most, so one input stays quick.
constexpr qint64 kExtractBudget = 16 * 1024 * 1024;

// The run's temporary folder: the archive file and "out".
const std::string &workFolder()
{
    static const std::string &folder = []() -> const std::string & {
        const std::string &made = fuzz::workFolder("quillo-zip-fuzz-");
        check(::mkdir((made + "/out").c_str(), 0700) == 0, "output folder");
        return made;
    }();
    return folder;
}

// Checks every item of the output folder against the entry it came from, then removes it.
void checkAndEmpty(const std::string &out, const std::vector<qint64> &sizes)
{
    DIR *dir = ::opendir(out.c_str());
    check(dir != nullptr, "output folder");
    std::size_t seen = 0;
    while (const dirent *item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = out + "/" + name;
        struct stat status {
        };
        check(::lstat(path.c_str(), &status) == 0, "lstat");
        check(S_ISREG(status.st_mode), "only regular files");
        const unsigned long index = std::stoul(name);
        check(index < sizes.size(), "only files of entries");
        check(status.st_size <= sizes[index], "no file past its size");
        check(::unlink(path.c_str()) == 0, "unlink");
        ++seen;
    }
    ::closedir(dir);
    check(seen <= sizes.size(), "one file per entry");
}

void readZip(const std::uint8_t *data, std::size_t size)
{
    const std::string archive = workFolder() + "/archive.zip";
    const std::string out = workFolder() + "/out";
    fuzz::writeFile(archive, data, size);
    const ZipArchive::FileSource source(QString::fromStdString(archive));
    ZipArchive::Directory directory;
    try {
        directory = ZipArchive::readDirectory(source);
    } catch (const ZipArchive::Failure &) {
        return;
    }
    check(directory.entries.size() <= 10000, "entry cap");
    std::vector<qint64> sizes;
    qint64 budget = kExtractBudget;
    for (const ZipArchive::Entry &entry : directory.entries) {
        check(!entry.path.isEmpty(), "components");
        if (entry.isDirectory || entry.size > budget)
            continue;
        budget -= entry.size;
        const std::string destination = out + "/" + std::to_string(sizes.size());
        sizes.push_back(entry.size);
        try {
            ZipArchive::extract(entry, source, QString::fromStdString(destination));
        } catch (const ZipArchive::Failure &) {
        }
    }
    checkAndEmpty(out, sizes);
}

void readGzip(const std::uint8_t *data, std::size_t size)
{
    try {
        const QByteArray result = ZipArchive::gunzip(
            QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), kGzipLimit);
        check(result.size() <= kGzipLimit, "gzip limit");
    } catch (const ZipArchive::Failure &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        readGzip(data + 1, size - 1);
    else
        readZip(data + 1, size - 1);
    return 0;
}
