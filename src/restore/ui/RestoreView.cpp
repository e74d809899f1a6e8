/*
 * Shows the restore wizard one page at a time, between a header with a stepper and a navigation
 * bar. Buttons and stepper only ask the model to move; stepChanged() then makes the new page,
 * moves the focus into it, retires the old page and refreshes the bar. Where the version page is
 * still loading, the focus waits on the stepper's heading until takeWaitingFocus() can carry it
 * on. The view also opens the dialogs for pending edits, browsing and notes, and reloads targets
 * and versions as volumes and backups change.
 */
#include "restore/ui/RestoreView.h"

#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/BackupBrowserView.h"
#include "cards/CardRegistry.h"
#include "cardui/BackupTimelineView.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8Label.h"
#include "design/components/M8PressableButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Rule.h"
#include "design/components/M8WizardStepper.h"
#include "design/windows/LogView.h"
#include "edits/PendingEdits.h"
#include "edits/ui/PendingApplyBlock.h"
#include "edits/ui/PendingEditsSheet.h"
#include "platform/VolumeEvents.h"
#include "restore/ui/NoteEditorPopover.h"
#include "restore/ui/RestoreUiParts.h"
#include "restore/ui/StepConfirm.h"
#include "restore/ui/StepDone.h"
#include "restore/ui/StepFolders.h"
#include "restore/ui/StepPreviewDiff.h"
#include "restore/ui/StepRunning.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"

#include <QBoxLayout>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPlainTextEdit>

namespace quillo {

using Kind = RestoreViewModel::Step::Kind;

namespace {

// The order is a contract: stepIndex() returns positions in this list, jumpToStep() maps them back
// to kinds, and the bar's text counts to 5. A step added here has to be added in all of these.
const QList<M8WizardStep> &wizardSteps()
{
    static const QList<M8WizardStep> steps = {
        {QStringLiteral("target"), QStringLiteral("Target"), QStringLiteral("01"),
         QStringLiteral("select the SD card to write the restored backup to.")},
        {QStringLiteral("set"), QStringLiteral("Set"), QStringLiteral("02"),
         QStringLiteral("pick the backup set to restore from.")},
        {QStringLiteral("version"), QStringLiteral("Version"), QStringLiteral("03"),
         QStringLiteral("pick the snapshot in time to restore.")},
        {QStringLiteral("folders"), QStringLiteral("Selection"), QStringLiteral("04"),
         QStringLiteral("choose what to restore.")},
        {QStringLiteral("confirm"), QStringLiteral("Confirm"), QStringLiteral("05"),
         QStringLiteral("review what will be restored, then start.")}};
    return steps;
}

// A step's title with what it asks for: "Set: pick the backup set to restore from."
QString spokenStep(int index)
{
    const M8WizardStep &step = wizardSteps().at(index);
    return step.label + QStringLiteral(": ") + step.instruction;
}

// The navigation bar's bg1 band.
class NavigationBar : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg1);
    }
};

// The opacity effect is made on first use, owned by the widget and reused afterwards. Dimming also
// disables the widget, so it takes neither clicks nor focus; opacity() reads the same effect back.
void setDimmed(QWidget *widget, bool dimmed)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmed ? 0.4 : 1.0);
    widget->setEnabled(!dimmed);
}

} // namespace

