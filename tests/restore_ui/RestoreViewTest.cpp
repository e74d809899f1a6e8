// The RESTORE tab's navigation bar over a restore model and the card services as the shell
// builds them.
#include "restore/ui/RestoreView.h"

#include "backup/TransferError.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PressableButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8WizardStepper.h"
#include "design/windows/LogView.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/StepDone.h"
#include "restore/ui/StepRunning.h"
#include "restore/ui/StepSet.h"
#include "support/BackupModelRig.h"
#include "support/Unreadable.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;
using Kind = RestoreViewModel::Step::Kind;
using Step = RestoreViewModel::Step;

class RestoreViewTest : public ::testing::Test, public test::BackupModelRig
{
protected:
    RestoreViewTest()
    {
        RestoreViewModel::Services services;
        services.operationLock = &lock;
        services.scanner = volumes.scannerOptions();
        services.ejector = &ejector;
        restore = std::make_unique<RestoreViewModel>(settings, services);
    }

    // Shows `tab` in an active window with the focus on the stepper's first step.
    static void showWithTheKeysOnTheStepper(RestoreView &tab)
    {
        tab.resize(900, 700);
        tab.show();
        QApplication::setActiveWindow(&tab);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tab, test::kEventWaitMs));
        M8PressableButton *target = tab.stepper()->stepButton(0);
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
    }

    std::unique_ptr<RestoreViewModel> restore;
};

// The result page's stepper leads back to the review whatever is chosen by then; Start Restore
// says what is missing instead of doing nothing.
TEST_F(RestoreViewTest, StartRestoreIsOffWithItsReasonUntilATargetAndAVersionAreChosen)
{
    const SDCard card{tree.mkdir("M8"), "M8", "6BFF-9663", SDCard::Kind::m8};
    tree.writeFile("Backups/" + card.setFolderName() + "/backup-2024-03-01-090000/Songs/a.m8s",
                   "song a");
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    M8PrimaryButton *start = tab.startButton();

    struct Case {
        const char *name;
        std::function<void()> choose;
        QString reason;
    };
    const Case cases[] = {
        {"nothing chosen", [] {}, "No target selected."},
        {"a target",
         [&] {
             restore->selectTarget(card);
             ASSERT_TRUE(waitUntil([&] { return !restore->isLoadingSets(); }));
             ASSERT_EQ(restore->availableSets().size(), 1);
         },
         "No version selected."},
        {"a target and a version",
         [&] {
             const BackupSet set = restore->availableSets().at(0);
             restore->selectSet(set);
             restore->selectVersion(set.versions.at(0));
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        restore->setStep(Step::failed({}));
        tab.jumpToStep(4);
        ASSERT_EQ(restore->step().kind, Kind::confirm);
        ASSERT_TRUE(start->isVisibleTo(&tab));
        EXPECT_EQ(start->isEnabled(), c.reason.isEmpty());
        EXPECT_EQ(RestoreView::opacity(start), c.reason.isEmpty() ? 1.0 : 0.4);
        EXPECT_EQ(start->toolTip(), c.reason);
        EXPECT_EQ(start->accessibleDescription(), c.reason);
        EXPECT_EQ(restore->startBlockedReason().value_or(QString()), c.reason);
    }
}

// The page of type T the wizard shows (not one on its way out).
template <typename T> T *shownStep(QWidget &tab)
{
    for (QWidget *widget : tab.findChildren<QWidget *>())
        if (auto *step = dynamic_cast<T *>(widget); step && step->isVisible())
            return step;
    return nullptr;
}

// A run's log is a named stop, and when the run ends the focus in the wizard lands on the
// outcome's heading, which reads the outcome (what to check after it) and is the page's first stop.
TEST_F(RestoreViewTest, TheEndOfARunTakesTheFocusToItsOutcome)
{
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    tab.resize(900, 700);
    tab.show();
    QApplication::setActiveWindow(&tab);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab, test::kEventWaitMs));
    const auto name = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    const struct {
        const char *name;
        RestoreViewModel::Outcome outcome;
        QString title;
        QString explanation;
    } cases[] = {
        {"complete", {}, "RESTORE COMPLETE", ""},
        {"failed",
         {std::make_exception_ptr(TransferError::cancelled())},
         "RESTORE FAILED",
         "Restore was cancelled \u2014 the target may be partially restored"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restore->setStep(Step::at(Kind::running));
        auto *running = shownStep<StepRunning>(tab);
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(name(running->log()->textView()), "Restore log");
        EXPECT_EQ(test::unreadable(*running), QStringList());
        running->cancelButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(running->cancelButton()->hasFocus());

        restore->setStep(Step::done(c.outcome));
        auto *done = shownStep<StepDone>(tab);
        ASSERT_NE(done, nullptr);
        ASSERT_NE(done->heading(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), done->heading());
        // The heading reads the outcome: the block around it is neither told nor named.
        EXPECT_FALSE(done->outcomeBlock()->isAnnounced());
        EXPECT_EQ(name(done->outcomeBlock()), "");
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(done->heading());
        // A reader speaks a label's name alone: it holds what to check after the outcome.
        EXPECT_EQ(heading->text(QAccessible::Name),
                  c.explanation.isEmpty() ? c.title : c.title + ". " + c.explanation);
        EXPECT_EQ(heading->text(QAccessible::Description), "");
        EXPECT_TRUE(heading->state().focusable);
        EXPECT_TRUE(heading->state().focused);
        EXPECT_EQ(KeyboardFocus::tabStops(*done).value(0), done->heading());
        EXPECT_EQ(name(done->log()->textView()), "Restore log");
        EXPECT_EQ(test::unreadable(*done), QStringList());
    }
}

// An outcome reached while the focus is elsewhere is told once, as it appears: a notification
// named by it, kept (not made and told again) as its log grows.
TEST_F(RestoreViewTest, AnOutcomeReachedWithoutTheFocusIsToldOnceAsItAppears)
{
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    tab.resize(900, 700);
    tab.show();
    restore->setStep(Step::at(Kind::running));
    restore->setStep(Step::done({}));
    auto *done = shownStep<StepDone>(tab);
    ASSERT_NE(done, nullptr);
    const QPointer<M8Announcement> block = done->outcomeBlock();
    ASSERT_NE(block, nullptr);
    QAccessibleInterface *told = QAccessible::queryAccessibleInterface(block);
    EXPECT_EQ(told->role(), QAccessible::Notification);
    EXPECT_EQ(told->text(QAccessible::Name), "RESTORE COMPLETE");
    Q_EMIT restore->run().logLinesChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(done->outcomeBlock(), block.data());
    EXPECT_TRUE(block && block->isVisible());
}

// A step whose controls are still loading (the sets of a target) takes the focus in the wizard
// to the line that says what loads, not to the stepper nor nowhere.
TEST_F(RestoreViewTest, AStepStillLoadingTakesTheFocusToItsLoadingLine)
{
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    ASSERT_NO_FATAL_FAILURE(showWithTheKeysOnTheStepper(tab));
    restore->setStep(Step::at(Kind::selectSet));
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*shownStep<StepSet>(tab));
    ASSERT_EQ(stops.size(), 1) << "no set is listed yet";
    auto *loading = qobject_cast<LineText *>(stops.first());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text(), "Loading backup sets\u2026");
    EXPECT_EQ(QApplication::focusWidget(), loading);
}

