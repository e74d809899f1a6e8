#pragma once

#include "core/BackupSet.h"
#include "core/ModelWorkers.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quillo {

class AppSettings;

// The browse screen's session: the backup sets of the backup folder (GUI thread). Lists them
// again whenever the backup folder setting changes.
class BrowseSessionViewModel : public QObject
{
    Q_OBJECT

public:
    explicit BrowseSessionViewModel(AppSettings &settings, QObject *parent = nullptr);

    const QList<BackupSet> &availableSets() const { return m_availableSets; }
    // The failure of the last listing; nothing after one that worked.
    const std::optional<QString> &listingError() const { return m_listingError; }
    // Lists the backup folder's sets again, off the GUI thread; availableSetsChanged follows.
    // Only the newest of overlapping listings publishes.
    void reloadSets();

Q_SIGNALS:
    void availableSetsChanged();

private:
    AppSettings &m_settings;
    QList<BackupSet> m_availableSets;
    std::optional<QString> m_listingError;
    quint64 m_generation = 0;
    ModelWorkers m_workers{this};
};

} // namespace quillo
