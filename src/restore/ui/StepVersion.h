#pragma once

#include "backup/BackupRepository.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/BackupVersion.h"
#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"
#include "restore/ui/RestoreUiParts.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFileDialog;
class QStackedWidget;

namespace quillo {

class BackupTimelineView;
class BusyIndicator;
class CardRegistry;
class ComparisonView;
class LineText;
template <class Line> class M8AnnouncedLine;
class M8CellBar;
class M8GhostButton;
class PendingEdits;
class PendingEditsSheet;
class RestoreViewModel;
class VersionTrash;

// The restore wizard's version step: the chosen set's versions as a timeline, "Compare", the
// export progress, and the move of a version to the Trash under the trash rule. Choosing a
// version hands it to the restore model. GUI thread.
class StepVersion : public RestoreUi::StepPage
{
    Q_OBJECT

public:
    // The busy sets come from `cards`, the edit store from `pendingEdits`; `versionTrash`
    // moves versions to the Trash.
    StepVersion(RestoreViewModel &vm, CardRegistry &cards, PendingEdits &pendingEdits,
                VersionTrash &versionTrash, QWidget *parent = nullptr);

    // What the tab opens for a version: its browser sheet and its note editor. Without them
    // the timeline shows no browse and note buttons.
    struct TabActions {
        std::function<void(const BackupVersion &)> browse;
        std::function<void(const BackupVersion &)> editNote;
    };
    void setTabActions(TabActions actions);

    // Reads one set's pending edits (blocking); by default from the manifest store's folder.
    // Replaceable (tests).
    std::function<QList<EditEntry>(const QString &storeBase, const QString &setFolderName)>
        pendingReader;

    // The APPLY action of a version: the pending-edits sheet of the chosen set for the target
    // card; the wizard stays here.
    void openPendingQueue(const BackupVersion &version);
    PendingEditsSheet *pendingSheet() const;

    // Asks where to write the export of a version and calls `chosen` with the path; by default
    // a save dialog. Replaceable (tests).
    std::function<void(const BackupVersion &, std::function<void(const QString &)> chosen)>
        askExportDestination;

    // Why a version of the chosen set may not go to the Trash now, or nothing.
    std::optional<VersionTrashRefusal> trashRefusal(const BackupVersion &version) const;

    // Pending edits per version folder name of the chosen set.
    const QHash<QString, int> &pendingPerVersion() const { return m_pending; }
    // Recounts the pending edits of the chosen set (off the GUI thread).
    void refreshPendingCounts();
    // Bumped each time a recount is applied.
    quint64 pendingCountsGeneration() const { return m_appliedCounts; }

    const std::optional<VersionTrashRequest> &trashRequest() const { return m_trashRequest; }
    MoveVersionToTrashSheet *trashSheet() const { return m_trashSheet; }
    // The comparison sheet "Compare" opened, while it is open.
    ComparisonView *comparison() const;

    M8GhostButton *compareButton() const { return m_compare; }
    BackupTimelineView *timeline() const { return m_timeline; }
    // "NO VERSIONS" shows instead of the timeline.
    bool showsNoVersions() const;
    // Neither shows: the step came while the sets were being listed, and waits for the listing.
    bool awaitsListing() const { return m_awaitsListing; }
    LineText *noVersionsLine() const { return m_noVersions; }
    // The export area: shown, its percent text ("99%", empty without a percent), its status
    // (the outcome once there is one).
    bool showsExportArea() const;
    QString exportPercentText() const;
    QString exportStatusText() const;
    // The export's outcome, told as it appears.
    M8AnnouncedLine<LineText> *exportResultLine() const { return m_exportResult; }
    // Whole percent, truncated toward zero.
    static QString percentText(double fraction);

private:
    void sync();
    void syncExport();
    void select(const BackupVersion &version);
    void exportVersion(const BackupVersion &version);
    void requestTrash(const BackupVersion &version);
    void openComparison();

    RestoreViewModel &m_vm;
    CardRegistry &m_cards;
    PendingEdits &m_pendingEdits;
    VersionTrash &m_versionTrash;
    QHash<QString, int> m_pending;
    std::optional<QString> m_countedSet;
    quint64 m_countGeneration = 0;
    quint64 m_appliedCounts = 0;
    std::optional<VersionTrashRequest> m_trashRequest;
    QPointer<MoveVersionToTrashSheet> m_trashSheet;
    QPointer<ComparisonView> m_comparison;
    QPointer<PendingEditsSheet> m_pendingSheet;
    QPointer<QFileDialog> m_exportDialog;
    std::function<void(const QString &)> m_exportChosen;
    TabActions m_tabActions;
    std::optional<BackupVersion> m_selectPending;
    // The version whose export this step started, while it runs.
    std::optional<BackupVersion> m_exporting;
    bool m_awaitsListing = false;

    M8GhostButton *m_compare = nullptr;
    QStackedWidget *m_versionsArea = nullptr;
    LineText *m_noVersions = nullptr;
    BackupTimelineView *m_timeline = nullptr;
    QWidget *m_exportArea = nullptr;
    QWidget *m_percentRow = nullptr;
    M8CellBar *m_exportBar = nullptr;
    LineText *m_exportPercent = nullptr;
    BusyIndicator *m_exportSpinner = nullptr;
    LineText *m_exportStatus = nullptr;
    M8AnnouncedLine<LineText> *m_exportResult = nullptr;

    // Last: its end requests stop before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
