#pragma once

#include "browse/MacAddService.h"
#include "core/UserFacingError.h"
#include "edits/EditEntry.h"
#include "samples/SavedSampleEdit.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <variant>

namespace quillo {

class BackupVersionsInUse;

// Staging a whole sample set onto a card as new files: the members prepared for it, the plan
// (a status and a free card path per member) and the run that stages the planned rows into the
// backup set's pending edits. No state between calls; the blocking functions run on a worker.
namespace SetStagingService {

using Handling = MacAddService::Handling;
using Failure = MacAddService::Failure;
using Context = MacAddService::Context;

// The member is a file of the target card's own version.
struct CardVersion {
    QString versionFolder;
    QString relativePath; // card path below the version folder
    friend bool operator==(const CardVersion &, const CardVersion &) = default;
};
// The member is staged as a file from outside the card, under this placeholder folder.
struct MacLike {
    QUuid placeholderFolderID;
    friend bool operator==(const MacLike &, const MacLike &) = default;
};
using Source = std::variant<CardVersion, MacLike>;

// A set member prepared for staging.
struct Item {
    QUuid id;
    QString name;
    std::optional<QString> url; // where its file is; absent when not found
    Source source = MacLike{};
    std::optional<SavedSampleEdit> edit;
    bool fileChanged = false; // the file differs from the fingerprint its edit kept
    std::optional<QString> versionURL;
};

struct Status {
    enum class Kind { refused, edited, asIs, missing, fileChanged };
    Kind kind = Kind::asIs;
    QString text; // refused: why
    friend bool operator==(const Status &, const Status &) = default;
};

// One planned member.
struct Row {
    Item item;
    Status status;
    QString desired; // the card path the member asks for
    QString target;  // the card path the plan gave it; empty when it is not staged
    std::optional<Handling> handling;
};

struct Outcome {
    int added = 0;
    int skipped = 0;
    QStringList changed;
    QList<Failure> failures;
    bool cancelled = false;
};

// Thrown by stageRow() when the file no longer matches the fingerprint its edit kept; a run
// counts it as changed and skipped, never as a failure.
class FileChanged : public UserFacingError
{
public:
    FileChanged() : UserFacingError(QStringLiteral("FILE CHANGED SINCE ITS EDIT")) {}
};

// Edits reach the store in batches of this many (one manifest save each).
inline constexpr int kBatchSize = 50;

// One row per member, in order: its status, the card path its name asks for below `folder`
// and, for the rows that go (edited or as is), a free target that no other row, no pending or
// applied edit and no file of the newest version holds. Probes every present file. Throws
// EditStagingService::TargetError (outsideSamples) for a folder outside "/Samples",
// EditNameSuggester::Error when a row finds no free name, and what the store throws.
QList<Row> plan(const QList<Item> &members, const QString &folder, const Context &context,
                const QSet<QUuid> &includeChanged);

// Stages the rows in order into a work folder on the backup drive and commits them to the
// pending edits in batches of kBatchSize; the version folders the rows read stay held for the
// run. `cancelled` (asked before each row) or `stop` ends the run after the current row,
// committing what was staged; `progress` gets the rows handled after each. Rows with an empty
// target, and with `skipTaken` those whose target is not their desired path, are skipped.
// Never throws a failure of its own: each lands in the outcome (a failed backup location or work
// folder fails every row with its text). What a callback throws leaves it, the holds and the
// work folder given up. The holds are taken in `versionsInUse`; none: the shared registry.
Outcome stage(const QList<Row> &rows, bool skipTaken, const Context &context,
              const std::function<void(int done)> &progress, const std::function<bool()> &cancelled,
              std::stop_token stop = {}, BackupVersionsInUse *versionsInUse = nullptr);

// One staged row: its edit and the file waiting in the work folder.
struct StagedRow {
    EditEntry entry;
    QString file;
};
// Writes the row's card-format WAV into `workFolder` (rendered with its saved edit, else
// copied or converted) and builds its save-as-new edit. Throws EditManifestStore::Error
// (modeInvalid, "THE FILE IS NOT THERE") for a row without a file or handling or with a source
// path that could leave its version, FileChanged, and what fingerprinting, measuring,
// rendering or MacAddService::stageFile throw (Cancelled when `stop` fires in the render).
StagedRow stageRow(const Row &row, const Context &context, const QString &workFolder,
                   std::stop_token stop = {});

// The file's readable length in seconds at its own rate. Throws AudioFileError.
double originalDuration(const QString &url);

// The services the set staging model calls, each blocking (run on a worker).
struct Services {
    // One row per member in order; throws a UserFacingError with the text for the user.
    std::function<QList<Row>(const QList<Item> &members, const QString &folder,
                             const Context &context, const QSet<QUuid> &includeChanged)>
        plan;
    // Stages the rows: asks `cancelled` before each row and calls `progress` with the rows
    // handled after each; rows with an empty target, and with `skipTaken` those whose target is
    // not their desired path, are left out. `stop` also ends a render under way.
    std::function<Outcome(const QList<Row> &rows, bool skipTaken, const Context &context,
                          const std::function<void(int done)> &progress,
                          const std::function<bool()> &cancelled, std::stop_token stop)>
        stage;
    // The card paths of "/Samples" and every folder below it in a version folder.
    std::function<QStringList(const QString &versionFolder)> cardFolders;
    // The folder choices offered for the target folder, from the listed folders and the target
    // paths that must be among them.
    std::function<QStringList(const QStringList &folders, const QStringList &targets)>
        folderChoices;
};

// plan(), stage() holding in `versionsInUse` (none: the shared registry) and
// StagingFolders::cardFolders(); the staging folder rule for the choices. The registry outlives
// every run.
Services services(BackupVersionsInUse *versionsInUse = nullptr);

// SHA-256 fingerprints of files, kept while a file's size, modification time and inode stay
// the same. Thread-safe.
class FingerprintCache
{
public:
    // The file's fingerprint, computed on a miss. Throws what FileFingerprint::compute throws.
    FileFingerprint fingerprint(const QString &path, std::stop_token stop = {});

private:
    std::mutex m_mutex;
    QHash<QString, FileFingerprint> m_fingerprints;
};

} // namespace SetStagingService

} // namespace quillo
