#pragma once

#include "core/BackupSet.h"

#include <QList>
#include <QObject>

namespace quillo {

class AppSettings;

// The browse screen's session: the backup sets of the backup folder (GUI thread).
class BrowseSessionViewModel : public QObject
{
    Q_OBJECT

public:
    explicit BrowseSessionViewModel(AppSettings &settings, QObject *parent = nullptr);

    const QList<BackupSet> &availableSets() const { return m_availableSets; }
    // Lists the backup folder's sets again, off the GUI thread; availableSetsChanged follows.
    void reloadSets();

Q_SIGNALS:
    void availableSetsChanged();

private:
    AppSettings &m_settings;
    QList<BackupSet> m_availableSets;
};

} // namespace quillo
