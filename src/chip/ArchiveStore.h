#pragma once

#include "chip/ArchiveFormats.h"
#include "chip/ChipFileNames.h"
#include "chip/ChipTuneService.h"
#include "chip/SharedRuns.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quillo::ArchiveService {

// The six lower-case extensions that count as archives (one list with the module-name rules).
using quillo::archiveExtensions;

// The file data the extraction folders may hold together.
inline constexpr qint64 kExtractionBudget = 2'147'483'648;
// A ".partial-" folder older than this (seconds) is a leftover.
inline constexpr qint64 kStagingLeftoverAge = 3'600;

// "$XDG_CACHE_HOME/Quillo/Archives": one folder per archive key, and ".partial-<UUID>" folders
// while one is filled. Not created here.
QString archivesFolder();

// Whether `path`, made absolute and cleaned, lies inside the archives folder (not the folder
// itself).
bool isExtractedArchivePath(const QString &path);

// An archive opened into its extraction folder.
struct Opened {
    QString folder;
    SkippedTally skipped; // reason -> count; empty when nothing was skipped

    // "<n> FILE[S] SKIPPED: <reasons sorted, joined by ", ">", or nothing for an empty tally.
    std::optional<QString> skippedSummary() const;

    bool operator==(const Opened &) const = default;
};

// Blocks; runs on a worker inside Extractions::extract. Returns the folder <archives>/<key>,
// reused (its date touched, its tally read from ".quillo-skipped.json") when it exists, else
// filled from `source` in a ".partial-" folder and published there by one rename; an extraction
// that finds the folder published by another when it renames discards its own copy and succeeds
// with its own tally. The first call of the process prunes first; every new extraction prunes
// after publishing. Both spare `keeping` and the key's folder. Throws the readers' failures,
// Failure, std::system_error or std::filesystem::filesystem_error, leaving no staging folder.
Opened extractArchive(const QString &source, const QString &key, const QStringList &keeping,
                      const ChipTuneService &service = ChipTuneService());

// Removes ".partial-" folders older than an hour, then the least recently used extraction
// folders not in `keeping` while their file data adds up to more than the budget. Sizes are
// summed over the whole tree, links not followed. Never throws. Blocking.
void pruneExtractions(const QStringList &keeping, std::chrono::system_clock::time_point now);

// Merges concurrent extractions of one archive key: a caller that comes while one runs waits
// for it and shares its result or its failure. The key is free again once the run ends, so a
// later call runs anew. Blocks on the caller's worker thread; any thread.
class Extractions
{
public:
    static Extractions &shared();

    Opened extract(const QString &key, const std::function<Opened()> &operation);
    // How many callers wait for the running extraction of `key`.
    int waiting(const QString &key) const;

private:
    SharedRuns<Opened> m_running;
};

} // namespace quillo::ArchiveService
