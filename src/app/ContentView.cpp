/*
 * Fills the main window with one of three things: the setup, the compact progress strip, or the
 * main page with its title bar and the current tab's screen. updateRoot() chooses among them and
 * showTab() builds the screen, so both run again when a setting or the compact state changes.
 * Signals from cards, backup, restore and locks lead to updateMarks(), which recomputes tab marks
 * and running subjects from the services instead of tracking them step by step. The static rules
 * work on plain values; their const namesakes collect those values. Pending counts start with the
 * first show event and are renewed when sets, cards, edits or the backup folder change.
 */
#include "app/ContentView.h"

#include "app/AppServices.h"
#include "app/BugReportSheet.h"
#include "app/CompactProgressController.h"
#include "app/EditManifestStoreBox.h"
#include "app/OpenSampleEditor.h"
#include "app/PendingCounts.h"
#include "app/UpdaterController.h"
#include "app/onboarding/OnboardingView.h"
#include "app/settings/SettingsView.h"
#include "backup/ui/BackupView.h"
#include "backup/ui/ChangesWindow.h"
#include "backup/ui/CompactProgressView.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/ChipPreview.h"
#include "cards/CardRegistry.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8TabBar.h"
#include "design/components/M8TitleBar.h"
#include "design/components/ShowOnlyProgressButton.h"
#include "editor/ui/SampleEditorAddToSet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "edits/PendingEdits.h"
#include "firmware/ui/FirmwareBanner.h"
#include "firmware/ui/FirmwareMetaRow.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "midi/ui/MIDIWindowPanel.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/RemoteView.h"

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QFutureWatcher>
#include <QMenuBar>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

namespace {

// A card without a stored state counts as not running.
bool isRunning(const QHash<QString, CardState> &states, const SDCard &card)
{
    const auto found = states.constFind(card.diskUtilUUID);
    return found != states.cend() && found->kind == CardState::Kind::running;
}

QStringList cardIDs(const QList<SDCard> &cards)
{
    QStringList ids;
    for (const SDCard &card : cards)
        ids.append(card.diskUtilUUID);
    return ids;
}

// `read`'s value of each detected card's session, where it has one.
template <typename T, typename Read>
QHash<QString, T> detectedCardValues(const CardRegistry &cards, Read read)
{
    // Cards without a session or without a value get no entry, so callers must read a missing key
    // as "not known" and not as a default.
    QHash<QString, T> values;
    for (const SDCard &card : cards.detectedCards())
        if (const CardSession *session = cards.findSession(card.diskUtilUUID))
            if (const std::optional<T> &value = read(*session))
                values.insert(card.diskUtilUUID, *value);
    return values;
}

QHash<QString, CardState> detectedCardStates(const CardRegistry &cards)
{
    return detectedCardValues<CardState>(
        cards, [](const CardSession &session) -> const std::optional<CardState> & {
            // The lambda's declared return type keeps this a reference. The session must therefore
            // hand out a value it stores; a temporary would be gone before detectedCardValues()
            // reads it.
            return session.storedState();
        });
}

QHash<QString, BackupFreshness> detectedCardFreshness(const CardRegistry &cards)
{
    return detectedCardValues<BackupFreshness>(
        cards, [](const CardSession &session) -> const std::optional<BackupFreshness> & {
            return session.freshness();
        });
}

QStringList setNames(const BrowseSessionViewModel &browse)
{
    QStringList names;
    for (const BackupSet &set : browse.availableSets())
        names.append(set.folderName);
    return names;
}

// Runs `done` on the GUI thread when `future` ends, unless `context` is gone by then.
template <typename Done> void whenFinished(const QFuture<void> &future, QObject *context, Done done)
{
    // A child of the context, so it goes with the context and `done` is then never called. A
    // cancelled future also counts as finished and runs `done`.
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context,
                     [watcher, done = std::move(done)] {
                         // Deleted later because this runs inside the watcher's own signal.
                         watcher->deleteLater();
                         done();
                     });
    // Set after connecting, so that a future which has already ended is still reported.
    watcher->setFuture(future);
}

// The content's background while a page paints nothing of its own.
class Backdrop : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so a changed palette shows with the next repaint.
        QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
    }
};

} // namespace

// Joins one phrase per card, in list order: A connected and B removed give "Card A connected. Card
// B removed". An empty list gives an empty text.
QString ContentView::toldCardsText(const QList<ToldCard> &cards)
{
    QStringList told;
    for (const ToldCard &card : cards)
        told << (card.connected ? QStringLiteral("Card %1 connected")
                                : QStringLiteral("Card %1 removed"))
                    .arg(card.name);
    return told.join(QStringLiteral(". "));
}

