#pragma once

#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace quillo {

class CardRegistry;
class EditManifestStore;

// The pending edits of each detected M8 card, as its set's manifest in the current store lists
// them: only cards with at least one edit have an entry. One instance for the whole run, made by
// the shell over the card registry and handed to every screen that shows them; GUI thread. A card
// that leaves the detected cards loses its entry; a manifest that cannot be read leaves a line in
// the card's log and no entry.
class PendingEdits : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void()>;

    // `cards` must outlive the service, and `store` (may be null) until it is replaced.
    PendingEdits(CardRegistry &cards, EditManifestStore *store, QObject *parent = nullptr);

    EditManifestStore *store() const { return m_store; }
    // Drops every entry and takes `store` for the next load; loads nothing.
    void setStore(EditManifestStore *store);

    // Card ID → its pending edits.
    const QHash<QString, QList<EditEntry>> &byCard() const { return m_byCard; }

    // Reads the manifests of the detected M8 cards on a worker and publishes them, unless the
    // store or the backup folder changed meanwhile. Without a store it ends at once.
    QFuture<void> load();
    void load(Done done);

Q_SIGNALS:
    void changed();
    // A card's manifest could not be read; the line is in the card's log.
    void loadFailed(const QString &cardID);

private:
    void publish(const QHash<QString, QList<EditEntry>> &edits);

    CardRegistry &m_cards;
    EditManifestStore *m_store;
    QHash<QString, QList<EditEntry>> m_byCard;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
