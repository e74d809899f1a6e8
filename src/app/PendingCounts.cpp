/*
 * Counts a list of sets on a worker and hands the finished map to a second function, which
 * replaces the counts and emits the signal. The generation number taken at the start of a refresh
 * ties the two steps together.
 */
#include "app/PendingCounts.h"

#include "edits/EditManifestStore.h"

#include <QLoggingCategory>

namespace quillo {

namespace {
Q_LOGGING_CATEGORY(lcPending, "quillo.app.pending")
}

PendingCounts::PendingCounts(QObject *parent)
    : QObject(parent), m_reader([](const EditManifestStore &store, const QString &setName) {
          return store.pendingEdits(setName);
      })
{}

quint64 PendingCounts::refresh(const QStringList &setNames,
                               std::shared_ptr<EditManifestStore> store)
{
    const quint64 generation = ++m_generation;
    QStringList names = setNames;
    names.removeDuplicates();
    // The worker gets its own copies of the names and the reader, so a later setReader changes
    // only later refreshes.
    m_workers.run(
        [names, store = std::move(store), reader = m_reader](std::stop_token stop) {
            QMap<QString, int> counts;
            for (const QString &name : names) {
                // A null store leaves the map empty.
                if (stop.stop_requested() || !store)
                    break;
                try {
                    const qsizetype count = reader(*store, name).size();
                    if (count > 0)
                        counts.insert(name, static_cast<int>(count));
                } catch (const std::exception &error) {
                    qCWarning(lcPending)
                        << "Pending edits of" << name << "unreadable:" << error.what();
                }
            }
            return counts;
        },
        [this, generation](const QMap<QString, int> &counts) {
            // With refreshes 1 and 2 started, 1 finds m_generation at 2 and drops its map.
            if (generation != m_generation)
                return;
            m_counts = counts;
            m_published = generation;
            Q_EMIT published(generation);
        });
    return generation;
}

} // namespace quillo
