#pragma once

#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillo {

class EditManifestStore;

// The number of pending edits of each backup set, as the main window's content keeps it: only
// sets with at least one pending edit appear. A refresh reads the sets one after the other on a
// worker; refreshes may overlap, and only the newest one publishes, whenever the older ones
// end. GUI thread.
class PendingCounts : public QObject
{
    Q_OBJECT

public:
    // Reads the pending edits of one set; throws when they cannot be read. Called on a worker.
    using Reader =
        std::function<QList<EditEntry>(const EditManifestStore &store, const QString &setName)>;

    explicit PendingCounts(QObject *parent = nullptr);

    // Set folder name → pending edits (1 or more), by name.
    const QMap<QString, int> &counts() const { return m_counts; }
    // Refreshes published so far.
    quint64 publishedGeneration() const { return m_published; }

    // The store's own reader unless replaced.
    void setReader(Reader reader) { m_reader = std::move(reader); }

    // Counts the sets named (duplicates are counted once) in `store`; a set whose edits cannot
    // be read counts as none. Returns the refresh's generation.
    quint64 refresh(const QStringList &setNames, std::shared_ptr<EditManifestStore> store);

Q_SIGNALS:
    // The newest refresh ended and replaced the counts (also when they stayed the same).
    void published(quint64 generation);

private:
    ModelWorkers m_workers{this};
    Reader m_reader;
    QMap<QString, int> m_counts;
    quint64 m_generation = 0;
    quint64 m_published = 0;
};

} // namespace quillo