RestoreView::RestoreView(RestoreViewModel &restore, CardRegistry &cards, PendingEdits &pendingEdits,
                         VersionTrash &versionTrash, QList<PendingSet> disconnectedPending,
                         QWidget *parent)
    : QWidget(parent), m_restore(restore), m_cards(cards), m_pendingEdits(pendingEdits),
      m_versionTrash(versionTrash)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: label and title, the stepper.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 18, 24, 16);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    // Names the current step; set with the stepper.
    m_kicker = new M8Label(wizardSteps().first().label, true);
    titles->addWidget(m_kicker);
    titles->addWidget(new LineText(QStringLiteral("Restore to SD Card"),
                                   {[] {
                                        return Theme::current().m8Typography().font(
                                            M8Theme::TextRole::display, QFont::ExtraBold);
                                    },
                                    [] { return Theme::current().m8Palette().ink0; }}));
    header->addLayout(titles);
    header->addStretch(1);
    m_stepper = new M8WizardStepper;
    m_stepper->setSteps(wizardSteps());
    m_stepper->setOnJump([this](int index) { jumpToStep(index); });
    header->addWidget(m_stepper, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_pendingArea = new QWidget;
    auto *pendingLayout = new QVBoxLayout(m_pendingArea);
    pendingLayout->setContentsMargins(24, 0, 24, 12);
    m_pendingBlock = new PendingApplyBlock([this](const SDCard &card) { openPendingEdits(card); });
    pendingLayout->addWidget(m_pendingBlock);
    column->addWidget(m_pendingArea);
    column->addWidget(new M8Rule(Qt::Horizontal));

    // Stays empty until the first stepChanged() at the end of the constructor; the stretch gives
    // the page all the height the header and bar leave.
    m_stepHolder = new QVBoxLayout;
    m_stepHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_stepHolder, 1);

    // Navigation bar.
    m_navigation = new QWidget;
    auto *navigationColumn = new QVBoxLayout(m_navigation);
    navigationColumn->setContentsMargins(0, 0, 0, 0);
    navigationColumn->setSpacing(0);
    navigationColumn->addWidget(new M8Rule(Qt::Horizontal));
    auto *bar = new NavigationBar;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 12, 24, 12);
    m_back = new M8GhostButton(QStringLiteral("← Back"), {}, M8ButtonSize::md);
    connect(m_back, &M8GhostButton::clicked, this, &RestoreView::goBack);
    barRow->addWidget(m_back);
    barRow->addStretch(1);
    m_position =
        RestoreUi::monoText({}, M8Theme::TextRole::caption, QFont::Bold, &M8Theme::Palette::ink2);
    barRow->addWidget(m_position);
    barRow->addStretch(1);
    // Next and Start share the right end of the bar; syncBar() shows one of them at a time.
    m_next = new M8PrimaryButton(QStringLiteral("Next →"), {}, M8ButtonSize::md);
    connect(m_next, &M8PrimaryButton::clicked, this, &RestoreView::goNext);
    barRow->addWidget(m_next);
    m_start = new M8PrimaryButton(QStringLiteral("Start Restore"), QStringLiteral("play.fill"),
                                  M8ButtonSize::md);
    connect(m_start, &M8PrimaryButton::clicked, this, [this] { m_restore.startRestore(); });
    barRow->addWidget(m_start);
    navigationColumn->addWidget(bar);
    column->addWidget(m_navigation);

    connect(&restore, &RestoreViewModel::stepChanged, this, &RestoreView::stepChanged);
    // Next follows the choices of the current step.
    for (auto signal :
         {&RestoreSelection::selectedTargetChanged, &RestoreSelection::selectedSetChanged,
          &RestoreSelection::selectedVersionChanged, &RestoreSelection::availableFoldersChanged,
          &RestoreSelection::restoreModeChanged, &RestoreSelection::songsRestoreModeChanged,
          &RestoreSelection::availableSongsChanged, &RestoreSelection::isLoadingSongsChanged,
          &RestoreSelection::folderChildrenChanged})
        connect(&restore.selection(), signal, this, &RestoreView::syncBar);
    // The connected rows combine the detected cards with the edits waiting for them, so a change
    // on either side rebuilds the block.
    connect(&pendingEdits, &PendingEdits::changed, this, &RestoreView::syncPendingBlock);
    connect(&cards, &CardRegistry::detectedCardsChanged, this, &RestoreView::syncPendingBlock);

    // Volume events matter only while the targets are listed; showEvent() loads them whatever the
    // step.
    const auto reloadTargets = [this](const QString &) {
        if (m_restore.step().kind == Kind::selectTarget)
            m_restore.loadTargets();
    };
    connect(&VolumeEvents::instance(), &VolumeEvents::didMount, this, reloadTargets);
    connect(&VolumeEvents::instance(), &VolumeEvents::didUnmount, this, reloadTargets);
    // The set step reloads the sets itself.
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
            &RestoreView::reloadVersions);

    setDisconnectedPending(disconnectedPending);
    // Last, because it uses the stepper, the holder, the bar and its buttons, all of which must
    // exist by now.
    stepChanged();
}

// The review, its preview, the run and the result share index 4, so the stepper stays on its fifth
// place from the review to the end.
int RestoreView::stepIndex(Kind kind)
{
    switch (kind) {
    case Kind::selectTarget:
        return 0;
    case Kind::selectSet:
        return 1;
    case Kind::selectVersion:
        return 2;
    case Kind::selectFolders:
        return 3;
    case Kind::confirm:
    case Kind::previewDiff:
    case Kind::running:
    case Kind::done:
        return 4;
    }
    return 0;
}

