/*
 * Drives the restore wizard's view and view model together against backups, notes and edit
 * manifests written as real files in the test shell's tree. A test lays out that tree, mounts a
 * card, and then moves the wizard by clicks on the view or by calls on the shared
 * RestoreViewModel, checking the other side. Loading, counting and saving end later, so nearly
 * every check of their results comes after a waitUntil on a flag, a row count or a generation
 * number. State that outlives a test (reduced motion, the theme, the presenter's main window) is
 * set and put back here.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupRepository.h"
#include "backup/BackupViewModel.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/BackupBrowserView.h"
#include "cardui/BackupTimelineView.h"
#include "core/AppNotifications.h"
#include "core/DateText.h"
#include "core/RsyncLocations.h"
#include "core/UserFacingError.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8WizardStepper.h"
#include "design/components/WrappedText.h"
#include "design/windows/MainWindowPresenter.h"
#include "edits/EditManifestStore.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/PendingApplyBlock.h"
#include "edits/ui/PendingEditsSheet.h"
#include "platform/VolumeEvents.h"
#include "restore/ui/NoteEditorPopover.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepConfirm.h"
#include "restore/ui/StepFolders.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"
#include "support/M8SongFixture.h"
#include "support/ScreenOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "Clicks.h"
#include "Gallery.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <semaphore>

namespace quillo::restore_tab {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using Step = RestoreViewModel::Step;
using test::click;
using test::waitUntil;

// The set of the card "M8" with the ID "ABCD-12345678".
const QString kSet = QStringLiteral("M8_12345678");
// In date order: index 0 is the oldest, and a set of n versions made from this list has its newest
// at n - 1.
const QString kVersions[] = {QStringLiteral("backup-2024-03-01-090000"),
                             QStringLiteral("backup-2024-03-02-101500"),
                             QStringLiteral("backup-2024-03-03-120000")};

// Owns the services and at most one RestoreView at a time. The view is made by showView, so a test
// can prepare files, cards and the wizard's step before the view first sees them.
class RestoreTabTest : public ::testing::Test
{
protected:
    // Forced for the life of the fixture; the destructor takes the override off again so that it
    // does not reach the next test.
    RestoreTabTest() { overrideReduceMotion(true); }
    ~RestoreTabTest() override
    {
        // Makes the view go while reduced motion still holds. Left to member order, it would go
        // only after this body, with the override already lifted.
        view.reset();
        overrideReduceMotion(std::nullopt);
    }

    QString base() const { return shell.settings.backupBaseURL(); }

    // Writes the first count folders of kVersions, each with one song, and then points the set's
    // link at the newest: a count of 3 writes indexes 0 to 2 and links index 2. A second call with
    // a higher count adds the newer versions and moves the link. The count must not exceed the
    // length of kVersions; 0 leaves the tree untouched.
    void makeVersions(const QString &set, int count)
    {
        for (int i = 0; i < count; ++i)
            shell.tree.writeFile("Backups/" + set + "/" + kVersions[i] + "/Songs/a.m8s", "song");
        // Without versions there is nothing to link to, and the index count - 1 would be -1.
        if (count > 0)
            BackupRepository::replaceSymlinkAtomically(
                base() + "/" + set, base() + "/" + set + "/" + kVersions[count - 1]);
    }

    // Stages one edit for each entry of versions, so a version named twice gets two edits. The
    // manifest is written whole, so a later call replaces the set's earlier edits instead of
    // adding to them.
    void writePendingEdits(const QString &set, const QStringList &versions)
    {
        QJsonArray edits;
        int n = 0;
        for (const QString &version : versions) {
            const QJsonObject trim{{"start", 0}, {"end", 1}, {"originalDuration", 1}};
            const QString staged = QString("edit%1.wav").arg(n);
            // These bytes are what the apply test later expects to find on the card, at the edit's
            // target path.
            shell.tree.writeFile("Backups/.edits/" + set + "/staged/" + staged, "staged");
            // The number n keeps the IDs, the staged files and the targets apart. It fills the
            // last digit of the ID, so the ID keeps its 36 characters for n from 0 to 9; a tenth
            // edit is the last that fits.
            edits.append(
                QJsonObject{{"id", QString("11111111-1111-1111-1111-11111111111%1").arg(n)},
                            {"kind", "sampleTrim"},
                            {"mode", "saveAsNew"},
                            {"createdAt", "2025-01-02T03:04:05Z"},
                            {"sourceVersionFolder", version},
                            {"sourceRelativePath", "/Samples/kick.wav"},
                            {"targetRelativePath", QString("/Samples/kick%1.wav").arg(n)},
                            {"stagedFileName", staged},
                            {"affectedSongs", QJsonArray{}},
                            {"parameters", QJsonObject{{"sampleTrim", trim}}}});
            ++n;
        }
        // Written after the staged files, so a reader that finds the manifest also finds the files
        // it names.
        shell.tree.writeFile(
            "Backups/.edits/" + set + "/manifest.json",
            QJsonDocument(
                QJsonObject{{"schemaVersion", 2}, {"backupRootName", set}, {"edits", edits}})
                .toJson());
    }

    // Shows a new view on the same services, so the wizard's step and choices carry over from an
    // earlier view. The new view is built before the assignment deletes an old one; a test that
    // needs the old one gone first resets view itself.
    RestoreView &showView()
    {
        view = std::make_unique<RestoreView>(*shell.restore, *shell.cards, *shell.pendingEdits,
                                             *shell.versionTrash, QList<RestoreView::PendingSet>{});
        view->resize(900, 600);
        view->show();
        return *view;
    }

    // The card as a restore target, the wizard on the set step with the sets listed.
    SDCard chooseTarget()
    {
        const SDCard card = shell.mountCard("M8", "ABCD-12345678");
        shell.restore->selectTarget(card);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // the card. A timeout is therefore recorded as a failure and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return !shell.restore->isLoadingSets(); }));
        return card;
    }

    // Declared before view, because members are destroyed in reverse order and the view holds on
    // to objects that live in the shell.
    test::ShellServices shell;
    std::unique_ptr<RestoreView> view;
};

// Brings the wizard to each step of a table, with and without that step's choice, and compares the
// header and the navigation bar. After the table come the jumps between steps.
TEST_F(RestoreTabTest, NavigationBarFollowsTheStep)
{
    makeVersions(kSet, 1);
    RestoreView &tab = showView();
    EXPECT_TRUE(waitUntil([&] { return !shell.restore->isLoadingTargets(); }));

    struct Case {
        Kind kind;
        bool chosen; // the step's choice is made
        bool bar;
        QString position;
        // The opacity of Back: 0.4 goes with a disabled button and 1 with an enabled one. The same
        // two values are used for next.
        double back;
        // True where Start takes the place of Next; the value of next is then not read.
        bool start;
        double next;
        QString kicker; // the header's label names the step
    };
    // The review and its preview share position 5, and so do the running and done steps in the
    // stepper, which show no bar. For those two the fields from position to next are blank and not
    // compared.
    const Case cases[] = {
        {Kind::selectTarget, false, true, "STEP 1 / 5", 0.4, false, 0.4, "Target"},
        {Kind::selectTarget, true, true, "STEP 1 / 5", 0.4, false, 1, "Target"},
        {Kind::selectSet, false, true, "STEP 2 / 5", 1, false, 0.4, "Set"},
        {Kind::selectSet, true, true, "STEP 2 / 5", 1, false, 1, "Set"},
        {Kind::selectVersion, false, true, "STEP 3 / 5", 1, false, 0.4, "Version"},
        {Kind::selectVersion, true, true, "STEP 3 / 5", 1, false, 1, "Version"},
        {Kind::confirm, true, true, "STEP 5 / 5", 1, true, 0, "Confirm"},
        {Kind::previewDiff, true, true, "STEP 5 / 5", 1, true, 0, "Confirm"},
        {Kind::running, true, false, "", 0, false, 0, "Confirm"},
        {Kind::done, true, false, "", 0, false, 0, "Confirm"},
    };
    const SDCard card = shell.mountCard("M8", "ABCD-12345678");
    // Wizard order (the enumeration starts with done).
    const auto order = [](Kind kind) {
        const Kind kinds[] = {Kind::selectTarget,  Kind::selectSet, Kind::selectVersion,
                              Kind::selectFolders, Kind::confirm,   Kind::previewDiff,
                              Kind::running,       Kind::done};
        // The distance from the start of the list: 0 for the target step, 4 for the review, 7 for
        // done.
        return int(std::ranges::find(kinds, kind) - std::begin(kinds));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(RestoreView::stepIndex(c.kind));
        // Each case starts from an empty selection; otherwise the choices of the case before would
        // make a "not chosen" row pass or fail for the wrong reason.
        shell.restore->reset();
        ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingTargets(); }));
        const int at = order(c.kind);
        // Makes the choices of the steps before this one, and the step's own choice if the case
        // asks for it. For selectVersion, at is 2: the target and the set are chosen either way,
        // the version only when chosen is true. For the review, at is 4 and all three are made.
        if (at > 0 || c.chosen) {
            shell.restore->selectTarget(card);
            ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingSets(); }));
        }
        if (at > 1 || (c.chosen && at == 1))
            shell.restore->selectSet(shell.restore->availableSets().at(0));
        if (at > 2 || (c.chosen && at == 2))
            shell.restore->selectVersion(shell.restore->availableSets().at(0).versions.at(0));
        // The choices above move the wizard by themselves, so the step under test is set last. The
        // done step is entered as a failure with nothing in it.
        shell.restore->setStep(c.kind == Kind::done ? Step::failed({}) : Step::at(c.kind));

        EXPECT_EQ(tab.showsNavigationBar(), c.bar);
        EXPECT_EQ(tab.stepper()->current(), RestoreView::stepIndex(c.kind));
        EXPECT_EQ(tab.kicker()->caption(), c.kicker);
        if (!c.bar)
            continue;
        EXPECT_EQ(tab.positionText(), c.position);
        EXPECT_EQ(RestoreView::opacity(tab.backButton()), c.back);
        EXPECT_EQ(tab.backButton()->isEnabled(), c.back == 1);
        EXPECT_EQ(tab.startButton()->isVisibleTo(&tab), c.start);
        // Next and Start exclude each other: one of them shows whenever the bar does.
        EXPECT_EQ(tab.nextButton()->isVisibleTo(&tab), !c.start);
        if (!c.start) {
            EXPECT_EQ(RestoreView::opacity(tab.nextButton()), c.next);
            EXPECT_EQ(tab.canGoNext(), c.next == 1);
        }
    }

    // Jumps go back only and change nothing else; Back from the preview is the review.
    shell.restore->setStep(Step::at(Kind::selectSet));
    // Index 3 lies ahead of the set step, which is index 1, so the jump must leave the step as it
    // is.
    tab.jumpToStep(3);
    EXPECT_EQ(shell.restore->step().kind, Kind::selectSet);
    shell.restore->setStep(Step::failed({}));
    // From the done step, index 4 counts as a way back to the review.
    tab.jumpToStep(4);
    EXPECT_EQ(shell.restore->step().kind, Kind::confirm);
    shell.restore->setStep(Step::at(Kind::previewDiff));
    click(tab.backButton());
    EXPECT_EQ(shell.restore->step().kind, Kind::confirm);
    // Neither the jump nor Back has dropped the choices made in the last case.
    EXPECT_TRUE(shell.restore->selection().selectedVersion().has_value());
    tab.jumpToStep(0);
    EXPECT_EQ(shell.restore->step().kind, Kind::selectTarget);
    ASSERT_NE(tab.stepTarget(), nullptr);
    // The target is still chosen after the jump to the first step, so Next is enabled and takes
    // the click.
    click(tab.nextButton());
    EXPECT_EQ(shell.restore->step().kind, Kind::selectSet);
}

// Starts with no card and follows the target list as cards arrive, then checks that a click
// chooses a card and that going back shows it as chosen.
TEST_F(RestoreTabTest, TargetStepListsTheCardsWithBadgesAndFigures)
{
    RestoreView &tab = showView();
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingTargets(); }));
    ASSERT_NE(tab.stepTarget(), nullptr);
    EXPECT_EQ(tab.stepTarget()->state(), StepTarget::State::empty);

    // A mount reloads the cards on the target step.
    const SDCard named = shell.mountCard("M8", "ABCD-12345678");
    // Set before the event below, so the reload it starts already finds the name: the first card
    // is listed as "Live rig" and not as "M8".
    shell.settings.setBackupSetLabels({{named.setFolderName(), "Live rig"}});
    shell.mountCard("OTHER", "EEEE-00000001", false);
    // One event is sent by hand, for the second card only; the reload it causes must list both
    // cards.
    Q_EMIT VolumeEvents::instance().didMount(shell.tree.path("OTHER"));
    ASSERT_TRUE(waitUntil([&] {
        return tab.stepTarget()->state() == StepTarget::State::list &&
               tab.stepTarget()->cards().size() == 2;
    }));
    EXPECT_EQ(tab.stepTarget()->badges(), (QStringList{"", "OTHER CARD"}));
    EXPECT_EQ(tab.stepTarget()->names(), (QStringList{"Live rig", "OTHER"}));
    // The sizes are read apart from the list and may come after it, so the figures need a wait of
    // their own.
    ASSERT_TRUE(waitUntil([&] { return tab.stepTarget()->targetStatsByID().size() == 2; }));
    const QStringList figures = tab.stepTarget()->figureTexts();
    // Sizes from statvfs of the folders, the file system from the probe (a FAT without version).
    EXPECT_TRUE(figures[0].startsWith("SIZE ")) << figures[0].toStdString();
    EXPECT_FALSE(figures[0].contains("SIZE —"));
    EXPECT_TRUE(figures[0].endsWith("FS FAT")) << figures[0].toStdString();

    click(tab.stepTarget()->cards()[0]);
    EXPECT_EQ(shell.restore->step().kind, Kind::selectSet);
    EXPECT_EQ(shell.restore->selection().selectedTarget()->diskUtilUUID, "ABCD-12345678");
    // Going back keeps the chosen target, and the step that is shown again has to mark it.
    tab.goBack();
    ASSERT_NE(tab.stepTarget(), nullptr);
    EXPECT_TRUE(tab.stepTarget()->cards()[0]->isSelected());
    EXPECT_FALSE(tab.stepTarget()->cards()[1]->isSelected());
}

TEST_F(RestoreTabTest, SetRowsShowTheirBadgesBarsAndTheSetWithoutVersionsIgnoresClicks)
{
    makeVersions(kSet, 3);
    shell.tree.mkdir("Backups/EMPTY_00000000");
    // One edit from each of two versions: the set's badge adds them up to 2.
    writePendingEdits(kSet, {kVersions[0], kVersions[1]});
    chooseTarget();
    RestoreView &tab = showView();
    ASSERT_NE(tab.stepSet(), nullptr);
    StepSet &step = *tab.stepSet();
    // The pending counts come separately from the rows. Rows alone would be too early for the
    // badge and the APPLY button checked below.
    ASSERT_TRUE(waitUntil([&] {
        return step.state() == StepSet::State::list && step.rows().size() == 2 &&
               !step.pendingEditCounts().isEmpty();
    }));
    const QList<StepSet::RowView> rows = step.rows();
    // The set without versions comes first in the list, the card's own set second.
    EXPECT_EQ(rows[0].title, "EMPTY_00000000");
    EXPECT_EQ(rows[0].badges, QStringList{});
    EXPECT_EQ(rows[0].versionLine, "NO COMPLETED BACKUP YET");
    EXPECT_EQ(rows[0].opacity, 0.55);
    EXPECT_EQ(rows[0].card->toolTip(), "This backup has no completed version yet.");
    EXPECT_EQ(rows[0].apply, nullptr);
    EXPECT_EQ(rows[1].title, kSet);
    // MATCH marks the set that belongs to the chosen target: the set's name holds the card's name
    // and the second half of its ID.
    EXPECT_EQ(rows[1].badges, (QStringList{"MATCH", "2 PENDING"}));
    EXPECT_TRUE(rows[1].versionLine.startsWith("3 versions · Latest: "));
    EXPECT_EQ(rows[1].opacity, 1);
    ASSERT_NE(rows[1].apply, nullptr);
    EXPECT_EQ(rows[1].apply->title(), "APPLY 2");

    // The set without versions ignores a click; the other is chosen.
    click(rows[0].card);
    EXPECT_EQ(shell.restore->step().kind, Kind::selectSet);
    click(rows[1].card);
    EXPECT_EQ(shell.restore->step().kind, Kind::selectVersion);
    EXPECT_EQ(shell.restore->selection().selectedSet()->folderName, kSet);

    using Bar = StepSet::Bar;
    // Bars rise evenly to a height of 18 and an opacity of 1: three versions give 18/3 = 6, then
    // 12, then 18. No versions still give one full bar. Twenty are cut to 12 bars, where an even
    // rise would start with 18/12 = 1.5 and then 3; both are lifted to the least height of 4, and
    // the first opacity, about 0.08, to 0.14.
    EXPECT_EQ(StepSet::versionBars(0), (QList<Bar>{{18, 1}}));
    EXPECT_EQ(StepSet::versionBars(3), (QList<Bar>{{6, 1.0 / 3}, {12, 2.0 / 3}, {18, 1}}));
    const QList<Bar> twenty = StepSet::versionBars(20);
    ASSERT_EQ(twenty.size(), 12);
    EXPECT_EQ(twenty[0], (Bar{4, 0.14}));
    EXPECT_EQ(twenty[1].height, 4);
    EXPECT_EQ(twenty[11], (Bar{18, 1}));
}

// Two recounts that end out of order: the newer one's counts stay, on both steps.
TEST_F(RestoreTabTest, PendingCountsOfTheNewestRecountStay)
{
    makeVersions(kSet, 2);
    chooseTarget();
    RestoreView &tab = showView();

    // Starts at 0, so the held read blocks until the test releases it. The read has to run off the
    // main thread, which meanwhile waits and publishes the newer count.
    std::binary_semaphore release(0);
    // Atomic because the worker threads raise it while the main thread waits on it.
    std::atomic<int> calls = 0;
    // The first read is old and slow: it sees no edits and ends last.
    const auto reader = [&](const QString &folder, const QString &setName) {
        // Only the first call after calls is set to 0 is held. Its empty result stands for what
        // the manifest held before the edit was written.
        if (calls++ == 0) {
            release.acquire();
            return QList<EditEntry>{};
        }
        return EditManifestStore(folder).pendingEdits(setName);
    };
    // Runs the same race on either step: counts reads what the step shows, expected is what the
    // newer recount must leave there. A failed ASSERT in here ends this lambda only, not the whole
    // test.
    const auto check = [&](auto &step, const auto &counts, const auto &expected) {
        // Earlier recounts (the step coming on screen) are over first.
        ASSERT_TRUE(
            ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
        // The workers being idle does not mean their results have been delivered; those still wait
        // in the main thread's event queue.
        QCoreApplication::processEvents();
        calls = 0;
        step.pendingReader = reader;
        const quint64 before = step.pendingCountsGeneration();
        step.refreshPendingCounts(); // the old one, held
        // The old recount must be inside the reader before the newer one starts. Otherwise the
        // newer one could be the first call and be held in its place.
        ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
        writePendingEdits(kSet, {kVersions[1]});
        step.refreshPendingCounts(); // the newer one, published first
        // The generation goes up when a count is published, so this wait ends with the newer
        // result while the old read is still blocked.
        ASSERT_TRUE(waitUntil([&] { return step.pendingCountsGeneration() > before; }));
        EXPECT_EQ(counts(), expected);
        const quint64 published = step.pendingCountsGeneration();
        // Lets the old read finish with its empty list after the newer count is on screen.
        release.release();
        ASSERT_TRUE(
            ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
        QCoreApplication::processEvents();
        // An unchanged generation shows that the late result was dropped, not published and then
        // corrected.
        EXPECT_EQ(step.pendingCountsGeneration(), published);
        EXPECT_EQ(counts(), expected);
        // The next check starts with no edits again, so its expected count can only come from the
        // edit it writes itself.
        QFile::remove(base() + "/.edits/" + kSet + "/manifest.json");
    };

    ASSERT_NE(tab.stepSet(), nullptr);
    StepSet &set = *tab.stepSet();
    check(
        set, [&] { return set.pendingEditCounts(); }, QHash<QString, int>{{kSet, 1}});

    // Choosing the set brings up the version step, whose counts go by version folder and not by
    // set name.
    shell.restore->selectSet(shell.restore->availableSets().at(0));
    ASSERT_NE(tab.stepVersion(), nullptr);
    StepVersion &version = *tab.stepVersion();
    check(
        version, [&] { return version.pendingPerVersion(); },
        QHash<QString, int>{{kVersions[1], 1}});
}

// A window too low for the review scrolls it; no row is drawn shorter than its text.
TEST_F(RestoreTabTest, TheReviewScrollsRatherThanSquashingItsRowsInALowWindow)
{
    makeVersions(kSet, 1);
    RestoreView &tab = showView();
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingTargets(); }));
    chooseTarget();
    ASSERT_FALSE(shell.restore->availableSets().isEmpty());
    shell.restore->selectSet(shell.restore->availableSets().at(0));
    shell.restore->selectVersion(shell.restore->availableSets().at(0).versions.at(0));
    shell.restore->setStep(Step::at(Kind::confirm));

    // The larger type needs more room in the same window, so the rows are under more pressure to
    // shrink in the second round.
    for (const auto scale : {M8Theme::TypeScale::md, M8Theme::TypeScale::xl}) {
        SCOPED_TRACE(int(scale));
        Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 scale);
        // Lower than the 600 that showView gives, which is what forces a choice between scrolling
        // and squashing.
        tab.resize(900, 420);
        // Handling one layout request can post another, for instance when wrapped text learns its
        // width, so one pass may not settle the sizes.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        auto *step = tab.findChild<StepConfirm *>();
        ASSERT_NE(step, nullptr);
        // The review table and the overwrite note at least as tall as they ask, and every
        // value in the table as tall as its lines at the width it got.
        const QWidget *table = step->findChild<M8LCDPanel *>();
        const QWidget *policy = step->findChild<QWidget *>(QStringLiteral("policy"));
        ASSERT_NE(table, nullptr);
        ASSERT_NE(policy, nullptr);
        for (const QWidget *block : {table, policy})
            EXPECT_GE(block->height(), block->sizeHint().height())
                << block->metaObject()->className();
        const QList<WrappedText *> values = table->findChildren<WrappedText *>();
        // Without values the loop below would pass having checked nothing.
        ASSERT_GE(values.size(), 4);
        for (const WrappedText *value : values)
            EXPECT_GE(value->height(), value->heightForWidth(value->width()))
                << value->text().toStdString();
        // These texts do not wrap, so here the width is what must not fall short.
        for (const LineText *line : policy->findChildren<LineText *>())
            EXPECT_GE(line->width(), line->sizeHint().width()) << line->text().toStdString();
    }
    // The theme is shared by the whole process; the loop ends on xl, which would otherwise stay on
    // for later tests.
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

// Sends mounts, unmounts and changed backups on every kind of step and watches the view model's
// loading flags. Cards reload on the target step alone; the backup list reloads from the set step
// to the preview, and nothing reloads while a restore runs or after it.
TEST_F(RestoreTabTest, EventsReloadOnlyOnTheirSteps)
{
    makeVersions(kSet, 1);
    const SDCard card = chooseTarget();
    shell.restore->selectSet(shell.restore->availableSets().at(0));
    RestoreView &tab = showView();
    Q_UNUSED(tab);
    // A load shows itself by flipping its flag, so the spies watch the change signals and need not
    // catch the flag while it is up.
    QSignalSpy targets(shell.restore.get(), &RestoreViewModel::isLoadingTargetsChanged);
    QSignalSpy sets(shell.restore.get(), &RestoreViewModel::isLoadingSetsChanged);
    // Tells whether the flag changed since the spy was last cleared, after delivering events that
    // are still queued, and clears the spy for the next question.
    const auto loads = [](QSignalSpy &spy) {
        QCoreApplication::processEvents();
        const qsizetype count = spy.count();
        spy.clear();
        return count > 0;
    };
    struct Case {
        Kind kind;
        // Holds for unmounts as well as for mounts.
        bool mountReloads;
        bool backupsReload;
    };
    const Case cases[] = {
        {Kind::selectTarget, true, false},  {Kind::selectSet, false, true},
        {Kind::selectVersion, false, true}, {Kind::selectFolders, false, true},
        {Kind::confirm, false, true},       {Kind::previewDiff, false, true},
        {Kind::running, false, false},      {Kind::done, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(RestoreView::stepIndex(c.kind));
        shell.restore->setStep(c.kind == Kind::done ? Step::failed({}) : Step::at(c.kind));
        ASSERT_TRUE(waitUntil(
            [&] { return !shell.restore->isLoadingSets() && !shell.restore->isLoadingTargets(); }));
        // Loads the step change or an earlier case started are over and delivered first.
        ASSERT_TRUE(
            ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
        QCoreApplication::processEvents();
        // The step change may itself have started a load; its signals must not count for the
        // events sent below.
        targets.clear();
        sets.clear();
        Q_EMIT VolumeEvents::instance().didMount(card.mountPath);
        EXPECT_EQ(loads(targets), c.mountReloads);
        Q_EMIT VolumeEvents::instance().didUnmount(card.mountPath);
        EXPECT_EQ(loads(targets), c.mountReloads);
        AppNotifications::postBackupsDidChange(base());
        EXPECT_EQ(loads(sets), c.backupsReload);
        // The next case changes the step, so the loads started here are left to end first.
        ASSERT_TRUE(waitUntil(
            [&] { return !shell.restore->isLoadingSets() && !shell.restore->isLoadingTargets(); }));
    }
}

// Backups made while another tab shows: the tab comes back with them, LATEST on the newest and
// the chosen version still chosen. A chosen version that goes clears the later steps.
TEST_F(RestoreTabTest, TheVersionStepFollowsTheBackups)
{
    makeVersions(kSet, 1);
    chooseTarget();
    RestoreViewModel &vm = *shell.restore;
    vm.selectSet(vm.availableSets().at(0));
    vm.selectVersion(vm.selection().selectedSet()->versions.at(0));
    // Choosing the version moved the wizard on to the folders; this goes back to the version step
    // with the choice kept.
    vm.back();
    showView();
    // With the view gone, the change below reaches no shown tab. The choice lives on in the view
    // model, which belongs to the shell.
    view.reset(); // another tab
    makeVersions(kSet, 3);
    AppNotifications::postBackupsDidChange(base());
    QCoreApplication::processEvents();

    RestoreView &tab = showView();
    // Asks for the rows anew at each call, because a reload can replace them.
    const auto rows = [&] { return tab.stepVersion()->timeline()->rows(); };
    // The tab's own listing, not one that started before the new versions were all written.
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets() && rows().size() == 3; }));
    QStringList shown;
    for (const BackupTimelineRow *row : rows())
        shown.append(row->version().folderName + (row->latestBadge() ? " LATEST" : "") +
                     (row->isSelected() ? " chosen" : ""));
    // The newest version comes first. The chosen one has moved from the only row to the last and
    // has lost its LATEST badge.
    EXPECT_EQ(shown,
              (QStringList{kVersions[2] + " LATEST", kVersions[1], kVersions[0] + " chosen"}));
    // The selection must hold the version as newly listed: the copy chosen at the start was the
    // latest then.
    EXPECT_FALSE(vm.selection().selectedVersion()->isLatest);

    // From the version step, the first call leads to the folders and the second to the review.
    vm.next();
    vm.next();
    ASSERT_EQ(vm.step().kind, Kind::confirm);
    // The folder step's size cache may still be going into the version as it goes: a removal
    // that meets a file written meanwhile is tried again.
    ASSERT_TRUE(waitUntil(
        [&] { return QDir(base() + "/" + kSet + "/" + kVersions[0]).removeRecursively(); }));
    AppNotifications::postBackupsDidChange(base());
    // The review cannot stand without its version, so the wizard falls back to the step where one
    // is chosen.
    ASSERT_TRUE(waitUntil([&] { return vm.step().kind == Kind::selectVersion; }));
    EXPECT_FALSE(vm.selection().selectedVersion().has_value());
    ASSERT_TRUE(waitUntil([&] { return tab.stepVersion() && rows().size() == 2; }));
}

// APPLY… presents the full sheet: the edit reaches the folder card through the real applier
// and rsync, and BACKUP NOW hands the card to the backup tab for its confirmation.
TEST_F(RestoreTabTest, ThePresentedSheetAppliesAndHandsTheCardToABackup)
{
    shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
    makeVersions(kSet, 1);
    writePendingEdits(kSet, {kVersions[0]});
    const SDCard card = shell.mountCard("M8", "ABCD-12345678");
    // The edits are loaded before the view is built, so that its APPLY button is there at once;
    // the check on it below does not wait.
    bool loaded = false;
    shell.backup->loadPendingEdits().then(shell.backup.get(), [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    RestoreView &tab = showView();
    // Stands in for the main window's link between the two tabs: the sheet only names the card,
    // and the backup side takes the request.
    tab.setBackupNow([&](const SDCard &target) { shell.backup->run().requestBackup(target); });
    ASSERT_EQ(tab.pendingBlock()->applyButtons().size(), 1);
    click(tab.pendingBlock()->applyButtons()[0]);
    PendingEditsSheet *sheet = tab.pendingSheet();
    ASSERT_NE(sheet, nullptr);
    EditQueueViewModel &queue = sheet->model();
    // The sheet reads the manifest by itself after it opens; APPLY needs that list.
    ASSERT_TRUE(waitUntil([&] { return !queue.isLoading() && queue.edits().size() == 1; }));

    click(sheet->applyButton());
    ASSERT_NE(sheet->applyConfirm(), nullptr);
    // The confirmation's signal is sent directly, in place of a click on its button.
    Q_EMIT sheet->applyConfirm()->confirmed();
    // A real rsync process runs here, so the wait may take up to 60 seconds.
    ASSERT_TRUE(waitUntil([&] { return !queue.isApplying(); }, 60000));
    ASSERT_TRUE(queue.lastApplyResult());
    EXPECT_EQ(queue.lastApplyResult()->succeeded, 1)
        << queue.lastApplyResult()->failureMessages.join(", ").toStdString();
    // The edit saves as a new file, and edit 0 has the target /Samples/kick0.wav.
    EXPECT_EQ(shell.tree.read("M8/Samples/kick0.wav"), "staged");
    ASSERT_TRUE(sheet->backupNowButton()->isVisible());
    ASSERT_TRUE(sheet->backupNowButton()->isEnabled());

    click(sheet->backupNowButton());
    // The request stops at the confirmation: nothing is backed up until the user agrees there.
    EXPECT_TRUE(waitUntil([&] {
        return shell.backup->cardState(card.diskUtilUUID).kind == CardState::Kind::confirming;
    }));
    EXPECT_TRUE(waitUntil([&] { return tab.pendingSheet() == nullptr; }));
}

TEST_F(RestoreTabTest, ClosingThePendingSheetReloadsPendingEditsAndPostsEditsDidChange)
{
    makeVersions(kSet, 1);
    // The same version twice makes two edits, which count together for the card.
    writePendingEdits(kSet, {kVersions[0], kVersions[0]});
    const SDCard card = shell.mountCard("M8", "ABCD-12345678");
    bool loaded = false;
    shell.backup->loadPendingEdits().then(shell.backup.get(), [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    RestoreView &tab = showView();
    EXPECT_EQ(tab.connectedPending(), (QList<RestoreView::ConnectedPending>{{card, 2}}));
    tab.setDisconnectedPending({{"AWAY_00000001", 1}});
    // The connected card comes first. A count of 1 takes the singular, and the set whose card is
    // away gets a hint in place of an APPLY button, so the block has one button for two rows.
    EXPECT_EQ(tab.pendingBlock()->rowTexts(),
              (QStringList{"M8  2 EDITS STAGED",
                           "AWAY_00000001  1 EDIT STAGED · CONNECT THE M8 TO APPLY"}));
    ASSERT_EQ(tab.pendingBlock()->applyButtons().size(), 1);
    // A card the user named goes by that name.
    shell.settings.setBackupSetLabels({{kSet, "Live rig"}});
    // The same list is set again after the label, and the rows are then read with the new name.
    tab.setDisconnectedPending({{"AWAY_00000001", 1}});
    EXPECT_EQ(tab.pendingBlock()->rowTexts().value(0), "Live rig  2 EDITS STAGED");

    click(tab.pendingBlock()->applyButtons()[0]);
    PendingEditsSheet *sheet = tab.pendingSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().backupRootName(), kSet);
    ASSERT_TRUE(waitUntil([&] { return sheet->list()->model()->rowCount() == 2; }));
    EXPECT_EQ(sheet->countText(), "2 EDITS STAGED");

    // The spy is set up before the sheet closes, so it cannot miss the signal.
    QSignalSpy edits(&AppNotifications::instance(), &AppNotifications::editsDidChange);
    // Staged meanwhile: only a reload of the pending edits shows the third.
    writePendingEdits(kSet, {kVersions[0], kVersions[0], kVersions[0]});
    click(sheet->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return edits.count() == 1; }));
    // The posted change and the reload end at different times, so the new count has a wait of its
    // own.
    EXPECT_TRUE(waitUntil([&] {
        return tab.connectedPending() == QList<RestoreView::ConnectedPending>{{card, 3}};
    }));
    EXPECT_EQ(edits.at(0).at(0).toString(), QString());
    EXPECT_TRUE(waitUntil([&] { return tab.pendingSheet() == nullptr; }));
}

// The version step's note, browse and apply actions.
class RestoreVersionActionsTest : public RestoreTabTest
{
protected:
    // The target and the set are chosen first, so the view opens straight on the version step. A
    // failed ASSERT in here keeps the test body from running, so the tests can use the rows at
    // once.
    void SetUp() override
    {
        makeVersions(kSet, 2);
        chooseTarget();
        shell.restore->selectSet(shell.restore->availableSets().at(0));
        showView();
        ASSERT_NE(view->stepVersion(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return timelineRows().size() == 2; }));
    }

    // Fetched at each use: saving or deleting a note can reload the timeline, and row pointers
    // kept from before may then be gone.
    QList<BackupTimelineRow *> timelineRows() { return view->stepVersion()->timeline()->rows(); }
    // Finds a row by its version folder and gives null when it is not listed. After an action that
    // reloads, tests wait for a row here before they use it.
    BackupTimelineRow *row(const QString &name)
    {
        for (BackupTimelineRow *r : timelineRows())
            if (r->version().folderName == name)
                return r;
        return nullptr;
    }
    QString notePath(const QString &version) const
    {
        return base() + "/" + kSet + "/" + version + "/.m8backup-note";
    }
};

TEST_F(RestoreVersionActionsTest, ANoteIsSavedAndDeletedThroughThePopover)
{
    click(row(kVersions[0])->noteButton());
    NoteEditorPopover *popover = view->notePopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(view->editingNoteVersion()->folderName, kVersions[0]);
    // Its field says which backup the note is for.
    ASSERT_TRUE(view->editingNoteVersion()->date.has_value());
    EXPECT_EQ(popover->editor()->accessibleDescription(),
              "For the backup of " + abbreviatedDateTimeText(*view->editingNoteVersion()->date) +
                  ".");
    EXPECT_EQ(popover->draft(), "");
    // isHidden looks at the button's own flag, so the result does not depend on whether the
    // popover around it is on screen.
    EXPECT_TRUE(popover->deleteButton()->isHidden());
    // The wizard stays on the version step.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.restore->step().kind, Kind::selectVersion);

    popover->editor()->setPlainText("  before the gig\nsecond line \n");
    EXPECT_EQ(view->noteDraft(), "  before the gig\nsecond line \n");
    // Text in the draft is enough to show Delete; nothing has been saved yet.
    EXPECT_FALSE(popover->deleteButton()->isHidden());
    click(popover->saveButton());
    ASSERT_TRUE(waitUntil([&] { return view->notePopover() == nullptr; }));
    EXPECT_FALSE(view->editingNoteVersion().has_value());
    QFile note(notePath(kVersions[0]));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    // Space at both ends is trimmed when the note is stored, while the draft above kept it; the
    // line break inside stays.
    EXPECT_EQ(note.readAll(), "before the gig\nsecond line");

    // A failed save stays open with the error; Cancel clears it and keeps the draft. (A folder
    // in the note's place: refused also to root.)
    ASSERT_TRUE(waitUntil([&] { return row(kVersions[1]) != nullptr; }));
    ASSERT_TRUE(QDir().mkpath(notePath(kVersions[1])));
    click(row(kVersions[1])->noteButton());
    popover = view->notePopover();
    ASSERT_NE(popover, nullptr);
    popover->editor()->setPlainText("late");
    click(popover->saveButton());
    // The failure arrives later and the popover stays, so the wait is on its error text and not on
    // its closing.
    ASSERT_TRUE(waitUntil([&] { return !popover->errorText().isEmpty(); }));
    EXPECT_TRUE(popover->errorText().startsWith("Could not save note: "));
    EXPECT_EQ(view->notePopover(), popover);
    click(popover->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return view->notePopover() == nullptr; }));
    EXPECT_FALSE(shell.restore->noteSaveError().has_value());
    EXPECT_EQ(view->noteDraft(), "late");
    // Takes the blocking folder away again; rmdir succeeds only on an empty folder, so this also
    // shows that nothing was written into it.
    ASSERT_TRUE(QDir().rmdir(notePath(kVersions[1])));

    // Reopened, the popover starts from the stored note; Delete removes it.
    ASSERT_TRUE(waitUntil([&] { return row(kVersions[0]) != nullptr; }));
    click(row(kVersions[0])->noteButton());
    popover = view->notePopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->draft(), "before the gig\nsecond line");
    click(popover->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return view->notePopover() == nullptr; }));
    // The note has to go from the disk and from the view model's notes, which are keyed by the
    // version's full path.
    EXPECT_FALSE(QFileInfo::exists(notePath(kVersions[0])));
    EXPECT_FALSE(shell.restore->versionNotes().contains(base() + "/" + kSet + "/" + kVersions[0]));
}

TEST_F(RestoreVersionActionsTest, BrowseOpensTheBrowserOnThatVersionAndApplyTheSetsEdits)
{
    click(row(kVersions[0])->browseButton());
    BackupBrowserView *browser = view->browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->model().versionURL(), row(kVersions[0])->version().url);
    EXPECT_TRUE(browser->isVisible());
    // Its copies confirm their card through the registry's re-probe: no card is mounted here.
    EXPECT_THROW(browser->model().copyOperation().dependencies.validateVolume(
                     SDCard{base(), "M8", "UUID-NONE", SDCard::Kind::m8}, {}),
                 UserFacingError);
    browser->closeSheet();
    ASSERT_TRUE(waitUntil([&] { return view->browser() == nullptr; }));
    // Closing the browser and the click that opened it must not have chosen the version.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.restore->step().kind, Kind::selectVersion);

    // Edits taken from the newer version: its APPLY opens the set's sheet; closing recounts.
    writePendingEdits(kSet, {kVersions[1]});
    StepVersion &step = *view->stepVersion();
    // Taken before the recount is asked for, so the wait below cannot end on a count published
    // earlier.
    const quint64 before = step.pendingCountsGeneration();
    step.refreshPendingCounts();
    ASSERT_TRUE(waitUntil([&] { return step.pendingCountsGeneration() > before; }));
    // The button belongs to the version the edit was taken from; the other row gets none, though
    // both are in the same set.
    ASSERT_NE(row(kVersions[1])->applyButton(), nullptr);
    EXPECT_EQ(row(kVersions[0])->applyButton(), nullptr);
    click(row(kVersions[1])->applyButton());
    ASSERT_NE(step.pendingSheet(), nullptr);
    EXPECT_EQ(step.pendingSheet()->model().backupRootName(), kSet);
    // Removed while the sheet is up: only a recount after it closes can find the set without
    // edits.
    QFile::remove(base() + "/.edits/" + kSet + "/manifest.json");
    const quint64 opened = step.pendingCountsGeneration();
    PendingEditsSheet *sheet = step.pendingSheet();
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().isLoading(); }));
    // The sheet may have read the manifest before or after the removal, so either button may be
    // the one to use: Done for an empty list, Cancel otherwise. The cast gives both branches one
    // pointer type.
    click(sheet->model().edits().isEmpty() ? static_cast<QWidget *>(sheet->doneButton())
                                           : sheet->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return step.pendingCountsGeneration() > opened; }));
    EXPECT_TRUE(step.pendingPerVersion().isEmpty());
}

// Pictures of the tab on its steps in the main window, and of its sheets.
// Real Tab presses go round the main window on the folder step as the screen shows it: the step
// before the navigation bar below it, and the rows made as folders open (the songs' mode, the
// songs, a folder's listing) in their places among the rows made before them.
TEST_F(RestoreTabTest, TabGoesThroughTheFolderStepInScreenOrder)
{
    const QString version = "Backups/" + kSet + "/" + kVersions[0] + "/";
    // The length of 10 takes in the zero byte after the nine letters, which the string alone would
    // leave out.
    shell.tree.writeFile(version + "System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    shell.tree.writeFile(version + "Instruments/bass.m8i", "bass");
    shell.tree.writeFile(version + "Samples/kick.wav", "kick");
    shell.tree.writeFile(version + "Samples/drums/snare.wav", "snare");
    test::M8SongFixture song;
    song.setSampler(0, "KICK", "Samples/kick.wav");
    // writeFile first makes the folders and an empty file and gives back its path; the fixture
    // then writes a readable song there. The plain text that makeVersions writes would not do as
    // one.
    ASSERT_TRUE(song.writeSong(shell.tree.writeFile(version + "Songs/alpha.m8s", {})));
    BackupRepository::replaceSymlinkAtomically(base() + "/" + kSet,
                                               base() + "/" + kSet + "/" + kVersions[0]);
    shell.settings.setMainTab(MainTab::restore);
    // The presenter keeps its window for the whole process, so it is cleared before this window is
    // made and again after it is gone.
    MainWindowPresenter::setMainWindow(nullptr);
    auto window = std::make_unique<MainWindow>(*shell.services);
    // Tall enough that the rows need no scrolling.
    window->resize(1000, 1100);
    window->show();
    QApplication::setActiveWindow(window.get());
    // Key presses and focus go to the active window, so the round cannot start before this one is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    chooseTarget();
    RestoreViewModel &vm = *shell.restore;
    vm.selectSet(vm.availableSets().at(0));
    vm.selectVersion(vm.availableSets().at(0).versions.at(0));
    // The songs and folder sizes are in place before the step is worked on, so they do not change
    // its rows during the Tab round.
    ASSERT_TRUE(waitUntil(
        [&] { return !vm.selection().isLoadingSongs() && vm.selection().folderSizesLoaded(); }));
    vm.setStep(Step::at(Kind::selectFolders));
    auto *tab = qobject_cast<RestoreView *>(window->contentView()->currentScreen());
    ASSERT_NE(tab, nullptr);
    auto *step = qobject_cast<StepFolders *>(tab->currentStepView());
    ASSERT_NE(step, nullptr);
    vm.selection().setRestoreMode(RestoreViewModel::RestoreMode::folders);
    vm.selection().setAllFolders(false);
    // The order of these calls matters to the test: the rows under Songs and Samples are made
    // after the rows that follow them on screen, so the order of creation differs from the order
    // shown.
    click(step->expandButton("Songs"));
    vm.selection().setSongsRestoreMode(RestoreViewModel::SongsRestoreMode::individual);
    click(step->expandButton("Samples"));
    ASSERT_TRUE(waitUntil([&] { return step->expandButton("Samples/drums") != nullptr; }));
    QCoreApplication::processEvents();

    step->modeControl()->setFocus(Qt::TabFocusReason);
    const QList<QWidget *> stops = test::tabRound();
    QStringList names;
    for (QWidget *stop : stops)
        names << test::stopName(*stop);
    // The order check below looks only at the stops that were reached. This one makes sure that
    // the late rows and the navigation bar are among them.
    for (const char *name :
         {"Restore mode, Folders", "Show subfolders of Songs", "Songs restore mode, Single Songs",
          "Show subfolders of Samples/drums", "Next"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name)))
            << name << " in " << names.join(", ").toStdString();
    // An empty result means no stop came out of screen order; otherwise the text says which ones
    // did.
    EXPECT_EQ(test::againstTheScreen(stops).join('\n'), "");
    // The window uses the shell's services, so it is closed here, before the fixture takes them
    // down.
    window.reset();
    MainWindowPresenter::setMainWindow(nullptr);
}

// Walks one main window through the steps and saves a picture of each state, then of the note
// popover and the pending sheet.
TEST_F(RestoreTabTest, GalleryOfTheRestoreTab)
{
    makeVersions(kSet, 3);
    shell.tree.mkdir("Backups/EMPTY_00000000");
    shell.tree.writeFile("Backups/" + kSet + "/" + kVersions[2] + "/.m8backup-note", "gig");
    writePendingEdits(kSet, {kVersions[1]});
    shell.settings.setMainTab(MainTab::restore);
    MainWindowPresenter::setMainWindow(nullptr);
    auto window = std::make_unique<MainWindow>(*shell.services);
    window->resize(1100, 760);
    window->show();
    auto *tab = qobject_cast<RestoreView *>(window->contentView()->currentScreen());
    ASSERT_NE(tab, nullptr);
    // Waits for the loads and then gives layout and painting a few passes. A timeout in here is
    // not reported; it would show in the picture or in the checks that follow.
    const auto settle = [&] {
        waitUntil([&] {
            return !shell.restore->isLoadingTargets() && !shell.restore->isLoadingSets() &&
                   !shell.restore->isLoadingVersionSizes();
        });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    EXPECT_TRUE(test::saveToGallery(*window, "restore-empty-target"));
    shell.mountCard("M8", "ABCD-12345678");
    shell.mountCard("OTHER", "EEEE-00000001", false);
    Q_EMIT VolumeEvents::instance().didMount(shell.tree.path("OTHER"));
    ASSERT_TRUE(waitUntil([&] {
        return tab->stepTarget() && tab->stepTarget()->cards().size() == 2 &&
               tab->stepTarget()->targetStatsByID().size() == 2;
    }));
    settle();
    EXPECT_TRUE(test::saveToGallery(*window, "restore-targets"));
    click(tab->stepTarget()->cards()[0]);
    settle();
    // The badges and APPLY buttons depend on the counts, which the flags in settle do not cover.
    waitUntil([&] { return tab->stepSet() && !tab->stepSet()->pendingEditCounts().isEmpty(); });
    settle();
    EXPECT_TRUE(test::saveToGallery(*window, "restore-sets"));
    // Index 1 is the card's own set; the set without versions comes before it in the list.
    shell.restore->selectSet(shell.restore->availableSets().at(1));
    settle();
    EXPECT_TRUE(test::saveToGallery(*window, "restore-versions"));
    ASSERT_NE(tab->stepVersion(), nullptr);
    tab->editNote(shell.restore->availableSets().at(1).versions.at(0));
    settle();
    ASSERT_NE(tab->notePopover(), nullptr);
    EXPECT_TRUE(test::saveToGallery(*tab->notePopover(), "restore-note-popover"));
    // Closes the popover before the sheet opens, so the two are not up together.
    tab->notePopover()->cancel();
    tab->openPendingEdits(shell.restore->selection().selectedTarget().value());
    // One edit was staged, so one row means that the sheet has its list and can be pictured.
    waitUntil([&] {
        return tab->pendingSheet() && tab->pendingSheet()->list()->model()->rowCount() == 1;
    });
    EXPECT_TRUE(test::saveToGallery(*tab->pendingSheet(), "restore-pending-sheet"));
    tab->pendingSheet()->reject();
    window.reset();
    MainWindowPresenter::setMainWindow(nullptr);
}

} // namespace
} // namespace quillo::restore_tab
