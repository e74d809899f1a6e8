#pragma once

#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "edits/EditEntry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quillo {

class EditManifestStore;

// The pending edits of one backup set, for one card: read from the set's manifest off the GUI
// thread when made. GUI thread.
class EditQueueViewModel : public QObject
{
    Q_OBJECT

public:
    // Starts reading the pending edits of `backupRootName` from `store`'s folder at once.
    // Without a store the queue stays empty.
    EditQueueViewModel(const EditManifestStore *store, QString backupRootName, SDCard card,
                       QString cardMountURL, QString rsyncPath, QObject *parent = nullptr);

    const QString &backupRootName() const { return m_backupRootName; }
    const SDCard &card() const { return m_card; }
    const QString &cardMountURL() const { return m_cardMountURL; }
    const QString &rsyncPath() const { return m_rsyncPath; }

    const QList<EditEntry> &edits() const { return m_edits; }
    bool isLoading() const { return m_isLoading; }
    // Why the manifest could not be read; nothing after a good read.
    const std::optional<QString> &loadError() const { return m_loadError; }

    // Reads the pending edits again.
    void load();

Q_SIGNALS:
    void editsChanged();
    void isLoadingChanged();

private:
    QString m_storeBase;
    QString m_backupRootName;
    SDCard m_card;
    QString m_cardMountURL;
    QString m_rsyncPath;
    QList<EditEntry> m_edits;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    quint64 m_generation = 0;

    // Last: its end requests stop before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
