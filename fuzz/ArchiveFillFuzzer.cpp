// Hostile archives written into a staging folder through the entry writer. The first byte picks
// the extension (0 zip, 1 adf, 2 adz); the rest is the archive. Aborts when the fill throws
// anything but a reader's failure or a file-system error, or when anything but regular files and
// folders, or anything outside the staging folder, appears.

#include "chip/ArchiveFormats.h"
#include "chip/ChipTuneService.h"
#include "core/UserFacingError.h"

#include <QString>

#include "FuzzSupport.h"
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

using namespace quillo;
using fuzz::check;

// Fills of these extensions never run a helper: the service only has to exist.
ChipTuneService::ChipTuneService(QStringList helperFolders)
    : m_helperFolders(std::move(helperFolders))
{}

std::optional<QString> ChipTuneService::findHelperNamed(const QString &) const
{
    return std::nullopt;
}

QByteArray ChipTuneService::runHelper(const QString &, const QStringList &, qsizetype, double,
                                      const CapClock &)
{
    std::abort();
}

namespace {

// The run's temporary folder: the archive file, and "archives" holding "staging" and "beside".
const std::string &workFolder()
{
    static const std::string &folder = []() -> const std::string & {
        const std::string &made = fuzz::workFolder("quillo-fill-fuzz-");
        check(::mkdir((made + "/archives").c_str(), 0700) == 0, "archives folder");
        check(::mkdir((made + "/archives/beside").c_str(), 0700) == 0, "sentinel folder");
        return made;
    }();
    return folder;
}

// Every item below `staging` is a regular file or a folder whose real path lies inside it.
void checkStaging(const std::filesystem::path &staging)
{
    namespace fs = std::filesystem;
    const fs::path real = fs::canonical(staging);
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(staging)) {
        const fs::file_status status = item.symlink_status();
        check(fs::is_regular_file(status) || fs::is_directory(status), "only files and folders");
        const fs::path inside = fs::canonical(item.path());
        const auto [end, unused] = std::mismatch(real.begin(), real.end(), inside.begin());
        check(end == real.end(), "inside the staging folder");
    }
    const fs::path archives = staging.parent_path();
    std::size_t count = 0;
    for (const fs::directory_entry &item : fs::directory_iterator(archives)) {
        (void)item;
        ++count;
    }
    check(count == 2, "nothing beside the staging folder");
    check(fs::is_empty(archives / "beside"), "sentinel folder untouched");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || data[0] > 2)
        return 0;
    static const char *const extensions[] = {"zip", "adf", "adz"};
    const std::string archive = workFolder() + "/archive." + extensions[data[0]];
    fuzz::writeFile(archive, data + 1, size - 1);

    const std::string staging = workFolder() + "/archives/staging";
    check(::mkdir(staging.c_str(), 0700) == 0, "staging folder");
    const ChipTuneService service(QStringList{});
    try {
        ArchiveService::Writer writer(QString::fromStdString(staging));
        const ArchiveService::SkippedTally skipped =
            ArchiveService::fill(QString::fromStdString(archive), writer,
                                 QString::fromStdString(workFolder() + "/archives"), service);
        for (const qint64 count : skipped)
            check(count > 0 && count <= 10000, "skipped counts");
    } catch (const UserFacingError &) {
    } catch (const std::system_error &) {
    }
    checkStaging(staging);
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return 0;
}
