/*
 * Checks the running page and the result page of a restore, both with outcomes made by hand and
 * with real rsync runs. A StepDone takes its outcome as an argument, so most variants need no run
 * at all; where a run does take place, the page gets the outcome the model ends up with. Runs and
 * ejects finish on later turns of the event loop, so the tests wait for the model or a signal
 * before they look. Whatever the model's tasks use, such as a substituted ejector, has to outlive
 * the model.
 */
#include "backup/TransferError.h"
#include "cards/AccessProblem.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8StatusBadge.h"
#include "design/windows/LogView.h"
#include "restore/RestoreFixture.h"
#include "restore/ui/KeptNewerList.h"
#include "restore/ui/StepDone.h"
#include "restore/ui/StepRunning.h"
#include "support/FakeEjector.h"
#include "support/Gate.h"

#include <QSignalSpy>

#include "restore_ui/Snapshot.h"

#include <atomic>
#include <condition_variable>

namespace quillo::test {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using Variant = StepDone::Variant;
using Outcome = RestoreViewModel::Outcome;

// Puts an error into an outcome as an exception_ptr, the form the result page reads.
// make_exception_ptr() stores a copy of type E, so callers pass the concrete error type and not a
// base class, which would cut the rest off.
template <typename E> Outcome failure(E error)
{
    return Outcome{std::make_exception_ptr(std::move(error))};
}

class StepResultTest : public RestoreFixture
{
};

// Runs every case through a page of its own and compares the variant, title and text, as well as
// the things that depend on the variant: the error badge and the log box.
TEST_F(StepResultTest, EveryOutcomeHasItsTitleAndText)
{
    struct Case {
        Outcome outcome;
        Variant variant;
        QString title;
        QString text;
    };
    const QString failed = "RESTORE FAILED";
    // A default Outcome carries no error and means success. Cancelling counts as a failure, a
    // plain std::runtime_error is shown with its own message, and an access error picks its title
    // and text by the place it names.
    const Case cases[] = {
        {Outcome{}, Variant::complete, "RESTORE COMPLETE", ""},
        {failure(TransferError::rsyncFailed(12)), Variant::failed, failed,
         "rsync failed with exit code 12"},
        {failure(TransferError::parseFailedWithLog("/tmp/raw.log")), Variant::failed, failed,
         "rsync output parse failed \u2014 raw log saved to /tmp/raw.log"},
        {failure(TransferError::volumeDisconnectedMidRun("6BFF-9663")), Variant::failed, failed,
         "M8 card disconnected during restore \u2014 the target may be partially restored"},
        {failure(TransferError::partialTransfer()), Variant::failed, failed,
         "Partial restore: some files could not be transferred (rsync code 23). Check the log "
         "for details."},
        {failure(TransferError::sourceFilesVanished()), Variant::failed, failed,
         "Restore incomplete: source files disappeared during transfer. Check the log and "
         "backup source."},
        {failure(TransferError::operationInProgress()), Variant::failed, failed,
         "Another operation is already running for this card."},
        {failure(TransferError::volumeUnmounted()), Variant::failed, failed,
         "Target volume is no longer mounted. Was the device disconnected?"},
        {failure(TransferError::backupNotFound()), Variant::failed, failed,
         "Backup source no longer exists on disk."},
        {failure(TransferError::cancelled()), Variant::failed, failed,
         "Restore was cancelled \u2014 the target may be partially restored"},
        {failure(std::runtime_error("Nothing selected to restore.")), Variant::failed, failed,
         "Nothing selected to restore."},
        {failure(AccessDeniedError(AccessProblem::card)), Variant::accessDenied,
         "QUILLO CAN'T ACCESS THE CARD",
         "Check that your user can read every file and folder on the card."},
        {failure(AccessDeniedError(AccessProblem::backupFolder)), Variant::accessDenied,
         "QUILLO CAN'T ACCESS THE BACKUP FOLDER",
         "Check that your user can read and write the backup folder."},
    };
    for (const Case &c : cases) {
        StepDone page(model(), c.outcome, std::nullopt);
        EXPECT_EQ(page.shownVariant(), c.variant) << c.text.toStdString();
        EXPECT_EQ(page.title(), c.title);
        EXPECT_EQ(page.explanation(), c.text);
        EXPECT_TRUE(page.log()->isHidden()) << "an empty log shows no box";
        bool errorBadge = false;
        // The badge has to be there for the two failing variants and absent for the others, so the
        // flag is compared with the variant instead of just being expected true.
        for (const M8StatusBadge *badge : page.findChildren<M8StatusBadge *>())
            errorBadge = errorBadge || badge->status() == M8DeviceStatus::error;
        EXPECT_EQ(errorBadge, c.variant == Variant::failed || c.variant == Variant::accessDenied);
        if (c.variant == Variant::accessDenied)
            snapshot(page, "done-access-denied");
    }
    // The flag in the second argument turns a success into nothingRestored. An error outweighs it:
    // a cancelled run with the flag set still reads as failed.
    EXPECT_EQ(StepDone::variant(Outcome{}, true), Variant::nothingRestored);
    EXPECT_EQ(StepDone::variant(failure(TransferError::cancelled()), true), Variant::failed);
}

TEST_F(StepResultTest, OnlyASuccessListsTheFilesKeptAsNewer)
{
    makeM8Version();
    writeCardFile("Songs/alpha.m8s", "edited on the device");
    // Five hours back, -5 * 3600 seconds, makes the version's copy older than the card's file
    // written a moment ago, so the restore leaves the card's file alone and reports it as kept.
    tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + "/Songs/alpha.m8s",
                     QDateTime::currentDateTime().addSecs(-5 * 3600));
    chooseVersion();
    restore();
    RestoreViewModel &vm = model();
    ASSERT_EQ(vm.run().keptNewerOnCard(), QStringList{"Songs/alpha.m8s"});