// No number means no navigation bar. Confirm and preview both give 5; the run and the result give
// none.
std::optional<int> RestoreView::stepNumber(Kind kind)
{
    if (kind == Kind::running || kind == Kind::done)
        return std::nullopt;
    return stepIndex(kind) + 1;
}

int RestoreView::stepIndex() const
{
    return stepIndex(m_restore.step().kind);
}

void RestoreView::jumpToStep(int index)
{
    static const Kind kinds[] = {Kind::selectTarget, Kind::selectSet, Kind::selectVersion,
                                 Kind::selectFolders, Kind::confirm};
    // Only the current place and earlier ones can be reached: at the version step, index 2, a jump
    // to 0, 1 or 2 passes and 3 is ignored. From the preview, index 4 leads back to the review.
    // The range check also keeps the index inside the array.
    if (index < 0 || index > 4 || index > stepIndex())
        return;
    m_restore.setStep(RestoreViewModel::Step::at(kinds[index]));
}

void RestoreView::goBack()
{
    m_restore.back();
}

void RestoreView::goNext()
{
    m_restore.next();
}

bool RestoreView::canGoNext() const
{
    // The model decides whether the choices made so far allow a next step; syncBar() dims Next by
    // this answer.
    return m_restore.nextStep().has_value();
}

QList<RestoreView::ConnectedPending> RestoreView::connectedPending() const
{
    QList<ConnectedPending> rows;
    for (const SDCard &card : m_cards.detectedCards()) {
        // A card without an entry gives an empty list, so its count is 0 and it gets no row. The
        // rows keep the order of the detected cards.
        const qsizetype count = m_pendingEdits.byCard().value(card.diskUtilUUID).size();
        if (count > 0)
            rows.append({card, int(count)});
    }
    return rows;
}

void RestoreView::openPendingEdits(const SDCard &card)
{
    // A second request is ignored while a sheet is open, even when it is for another card.
    if (m_pendingSheet)
        return;
    m_pendingSheet = PendingEditsSheet::present(m_pendingEdits.store(), card.setFolderName(), card,
                                                m_restore.settings(), m_cards.identityCheck(),
                                                m_cards.operationLock(), m_backupNow, this);
    // Held by its own pointer so that the load's handlers do not reach through this view, which
    // may be gone when the load ends.
    PendingEdits *edits = &m_pendingEdits;
    connect(m_pendingSheet, &QDialog::finished, this, [edits] {
        // Watched by the pending edits, which outlive the tab: the post still follows.
        auto *watcher = new QFutureWatcher<void>(edits);
        connect(watcher, &QFutureWatcher<void>::finished, edits, [watcher] {
            watcher->deleteLater();
            AppNotifications::postEditsDidChange(QString());
        });
        // Set after the connection is made, so a load that is already over still reaches the
        // handler. The watcher then deletes itself before the change is posted.
        watcher->setFuture(edits->load());
    });
}

void RestoreView::showBrowser(const BackupVersion &version)
{
    if (m_browser)
        return;
    const std::optional<SDCard> &target = m_restore.selection().selectedTarget();
    // The factory below captures copies, not the view or the version reference, so it stays valid
    // however late the browser calls it.
    const QString url = version.url;
    const QString rsync = m_restore.settings().rsyncPath();
    const BrowserCardAccess cards = BrowserCardAccess::of(m_cards);
    // Without a chosen target the browser gets no mount path, no card identity and an empty name,
    // and opens all the same.
    m_browser = new BackupBrowserView(
        [url, rsync, cards] {
            return std::make_unique<BackupBrowserViewModel>(
                url, rsync, BackupBrowserViewModel::RootKind::backupVersion, cards);
        },
        target ? std::optional(target->mountPath) : std::nullopt,
        target ? std::optional(target->diskUtilUUID) : std::nullopt,
        target ? m_restore.settings().cardName(*target) : QString(), this);
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    m_browser->open();
}