// Builds the empty main page, wires the services together and to this view, then brings everything
// up to date once by hand, since signals sent before the connections were made are lost. The hooks
// capture services by reference, so those have to outlive whatever holds the hooks.
ContentView::ContentView(AppServices &services, QWidget *parent)
    : QWidget(parent), m_services(services), m_pendingCounts(new PendingCounts(this)),
      m_stack(new QStackedLayout(this)), m_mainPage(new Backdrop(this)),
      m_mainLayout(new QVBoxLayout(m_mainPage)), m_titleBar(new M8TitleBar(m_mainPage)),
      m_cardLine(new M8AnnouncedLine<LineText>(
          new LineText({}, {[] {
                                // Font and colour are given as functions, to be asked for again
                                // rather than fixed at construction.
                                return Theme::current().m8Typography().font(
                                    M8Theme::TextRole::micro, QFont::Normal);
                            },
                            [] { return Theme::current().m8Palette().ink2; }, Qt::ElideRight})))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_titleBar);
    // A card's arrival or leaving is told and kept for a screen reader, never drawn.
    m_cardLine->setDrawn(false);
    m_mainLayout->addWidget(m_cardLine);
    m_stack->addWidget(m_mainPage);
    setMinimumSize(kMinimumSize);

    AppSettings &settings = services.settings;
    BackupViewModel &backup = services.backup;
    RestoreViewModel &restore = services.restore;

    // A click only writes the setting. The screen changes when settingChanged() hears of it, so a
    // tab set from elsewhere takes the same path.
    connect(m_titleBar, &M8TitleBar::tabSelected, this,
            [&settings](MainTab tab) { settings.setMainTab(tab); });
    SampleEditorWindowController &editor = services.sampleEditor;
    connect(m_titleBar, &M8TitleBar::showEditorRequested, this,
            [&editor] { editor.bringToFront(); });
    // No open file passes nothing on, which is different from a file with an empty name.
    connect(&editor, &SampleEditorWindowController::openFileChanged, this, [this, &editor] {
        const std::optional<EditorIdentity> &file = editor.openFile();
        m_titleBar->setEditorFile(file ? std::optional(file->displayName) : std::nullopt);
    });
    // The browse side reaches the editor through these three hooks: saving the open edit, opening
    // a file with an answer to wait for, and opening from a request.
    services.browse.sets().setSaveOpenEdit([&editor] { editor.saveOpenEdit(); });
    services.browse.chipPreviews().setAskEditor(
        [&editor](const EditorIdentity &identity, std::function<void(bool)> answer) {
            editor.open(identity, std::move(answer));
        });
    services.browse.setSampleEditorOpener(
        [&browse = services.browse, &editor](const SampleEditorRequest &request) {
            openSampleEditor(request, browse, editor);
        });
    editor.setKeyMap(&services.keyMap);
    // Installed through a static call and not on this view, which is why the destructor has to
    // take the actions out again.
    SampleEditorAddToSet::installActions(editorSetActions(services.browse));
    editor.setMIDIStore(&services.midiStore);
    editor.setMIDIPanelMaker(&MIDIWindowPanel::make);
    editor.setVersionsInUse(services.versionsInUse);
    editor.setMIDIHub(services.midiHub);
    editor.setSampleEdits(&services.browse.sampleEdits());
    editor.setEffectTargets(services.effectTargets);
    connect(&settings, &AppSettings::settingChanged, this, &ContentView::settingChanged);

    CardRegistry &cards = services.cards;
    connect(&cards, &CardRegistry::detectedCardsChanged, this, &ContentView::updateMarks);
    // Both signals have the same signature, which the braced list needs; one with other parameters
    // wants its own connect().
    for (auto signal : {&CardRegistry::cardStateChanged, &CardRegistry::cardFreshnessChanged})
        connect(&cards, signal, this, &ContentView::updateMarks);
    // Progress moves often and changes neither marks nor subjects, so these go to the cheaper
    // update of the strip alone.
    for (auto signal : {&BackupRun::cardProgressChanged, &BackupRun::cardFilesRemainingChanged,
                        &BackupRun::cardStartTimeChanged})
        connect(&backup.run(), signal, this, &ContentView::updateCompactInfo);
    connect(&restore, &RestoreViewModel::stepChanged, this, &ContentView::updateMarks);
    connect(&restore.selection(), &RestoreSelection::selectedTargetChanged, this,
            &ContentView::updateMarks);
    connect(&restore.run(), &RestoreRun::runningSinceChanged, this, &ContentView::updateMarks);
    connect(&restore.run(), &RestoreRun::restoreProgressChanged, this,
            &ContentView::updateCompactInfo);
    connect(&services.operationLock, &OperationLock::activeKindsChanged, this,
            &ContentView::updateMarks);

    connect(&cards, &CardRegistry::detectedCardsChanged, this, &ContentView::refreshIfChanged);
    connect(&cards, &CardRegistry::detectedCardsChanged, this, &ContentView::tellCardChanges);
    // The end of a scan matters too: tellCardChanges() waits for it before taking its first list,
    // and a scan that finds no cards may change nothing else.
    connect(&cards, &CardRegistry::isScanningChanged, this, &ContentView::tellCardChanges);
    // Only a focus that went to nothing is of interest. Moving from one widget to another gives a
    // non-null `now` and is ignored.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!old || now)
            return;
        // Once the widget has gone, if it went: a control that let the focus go on purpose (a
        // step parking it while it runs) still shows.
        QMetaObject::invokeMethod(
            this,
            [this, left = QPointer<QWidget>(old)] {
                if (!left || !left->isVisible())
                    focusLiveStop();
            },
            Qt::QueuedConnection);
    });
    connect(&services.browse, &BrowseSessionViewModel::availableSetsChanged, this,
            &ContentView::refreshIfChanged);
    connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
            [this](const QString &) { refreshPendingCounts(); });
    // The store posts from the worker that saved.
    connect(
        &AppNotifications::instance(), &AppNotifications::editsDidChange, this,
        [this](const QString &) { refreshPendingCounts(); }, Qt::QueuedConnection);
    // Two stages: the marks use the new counts at once, while pendingCountsRefreshed waits until
    // the pending edits have been loaded as well.
    connect(m_pendingCounts, &PendingCounts::published, this, [this] {
        updateMarks();
        whenFinished(m_services.pendingEdits.load(), this,
                     [this] { Q_EMIT pendingCountsRefreshed(); });
    });

    connect(&services.compactProgress, &CompactProgressController::stateChanged, this,
            &ContentView::updateRoot);
    connect(&services.bugReport, &BugReportController::requestChanged, this,
            &ContentView::bugReportRequestChanged);

    // The subjects come first because offerShowOnlyProgress() reads them. updateMarks() then
    // compares against this list and does not report operations already running as a change.
    m_subjects = activeSubjects();
    offerShowOnlyProgress();
    updateRoot();
    updateMarks();
    // Picks up a request that was made before this view existed.
    bugReportRequestChanged();
}