// A step that loads with nothing to pick (no backup sets; a set with no versions) takes the
// focus in the wizard to the line that says so, not to the stepper nor nowhere.
TEST_F(RestoreViewTest, AStepThatLoadsEmptyTakesTheFocusToTheLineSayingSo)
{
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    ASSERT_NO_FATAL_FAILURE(showWithTheKeysOnTheStepper(tab));
    const auto focusedLine = []() -> LineText * {
        return qobject_cast<LineText *>(QApplication::focusWidget());
    };

    // No backups yet.
    restore->setStep(Step::at(Kind::selectSet));
    restore->loadSets();
    ASSERT_TRUE(waitUntil([&] { return !restore->isLoadingSets(); }));
    ASSERT_TRUE(waitUntil([&] { return focusedLine() && focusedLine()->isVisible(); }));
    EXPECT_EQ(focusedLine()->text(), "NO BACKUPS FOUND");
    EXPECT_EQ(focusedLine()->accessibleDescription(),
              "No backups found in " + QDir::toNativeSeparators(settings.backupBaseURL()));

    // A set whose versions are all gone.
    tree.mkdir("Backups/M8_6BFF-9663");
    restore->loadSets();
    ASSERT_TRUE(waitUntil([&] { return !restore->isLoadingSets(); }));
    ASSERT_EQ(restore->availableSets().size(), 1);
    ASSERT_TRUE(restore->availableSets().first().versions.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return focusedLine() == nullptr; })) << "the set's row";
    restore->selectSet(restore->availableSets().first());
    ASSERT_TRUE(waitUntil([&] { return focusedLine() && focusedLine()->isVisible(); }));
    EXPECT_EQ(focusedLine()->text(), "NO VERSIONS");
    QCoreApplication::processEvents();
    EXPECT_EQ(focusedLine()->text(), "NO VERSIONS");
}

// Each choosing step reads its title and what it asks for: its page as a form so named, which a
// reader speaks as the focus enters it, and its place in the stepper (where the focus waits while
// the step loads) in the description beside the step's name.
TEST_F(RestoreViewTest, EachChoosingStepSaysWhatItAsksForWithItsFirstStop)
{
    RestoreView tab(*restore, *cards, *pendingEdits, *versionTrash, {});
    const struct {
        Kind kind;
        QString asks;
    } steps[] = {
        {Kind::selectTarget, "select the SD card to write the restored backup to."},
        {Kind::selectSet, "pick the backup set to restore from."},
        {Kind::selectVersion, "pick the snapshot in time to restore."},
        {Kind::selectFolders, "choose what to restore."},
        {Kind::confirm, "review what will be restored, then start."},
    };
    for (const auto &c : steps) {
        const int index = RestoreView::stepIndex(c.kind);
        SCOPED_TRACE(index);
        restore->setStep(Step::at(c.kind));
        QAccessibleInterface *place =
            QAccessible::queryAccessibleInterface(tab.stepper()->stepButton(index));
        const QString title = place->text(QAccessible::Name);
        EXPECT_EQ(place->text(QAccessible::Description), "Current step, " + c.asks);
        if (index > 0) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(tab.stepper()->stepButton(index - 1))
                          ->text(QAccessible::Description),
                      "Done");
        }
        // The review is a question read with its rows instead.
        if (c.kind == Kind::confirm)
            continue;
        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(tab.currentStepView());
        EXPECT_EQ(page->role(), QAccessible::Form);
        EXPECT_EQ(page->text(QAccessible::Name), title + ": " + c.asks);
    }
}

} // namespace
} // namespace quillo
