#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillo {

class ChipTuneService;

// Runs quillo-unpack: LHA and LZH archives into a scratch folder, DMS archives into a disk
// image. Stateless; the calls block, so they run on a worker, never on the GUI thread.
namespace UnpackHelper {

inline constexpr double kLHATimeout = 300;
inline constexpr qsizetype kLHAOutputCap = 33'554'432;
inline constexpr double kDMSTimeout = 60;
inline constexpr qsizetype kDMSOutputCap = 1'802'240;

// One archive member as the helper lists it.
struct Entry {
    enum class Kind { file, folder, link, unsupported };
    Kind kind = Kind::unsupported;
    QString file;     // for a file: the numbered file the helper wrote into the scratch folder
    QStringList path; // the member's path components; empty for a link or an unsupported one
    bool operator==(const Entry &) const = default;
};

// Runs quillo-unpack with `arguments` through ChipTuneService::runHelper and returns its
// standard output. Throws ArchiveService::Failure "QUILLO-UNPACK IS MISSING FROM THE APP"
// before anything runs when the helper is not installed, else the runner's failures.
QByteArray run(const ChipTuneService &service, const QStringList &arguments, double timeoutSeconds,
               qsizetype outputCap);

// Unpacks the LHA or LZH archive at `archive` into the existing folder `scratch` and returns
// its members in order. Throws ArchiveService::Failure "THIS ARCHIVE IS DAMAGED" for a listing
// it cannot read, and what run() throws.
std::vector<Entry> extractLHA(const ChipTuneService &service, const QString &archive,
                              const QString &scratch);

// The members of the helper's JSON listing, numbered files taken to be in `scratch`. Throws
// ArchiveService::Failure "THIS ARCHIVE IS DAMAGED" for anything that is not a valid listing.
std::vector<Entry> decodeListing(const QByteArray &json, const QString &scratch);

} // namespace UnpackHelper

} // namespace quillo
