#pragma once

#include "core/ModelWorkers.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

namespace quillo {

class AppSettings;
class EditManifestStoreBox;

// Removes orphaned staged files of pending edits from every backup set of the current backup
// folder, one set after the other, off the GUI thread. Runs each time the main window's
// content appears and is cancelled when it goes. Before each set it reads the box's current
// store, so a folder change mid-run reaches the remaining sets. Failures are lines on
// standard output, never shown to the user. GUI thread.
class LaunchCleanup : public QObject
{
    Q_OBJECT

public:
    LaunchCleanup(AppSettings &settings, EditManifestStoreBox &editStoreBox,
                  QObject *parent = nullptr);
    ~LaunchCleanup() override;

    // Starts a run; a run under way is cancelled first. Entries changed after this moment
    // stay (they are being staged).
    void start();
    // start() as if it were `startedAt`.
    void startAsOf(const QDateTime &startedAt);
    // Stops the run after the set being cleaned.
    void cancel();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // The run ended, cancelled or not.
    void finished();

private:
    void cleanSet(quint64 run, QStringList sets, int index);
    void finish(quint64 run);

    AppSettings &m_settings;
    EditManifestStoreBox &m_box;
    ModelWorkers m_workers{this};
    std::stop_source m_stop;
    quint64 m_run = 0;
    bool m_running = false;
    QDateTime m_startedAt;
};

} // namespace quillo
