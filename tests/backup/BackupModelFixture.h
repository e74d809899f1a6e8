#pragma once

#include "backup/BackupOperation.h"
#include "backup/BackupViewModel.h"
#include "support/BackupModelRig.h"
#include "support/InjectedVolumes.h"
#include "support/SystemProgram.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

namespace quillo {

inline void PrintTo(const CardState &state, std::ostream *out)
{
    *out << int(state.kind) << " \"" << state.message.toStdString() << "\" "
         << state.start.time_since_epoch().count() << ".." << state.end.time_since_epoch().count();
}

inline void PrintTo(const BackupCardContent::DiffSummary &summary, std::ostream *out)
{
    for (const BackupCardContent::DiffSummary::FolderDiff &folder : summary.folders)
        *out << "[" << folder.name.toStdString() << " +" << folder.added << " ~" << folder.modified
             << " -" << folder.deleted << "]";
}

// A model over a card folder "M8" that the injected volume list reports as a mounted
// removable FAT volume, a backup folder "Backups" and fakes at the platform boundary.
class BackupModelFixture : public ::testing::Test, public test::BackupModelRig
{
protected:
    BackupModelFixture()
        : BackupModelRig({.otherCards = false,
                          .runProcess = std::bind_front(&BackupModelFixture::runRsync, this)})
    {
        cardPath = tree.mkdir("M8");
        tree.writeFile("M8/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        tree.writeFile("M8/Songs/a.m8s", "song a");
        tree.writeFile("M8/Samples/kick.wav", "kick");
        tree.writeFile("M8/Instruments/bass.m8i", "bass");
        tree.writeFile("M8/Themes/dark.m8t", "theme");
        volumes.setDisk(cardPath, test::InjectedVolumes::fatCard("ABCD-1234", "M8"));
    }

    ~BackupModelFixture() override { model.reset(); }

    // The shared runner, counted, after `beforeRsync`, limited by `transferLimit` and slowed at
    // `slowCardFile`.
    qint32 runRsync(const QString &rsync, const QStringList &arguments,
                    const BackupOperation::LineHandler &onLine, std::stop_token stop)
    {
        ++rsyncCalls;
        if (beforeRsync)
            beforeRsync(arguments, stop);
        QStringList run = arguments;
        if (!transferLimit.isEmpty() && run.value(0) == "-avh")
            run.insert(1, "--bwlimit=" + transferLimit);
        if (!slowCardFile.isEmpty() && run.value(0) == "-avh") {
            slowCopyStartedAt = std::chrono::steady_clock::now();
            // strace holds each read of that file by rsync's sender (the process it starts;
            // "-D" keeps its pid), as a slow card would.
            const QStringList traced = {
                "-D",         "-qq", "-o",         "/dev/null", "-P",
                slowCardFile, "-e",  "trace=read", "-e",        "inject=read:delay_exit=200000",
                rsync};
            return BackupOperation::runProcessWithSharedRunner(test::findProgram("strace"),
                                                               traced + run, onLine, stop);
        }
        return BackupOperation::runProcessWithSharedRunner(rsync, run, onLine, stop);
    }

    void mountCard() { volumes.list({cardPath, "/dev/fakecard"}); }

    // Holds rsync at its copying step until its backup is stopped; `copyHeld` once it is.
    void holdTheCopyUntilStopped()
    {
        beforeRsync = [this](const QStringList &arguments, std::stop_token stop) {
            if (!arguments.contains("--info=progress2"))
                return;
            copyHeld = true;
            std::unique_lock guard(m_copyGateMutex);
            m_copyGate.wait(guard, stop, [] { return false; });
        };
    }

    // Scans and waits for the scan and the card's first content check to end.
    void scanAndSettle()
    {
        const QFuture<void> scan = cards->scanForCards();
        ASSERT_TRUE(test::waitUntil([&] { return scan.isFinished(); }));
        ASSERT_TRUE(test::waitUntil([&] { return model->content().cardFreshness().contains(id); }));
    }

    // Drives the model until the card's backup task has ended, letting output flushes fall due.
    bool finishBackup()
    {
        return test::waitUntil(
            [&] {
                clock.advance(BackupRun::kOutputFlushInterval);
                return !model->run().hasRunningTask(id);
            },
            60000);
    }

    SDCard card() const { return {cardPath, "M8", id, SDCard::Kind::m8}; }
    QString setFolder() const { return settings.backupBaseURL() + "/" + card().setFolderName(); }
    QStringList versions() const { return QDir(setFolder()).entryList({"backup-*"}, QDir::Dirs); }

    std::unique_ptr<BackupViewModel> &model = backup;
    QString cardPath;
    const QString id = QStringLiteral("ABCD-1234");
    std::atomic<int> rsyncCalls = 0;
    std::function<void(const QStringList &, std::stop_token)> beforeRsync;
    QString transferLimit; // "--bwlimit" of the transfer steps, unlimited when empty
    QString slowCardFile;  // a card file that the transfer steps read at 0.2 s a read
    std::atomic<std::chrono::steady_clock::time_point> slowCopyStartedAt{};
    std::atomic<bool> copyHeld = false;

private:
    std::mutex m_copyGateMutex;
    std::condition_variable_any m_copyGate;
};

} // namespace quillo
