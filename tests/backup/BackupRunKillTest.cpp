#include "backup/BackupOperation.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/ProcessWait.h"
#include "support/TestTree.h"
#include "support/Wait.h"
#include "support/WriteLease.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace quillo {

namespace {

constexpr int kSamples = 400;
// The sample that rsync's sender waits to open.
constexpr int kHeldSample = kSamples / 2;

struct ProcessEntry {
    pid_t pid = 0;
    QString name;
    QChar state; // 'Z' for a process that has ended but is not reaped yet
    pid_t parent = 0;
    pid_t group = 0;
};

// Every process on the machine, from /proc/<pid>/stat ("pid (comm) state ppid pgrp …").
QList<ProcessEntry> processes()
{
    QList<ProcessEntry> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype open = line.indexOf(u'(');
        const qsizetype close = line.lastIndexOf(u')');
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (open < 0 || close < open || rest.size() < 3)
            continue;
        found.append({pid, line.mid(open + 1, close - open - 1), rest[0].front(),
                      pid_t(rest[1].toInt()), pid_t(rest[2].toInt())});
    }
    return found;
}

// The living members of a process group.
QList<pid_t> processGroup(pid_t group)
{
    QList<pid_t> members;
    for (const ProcessEntry &process : processes())
        if (process.group == group && process.state != u'Z')
            members.append(process.pid);
    return members;
}

using test::entriesOf;

} // namespace

// The app killed in the middle of a backup: its rsync must not go on copying, nothing may be
// published, and the next run must clear the staging folder at once, not after a day.
TEST(BackupRunKillTest, AKilledRunLeavesNoRsyncAndTheNextRunRemovesItsStagingFolder)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("card/System/STARTUP.m8s"), "M8VERSION");
    // Zero-padded, so rsync sends them in the order of their numbers.
    const auto sampleName = [](int number) {
        return QStringLiteral("%1.wav").arg(number, 4, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < kSamples; ++i)
        tree.writeFile(QStringLiteral("card/Samples/") + sampleName(i), QByteArray(8192, 's'));
    const QString held = sampleName(kHeldSample);
    const QString card = tree.path(QStringLiteral("card"));
    const QString base = tree.mkdir(QStringLiteral("Backups"));
    const QString rsync = QString::fromLatin1(kSystemRsyncPath);
    // The run of the helper, and the next one here.
    BackupOperation::Request request;
    request.card = {card, QStringLiteral("M8"), QStringLiteral("1234-ABCD"), SDCard::Kind::m8};
    request.baseURL = base;
    request.rsyncPath = rsync;
    request.keepCount = 5;
    request.mismatchAction = QStringLiteral("flag");
    const QString set = base + u'/' + request.card.setFolderName();

    // The first run reads no sample before it copies: rsync's sender opening the held one is
    // the run mid-copy, and it stands still there until the lease ends.
    test::WriteLease lease(card + QStringLiteral("/Samples/") + held);
    ASSERT_TRUE(lease.isHeld()) << lease.error();

    std::promise<pid_t> started;
    std::mutex outputMutex;
    QStringList output;
    const auto outputText = [&] {
        const std::lock_guard lock(outputMutex);
        return output.join(u'\n').toStdString();
    };
    std::atomic<bool> runEnded = false;
    int childStatus = -1;
    std::thread worker([&] {
        try {
            childStatus = ProcessRunner::shared()
                              .run(QStringLiteral(QUILLO_BACKUP_CHILD), {card, base, rsync}, {},
                                   [&](const QString &line) {
                                       {
                                           const std::lock_guard lock(outputMutex);
                                           output.append(line);
                                       }
                                       if (line.startsWith(u"pid "))
                                           started.set_value(line.mid(4).toInt());
                                   })
                              .status;
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
        runEnded = true;
    });
    // However the test ends, the helper does not outlive it.
    const std::unique_ptr<std::thread, void (*)(std::thread *)> ending(&worker, [](std::thread *t) {
        if (t->joinable()) {
            ProcessRunner::shared().terminateAll();
            t->join();
        }
    });
    if (!lease.waitForBreak(120'000, [&] { return runEnded.load(); }))
        FAIL() << "rsync never reached " << held.toStdString() << ": " << outputText();
    std::future<pid_t> startedPid = started.get_future();
    ASSERT_EQ(startedPid.wait_for(std::chrono::milliseconds(test::kEventWaitMs)),
              std::future_status::ready)
        << outputText();
    const pid_t child = startedPid.get();
    ASSERT_GT(child, 1);

    // The rsync that the run started, in its process group with whatever it forked.
    pid_t rsyncGroup = 0;
    for (const ProcessEntry &process : processes())
        if (process.parent == child && process.name == u"rsync")
            rsyncGroup = process.group;
    const QList<pid_t> rsyncProcesses = processGroup(rsyncGroup);
    EXPECT_NE(rsyncGroup, 0);
    EXPECT_FALSE(rsyncProcesses.isEmpty());
    const QStringList staging = entriesOf(set).filter(QStringLiteral(".incomplete-"));
    ASSERT_EQ(staging.size(), 1) << entriesOf(set).join(u' ').toStdString();
    EXPECT_EQ(entriesOf(set), staging);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    worker.join();
    EXPECT_EQ(childStatus, SIGKILL);
    for (const pid_t pid : rsyncProcesses) {
        const bool ended = test::endsWithin(pid, 30'000);
        if (!ended)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(ended) << "rsync " << pid << " outlived the run";
    }
    if (rsyncGroup != 0) {
        EXPECT_TRUE(processGroup(rsyncGroup).isEmpty());
    }
    // Nothing was published, and rsync stopped where it stood instead of copying the rest.
    EXPECT_EQ(entriesOf(set), staging);
    const QStringList copied = entriesOf(set + u'/' + staging.first() + QStringLiteral("/Samples"));
    EXPECT_LT(copied.size(), kSamples);
    for (const QString &name : copied)
        EXPECT_LT(name, held) << "copied past the sample rsync waited for";
    lease.release();

    QStringList log;
    const BackupOperation::Outcome next = BackupOperation::run(
        request, [&](const QString &line) { log.append(line); }, {},
        &BackupOperation::runProcessWithSharedRunner, [](const SDCard &, std::stop_token) {});
    EXPECT_TRUE(log.contains(
        QStringLiteral("Removed 1 incomplete backup(s) left by earlier failed runs.")));
    EXPECT_EQ(entriesOf(set),
              (QStringList{QDir(next.versionURL).dirName(), QStringLiteral("latest")}));
    EXPECT_EQ(entriesOf(next.versionURL + QStringLiteral("/Samples")).size(), kSamples);
}

} // namespace quillo
