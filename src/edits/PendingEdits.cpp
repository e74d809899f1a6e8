/*
 * Reads the manifests of the detected M8 cards on a worker and keeps the result as one map from
 * card ID to edits. load() gathers what the read needs before the worker starts; the worker reads
 * through a store object of its own, and a result callback logs failures and hands the map to
 * publish(). Entries also go when their card vanishes or the store is replaced, and changed() goes
 * out only when the map really changes.
 */
#include "edits/PendingEdits.h"

#include "cards/CardRegistry.h"
#include "cards/SharedPromise.h"
#include "core/AppSettings.h"
#include "edits/EditManifestStore.h"
#include "edits/Log.h"

#include <QDir>

#include <utility>

namespace quillo {

PendingEdits::PendingEdits(CardRegistry &cards, EditManifestStore *store, QObject *parent)
    : QObject(parent), m_cards(cards), m_store(store)
{
    // remove() counts what it took out, so a card that had no pending edits vanishes without a
    // signal.
    connect(&cards, &CardRegistry::cardVanished, this, [this](const QString &cardID) {
        if (m_byCard.remove(cardID) > 0)
            Q_EMIT changed();
    });
}

void PendingEdits::setStore(EditManifestStore *store)
{
    m_store = store;
    // Comes after the new pointer is set: listeners of changed() already see the new store, and a
    // load still running for another store fails the pointer check in load(), so it cannot refill
    // the map.
    publish({});
}

QFuture<void> PendingEdits::load()
{
    const SharedPromise<void> promise;
    // finish() is reached without a store, after a read and after a worker error alike, so the
    // future ends in each case and carries no failure.
    load([promise] { promise.finish(); });
    return promise.future();
}

void PendingEdits::load(Done done)
{
    if (!m_store) {
        done();
        return;
    }
    EditManifestStore *store = m_store;
    const QString storeBase = store->baseURL();
    QList<std::pair<QString, QString>> sets; // card id, set folder name
    for (const SDCard &card : m_cards.detectedCards()) {
        if (card.kind == SDCard::Kind::m8)
            sets.append({card.diskUtilUUID, card.setFolderName()});
    }
    struct Read {
        QHash<QString, QList<EditEntry>> edits;
        QList<std::pair<QString, QString>> failures; // card id, text
    };
    m_workers.run(
        [storeBase, sets](std::stop_token) {
            const EditManifestStore reader(storeBase);
            Read read;
            for (const auto &[id, setName] : sets) {
                // Caught per card: one unreadable manifest becomes a failure entry and the
                // remaining sets are still read.
                try {
                    const QList<EditEntry> edits = reader.pendingEdits(setName);
                    if (!edits.isEmpty())
                        read.edits.insert(id, edits);
                } catch (const std::exception &error) {
                    read.failures.append({id, QString::fromUtf8(error.what())});
                }
            }
            return read;
        },
        [this, store, storeBase, done](const Read &read) {
            for (const auto &[id, text] : read.failures) {
                qCWarning(lcEdits).noquote()
                    << "Pending edits of card" << id << "could not be loaded:" << text;
                m_cards.session(id).appendLog(
                    {QStringLiteral("Pending-edits load failed: ") + text});
                Q_EMIT loadFailed(id);
            }
            // Only the map depends on this check; failures above are reported even when the result
            // is dropped as out of date.
            if (m_store == store &&
                QDir::cleanPath(storeBase) == QDir::cleanPath(m_cards.settings().backupBaseURL()))
                publish(read.edits);
            done();
        },
        [done](std::exception_ptr) { done(); });
}

void PendingEdits::publish(const QHash<QString, QList<EditEntry>> &edits)
{
    if (m_byCard == edits)
        return;
    m_byCard = edits;
    Q_EMIT changed();
}

} // namespace quillo
