/*
 * Builds the wizard page on which a version is picked and keeps it in step with the restore model.
 * Signals of the model, the selection and the card registry lead to sync or syncExport, which
 * derive the display from the current state instead of patching it. Row actions return from the
 * timeline as callbacks; a plain selection waits one event-loop turn so that an action of the same
 * click can cancel it. Pending-edit counts are read on a worker, and a result is accepted only if
 * no newer count was started since.
 */
#include "restore/ui/StepVersion.h"

#include "browse/BrowseSidebarRows.h"
#include "cards/CardRegistry.h"
#include "cardui/BackupTimelineView.h"
#include "cardui/ComparisonView.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/BusyIndicator.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Prompt.h"
#include "edits/EditManifestStore.h"
#include "edits/PendingEdits.h"
#include "edits/ui/PendingEditsSheet.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/StepStyle.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>
#include <utility>

namespace quillo {

using StepStyle::ink;
using StepStyle::typography;

// The connections come after the widgets, and the first sync and syncExport come last, because
// both touch nearly all the widgets made here.
StepVersion::StepVersion(RestoreViewModel &vm, CardRegistry &cards, PendingEdits &pendingEdits,
                         VersionTrash &versionTrash, QWidget *parent)
    : StepPage(parent), m_vm(vm), m_cards(cards), m_pendingEdits(pendingEdits),
      m_versionTrash(versionTrash)
{
    // Set before the closing sync, which can already start a recount. Each recount takes its own
    // copy, so replacing the reader affects only those started afterwards.
    pendingReader = [](const QString &base, const QString &set) {
        return EditManifestStore(base).pendingEdits(set);
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(new M8Prompt(QStringLiteral("Pick the snapshot in time to restore.")), 1);
    m_compare = new M8GhostButton(QStringLiteral("Compare"),
                                  QStringLiteral("arrow.left.arrow.right"), M8ButtonSize::md);
    connect(m_compare, &M8GhostButton::clicked, this, &StepVersion::openComparison);
    header->addWidget(m_compare);
    column->addLayout(header);

    // Page numbers follow the order of adding: 0 is "NO VERSIONS", 1 the timeline, 2 the blank
    // page. sync and showsNoVersions use 0 and 2 as plain numbers, so a page added in between
    // would shift them.
    m_versionsArea = new QStackedWidget;
    auto *empty =
        new LineText(QStringLiteral("NO VERSIONS"), {[] { return typography().displayFont(); },
                                                     [] { return ink(&M8Theme::Palette::ink0); }});
    // Where the focus goes when the set has no version to pick.
    empty->setTabStop(true);
    m_noVersions = empty;
    auto *emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addWidget(empty, 0, Qt::AlignCenter);
    m_versionsArea->addWidget(emptyPage);
    m_timeline = new BackupTimelineView({});
    m_versionsArea->addWidget(m_timeline);
    // While the step waits for the sets being listed: no stale rows to read or to pick.
    m_versionsArea->addWidget(new QWidget);
    // Sampled once. Nothing raises the flag again, so a listing that starts later leaves the rows
    // in place.
    m_awaitsListing = vm.isLoadingSets();
    column->addWidget(m_versionsArea, 1);

    // Export area.
    m_exportArea = new QWidget;
    auto *exportColumn = new QVBoxLayout(m_exportArea);
    exportColumn->setContentsMargins(0, 0, 0, 0);
    exportColumn->setSpacing(4);
    m_percentRow = new QWidget;
    auto *percentRow = new QHBoxLayout(m_percentRow);
    percentRow->setContentsMargins(0, 0, 0, 0);
    percentRow->setSpacing(8);
    m_exportBar = new M8CellBar(0, 24, 8);
    percentRow->addWidget(m_exportBar, 1);
    m_exportPercent = new LineText({}, {[] { return typography().monoFont(11, QFont::Normal); },
                                        [] { return ink(&M8Theme::Palette::ink2); }});
    // The fixed width keeps the bar's length steady while the text grows from "9%" to "100%".
    m_exportPercent->setFixedWidth(36);
    percentRow->addWidget(m_exportPercent);
    exportColumn->addWidget(m_percentRow);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_exportSpinner = new BusyIndicator;
    statusRow->addStretch(1);
    statusRow->addWidget(m_exportSpinner);
    const LineText::Style statusStyle{[] { return typography().monoFont(9, QFont::Normal); },
                                      [] { return ink(&M8Theme::Palette::ink2); }};
    m_exportStatus = new LineText({}, statusStyle);
    statusRow->addWidget(m_exportStatus);
    m_exportResult = new M8AnnouncedLine<LineText>(new LineText({}, statusStyle));
    statusRow->addWidget(m_exportResult);
    statusRow->addStretch(1);
    exportColumn->addLayout(statusRow);
    column->addWidget(m_exportArea);

    askExportDestination = [this](const BackupVersion &version,
                                  std::function<void(const QString &)> chosen) {
        // One dialog, kept: gone as it closes, its elements would still be asked about by a
        // screen reader.
        if (!m_exportDialog) {
            // Owned by the window, not by the step. The QPointer turns null if the window takes
            // the dialog along, and the connection below ends with the step, its context object.
            m_exportDialog = new QFileDialog(window());
            m_exportDialog->setAcceptMode(QFileDialog::AcceptSave);
            m_exportDialog->setNameFilter(QStringLiteral("ZIP archive (*.zip)"));
            m_exportDialog->setDefaultSuffix(QStringLiteral("zip"));
            connect(m_exportDialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
                // The callback is moved out before it runs, so it runs at most once per question,
                // and one that asks again from inside can store its successor without losing it.
                if (const auto chosenNow = std::exchange(m_exportChosen, {}))
                    chosenNow(path);
            });
            KeyboardFocus::handBackOnHide(*m_exportDialog);
        }
        // The connection is made once but every question brings its own callback, hence the
        // member. A cancelled dialog emits no fileSelected; its callback stays until it is
        // overwritten here.
        m_exportChosen = std::move(chosen);
        m_exportDialog->selectFile(RestoreViewModel::exportFileName(version));
        // Returns at once; the answer arrives later through fileSelected.
        m_exportDialog->open();
    };

    // A braced list deduces one pointer type, so the signals of a list must share class and
    // signature.
    for (auto signal :
         {&RestoreSelection::selectedSetChanged, &RestoreSelection::selectedVersionChanged,
          &RestoreSelection::selectedTargetChanged})
        connect(&vm.selection(), signal, this, &StepVersion::sync);
    // isExportingChanged is in this list and in the syncExport list: the rows need it for their
    // export state, the export area for its percent and spinner.
    for (auto signal :
         {&RestoreViewModel::versionNotesChanged, &RestoreViewModel::versionSizesChanged,
          &RestoreViewModel::isLoadingVersionSizesChanged, &RestoreViewModel::isExportingChanged})
        connect(&vm, signal, this, &StepVersion::sync);
    connect(&vm, &RestoreViewModel::isLoadingSetsChanged, this, [this] {
        // Only the end of the listing that ran at construction counts. The flag must fall before
        // sync, which would otherwise show the blank page again.
        if (m_awaitsListing && !m_vm.isLoadingSets()) {
            m_awaitsListing = false;
            sync();
        }
    });
    for (auto signal :
         {&RestoreViewModel::exportProgressChanged, &RestoreViewModel::exportPercentChanged,
          &RestoreViewModel::exportResultChanged, &RestoreViewModel::isExportingChanged})
        connect(&vm, signal, this, &StepVersion::syncExport);
    // The trash rule reads the set's busy state: card states and leases.
    connect(&cards, &CardRegistry::cardStateChanged, this, &StepVersion::sync);
    connect(&cards.operationLock(), &OperationLock::activeVolumeUUIDsChanged, this,
            &StepVersion::sync);
    sync();
    syncExport();
}

// Worked out anew at each call from the number of versions, the pending edits of this version and
// the set's busy state. A folder without an entry in m_pending counts as 0.
std::optional<VersionTrashRefusal> StepVersion::trashRefusal(const BackupVersion &version) const
{
    using Reason = VersionTrashRefusal::Reason;
    const std::optional<BackupSet> &set = m_vm.selection().selectedSet();
    if (!set)
        return VersionTrashRefusal(Reason::notABackupVersion);
    return versionTrashRefusal(set->versions.size(), m_pending.value(version.folderName, 0),
                               m_cards.isSetBusy(set->folderName));
}

// Each call takes the next generation number, and a result is used only if its number is still the
// latest. If recounts 4 and 5 overlap and 4 ends last, 4 is dropped. Without a set or a store the
// counts are emptied at once, and the raised number also voids a read still under way.
void StepVersion::refreshPendingCounts()
{
    const std::optional<BackupSet> &set = m_vm.selection().selectedSet();
    const quint64 generation = ++m_countGeneration;
    EditManifestStore *store = m_pendingEdits.store();
    if (!set || !store) {
        m_pending.clear();
        // Emptying counts as an applied recount, so whoever watches pendingCountsGeneration sees
        // it move here too.
        ++m_appliedCounts;
        return;
    }
    // The worker gets copies of the names and the reader, so it uses neither the step nor the
    // shared store object.
    const QString base = store->baseURL();
    const QString name = set->folderName;
    const auto read = pendingReader;
    m_workers.run(
        [read, base, name](std::stop_token) {
            QHash<QString, int> counts;
            try {
                // A folder met for the first time starts at 0: edits for A, B and A give A = 2 and
                // B = 1.
                for (const EditEntry &edit : read(base, name))
                    counts[edit.sourceVersionFolder] += 1;
            } catch (...) {
                counts.clear(); // an unreadable manifest counts as none
            }
            return counts;
        },
        [this, generation](const QHash<QString, int> &counts) {
            // An older recount that ends late must not replace fresher counts.
            if (generation != m_countGeneration)
                return;
            m_pending = counts;
            ++m_appliedCounts;
            // Shows the new counts. It starts no further recount while the set is the same,
            // because sync compares with m_countedSet.
            sync();
        });
}

void StepVersion::setTabActions(TabActions actions)
{
    m_tabActions = std::move(actions);
    // The timeline learns of its actions only through its inputs, so they are handed over again.
    sync();
}

PendingEditsSheet *StepVersion::pendingSheet() const
{
    return m_pendingSheet;
}

void StepVersion::openPendingQueue(const BackupVersion &version)
{
    Q_UNUSED(version); // the sheet covers every pending edit of the set
    const std::optional<SDCard> &target = m_vm.selection().selectedTarget();
    const std::optional<BackupSet> &set = m_vm.selection().selectedSet();
    // The sheet needs both a target and a set, and while one sheet is alive a second is not
    // opened.
    if (!target || !set || m_pendingSheet)
        return;
    m_pendingSheet = PendingEditsSheet::present(m_pendingEdits.store(), set->folderName, *target,
                                                m_vm.settings(), m_cards.identityCheck(),
                                                m_cards.operationLock(), nullptr, this);
    // finished comes for accepting and rejecting alike, so the counts are read again however the
    // sheet ends.
    connect(m_pendingSheet, &QDialog::finished, this, [this] { refreshPendingCounts(); });
}

ComparisonView *StepVersion::comparison() const
{
    return m_comparison;
}

bool StepVersion::showsNoVersions() const
{
    return m_versionsArea->currentIndex() == 0;
}

bool StepVersion::showsExportArea() const
{
    // isHidden reads the widget's own flag, so the answer also holds while the step itself is not
    // on screen, where isVisible would be false.
    return !m_exportArea->isHidden();
}

QString StepVersion::exportPercentText() const
{
    return m_percentRow->isHidden() ? QString() : m_exportPercent->text();
}

QString StepVersion::exportStatusText() const
{
    return m_exportResult->isHidden() ? m_exportStatus->text() : m_exportResult->text();
}

QString StepVersion::percentText(double fraction)
{
    // 0.999 gives 99.9 and so "99%"; "100%" does not appear before the fraction reaches 1.
    return QString::number(static_cast<long long>(std::trunc(fraction * 100))) + QLatin1Char('%');
}

// The order of the checks matters: a changed set is recounted first, even while the listing is
// awaited; then come the blank page, the empty page and at last the timeline with a complete new
// set of inputs.
void StepVersion::sync()
{
    const std::optional<BackupSet> &set = m_vm.selection().selectedSet();
    const std::optional<QString> setName =
        set ? std::optional(set->folderName) : std::optional<QString>();
    // Compared by folder name, so a set that only gained or lost versions keeps its counts. With
    // no set at the start both sides are empty and no recount begins.
    if (setName != m_countedSet) {
        // Another set: no counts until its recount arrives.
        m_countedSet = setName;
        m_pending.clear();
        refreshPendingCounts();
    }
    if (m_awaitsListing) {
        m_compare->hide();
        RestoreUi::showPage(*m_versionsArea, 2);
        return;
    }
    const QList<BackupVersion> versions = set ? set->versions : QList<BackupVersion>();
    // A comparison takes two versions; openComparison checks the same bound.
    m_compare->setVisible(versions.size() > 1);
    if (versions.isEmpty()) {
        RestoreUi::showPage(*m_versionsArea, 0);
        return;
    }
    BackupTimelineView::Inputs in;
    in.versions = versions;
    in.selectedVersion = m_vm.selection().selectedVersion();
    in.versionNotes = m_vm.versionNotes();
    in.versionSizes = m_vm.versionSizes();
    in.isLoadingVersionSizes = m_vm.isLoadingVersionSizes();
    in.isExporting = m_vm.isExporting();
    // The marked version is forgotten as soon as no export runs, so a later export started
    // elsewhere does not light up this row.
    if (!in.isExporting)
        m_exporting.reset();
    in.exportingVersion = m_exporting;
    in.pendingEditCounts = m_pending;
    // The timeline selects a row before each of its actions; an action keeps the wizard here.
    in.onSelect = [this](const BackupVersion &v) { select(v); };
    // Every action callback first drops the selection that the same click has queued through
    // onSelect. Otherwise the timer in select would still hand the version to the model.
    in.onExport = [this](const BackupVersion &v) {
        m_selectPending.reset();
        exportVersion(v);
    };
    if (m_tabActions.browse)
        in.onBrowse = [this](const BackupVersion &v) {
            m_selectPending.reset();
            m_tabActions.browse(v);
        };
    if (m_tabActions.editNote)
        in.onEditNote = [this](const BackupVersion &v) {
            m_selectPending.reset();
            m_tabActions.editNote(v);
        };
    // openPendingQueue does nothing without a target, so the action is left unset then. This is
    // why sync also follows selectedTargetChanged.
    if (m_vm.selection().selectedTarget())
        in.onApplyPending = [this](const BackupVersion &v) {
            m_selectPending.reset();
            openPendingQueue(v);
        };
    // Passed as a function, so an answer reflects the counts and the busy state at the moment of
    // asking.
    in.trashRefusal = [this](const BackupVersion &v) { return trashRefusal(v); };
    in.onTrash = [this](const BackupVersion &v) {
        m_selectPending.reset();
        requestTrash(v);
    };
    m_timeline->setInputs(std::move(in));
    RestoreUi::showPage(*m_versionsArea, m_versionsArea->indexOf(m_timeline));
}

// The progress text decides whether the area shows at all, the percent chooses between bar and
// spinner, and a result takes the place of the status text. An export without a percent shows the
// spinner; at 0.5 it shows the bar and "50%".
void StepVersion::syncExport()
{
    const std::optional<QString> &progress = m_vm.exportProgress();
    m_exportArea->setVisible(progress.has_value());
    const std::optional<double> &percent = m_vm.exportPercent();
    // A percent still held after the export has ended shows neither the bar nor the spinner.
    const bool showPercent = percent.has_value() && m_vm.isExporting();
    m_percentRow->setVisible(showPercent);
    if (showPercent) {
        m_exportBar->setPercent(*percent);
        m_exportPercent->setText(percentText(*percent));
    }
    m_exportSpinner->setVisible(m_vm.isExporting() && !percent.has_value());
    // The outcome in a line of its own, told once as it appears.
    const std::optional<QString> &result = m_vm.exportResult();
    m_exportStatus->setVisible(!result);
    m_exportStatus->setText(result ? QString() : progress.value_or(QString()));
    // Told once, also by the step made again as the tab comes back.
    m_exportResult->setOutcomeKey(m_vm.exportResultID().toString());
    m_exportResult->showText(result);
}

void StepVersion::select(const BackupVersion &version)
{
    // Chosen once the click is over, unless it was one of the row's actions.
    m_selectPending = version;
    // A zero timer fires after the current event has been handled, and not at all once the step is
    // gone. If two selections are queued, the first timer takes the later version and the second
    // finds nothing.
    QTimer::singleShot(0, this, [this] {
        if (!m_selectPending)
            return;
        // Taken out before the model is called, since its change signal leads back into sync.
        const BackupVersion chosen = *m_selectPending;
        m_selectPending.reset();
        m_vm.selectVersion(chosen);
    });
}

void StepVersion::exportVersion(const BackupVersion &version)
{
    if (!askExportDestination)
        return;
    // The answer may come long after the question, when the step has already been destroyed.
    const QPointer<StepVersion> self(this);
    askExportDestination(version, [self, version](const QString &path) {
        // Another export may have begun while the dialog was open, so this is checked at the
        // answer and not only at the click.
        if (!self || path.isEmpty() || self->m_vm.isExporting())
            return;
        // Its button stays on while the export runs: the focus comes back to it.
        self->m_exporting = version;
        // Must follow the assignment to m_exporting: when isExporting changes, sync runs and needs
        // the version to mark its row.
        self->m_vm.exportVersion(version, RestoreViewModel::zipDestination(path));
    });
}

void StepVersion::requestTrash(const BackupVersion &version)
{
    const std::optional<BackupSet> &set = m_vm.selection().selectedSet();
    if (!set || m_trashSheet)
        return;
    // The request lasts as long as the sheet: stored before the sheet is built from it, cleared
    // when it finishes.
    m_trashRequest = VersionTrashRequest{version, *set};
    m_trashSheet = new MoveVersionToTrashSheet(*m_trashRequest, m_versionTrash, this);
    connect(m_trashSheet, &QDialog::finished, this, [this] {
        // The signal comes from the sheet itself, so it is deleted later, not inside its own call.
        // Clearing the pointer at once lets a new request open before that deletion.
        if (m_trashSheet)
            m_trashSheet->deleteLater();
        m_trashSheet = nullptr;
        m_trashRequest.reset();
    });
    m_trashSheet->open();
}

void StepVersion::openComparison()
{
    const std::optional<BackupSet> &set = m_vm.selection().selectedSet();
    if (!set || set->versions.size() < 2)
        return;
    m_comparison = new ComparisonView(set->versions, m_vm.settings().rsyncPath(), this);
    // The view deletes itself on closing, which turns the QPointer null, so comparison() then
    // returns null.
    m_comparison->setAttribute(Qt::WA_DeleteOnClose);
    m_comparison->open();
}

} // namespace quillo
