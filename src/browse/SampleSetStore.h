#pragma once

#include "browse/SetItem.h"
#include "browse/VolumeLocation.h"
#include "core/ModelWorkers.h"
#include "core/MountTable.h"
#include "core/UserFacingError.h"
#include "samples/SampleEditStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillo {

// One of the user's sample sets: a named list of file references, with sets nested below it.
struct SampleSet {
    QUuid id;
    QString name;
    QDateTime createdAt;
    QList<SampleSet> children;
    QList<SetItem> items; // in set order

    // Drops the item with `itemID`; nothing when there is none.
    void removeItem(const QUuid &itemID);
    // Inserts `item` at `index` clamped into 0…items.size(); nothing when an item with its id
    // is already there.
    void insertItem(const SetItem &item, qsizetype index);
    // The names from a set of `sets` down to the set `id` (depth first, a set before its
    // subsets), after `prefix`; nothing when no set has that id.
    static std::optional<QStringList> namePath(const QList<SampleSet> &sets,
                                               const QStringList &prefix, const QUuid &id);

    // Equal when every field is, subsets and items element by element in order.
    friend bool operator==(const SampleSet &a, const SampleSet &b);
};

// Sets compared element by element (QList cannot tell for a type that holds itself).
bool sameSets(const QList<SampleSet> &a, const QList<SampleSet> &b);

// A file that a set may not reference: one that lives only in the application's own storage.
class SetItemRefused : public UserFacingError
{
public:
    SetItemRefused() : UserFacingError(QStringLiteral("SAVE A COPY FIRST")) {}
};

// Whether `path`, standardised (links not followed), lies below the generated-audio folder or
// the application's caches folder; a root itself is not below itself.
bool isInAppStorage(const QString &path, const QString &generatedFolder,
                    const QString &cachesFolder);

// "sets.json": the whole tree of sets and the TARGET set.
//
// One UTF-8 JSON object, indented, keys sorted: "sets" (array of sets), "targetID" (UUID text,
// left out when absent) and "version" (integer; 1 is written, a larger one is refused before
// anything else is read). A set: "children" (array of sets), "createdAt" (date), "id", "items"
// (array of items), "name", all required. An item: "addedAt" (date), "id" and "kind" ("mac" or
// "backup") required; "bookmark" (Base64), "fingerprint" ({"modified", "sha256", "size"}),
// "path", "relativePath", "setFolder", "versionFolder" and "volume" ({"path", "uuid"})
// optional, left out when absent and read as absent when null. UUIDs are written in upper
// case, dates as yyyy-MM-ddTHH:mm:ssZ (UTC), integers must be exact. Other members are ignored.
namespace SetsFile {

// The file does not read as sets; what() says where.
class DecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file whose "version" is above the one this build writes.
class NewerVersion : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Content {
    QList<SampleSet> sets;
    std::optional<QUuid> targetID;
};

inline constexpr qint64 kVersion = 1;
inline constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// Throws DecodingError or NewerVersion.
Content decode(const QByteArray &bytes);
QByteArray encode(const Content &content);

} // namespace SetsFile

// What a sample-set store reads besides its file; tests point it at their own.
struct SampleSetSources {
    QString mountInfoPath = MountTable::kMountInfoPath;
    VolumeLocator::Sources volumes;
};

// The user's sample sets, a tree of SampleSet values, and the TARGET set that files are added
// to by default. A store over a file reads it once when made and writes the whole file after
// every change, on a worker, one write at a time and the newest state last; a store without a
// file keeps its sets in memory. While loadError() is set every change is refused and nothing
// is written. GUI thread; locateItem() is blocking and runs on a worker.
class SampleSetStore : public QObject
{
    Q_OBJECT

public:
    enum class AddResult { added, alreadyPresent, refused };

    // Where a set item's file is now.
    struct Found {
        std::optional<QString> url; // absent when the store could name no file
        SampleEditStore::Availability availability = SampleEditStore::Availability::notFound;
        // A mac item found on its drive at another mount point: its new path.
        std::optional<QString> movedTo;