    // The outcome is there to be dereferenced because restore() has taken the run to its end.
    StepDone done(vm, *vm.step().outcome, std::nullopt);
    EXPECT_EQ(done.shownVariant(), Variant::complete);
    ASSERT_NE(done.keptNewer(), nullptr);
    EXPECT_EQ(done.keptNewer()->summaryText(), "1 FILE KEPT BECAUSE IT IS NEWER ON THE CARD");
    EXPECT_FALSE(done.log()->isHidden());
    EXPECT_EQ(done.log()->lines(), vm.run().logLines());
    snapshot(done, "done-complete");

    // The model still holds the kept file from the run above. The list is missing because of the
    // failed outcome, not for want of data.
    StepDone failed(vm, failure(TransferError::partialTransfer()), std::nullopt);
    EXPECT_EQ(failed.keptNewer(), nullptr);
}

// Runs rsync for real, but holds it at its first output line until the run is stopped.
BackupOperation::RunProcess pausingRunner(std::function<void()> onFirstLine)
{
    return [onFirstLine](const QString &rsync, const QStringList &arguments,
                         const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        // A flag for each process started, so that each run is judged by its own first line.
        bool first = true;
        return BackupOperation::runProcessWithSharedRunner(
            rsync, arguments,
            [&](const QString &line) {
                // The line is passed on before the hold, so it reaches the log even though the run
                // goes no further.
                onLine(line);
                // std::exchange() yields the old value and clears the flag: the first line gets
                // past this check and later ones return. A run that asks for rsync's version is
                // let through as well, or it would hang before the restore had begun.
                if (!std::exchange(first, false) || arguments.contains("--version"))
                    return;
                onFirstLine();
                // Nothing else knows this mutex and the predicate stays false, so the stop token
                // is the one thing that ends the wait. condition_variable_any is needed because
                // its wait() accepts a token.
                std::mutex mutex;
                std::condition_variable_any stopped;
                std::unique_lock lock(mutex);
                stopped.wait(lock, stop, [] { return false; });
            },
            stop);
    };
}

TEST_F(StepResultTest, CancelMidRunEndsAsAFailureWithTheCancelLine)
{
    writeVersionFile("Samples/big.wav", QByteArray(4 << 20, 'b'));
    // Declared empty because the callback below refers to it while the page needs the finished
    // model. It is filled before startRestore(), so it is set by the time rsync prints a line and
    // the button is pressed.
    std::unique_ptr<StepRunning> running;
    RestoreViewModel::Services s = services();
    s.runProcess = pausingRunner([this, &running] {
        // Pressed on the GUI thread once rsync has started.
        QMetaObject::invokeMethod(
            &model(), [&running] { running->cancelButton()->accessiblePress(); },
            Qt::QueuedConnection);
    });
    // The model gets its services when it is made, so the runner has to be replaced first.
    makeModel(s);
    chooseVersion();
    RestoreViewModel &vm = model();
    running = std::make_unique<StepRunning>(vm);
    vm.startRestore();
    ASSERT_EQ(vm.step().kind, Kind::running);
    // The outcome is read right below and exists once the task has ended.
    ASSERT_TRUE(waitUntil([&] { return !vm.run().isRestoreTaskRunning(); }));
    EXPECT_EQ(running->log()->lines(), vm.run().logLines());
    snapshot(*running, "running");

    StepDone done(vm, *vm.step().outcome, std::nullopt);
    EXPECT_EQ(done.shownVariant(), Variant::failed);
    EXPECT_EQ(done.title(), "RESTORE FAILED");
    // The error's status badge and nothing else.
    const QList<M8Badge *> badges = done.findChildren<M8Badge *>();
    ASSERT_EQ(badges.size(), 1);
    const auto *status = qobject_cast<M8StatusBadge *>(badges.first());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->status(), M8DeviceStatus::error);
    EXPECT_EQ(done.explanation(),
              "Restore was cancelled \u2014 the target may be partially restored");
    EXPECT_EQ(done.log()->lines().last(), "Restore cancelled by user.");
    EXPECT_EQ(done.keptNewer(), nullptr);
    snapshot(done, "done-cancelled");
}