// One note is edited at a time, and a request for another version replaces the open popover. The
// view keeps the draft and the version beside the popover, following each change it reports.
void RestoreView::editNote(const BackupVersion &version)
{
    // Closed before the new version is stored: the old popover's finished handler clears
    // m_editingNoteVersion and would otherwise wipe the new one.
    if (m_notePopover)
        m_notePopover->close();
    // A version without a note has no entry and starts with an empty draft.
    m_noteDraft = m_restore.versionNotes().value(version.url);
    m_editingNoteVersion = version;
    m_notePopover = new NoteEditorPopover(m_restore, version, m_noteDraft, this);
    m_notePopover->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_notePopover, &NoteEditorPopover::draftChanged, this,
            [this](const QString &draft) { m_noteDraft = draft; });
    // The handler remembers its own popover, so one that finishes after being replaced does not
    // clear the version of its successor.
    connect(m_notePopover, &QDialog::finished, this, [this, popover = m_notePopover.data()] {
        if (m_notePopover == popover)
            m_editingNoteVersion.reset();
    });
    // The size has to be settled before centring: a 300 by 160 popover over a centre at 500, 400
    // is placed at 350, 320.
    m_notePopover->adjustSize();
    const QPoint centre = mapToGlobal(rect().center());
    m_notePopover->move(centre - QPoint(m_notePopover->width() / 2, m_notePopover->height() / 2));
    // The version's note button, also when the saved note rebuilt its row.
    m_notePopover->present([this, id = version.id()]() -> QWidget * {
        // Looked up when the focus is to return, not when the popover opens. If the wizard has
        // left the version step or the version has no row any more, the answer is null.
        const StepVersion *step = stepVersion();
        if (!step || !step->timeline())
            return nullptr;
        for (BackupTimelineRow *row : step->timeline()->rows())
            if (row->version().id() == id)
                return row->noteButton();
        return nullptr;
    });
}

PendingEditsSheet *RestoreView::pendingSheet() const
{
    return m_pendingSheet;
}

BackupBrowserView *RestoreView::browser() const
{
    return m_browser;
}

NoteEditorPopover *RestoreView::notePopover() const
{
    return m_notePopover;
}

StepTarget *RestoreView::stepTarget() const
{
    // Null unless this step is the page now shown; the two accessors below work the same way, so
    // callers must check the result.
    return qobject_cast<StepTarget *>(m_stepView.data());
}

StepSet *RestoreView::stepSet() const
{
    return qobject_cast<StepSet *>(m_stepView.data());
}

StepVersion *RestoreView::stepVersion() const
{
    return qobject_cast<StepVersion *>(m_stepView.data());
}

bool RestoreView::showsNavigationBar() const
{
    // Asks for hidden, not visible, so the answer holds while the whole view is not on screen.
    return !m_navigation->isHidden();
}

QString RestoreView::positionText() const
{
    return m_position->text();
}

double RestoreView::opacity(const QWidget *widget)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    // A widget that was never dimmed has no effect and counts as fully opaque.
    return effect ? effect->opacity() : 1.0;
}

void RestoreView::setDisconnectedPending(const QList<PendingSet> &sets)
{
    m_disconnectedPending = sets;
    syncPendingBlock();
}

// Rebuilds both halves of the block: connected cards are counted afresh from the live edits,
// disconnected sets come from the list last handed in. With neither, the surrounding area hides
// too, so its margins leave no gap.
void RestoreView::syncPendingBlock()
{
    QList<PendingApplyBlock::Connected> connected;
    for (const ConnectedPending &row : connectedPending())
        connected.append({row.card, row.count, m_restore.settings().cardName(row.card)});
    QList<PendingApplyBlock::Disconnected> disconnected;
    for (const PendingSet &set : m_disconnectedPending)
        disconnected.append({set.name, set.count});
    m_pendingBlock->setRows(connected, disconnected);
    m_pendingArea->setVisible(!m_pendingBlock->isEmpty());
}