ContentView::~ContentView()
{
    // Otherwise the installed actions would outlive the view that put them there.
    SampleEditorAddToSet::installActions(std::nullopt);
}

// ---- rules ----------------------------------------------------------------------------------

QList<std::pair<QString, QString>>
ContentView::runningBackups(const QList<SDCard> &cards, const QHash<QString, CardState> &states,
                            const QMap<QString, QString> &labels)
{
    // Keeps the order of the detected cards, so with several backups running the first detected
    // one leads the list, and the strip shows the first subject.
    QList<std::pair<QString, QString>> running;
    for (const SDCard &card : cards)
        if (isRunning(states, card))
            running.append({card.diskUtilUUID, AppSettings::cardName(card, labels)});
    return running;
}

// An empty result means that no restore runs, which runningTabs() relies on. A running restore
// without a target must therefore still give a name, hence the general "SD card".
std::optional<QString> ContentView::restoringCardName(const RestoreViewModel::Step &step,
                                                      const std::optional<SDCard> &target,
                                                      const QMap<QString, QString> &labels)
{
    if (step.kind != RestoreViewModel::Step::Kind::running)
        return std::nullopt;
    if (!target)
        return QStringLiteral("SD card");
    return AppSettings::cardName(*target, labels);
}

// An active apply operation marks the restore tab even with no restore step running: no backup, no
// restore and a lease of kind apply give just the restore tab. Other kinds of lease have no effect
// here.
std::set<MainTab> ContentView::runningTabs(bool backupRuns, bool restoreRuns,
                                           const OperationLock::ActiveKinds &leases)
{
    std::set<MainTab> tabs;
    if (backupRuns)
        tabs.insert(MainTab::backup);
    if (restoreRuns || std::ranges::find(leases, OperationKind::apply) != leases.cend())
        tabs.insert(MainTab::restore);
    return tabs;
}