// Three pages over one model: an eject refused for lack of a target, one that the ejector fails,
// and one that succeeds.
TEST_F(StepResultTest, EjectFailureStaysOnThePageAndSuccessStartsOver)
{
    RestoreViewModel &vm = model();
    {
        // No target: refused at once.
        StepDone page(vm, Outcome{}, std::nullopt);
        QSignalSpy failed(&page, &StepDone::ejectFailed);
        page.ejectButton()->accessiblePress();
        ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
        EXPECT_EQ(failed.first().first().toString(), "No target selected.");
        EXPECT_EQ(page.ejectError(), "No target selected.");
    }
    makeM8Version();
    chooseVersion();
    {
        ejector.failure = "The volume is busy.";
        // The third argument is an eject error from before. The page shows it from the start, and
        // the new failure must take its place.
        StepDone page(vm, Outcome{}, QString("an earlier failure"));
        EXPECT_EQ(page.ejectError(), "an earlier failure");
        QSignalSpy failed(&page, &StepDone::ejectFailed);
        page.ejectButton()->accessiblePress();
        ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
        // Compares just the end, which leaves room for the page's own words in front of the
        // ejector's message.
        EXPECT_TRUE(page.ejectError()->endsWith("The volume is busy."))
            << page.ejectError()->toStdString();
        // selectFolders is where chooseVersion() left the model, as the page was built without
        // moving the step. A failed eject must not move it either.
        EXPECT_EQ(vm.step().kind, Kind::selectFolders);
        EXPECT_TRUE(page.ejectButton()->isEnabled()) << "another try may follow";
        snapshot(page, "done-eject-failed");
    }
    {
        ejector.failure.clear();
        StepDone page(vm, Outcome{}, std::nullopt);
        page.ejectButton()->accessiblePress();
        ASSERT_TRUE(waitUntil([&] { return vm.step().kind == Kind::selectTarget; }));
        // Success takes the model back to the first step and drops the target, whose card has just
        // been ejected.
        EXPECT_FALSE(vm.selection().selectedTarget().has_value());
        EXPECT_EQ(ejector.ejected.last(), card.mountPath);
    }
}

// Records like FakeEjector, but each eject first waits at `gate`.
class HeldEjector : public FakeEjector
{
public:
    void unmountAndEject(const QString &mountPath, std::stop_token stop) override
    {
        // Counted before the wait at the gate, so a test can tell that an eject has begun and is
        // being held.
        ++entered;
        gate.pass();
        FakeEjector::unmountAndEject(mountPath, stop);
    }

    Gate gate;
    // Atomic, because the eject runs on another thread while the test polls the value.
    std::atomic<int> entered = 0;
};

// The result page over a model whose ejects wait until the test opens the gate.
class StepResultEjectTest : public StepResultTest
{
protected:
    StepResultEjectTest()
    {
        RestoreViewModel::Services s = services();
        s.ejector = &held;
        makeModel(s);
    }
    ~StepResultEjectTest() override
    {
        // The order matters. If a test stops early with the gate closed, an eject is still waiting
        // there and destroyModel() would wait for it without end. The model has to go in this body
        // because `held` is destroyed before the base fixture is.
        held.gate.open();
        destroyModel(); // waits for its tasks, which use `held`
    }

    HeldEjector held;
};

TEST_F(StepResultEjectTest, ASecondPressWhileEjectingLeavesTheFirstEjectsAnswer)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepDone page(vm, Outcome{}, std::nullopt);
    QSignalSpy failed(&page, &StepDone::ejectFailed);
    // Closed before the press, so the eject cannot finish before the page is looked at.
    held.gate.close();
    page.ejectButton()->accessiblePress();
    ASSERT_TRUE(waitUntil([&] { return held.entered == 1; }));
    EXPECT_FALSE(page.ejectButton()->isEnabled());

    // A second press while the first eject is held must have no effect at all: no error on the
    // page, no signal and, as the count at the end shows, no second call to the ejector.
    page.ejectButton()->accessiblePress();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.ejectError());

    held.gate.open();
    ASSERT_TRUE(waitUntil([&] { return vm.step().kind == Kind::selectTarget; }))
        << "the first eject's success starts over";
    EXPECT_FALSE(page.ejectError());
    EXPECT_TRUE(failed.isEmpty()) << "the tab keeps no message";
    EXPECT_EQ(held.calls, 1);
}

TEST_F(StepResultTest, CloseStartsOver)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepDone page(vm, Outcome{}, std::nullopt);
    // Closing needs no task, so the new step is there as soon as the press returns and nothing is
    // waited for.
    page.closeButton()->accessiblePress();
    EXPECT_EQ(vm.step().kind, Kind::selectTarget);
    EXPECT_FALSE(vm.selection().selectedVersion().has_value());
}

} // namespace
} // namespace quillo::test