// Brings the page, focus, stepper and bar in line with the model's step. The order matters: the
// new page is made and shown, the focus moves, and only then does the old page go and the bar
// change.
void RestoreView::stepChanged()
{
    const Kind kind = m_restore.step().kind;
    QPointer<QWidget> old;
    bool hadFocus = false;
    // A signal for the same kind of step keeps the page and its state, and only the stepper, label
    // and bar are refreshed.
    if (m_shownKind != kind) {
        m_shownKind = kind;
        // A wait belongs to the page it was started for; a new page starts its own if needed.
        m_focusWaits = false;
        // The focus in the wizard goes to the new step's first control.
        hadFocus = KeyboardFocus::isInside(*this);
        // One focus move for the key: to the outcome as the run ends, not to the run's log first.
        m_startKeepsFocus = kind == Kind::running && m_start->hasFocus();
        // The old page only leaves the layout here. It stays alive until it is retired below,
        // since it may still hold the focus or be handling a click.
        old = m_stepView;
        if (old)
            m_stepHolder->removeWidget(old);
        m_stepView = makeStep(kind);
        // The filter watches for layout requests, the sign that a loading page has got new
        // controls.
        m_stepView->installEventFilter(this);
        // A choosing step reads its title and what it asks for as the focus enters it.
        if (auto *page = qobject_cast<RestoreUi::StepPage *>(m_stepView))
            page->setAccessibleName(spokenStep(stepIndex(kind)));
        m_stepHolder->addWidget(m_stepView);
        // Tab follows the widget tree: there too the step comes before the bar below it.
        m_stepView->stackUnder(m_navigation);
        // The focus, landing on a result's heading, reads the result.
        if (auto *done = qobject_cast<StepDone *>(m_stepView); done && hadFocus)
            done->readOutcomeByFocus();
        // Now, not on the layout's next turn: no empty frame between two steps.
        m_stepView->show();
    }
    m_stepper->setCurrent(stepIndex());
    // Straight to its place in the new step, before the old step goes: hidden with the focus,
    // it would hand the focus to the next control first. A step whose controls are still
    // loading names itself by its place in the stepper until they come.
    if (hadFocus && !m_startKeepsFocus && !focusFirstStop()) {
        // Without a heading button for this place there is nowhere to wait, and the flag stays
        // off.
        if (M8PressableButton *heading = m_stepper->stepButton(stepIndex())) {
            KeyboardFocus::moveInto(*m_stepper, heading);
            m_focusWaits = true;
        }
    }
    // Later: the old step's own click may be what moved the wizard.
    KeyboardFocus::retire(m_retiredStep, old);
    m_kicker->setCaption(wizardSteps().at(stepIndex()).label);
    // After the focus has moved, because this may hide the bar that held it.
    syncBar();
}

// Names the control where reading should begin on a page. Null means the page has no preferred
// one, and the choice is left to KeyboardFocus::moveInto().
QWidget *RestoreView::firstStop() const
{
    // A run reads as its log; a version step starts on the version chosen, else the latest, or
    // on the line that says it has none.
    if (auto *running = dynamic_cast<StepRunning *>(m_stepView.data()))
        return running->log()->textView();
    if (const StepVersion *step = stepVersion(); step && step->showsNoVersions())
        return step->noVersionsLine();
    if (const StepVersion *step = stepVersion(); step && step->timeline()) {
        const QList<BackupTimelineRow *> rows = step->timeline()->rows();
        // Two passes, because the chosen row may stand below the latest: with the third row
        // selected and the badge on the first, the third is taken. Only when neither exists does
        // the first row serve.
        for (BackupTimelineRow *row : rows)
            if (row->isSelected())
                return row->textBlock();
        for (BackupTimelineRow *row : rows)
            if (row->latestBadge())
                return row->textBlock();
        // Newest first.
        if (!rows.isEmpty())
            return rows.first()->textBlock();
    }
    return nullptr;
}

// Returns whether the focus moved. On false, stepChanged() parks it on the stepper and
// takeWaitingFocus() keeps waiting.
bool RestoreView::focusFirstStop()
{
    QWidget *stop = firstStop();
    // The version step waits for its versions, not for Compare or the other controls above them.
    if ((!stop || !stop->isVisible()) && stepVersion())
        return false;
    // The other pages come here even without a preferred stop.
    return KeyboardFocus::moveInto(*m_stepView, stop);
}

void RestoreView::takeWaitingFocus()
{
    // The controls a loading step waited for have come: the focus waiting on its place in the
    // stepper goes on to them, once.
    if (!m_focusWaits)
        return;
    M8PressableButton *heading = m_stepper->stepButton(stepIndex());
    // The wait ends when the heading is gone, when the user has moved the focus elsewhere, or when
    // the move succeeds. While the heading still has the focus and the page is not ready, the flag
    // stays set and the next layout or row event tries again.
    if (!heading || !heading->hasFocus() || focusFirstStop())
        m_focusWaits = false;
}

