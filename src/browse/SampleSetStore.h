#pragma once

#include "browse/SetItem.h"
#include "core/MountTable.h"
#include "core/UserFacingError.h"
#include "samples/SampleEditStore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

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

    friend bool operator==(const SampleSet &, const SampleSet &) = default;
};

// A file that a set may not reference: one that lives only in the application's own storage.
class SetItemRefused : public UserFacingError
{
public:
    SetItemRefused() : UserFacingError(QStringLiteral("SAVE A COPY FIRST")) {}
};

// Whether `path` lies in the generated-audio folder or in the application's caches folder.
bool isInAppStorage(const QString &path, const QString &generatedFolder,
                    const QString &cachesFolder);

// The user's sample sets, a tree of SampleSet values, and the TARGET set that files are added
// to by default. Holds them in memory; save() is where a store with a file writes it. While
// loadError() is set every change is refused. GUI thread; locateItem() is blocking and runs on
// a worker.
class SampleSetStore : public QObject
{
    Q_OBJECT

public:
    enum class AddResult { added, alreadyPresent, refused };

    // Where a set item's file is now.
    struct Found {
        std::optional<QString> url; // absent when it could not be found
        SampleEditStore::Availability availability = SampleEditStore::Availability::notFound;
    };

    // An item and the id of the set that holds it directly.
    using Member = QPair<SetItem, QUuid>;

    explicit SampleSetStore(QList<SampleSet> sets = {}, QObject *parent = nullptr);
    ~SampleSetStore() override;

    // The application's one store.
    static SampleSetStore &shared();

    const QList<SampleSet> &sets() const { return m_sets; }
    const std::optional<QUuid> &targetID() const { return m_targetID; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    // Set by the loading of the sets file; while set, every change is refused.
    void setLoadError(std::optional<QString> error);

    // The set with `id` anywhere in the tree.
    std::optional<SampleSet> findSet(const QUuid &id) const;
    // The set's own items in order, then with `includeSubsets` those of each child set, depth
    // first; empty when no set has `id`.
    QList<Member> items(const QUuid &id, bool includeSubsets) const;
    // Where the item `itemID` of set `setID` is now; backup items inside their version folder
    // under `backupBase`. Blocking.
    Found locate(const QUuid &itemID, const QUuid &setID, const QString &backupBase,
                 const QString &mountInfoPath = MountTable::kMountInfoPath) const;
    // The same for an item in hand. Blocking; any thread.
    static Found locateItem(const SetItem &item, const QString &backupBase,
                            const QString &mountInfoPath = MountTable::kMountInfoPath);
    // What locates items on workers: locateItem() unless a store finds its files otherwise.
    // Safe to call from any thread once taken.
    using Locator = std::function<Found(const SetItem &item, const QString &backupBase)>;
    virtual Locator locator() const;

    // Appends `item` to the set unless it already holds the same file: the same version and
    // normal card path for backup items, the same path for items of this computer.
    AddResult addItem(const SetItem &item, const QUuid &setID);
    // A new empty set named `name` (trimmed) at the top level or under `parent`; nothing while
    // loadError() is set, for an empty name or a missing parent.
    std::optional<QUuid> createSet(const QString &name, const std::optional<QUuid> &parent);
    // Makes the set the TARGET when it exists and differs from the current one.
    void setTarget(const std::optional<QUuid> &id);
    // Applies `change` to the set wherever it lies; false, changing nothing, while loadError()
    // is set or when no set has `id`.
    bool update(const QUuid &id, const std::function<void(SampleSet &)> &change);

Q_SIGNALS:
    // Sent before every change of the sets or the target.
    void aboutToChange();
    void setsChanged();
    void targetIDChanged();

protected:
    // Writes the sets out; false when that failed. The store in memory has nothing to write.
    virtual bool save() { return true; }
    // Puts a whole tree in place, as a store that reads its sets does.
    void replaceSets(QList<SampleSet> sets);

private:
    QList<SampleSet> m_sets;
    std::optional<QUuid> m_targetID;
    std::optional<QString> m_loadError;
};

} // namespace quillo
