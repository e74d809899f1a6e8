#pragma once

#include "browse/MacAddService.h"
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


// Staging a whole sample set onto a card: the members prepared for it, the planned rows and the
// outcome of a run. The planning and the staging themselves are services handed in (they grow
// with the adding of files from this computer); values here, any thread.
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

// The services the set staging model calls, each blocking (run on a worker).
struct Services {
    // One row per member in order; throws a UserFacingError with the text for the user.
    std::function<QList<Row>(const QList<Item> &members, const QString &folder,
                             const Context &context, const QSet<QUuid> &includeChanged)>
        plan;
    // Stages the rows: asks `cancelled` before each row and calls `progress` with the rows
    // handled after each; rows with an empty target, and with `skipTaken` those whose target is
    // not their desired path, are left out.
    std::function<Outcome(const QList<Row> &rows, bool skipTaken, const Context &context,
                          const std::function<void(int done)> &progress,
                          const std::function<bool()> &cancelled)>
        stage;
    // The card paths of "/Samples" and every folder below it in a version folder.
    std::function<QStringList(const QString &versionFolder)> cardFolders;
    // The folder choices offered for the target folder, from the listed folders and the target
    // paths that must be among them.
    std::function<QStringList(const QStringList &folders, const QStringList &targets)>
        folderChoices;
};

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