        friend bool operator==(const Found &, const Found &) = default;
    };

    using Sources = SampleSetSources;

    // An item and the id of the set that holds it directly.
    using Member = QPair<SetItem, QUuid>;

    // A store in memory.
    explicit SampleSetStore(QList<SampleSet> sets = {}, QObject *parent = nullptr);
    // A store over the sets file at `filePath`, read at once.
    SampleSetStore(const QString &filePath, Sources sources, QObject *parent = nullptr);
    ~SampleSetStore() override;

    // $XDG_DATA_HOME/Quillo/sets.json
    static QString defaultFilePath();

    const QList<SampleSet> &sets() const { return m_sets; }
    const std::optional<QUuid> &targetID() const { return m_targetID; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    // The text of the last failed write; cleared by the next one that worked.
    const std::optional<QString> &saveError() const { return m_saveError; }
    // Empty for a store in memory.
    const QString &filePath() const { return m_filePath; }
    // Whether a write is queued or running.
    bool isSaving() const;
    // Refuses every change from now on, as a file that could not be read does.
    void setLoadError(std::optional<QString> error);

    // The set with `id` anywhere in the tree.
    std::optional<SampleSet> findSet(const QUuid &id) const;
    // The set's own items in order, then with `includeSubsets` those of each child set, depth
    // first; empty when no set has `id`.
    QList<Member> items(const QUuid &id, bool includeSubsets) const;
    // Where the item `itemID` of set `setID` is now; backup items inside their version folder
    // under `backupBase`. A mac item found on its drive at another mount point gets that path
    // recorded (unless loadError() is set). Blocking.
    Found locate(const QUuid &itemID, const QUuid &setID, const QString &backupBase);
    // The same for an item in hand, recording nothing. Blocking; any thread.
    static Found locateItem(const SetItem &item, const QString &backupBase,
                            const Sources &sources = {});
    // What locates items on workers: locateItem() unless a store finds its files otherwise.
    // Safe to call from any thread once taken.
    using Locator = std::function<Found(const SetItem &item, const QString &backupBase)>;
    virtual Locator locator() const;

    // Appends `item` to the set unless the set's own items already hold the same file
    // (SetItem::isSameFile). A mac item on a removable drive gets its volume location.
    AddResult addItem(const SetItem &item, const QUuid &setID);
    // A new empty set named `name` (trimmed) at the top level or as the last subset of
    // `parent`; nothing while loadError() is set, for an empty name or a missing parent.
    std::optional<QUuid> createSet(const QString &name, const std::optional<QUuid> &parent);
    // Makes the set the TARGET, or clears it for nothing, and writes the file; an unknown set
    // changes nothing.
    void setTarget(const std::optional<QUuid> &id);
    // Gives the set the trimmed `name`; nothing for an empty name or an unknown set.
    void renameSet(const QUuid &id, const QString &name);
    // Removes the set with its subtree; the TARGET is cleared when it lay in that subtree.
    void deleteSet(const QUuid &id);
    // Applies `change` to the set wherever it lies and writes the file; false, changing
    // nothing, while loadError() is set or when no set has `id`.
    bool update(const QUuid &id, const std::function<void(SampleSet &)> &change);

Q_SIGNALS:
    // Sent before every change of the sets or the target.
    void aboutToChange();
    void setsChanged();
    void targetIDChanged();
    void saveErrorChanged();

protected:
    // Puts a whole tree in place, as a store that reads its sets does.
    void replaceSets(QList<SampleSet> sets);

private:
    struct SaveQueue;

    void load();
    // Queues a write of the current state.
    void save();
    void setSaveError(std::optional<QString> error);

    QString m_filePath;
    Sources m_sources;
    QList<SampleSet> m_sets;
    std::optional<QUuid> m_targetID;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    std::shared_ptr<SaveQueue> m_saveQueue;
    ModelWorkers m_workers{this};
};

} // namespace quillo
