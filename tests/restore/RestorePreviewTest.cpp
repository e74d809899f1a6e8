// How the preview ends when rsync fails, speaks an unknown dialect, or is overtaken.
#include "backup/TransferError.h"
#include "core/ErrorText.h"
#include "support/ScopedEnv.h"

#include <QFile>

#include "RestoreFixture.h"
#include <sys/stat.h>

#include <condition_variable>

namespace quillo::test {
namespace {

using Kind = RestoreViewModel::Step::Kind;

// Each test begins with one backup version and drives a dry run, through the wizard's model or on
// a bare RestorePreview. How it ended is read from the step, the outcome text and the optional
// diff result, which has no value after a failure and an empty list when there is nothing to do.
class RestorePreviewTest : public RestoreFixture
{
protected:
    void SetUp() override { makeM8Version(); }

    // A stand-in rsync: answers "--version" with `versionLine`, exits with `status` otherwise.
    QString fakeRsync(const QByteArray &versionLine, int status)
    {
        // The script puts the version line between single quotes, so `versionLine` must not
        // contain one. With status 12, "--version" prints the line and exits 0, while any other
        // call exits 12 without output.
        const QString path = tree.writeFile(
            "bin/rsync", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + versionLine +
                             "'; exit 0; fi\nexit " + QByteArray::number(status) + "\n");
        // Without the execute bits the script could not be started as a program.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        return path;
    }
};

TEST_F(RestorePreviewTest, FailuresEndTheWizardWithTheirText)
{
    // The third case saves a raw log below the state folder. Pointing that folder into the test's
    // tree makes the path predictable and keeps the log out of the real user's state.
    const ScopedEnv state("XDG_STATE_HOME", tree.mkdir("state").toUtf8());
    struct Case {
        QByteArray versionLine;
        int status;
        QString text; // a prefix
    };
    // The first two cases differ in the exit code alone, which must reach the text. The third
    // exits 0, so its failure comes from the version line. It has to stay last, because the check
    // after the loop takes the log's path from the outcome of the last case.
    const QList<Case> cases = {
        {"rsync  version 3.2.7  protocol version 31", 12, "rsync failed with exit code 12"},
        {"rsync  version 3.2.7  protocol version 31", 23, "rsync failed with exit code 23"},
        {"rsync  version 3.0.9  protocol version 30", 0,
         "rsync output parse failed — raw log saved to " + tree.path("state/Quillo/logs/rsync-")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        appSettings.setRsyncPath(fakeRsync(c.versionLine, c.status));
        chooseVersion();
        // The previous case ended on the done step, so the preview step is set again before each
        // dry run.
        model().setStep(RestoreViewModel::Step::at(Kind::previewDiff));
        preview();
        EXPECT_EQ(model().step().kind, Kind::done);
        EXPECT_TRUE(outcomeText().startsWith(c.text)) << outcomeText().toStdString();
        EXPECT_FALSE(model().preview().diffResult().has_value());
    }
    // The saved log names the refused version.
    const QString log = outcomeText().section(" saved to ", 1);
    // What follows " saved to " in the outcome is the whole path, so the file opened here is the
    // very one the user is told about.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        file.readAll().startsWith("Restore preview parse failed: unsupportedVersion(raw: "));
}

TEST_F(RestorePreviewTest, ANewerPreviewOvertakesTheRunningOne)
{
    // The first dry run waits until it is cancelled; later ones run at once.
    std::atomic_int calls = 0;
    RestoreViewModel::Services s = services();
    s.runProcess = [&calls](const QString &rsync, const QStringList &arguments,
                            const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        // The counter goes up before the wait, so `calls == 1` tells the test that the first run
        // has reached the runner.
        if (calls++ == 0) {
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock held(mutex);
            // The predicate is always false, so the wait ends through the stop token and not by a
            // notification.
            stopped.wait(held, stop, [] { return false; });
        }
        return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
    };
    makeModel(s);
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.setStep(RestoreViewModel::Step::at(Kind::previewDiff));
    QList<bool> loading;
    QObject::connect(&vm.preview(), &RestorePreview::isLoadingDiffChanged, &vm,
                     [&] { loading.append(vm.preview().isLoadingDiff()); });

    vm.loadPreview();
    // Without this wait the second load could come before the first run had started a process, and
    // nothing would be overtaken.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    vm.selection().setRestoreMode(RestoreViewModel::RestoreMode::folders);
    vm.selection().setAllFolders(false);
    vm.selection().setFolderAndChildren("Instruments", true);
    vm.loadPreview();
    ASSERT_TRUE(waitUntil([&] { return !vm.preview().isLoadingDiff(); }));
    // Both loads report true, and one false follows for the second. A further false would mean
    // that the overtaken run had reported its own end.
    EXPECT_EQ(loading, (QList<bool>{true, true, false}));
    ASSERT_TRUE(vm.preview().diffResult().has_value());
    // One entry proves whose result this is: the first run covered the whole version, the second
    // just the Instruments folder.
    ASSERT_EQ(vm.preview().diffResult()->size(), 1);
    EXPECT_EQ(vm.preview().diffResult()->first().path, "Instruments/bass.m8i");
    EXPECT_EQ(vm.step().kind, Kind::previewDiff);

    // A reset drops a preview still running.
    vm.loadPreview();
    // There is no waiting after the reset: the loading flag and the result must be cleared by the
    // time it returns.
    vm.reset();
    EXPECT_FALSE(vm.preview().isLoadingDiff());
    EXPECT_FALSE(vm.preview().diffResult().has_value());
}

// The preview on its own: a failed dry run is told once and leaves no result, and the next
// dry run of the same preview publishes its own.
TEST_F(RestorePreviewTest, AFailureIsToldOnceAndTheNextDryRunPublishes)
{
    RestorePreview preview;
    QStringList failures;
    QObject::connect(&preview, &RestorePreview::failed, &preview,
                     [&](std::exception_ptr error) { failures.append(describeException(error)); });
    RestoreOperation::Request request;
    request.target = card;
    request.version = BackupVersion(versionFolder, true);
    request.rsyncPath = fakeRsync("rsync  version 3.2.7  protocol version 31", 12);
    // Only the process runner is filled in; the dry runs below get by without the other three
    // services.
    const RestoreOperation::Services services{
        &BackupOperation::runProcessWithSharedRunner, {}, {}, {}};

    preview.load(request, services);
    EXPECT_TRUE(preview.isLoadingDiff());
    ASSERT_TRUE(waitUntil([&] { return !preview.isLoadingDiff(); }));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("rsync failed with exit code 12"))
        << failures[0].toStdString();
    EXPECT_FALSE(preview.diffResult().has_value());

    // The same request and preview are used again with the configured rsync in place of the
    // failing script, so any state kept from the failure would show here.
    request.rsyncPath = appSettings.rsyncPath();
    preview.load(request, services);
    ASSERT_TRUE(waitUntil([&] { return !preview.isLoadingDiff(); }));
    EXPECT_EQ(failures.size(), 1);
    ASSERT_TRUE(preview.diffResult().has_value());
    // The test put nothing on the card, so every file of the version counts as a difference.
    EXPECT_EQ(preview.diffResult()->size(), versionFiles().size());
}

} // namespace
} // namespace quillo::test