// Only watches and passes each event on unchanged. The page and the version timeline both have
// this filter installed.
bool RestoreView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stepView && event->type() == QEvent::LayoutRequest)
        takeWaitingFocus();
    const StepVersion *versions = stepVersion();
    // The rows may be built before the timeline shows, so its showing is a second chance to move
    // the focus. Queued, so the attempt runs after the show event has been handled.
    if (versions && watched == versions->timeline() && event->type() == QEvent::Show)
        QMetaObject::invokeMethod(this, &RestoreView::takeWaitingFocus, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Derives the whole bar from the model's step and m_startKeepsFocus, so it can be called at any
// time and as often as needed.
void RestoreView::syncBar()
{
    const Kind kind = m_restore.step().kind;
    const bool keepsStart = kind == Kind::running && m_startKeepsFocus;
    // A run started with the focus on Start is treated as still on the review: the number is 5,
    // not none, so the bar and the focused button stay. Any other run hides the bar.
    const std::optional<int> number = keepsStart ? stepNumber(Kind::confirm) : stepNumber(kind);
    m_navigation->setVisible(number.has_value());
    m_start->setTitle(keepsStart ? QStringLiteral("Restoring\u2026")
                                 : QStringLiteral("Start Restore"));
    // The title is set before this return, so a hidden bar does not keep the wording of the run
    // for its next showing.
    if (!number)
        return;
    m_position->setText(QStringLiteral("STEP %1 / 5").arg(*number));
    // The first step has nothing to go back to, and a run that keeps Start in place must not be
    // left through Back.
    setDimmed(m_back, kind == Kind::selectTarget || keepsStart);
    const bool starts = kind == Kind::confirm || kind == Kind::previewDiff || keepsStart;
    m_start->setVisible(starts);
    m_next->setVisible(!starts);
    setDimmed(m_next, !canGoNext());
    // A jump in the stepper reaches the review without a target or a version.
    const QString blocked = m_restore.startBlockedReason().value_or(QString());
    // During such a run Start stays enabled though it reads as busy: Qt takes the focus away from
    // a widget that is disabled.
    setDimmed(m_start, !keepsStart && !blocked.isEmpty());
    // The reason is given both as a tooltip and to screen readers; without one, both are emptied.
    m_start->setToolTip(blocked);
    m_start->setAccessibleDescription(blocked);
}

// Makes a new page on each call. It has no parent yet; adding it to the step holder's layout gives
// it one.
QWidget *RestoreView::makeStep(Kind kind)
{
    switch (kind) {
    case Kind::selectTarget:
        return new StepTarget(m_restore);
    case Kind::selectSet:
        return new StepSet(m_restore, m_cards, m_pendingEdits);
    case Kind::selectVersion: {
        auto *step = new StepVersion(m_restore, m_cards, m_pendingEdits, m_versionTrash);
        // The timeline can be missing, so it is checked before use here and wherever else the view
        // asks for it.
        if (step->timeline())
            // Once the rows show: the timeline may be built before its page is the current one.
            step->timeline()->setOnRowsBuilt([this] {
                QMetaObject::invokeMethod(this, &RestoreView::takeWaitingFocus,
                                          Qt::QueuedConnection);
            });
        // Complements the callback above: rows built and timeline shown can come in either order,
        // and the later one finds the rows ready for the focus.
        if (step->timeline())
            step->timeline()->installEventFilter(this);
        // The page asks for the browser and the note editor through these callbacks, since this
        // view owns both dialogs and allows one of each.
        step->setTabActions({[this](const BackupVersion &v) { showBrowser(v); },
                             [this](const BackupVersion &v) { editNote(v); }});
        return step;
    }
    default:
        return makeLaterStep(m_restore.step());
    }
}

// The folder, review, preview, running and result pages.
QWidget *RestoreView::makeLaterStep(const RestoreViewModel::Step &step)
{
    switch (step.kind) {
    case Kind::selectFolders:
        return new StepFolders(m_restore);
    case Kind::confirm:
        return new StepConfirm(m_restore);
    case Kind::previewDiff:
        return new StepPreviewDiff(m_restore);
    case Kind::running:
        return new StepRunning(m_restore);
    default: {
        // A step without an outcome gets a default one. The eject error is kept in the view,
        // because the result page is made anew each time it is entered.
        auto *done = new StepDone(m_restore, step.outcome.value_or(RestoreViewModel::Outcome{}),
                                  m_ejectError);
        connect(done, &StepDone::ejectFailed, this,
                [this](const QString &message) { m_ejectError = message; });
        return done;
    }
    }
}

// Reloads only from the version step to the preview, where a set has been chosen and its versions
// may have changed. The target step, a run and a result are left as they are.
void RestoreView::reloadVersions()
{
    switch (m_restore.step().kind) {
    case Kind::selectVersion:
    case Kind::selectFolders:
    case Kind::confirm:
    case Kind::previewDiff:
        m_restore.loadSets();
        break;
    default:
        break;
    }
}

// Runs each time the view comes on screen, not just the first time, as volume events refresh the
// targets only on the target step.
void RestoreView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_restore.loadTargets();
    // Backups may have changed while another tab was shown.
    reloadVersions();
}

void RestoreView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