// The restore tab is badged by pending edits, the backup tab by cards that need a backup. One set
// with a count of 1 is enough for the first; a map holding only zeros is not.
std::set<MainTab> ContentView::badgedTabs(const QMap<QString, int> &pendingCounts,
                                          const QList<SDCard> &cards,
                                          const QHash<QString, BackupFreshness> &freshness)
{
    std::set<MainTab> tabs;
    if (std::ranges::any_of(pendingCounts, [](int count) { return count >= 1; }))
        tabs.insert(MainTab::restore);
    for (const SDCard &card : cards) {
        const auto found = freshness.constFind(card.diskUtilUUID);
        // Freshness not yet known is no reason for a badge.
        if (found == freshness.cend())
            continue;
        // The kind alone does not suffice: 0 added, 2 modified and 0 deleted make 2 and a badge,
        // while three zeros make none.
        const bool changed = found->kind == BackupFreshness::Kind::changes &&
                             found->added + found->modified + found->deleted >= 1;
        if (changed || found->kind == BackupFreshness::Kind::noBackup)
            tabs.insert(MainTab::backup);
    }
    return tabs;
}

// Finds the sets with an entry in `counts` whose card is not connected. Both sides are compared by
// set folder name, so the keys of `counts` must be folder names and not card identifiers.
QList<RestoreView::PendingSet> ContentView::disconnectedPending(const QMap<QString, int> &counts,
                                                                const QList<SDCard> &cards)
{
    QSet<QString> connected;
    for (const SDCard &card : cards)
        connected.insert(card.setFolderName());
    QList<RestoreView::PendingSet> sets;
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        if (!connected.contains(entry.key()))
            sets.append({entry.key(), entry.value()});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The map hands out its keys in order, and the stable sort keeps that order for names the
    // collator holds equal, such as two that differ only in case. The list therefore does not jump
    // between refreshes.
    std::ranges::stable_sort(sets, [&collator](const auto &a, const auto &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return sets;
}

// ---- derived --------------------------------------------------------------------------------

QList<CompactProgressSubject> ContentView::activeSubjects() const
{
    // Worked out afresh from the services at each call. followSubjects() compares the result with
    // m_subjects to notice a start or an end.
    const CardRegistry &cards = m_services.cards;
    const QMap<QString, QString> labels = m_services.settings.backupSetLabels();
    return CompactProgressSubject::activeSubjects(
        runningBackups(cards.detectedCards(), detectedCardStates(cards), labels),
        restoringCardName(m_services.restore.step(),
                          m_services.restore.selection().selectedTarget(), labels));
}

CompactProgressInfo ContentView::compactInfo(const CompactProgressSubject &subject) const
{
    // What is not known yet stays at the default: a backup that has just begun may have no
    // progress, file count or start time.
    CompactProgressInfo info;
    if (subject.kind == CompactProgressSubject::Kind::restore) {
        info.title = QStringLiteral("RESTORING · ") + subject.cardName;
        info.fraction = m_services.restore.run().restoreProgress();
        info.startedAt = m_services.restore.run().runningSince();
        return info;
    }
    const BackupViewModel &backup = m_services.backup;
    info.title = QStringLiteral("BACKING UP · ") + subject.cardName;
    if (const auto progress = backup.run().cardProgress().constFind(subject.cardID);
        progress != backup.run().cardProgress().cend())
        info.fraction = std::clamp(*progress, 0.0, 1.0);
    if (const auto files = backup.run().cardFilesRemaining().constFind(subject.cardID);
        files != backup.run().cardFilesRemaining().cend())
        info.filesLeft = CompactProgressInfo::filesLeftText(*files);
    if (const auto start = backup.run().cardStartTime().constFind(subject.cardID);
        start != backup.run().cardStartTime().cend()) {
        // The run's start is a reading of the backup's own clock, not a date. Its age is measured
        // on that clock and taken off the present time: a start 90 seconds ago gives 90000 ms and
        // a date 90 seconds back.
        const auto ago =
            std::chrono::duration_cast<std::chrono::milliseconds>(backup.clock().now() - *start);
        info.startedAt = QDateTime::currentDateTime().addMSecs(-ago.count());
    }
    return info;
}

// Asks the same two rules as activeSubjects(), so the tab marks and the strip agree on what runs.
std::set<MainTab> ContentView::runningTabs() const
{
    const CardRegistry &cards = m_services.cards;
    const QMap<QString, QString> labels = m_services.settings.backupSetLabels();
    return runningTabs(
        !runningBackups(cards.detectedCards(), detectedCardStates(cards), labels).isEmpty(),
        restoringCardName(m_services.restore.step(),
                          m_services.restore.selection().selectedTarget(), labels)
            .has_value(),
        m_services.operationLock.activeKinds());
}

std::set<MainTab> ContentView::badgedTabs() const
{
    return badgedTabs(m_pendingCounts->counts(), m_services.cards.detectedCards(),
                      detectedCardFreshness(m_services.cards));
}

QList<RestoreView::PendingSet> ContentView::disconnectedPending() const
{
    return disconnectedPending(m_pendingCounts->counts(), m_services.cards.detectedCards());
}

// ---- what the window shows ------------------------------------------------------------------

void ContentView::setMainMenu(QMenuBar *menuBar)
{
    // Remembered for settings screens made later, as showTab() passes it on; one that is already
    // showing gets it now.
    m_menuBar = menuBar;
    if (auto *settingsView = qobject_cast<SettingsView *>(m_screen.data()))
        settingsView->setMainMenu(menuBar);
}

// Works in a fixed order: choose what to show, drop views no longer wanted, make the missing one,
// switch the stack, then set the minimum size and the tab screen. It may be called at any time; if
// nothing changed, the existing views stay.
void ContentView::updateRoot()
{
    const CompactProgressState &compact = m_services.compactProgress.state();
    Shown next = Shown::main;
    // The setup comes before the strip. It ends by its finished signal or by the stored setting,
    // whichever is first, and m_onboardingDone keeps it from returning even if the setting is not
    // written yet.
    if (m_services.startsWithOnboarding && !m_onboardingDone &&
        !m_services.settings.onboardingCompleted())
        next = Shown::onboarding;
    else if (compact.shown)
        next = Shown::compact;

    // Deleted later and not at once, because this can be running inside a signal of the very view
    // being dropped: finished from the setup, or expandRequested from the strip by way of exit().
    if (next != Shown::onboarding && m_onboarding)
        m_onboarding->deleteLater();
    if (next != Shown::compact && m_compactView)
        m_compactView->deleteLater();

    if (next == Shown::onboarding && !m_onboarding) {
        auto *onboarding = new OnboardingView(m_services, this);
        connect(onboarding, &OnboardingView::finished, this, [this] {
            m_onboardingDone = true;
            updateRoot();
        });
        m_onboarding = onboarding;
        m_stack->addWidget(onboarding);
    }
    if (next == Shown::compact && !m_compactView) {
        // A copy, because the cancel handler keeps it. The handler then acts on the operation this
        // strip was made for, whatever the shared state says by the time of the click.
        const CompactProgressSubject subject = *compact.shown;
        auto *strip = new CompactProgressView(compactInfo(subject), this);
        connect(strip, &CompactProgressView::cancelRequested, this,
                [this, subject] { cancelCompact(subject); });
        connect(strip, &CompactProgressView::expandRequested, this,
                [this] { m_services.compactProgress.exit(); });
        m_compactView = strip;
        m_stack->addWidget(strip);
    }

    // Judged before m_shown is overwritten, as it needs the previous page.
    const bool leavesOnboarding = m_shown == Shown::onboarding && next == Shown::main;
    // The focus in the setup goes straight to the screen it opens on: that screen shows and
    // takes it before the setup hides, which would hand it to the main page on its way out.
    const bool focusLeaves =
        leavesOnboarding && m_onboarding && KeyboardFocus::isInside(*m_onboarding);
    m_shown = next;
    switch (next) {
    case Shown::onboarding:
        m_stack->setCurrentWidget(m_onboarding);
        break;
    case Shown::compact:
        m_stack->setCurrentWidget(m_compactView);
        break;
    case Shown::main:
        if (focusLeaves) {
            m_mainPage->show();
            showTab(m_services.settings.mainTab());
            focusScreen();
        }
        m_stack->setCurrentWidget(m_mainPage);
        break;
    }
    // Lowered for the strip here, inside the stateChanged signal, so the controller's queued
    // shrink to 420x110 is not held back. Going back to the main page raises it again.
    setMinimumSize(next == Shown::compact ? CompactProgressController::kCompactContentSize
                                          : kMinimumSize);
    if (next == Shown::main) {
        // When the focus was moved above, the screen already exists and showTab() returns early
        // for the same tab.
        showTab(m_services.settings.mainTab());
        if (leavesOnboarding && !focusLeaves)
            focusScreen();
    } else if (m_screen) {
        // Leaving the main page drops the tab's screen, so coming back builds a new one. Clearing
        // the pointer also makes showTab() see no switch of tabs, and so a return from the strip
        // does not move the focus.
        m_mainLayout->removeWidget(m_screen);
        m_screen->deleteLater();
        m_screen = nullptr;
    }
}

// Replaces the tab's screen unless it is already the one for `tab`. Each screen receives what it
// needs from the services here, so a new dependency of a screen is added in its case below.
void ContentView::showTab(MainTab tab)
{
    m_titleBar->setCurrentTab(tab);
    // Noted before the old screen goes, to tell a switch of tabs from a first screen.
    const bool switched = m_screen != nullptr;
    if (m_screen) {
        // Each selection starts the screen afresh; the same tab keeps its screen.
        if (m_screen->property("quilloTab").toInt() == static_cast<int>(tab))
            return;
        m_mainLayout->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    AppServices &s = m_services;
    QWidget *screen = nullptr;
    switch (tab) {
    case MainTab::backup: {
        auto *backupView = new BackupView(
            s.backup, s.cards,
            {.reportProblem =
                 [&s](const SDCard &card, const QString &message) {
                     // The new id makes each report a request of its own: setRequest() ignores an
                     // equal one, and the same card and message may be reported twice.
                     s.bugReport.setRequest(BugReportRequest{QUuid::createUuid(), card, message});
                 },
             .firmwareBanner =
                 [&s](const SDCard &card, std::function<void()> requestBackup) {
                     return new FirmwareBanner(s.firmware, card, std::move(requestBackup));
                 },
             .firmwareLine =
                 [&s](const SDCard &card) { return new FirmwareMetaRow(s.firmware, card); }});
        connect(backupView, &BackupView::showChangesRequested, this, [&s](const QString &cardID) {
            ChangesWindowController::open(s.backup, s.cards, cardID);
        });
        screen = backupView;
        break;
    }
    case MainTab::restore: {
        // Starts with the list as it is now; updateMarks() passes on later changes while this
        // screen shows.
        auto *restoreView = new RestoreView(s.restore, s.cards, s.pendingEdits, s.versionTrash,
                                            disconnectedPending());
        restoreView->setBackupNow([&s](const SDCard &card) { s.backup.run().requestBackup(card); });
        screen = restoreView;
        break;
    }
    case MainTab::browse: {
        auto *browseView = new BrowseView(s.settings, s.editStoreBox.store(), s.browse, s.cards,
                                          s.versionTrash, s.operationLock);
        // Another backup folder's store reaches the tab's panes and sheets.
        EditManifestStoreBox &box = s.editStoreBox;
        // The screen is the context object, so the connection ends with it and the captured
        // pointer is not used after that.
        connect(&box, &EditManifestStoreBox::storeChanged, browseView,
                [browseView, &box] { browseView->setEditStore(box.store()); });
        browseView->setStagingServices(s.setStaging);
        browseView->sidebar()->setCards(&s.cards);
        // A render opens at once: the editor agreed before it was made.
        browseView->setChipPreviewFactory(
            [&s](const FileNode &node, std::optional<BackupSet> backupSet) -> QWidget * {
                // Takes its own copy of the set, and is made before the set is moved into the
                // preview below. The browser, version and selection are read only when the render
                // is opened, so they reflect that moment.
                auto openRender = [&s, backupSet](const QString &url,
                                                  const std::optional<MacStagingContext> &context) {
                    SampleEditorRequest request;
                    request.url = url;
                    request.browser = s.browse.browser();
                    request.backupSet = backupSet;
                    // Without a selected version the field keeps its default.
                    if (const auto &version = s.browse.selection())
                        request.selectedVersion = version->version;
                    request.editStore = s.editStoreBox.store();
                    request.macSelection = s.browse.macSelection();
                    request.prepared = SampleEditorRequest::Prepared{url, context};
                    request.skipOpenCheck = true;
                    s.browse.openSampleEditor(request);
                };
                return ChipPreview::make(node, s.browse.chipPreviews(), std::move(backupSet),
                                         std::move(openRender));
            });
        screen = browseView;
        break;
    }
    case MainTab::remote:
        screen = new RemoteView(s.remote, s.settings, s.keyMap, KeyboardLayoutLabels::shared());
        break;
    case MainTab::settings: {
        auto *settingsView = new SettingsView(s.settings, s.updater, s.operationLock, s.keyMap);
        settingsView->setMIDIStore(&s.midiStore);
        settingsView->setMIDIHub(s.midiHub);
        settingsView->setShortcutsDisclosure(s.shortcutsDisclosure);
        settingsView->setMainMenu(m_menuBar);
        screen = settingsView;
        break;
    }
    }
    // Read back at the top of this method to recognise the tab a screen belongs to.
    screen->setProperty("quilloTab", static_cast<int>(tab));
    // Named as its tab, so that a reader says which page the focus went into.
    if (screen->accessibleName().isEmpty())
        screen->setAccessibleName(M8TabBar::caption(tab));
    // Goes in front of the card line, which stays last in the layout. The stretch of 1 gives the
    // screen the height that the title bar leaves.
    m_mainLayout->insertWidget(m_mainLayout->indexOf(m_cardLine), screen, 1);
    m_screen = screen;
    // A switch of tabs takes the focus to the new screen's first control, so that a reader names
    // where it went; the old screen's focus goes with it. So does the end of onboarding.
    if (switched)
        focusScreen();
}

// Needs a screen: the callers make sure that m_screen is set.
void ContentView::focusScreen()
{
    // Now, not on the layout's next turn: its controls are stops once it shows.
    m_screen->show();
    KeyboardFocus::moveInto(*m_screen);
}

// The common answer to changes in cards, locks and restore steps. followSubjects() runs before
// updateCompactInfo() because it can end the compact state, after which there is no strip left to
// fill.
void ContentView::updateMarks()
{
    m_titleBar->setRunning(runningTabs());
    m_titleBar->setBadged(badgedTabs());
    // Only the restore screen lists these sets, and it may not be the one showing.
    if (auto *restoreView = qobject_cast<RestoreView *>(m_screen.data()))
        restoreView->setDisconnectedPending(disconnectedPending());
    followSubjects();
    updateCompactInfo();
    refreshIfChanged();
}

// Does nothing without a strip or a shown subject, so progress signals may arrive at any time.
void ContentView::updateCompactInfo()
{
    const CompactProgressState &compact = m_services.compactProgress.state();
    if (m_compactView && compact.shown)
        m_compactView->setInfo(compactInfo(*compact.shown));
}

// Acts only when the list differs from the last one. The new list is stored before others are
// told, because the controller can answer by returning the window to normal within the same call,
// and offerShowOnlyProgress() reads it afterwards.
void ContentView::followSubjects()
{
    const QList<CompactProgressSubject> subjects = activeSubjects();
    if (subjects == m_subjects)
        return;
    m_subjects = subjects;
    m_services.compactProgress.activeSubjectsChanged(subjects);
    offerShowOnlyProgress();
}

void ContentView::offerShowOnlyProgress()
{
    // "Show only progress" is offered to the screens while something runs.
    ShowOnlyProgressEnvironment::set(
        *this, m_subjects.isEmpty() ? std::nullopt
                                    : std::optional<ShowOnlyProgressEnvironment::Action>(
                                          [this] { showOnlyProgress(); }));
}

void ContentView::showOnlyProgress()
{
    // Taken anew and not from m_subjects, so that an operation which has just ended is not
    // entered.
    m_services.compactProgress.enter(activeSubjects());
}

// A click can arrive when the operation is already over, so each branch first checks that there is
// something to cancel: a restore task still running, or the backup's card still detected.
void ContentView::cancelCompact(const CompactProgressSubject &subject)
{
    if (subject.kind == CompactProgressSubject::Kind::restore) {
        if (m_services.restore.run().isRestoreTaskRunning())
            m_services.restore.run().cancelRestore();
        return;
    }
    if (m_services.cards.detectedCard(subject.cardID))
        m_services.backup.run().cancelBackup(subject.cardID);
}

// ---- problem report -------------------------------------------------------------------------

void ContentView::bugReportRequestChanged()
{
    // Brings the sheet in line with the request, matching the two by id. A sheet for another
    // request is closed, a matching one stays, and a new one opens only when a request has none.
    const std::optional<BugReportRequest> &request = m_services.bugReport.request();
    if (m_sheet && (!request || m_sheet->property("quilloRequest").toUuid() != request->id)) {
        BugReportSheet *old = m_sheet;
        // Let go of before close(), which runs the finished handler below. That handler finds
        // either no request or one with another id, and so leaves the new request in place.
        m_sheet = nullptr;
        old->close();
        old->deleteLater();
    }
    if (!request || m_sheet)
        return;
    auto *sheet = new BugReportSheet(*request, m_services.cards, m_services.settings, window());
    sheet->setProperty("quilloRequest", request->id);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Copied, since the request behind the reference may have been replaced by the time the sheet
    // ends.
    const QUuid id = request->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        m_sheet = nullptr;
        // Only the sheet's own request is cleared. Clearing it calls this method once more, which
        // then finds neither request nor sheet and returns.
        const std::optional<BugReportRequest> &current = m_services.bugReport.request();
        if (current && current->id == id)
            m_services.bugReport.setRequest(std::nullopt);
    });
    m_sheet = sheet;
    // Returns at once instead of waiting for the answer; the finished signal brings the rest.
    sheet->open();
}

// ---- settings and pending counts ------------------------------------------------------------

void ContentView::settingChanged(const QString &key)
{
    // While the setup or the strip shows, a new tab is only stored; updateRoot() reads the setting
    // when the main page returns.
    if (key == AppSettings::kMainTabKey && m_shown == Shown::main)
        showTab(m_services.settings.mainTab());
    else if (key == AppSettings::kBackupBaseDirPathKey)
        backupFolderChanged();
    else if (key == AppSettings::kBackupSetLabelsKey) {
        // Labels are part of the names shown for cards, so the strip's title and the announced
        // line both have to follow.
        updateMarks();
        renameToldCards();
    } else if (key == AppSettings::kOnboardingCompletedKey)
        updateRoot();
    else if (key == AppSettings::kLaunchOnLoginKey && !m_applyingLogin) {
        // A failed change writes the setting back; that write is not applied again.
        m_applyingLogin = true;
        m_services.settings.applyLaunchOnLogin();
        m_applyingLogin = false;
    }
}

// Records which sets and cards this count covers before asking for it, as refreshIfChanged()
// compares against them. The names are those of the sets plus those of the connected cards, so a
// card without a set yet is counted too, and a name can be in the list twice.
void ContentView::refreshPendingCounts()
{
    m_countedSetNames = setNames(m_services.browse);
    m_countedCardIDs = cardIDs(m_services.cards.detectedCards());
    QStringList names = m_countedSetNames;
    for (const SDCard &card : m_services.cards.detectedCards())
        names.append(card.setFolderName());
    m_pendingCounts->refresh(names, m_services.editStoreBox.store());
}

void ContentView::refreshIfChanged()
{
    // Before the first show there is nothing to renew: showEvent() starts the first count itself.
    if (!m_shownOnce)
        return;
    // The lists are compared with their order, so a mere reordering counts again as well.
    if (setNames(m_services.browse) != m_countedSetNames ||
        cardIDs(m_services.cards.detectedCards()) != m_countedCardIDs)
        refreshPendingCounts();
}

// Compares the connected cards with those last told. From A and B to B and C, the line says that C
// connected and then that A was removed. The first complete list is only stored.
void ContentView::tellCardChanges()
{
    const CardRegistry &cards = m_services.cards;
    // Only the first list waits for the scan; later changes are told even while one runs.
    if (!m_toldCards && cards.isScanning())
        return;
    QMap<QString, QString> now;
    for (const SDCard &card : cards.detectedCards())
        now.insert(card.diskUtilUUID, m_services.settings.cardName(card));
    // The cards found at launch are no news.
    if (!m_toldCards) {
        m_toldCards = now;
        return;
    }
    QList<ToldCard> told;
    for (auto card = now.cbegin(); card != now.cend(); ++card)
        if (!m_toldCards->contains(card.key()))
            told.append({card.key(), true, card.value()});
    // A removed card is no longer among the detected ones, so its name comes from the stored list.
    for (auto card = m_toldCards->cbegin(); card != m_toldCards->cend(); ++card)
        if (!now.contains(card.key()))
            told.append({card.key(), false, card.value()});
    m_toldCards = now;
    if (told.isEmpty())
        return;
    // Kept so that renameToldCards() can rebuild the same line with new names.
    m_toldLine = told;
    m_cardLine->showText(toldCardsText(m_toldLine));
}

void ContentView::renameToldCards()
{
    if (!m_toldCards)
        return;
    // Cards not told yet are left out; adding them here would make tellCardChanges() take them for
    // known and never announce them.
    for (const SDCard &card : m_services.cards.detectedCards())
        if (m_toldCards->contains(card.diskUtilUUID))
            m_toldCards->insert(card.diskUtilUUID, m_services.settings.cardName(card));
    // A card told as removed keeps the name it was told by.
    for (ToldCard &card : m_toldLine)
        if (card.connected && m_toldCards->contains(card.id))
            card.name = m_toldCards->value(card.id);
    // Renamed where it stands, not told again; one waiting for its page (behind the setup) is
    // told by its new name as the page shows.
    if (!m_cardLine->isHidden())
        m_cardLine->setText(toldCardsText(m_toldLine));
}

void ContentView::focusLiveStop()
{
    // Runs a turn after the focus was lost, so the state may have moved on. A focus set meanwhile
    // is not taken away, an inactive window claims none, and outside the main page there is no
    // screen to move into.
    if (QApplication::focusWidget() || !window()->isActiveWindow() || m_shown != Shown::main ||
        !m_screen)
        return;
    KeyboardFocus::moveInto(*m_screen);
}

// The store is moved to the folder first, so that the backup side receives the new one. The sets,
// the restore side and the counts follow only when that exchange has ended; read earlier, they
// could still mix with the old store.
void ContentView::backupFolderChanged()
{
    EditManifestStoreBox &box = m_services.editStoreBox;
    box.rebase(m_services.settings.backupBaseURL());
    whenFinished(m_services.backup.replaceEditStore(box.store().get()), this, [this] {
        m_services.browse.reloadSets();
        m_services.restore.backupRootChanged();
        refreshPendingCounts();
    });
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again each time a hidden window returns, but the first loading is due once.
    // The flag is set before loading, since refreshIfChanged() does nothing without it.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    backupFolderChanged();
}

} // namespace quillo
