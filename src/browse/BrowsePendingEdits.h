#pragma once

#include "core/BackupSet.h"
#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"
#include "edits/PendingEditRow.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class BrowseSessionViewModel;
class EditManifestStore;

// The browse tab's pending edits: every set's counts for the sidebar and the timeline, and the
// panel that lists one set's edits in place of its version. The session makes one, owns it and
// hands it to the panel; it reads the listed sets and the backup folder from the session and
// leaves the session's location when the panel opens. GUI thread; reads run on its workers.
class BrowsePendingEdits : public QObject
{
    Q_OBJECT

public:
    explicit BrowsePendingEdits(BrowseSessionViewModel &session);

    // The session whose sets these are: what is shown and played, for the panes of the panel.
    BrowseSessionViewModel &session() const { return m_session; }

    // MARK: counts of the sidebar

    const QHash<QString, int> &pendingEditCounts() const { return m_pendingEditCounts; }
    const QHash<QString, QHash<QString, int>> &pendingEditPerVersion() const
    {
        return m_pendingEditPerVersion;
    }
    const QHash<QString, QHash<QString, QStringList>> &pendingFilesPerVersion() const
    {
        return m_pendingFilesPerVersion;
    }
    // Counts every set's pending edits on a worker and publishes the three counts in one step,
    // unless a newer pass, a new load of the sets or another backup folder overtook it. The
    // first such pass of the run with sets present and every manifest read also prunes the
    // generated-audio folder of files older than 7 days that no pending edit needs.
    void reloadPendingCounts(std::shared_ptr<EditManifestStore> store,
                             std::function<void()> done = {});
    // Empties the three counts.
    void clearPendingCounts();
    // Whether this run's prune of the generated-audio folder has started. GUI thread.
    static bool didPruneGenerated();
    static void resetDidPruneGeneratedForTests();

    // MARK: the panel

    const std::optional<QString> &pendingSetName() const { return m_pendingSetName; }
    const QList<EditEntry> &pendingEntries() const { return m_pendingEntries; }
    const std::optional<QUuid> &selectedPendingID() const { return m_selectedPendingID; }
    const std::optional<QString> &pendingError() const { return m_pendingError; }
    const QHash<QUuid, QString> &stagedURLs() const { return m_stagedURLs; }
    const QStringList &appliedTargets() const { return m_appliedTargets; }
    // The panel's rows, newest first; they change with pendingEditsChanged.
    const QList<PendingEditRow> &pendingRows() const { return m_pendingRows; }
    // The panel's row selection.
    void setSelectedPendingID(std::optional<QUuid> id);
    std::optional<EditEntry> selectedPendingEntry() const;
    std::optional<QString> stagedURL(const QUuid &id) const;
    // The targets of the other pending edits, in manifest order.
    QStringList otherPendingTargets(const QUuid &id) const;
    // Reads the shown set's pending edits, applied targets and staged files on a worker and
    // publishes them in one step; without a store or a shown set it empties the rows. A failed
    // read only sets pendingError. Only the newest reload publishes; `done` runs when this one
    // ended, published or not.
    void reloadPendingEdits(std::shared_ptr<EditManifestStore> store,
                            std::function<void()> done = {});
    // Whether a reload is on its way: the rows are not yet those of the newest.
    bool isReadingPendingEdits() const { return m_readGeneration != m_pendingGeneration; }
    // The file of this computer behind an edit when it still holds the recorded content
    // (hashed on a worker); nothing otherwise. A newer check drops the answer of an older one.
    void checkMacSource(const EditEntry &entry, std::function<void(std::optional<QString>)> done);
    // Retargets or discards a pending edit of the shown set on a worker; when the store took
    // it, reloads the edits and the counts, then posts editsDidChange (no object). A refusal
    // only sets pendingError. Rename answers whether the target changed.
    void renamePendingTarget(const QUuid &id, const QString &newTarget,
                             std::shared_ptr<EditManifestStore> store,
                             std::function<void(bool)> done = {});
    void discardPendingEdit(const QUuid &id, std::shared_ptr<EditManifestStore> store,
                            std::function<void()> done = {});
    // Shows the set's pending edits in place of the version (whose tree stays) or the folder
    // (whose tree goes) and selects the first row once they are read.
    void showPendingEdits(const BackupSet &set, std::shared_ptr<EditManifestStore> store,
                          std::function<void()> done = {});
    // Empties the panel's state, also when none is open.
    void clearPendingPanel();

Q_SIGNALS:
    // pendingEditCounts, pendingEditPerVersion or pendingFilesPerVersion.
    void pendingCountsChanged();
    // pendingSetName, pendingEntries, selectedPendingID, pendingError, stagedURLs or
    // appliedTargets.
    void pendingEditsChanged();

private:
    void changePendingEdit(std::shared_ptr<EditManifestStore> store,
                           std::function<void(const EditManifestStore &, const QString &)> change,
                           std::function<void(bool)> done);

    BrowseSessionViewModel &m_session;

    QHash<QString, int> m_pendingEditCounts;
    QHash<QString, QHash<QString, int>> m_pendingEditPerVersion;
    QHash<QString, QHash<QString, QStringList>> m_pendingFilesPerVersion;
    std::stop_source m_countsTask{std::nostopstate};
    quint64 m_countsGeneration = 0;

    std::optional<QString> m_pendingSetName;
    QList<EditEntry> m_pendingEntries;
    std::optional<QUuid> m_selectedPendingID;
    std::optional<QString> m_pendingError;
    QHash<QUuid, QString> m_stagedURLs;
    QStringList m_appliedTargets;
    QList<PendingEditRow> m_pendingRows;
    quint64 m_pendingGeneration = 0;
    quint64 m_readGeneration = 0; // the newest reload that ended
    quint64 m_macSourceGeneration = 0;

    ModelWorkers m_workers{this};
};

} // namespace quillo
