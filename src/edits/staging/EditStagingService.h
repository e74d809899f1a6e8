#pragma once

#include "edits/EditEntry.h"
#include "edits/EditNameSuggester.h"
#include "samples/dsp/SampleProcessing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <optional>
#include <stop_token>

namespace quillo {

class EditManifestStore;

// Turns one edited sample into a pending edit of a backup set: checks the request, renders it in
// the card's format into the set's work folder on the backup drive, fingerprints the source
// where the edit needs it and hands entry and file to the pending-edits store. Keeps no state;
// blocking: call it on a worker (ModelWorkers), never the GUI thread.
namespace EditStagingService {

// What a stage sheet hands the service for one sample. The first ten fields are fixed when the
// request is made; the rest may be set afterwards.
struct Request {
    QString source;              // the file to render: in the backup version, or elsewhere
    ClosedRange range;           // seconds; the trim used when there is no recipe
    double originalDuration = 0; // seconds of the whole source
    EditMode mode = EditMode::saveAsNew;
    QString sourceVersionFolder; // "mac-folder" for a file from outside the backup
    QString sourceRelativePath;  // card path, or the placeholder of an outside file
    QString targetRelativePath;  // the card path the edit writes
    QString backupRootName;      // the backup set's folder name
    QStringList affectedSongs;   // card paths of the songs and instruments using the sample
    std::optional<QUuid> replacingEditID;       // the pending edit this one reworks
    QStringList backupPaths;                    // card paths present in the backup
    std::optional<SampleProcessing> processing; // the recipe; none for a plain trim
    bool dither = true;
    bool isFromMacFolder = false;
    std::optional<QString> newestVersionURL; // the set's newest version folder
    std::optional<GeneratorInfo> generator;
};

// Throws EditPathValidator::Error (invalidComponent) for a component of `path` longer than a
// card's name (kMaxCardNameUnits UTF-16 units). The sheets check typed names with it too.
void checkCardNameLengths(const QString &path);

// Stages `request` into `store` and returns the staged file's path. Throws, in the order it
// checks: Cancelled; EditPathValidator::Error for either path; EditManifestStore::Error
// (modeInvalid) for a target that is no .wav or an outside file not saved as new; for a new
// file the store's read errors and the target's refusals (TargetError, EditPathValidator::Error);
// the backup drive's absence; the fingerprint's and the render's errors; Cancelled after the
// render; the store's add or replace errors. Only the render stops on `stop`. Nothing is left in
// the work folder on any way out; the manifest changes only through the store's last step.
QString stage(const Request &request, const EditManifestStore &store, std::stop_token stop = {});

// The text a file's failure carries for a caught exception: the user-facing text, or the
// system's own for a failed system call ("No space left on device").
QString failureText(const std::exception_ptr &error);

// "2 songs, 1 instrument": how many of `paths` are songs and how many instruments (".m8i").
QString songInstrumentSummary(const QStringList &paths);

// The kind of archive a file of this computer was taken from, by its extension: "ZIP", "LHA"
// (lha, lzh), "DMS", or "ADF" for any other extension or none.
QString archiveBadge(const QString &path);

} // namespace EditStagingService
} // namespace quillo
