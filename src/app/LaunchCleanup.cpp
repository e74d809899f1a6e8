/*
 * Lists the backup sets on a worker, then cleans them as a chain: the callback after each set
 * starts the next index, until the index passes the end of the list. The run number and the
 * running flag tie callbacks to their run, so one left over from a cancelled or replaced run does
 * nothing. Either way a run ends, finish() announces it once.
 */
#include "app/LaunchCleanup.h"

#include "app/EditManifestStoreBox.h"
#include "backup/BackupRepository.h"
#include "core/AppSettings.h"
#include "edits/EditManifestStore.h"
#include "edits/StagingWorkFolder.h"

#include <iostream>

namespace quillo {
namespace {

void printLine(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

} // namespace

LaunchCleanup::LaunchCleanup(AppSettings &settings, EditManifestStoreBox &editStoreBox,
                             QObject *parent)
    : QObject(parent), m_settings(settings), m_box(editStoreBox)
{}

LaunchCleanup::~LaunchCleanup()
{
    m_stop.request_stop();
}

void LaunchCleanup::start()
{
    startAsOf(QDateTime::currentDateTimeUtc());
}

void LaunchCleanup::startAsOf(const QDateTime &startedAt)
{
    // The old run's finished() goes out before the number moves on; a late callback of run 1 then
    // meets m_run 2 and is dropped.
    cancel();
    const quint64 run = ++m_run;
    m_stop = std::stop_source();
    m_running = true;
    m_startedAt = startedAt;
    m_workers.run(
        m_stop,
        [base = m_settings.backupBaseURL()](std::stop_token) {
            QStringList sets;
            try {
                for (const BackupSet &set : BackupRepository(base).listBackupSets())
                    sets.append(set.folderName);
            } catch (const std::exception &error) {
                printLine(
                    QStringLiteral("[QuilloApp] Launch cleanup: could not list BackupSets: ") +
                    QString::fromUtf8(error.what()));
                // A listing that fails partway cleans nothing, and the empty list leads cleanSet
                // straight to finish().
                sets.clear();
            }
            return sets;
        },
        [this, run](const QStringList &sets) { cleanSet(run, sets, 0); });
}

void LaunchCleanup::cancel()
{
    if (!m_running)
        return;
    m_stop.request_stop();
    finish(m_run);
}

void LaunchCleanup::cleanSet(quint64 run, QStringList sets, int index)
{
    if (run != m_run || !m_running)
        return;
    if (index >= sets.size()) {
        finish(run);
        return;
    }
    m_workers.run(
        m_stop,
        [name = sets.at(index), store = m_box.store(),
         startedAt = m_startedAt](std::stop_token stop) {
            if (stop.stop_requested())
                return;
            // A failure ends the work on this set only; the chain still goes on to the next.
            try {
                StagingWorkFolder::removeOrphans(store->baseURL() + QStringLiteral("/.edits/") +
                                                 name);
                store->cleanupOrphanedStagedFiles(name, startedAt);
            } catch (const std::exception &error) {
                printLine(QStringLiteral("[QuilloApp] Launch cleanup failed for ") + name +
                          QStringLiteral(": ") + QString::fromUtf8(error.what()));
            }
        },
        [this, run, sets, index] { cleanSet(run, sets, index + 1); });
}

void LaunchCleanup::finish(quint64 run)
{
    if (run != m_run || !m_running)
        return;
    m_running = false;
    Q_EMIT finished();
}

} // namespace quillo
