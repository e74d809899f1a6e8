#pragma once

#include "cards/CardIdentityCheck.h"
#include "core/OperationLock.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "edits/EditManifestStore.h"
#include "edits/apply/EditApplier.h"
#include "support/ChildKill.h"
#include "support/ProcessWait.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "EditFixtures.h"
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>

namespace quillo::test {

inline const QString kVolume = QStringLiteral("6BFF-9663");

// A folder card, a backup base folder with one set, a real store and real rsync.
class ApplyFixture
{
public:
    using Reports = QList<std::pair<QUuid, ApplyProgress>>;

    explicit ApplyFixture(EditManifestStore::WriteHook beforeWrite = {})
        : store(std::make_shared<EditManifestStore>(tree.mkdir("Backups"), std::move(beforeWrite)))
    {
        card = tree.mkdir("card");
        tree.mkdir("card/Samples");
        setFolderURL = tree.mkdir("Backups/" + kSet);
    }

    QString cardFile(const QString &relative) const { return card + u'/' + relative; }
    QString stagedPath(const EditEntry &edit) const { return store->stagedFileURL(edit, kSet); }
    QString markerFolder() const { return tree.path("Backups/.edits/" + kSet + "/commit-pending"); }

    // Stages `bytes` as the finished file of `edit`.
    EditEntry stage(EditEntry edit, const QByteArray &bytes)
    {
        const QString work = tree.writeFile("work/" + edit.stagedFileName, bytes);
        store->addEdit(edit, work, kSet);
        return edit;
    }
    // A new file at `target` holding `bytes`.
    EditEntry saveAsNew(const QString &id, const QString &target, const QByteArray &bytes)
    {
        return stage(trimEdit(id, QStringLiteral("/Samples/kick.wav"), target), bytes);
    }
    // An overwrite of `source` whose backup held `original`.
    EditEntry overwrite(const QString &id, const QString &source, const QByteArray &original,
                        const QByteArray &bytes)
    {
        EditEntry edit = trimEdit(id, source);
        edit.sourceFingerprint = FileFingerprint{
            original.size(), std::nullopt,
            QString::fromLatin1(
                QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex())};
        return stage(edit, bytes);
    }

    EditApplier::Dependencies dependencies() const
    {
        EditApplier::Dependencies deps;
        deps.validateVolume = CardIdentityCheck::forRun([](const SDCard &, auto) {},
                                                        CardIdentityCheck::OnRemount::refuse);
        deps.run = [](const QString &program, const QStringList &arguments,
                      const EditApplier::LineHandler &onLine, std::stop_token stop) {
            return qint32(
                ProcessRunner::shared().run(program, arguments, std::move(stop), onLine).status);
        };
        deps.verifyContents = &EditApplier::readBack;
        deps.fingerprint = [](const QString &file, std::stop_token stop) {
            return FileFingerprint::compute(file, std::move(stop));
        };
        return deps;
    }

    EditApplier::Request request(const QList<EditEntry> &edits) const
    {
        EditApplier::Request request;
        request.edits = edits;
        request.volumeUUID = kVolume;
        request.setFolder = kSet;
        request.mountURL = card;
        request.liveState.containsOnCard = [](const QString &) { return false; };
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        request.store = store;
        request.setFolderURL = setFolderURL;
        request.dependencies = dependencies();
        return request;
    }

    // Runs the whole apply and waits for its end; returns every report in arrival order.
    Reports apply(EditApplier::Request request, std::stop_token stop = {})
    {
        Reports reports;
        QFuture<void> future = EditApplier::apply(
            std::move(request),
            [&reports](const QUuid &id, const ApplyProgress &progress) {
                reports.append({id, progress});
            },
            stop, lock);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 120000));
        return reports;
    }

    EditEntry entryNamed(const QUuid &id) const
    {
        for (const EditEntry &entry : store->loadManifest(kSet).edits) {
            if (entry.id == id)
                return entry;
        }
        ADD_FAILURE() << "no edit " << id.toString().toStdString();
        return {};
    }

    TestTree tree;
    std::shared_ptr<EditManifestStore> store;
    OperationLock lock;
    QString card;
    QString setFolderURL;
};

// The name of an applier step, as the kill tests' children are told it.
inline QString stepName(EditApplier::Step step)
{
    switch (step) {
    case EditApplier::Step::markerWritten:
        return QStringLiteral("markerWritten");
    case EditApplier::Step::keptFolderMade:
        return QStringLiteral("keptFolderMade");
    case EditApplier::Step::rsyncProgress:
        return QStringLiteral("rsyncProgress");
    case EditApplier::Step::rsyncDone:
        return QStringLiteral("rsyncDone");
    case EditApplier::Step::verified:
        return QStringLiteral("verified");
    case EditApplier::Step::markedApplied:
        return QStringLiteral("markedApplied");
    }
    return {};
}

// The kinds of progress reported for one edit, in order.
inline QList<ApplyProgress::Kind> kindsOf(const ApplyFixture::Reports &reports, const QUuid &id)
{
    QList<ApplyProgress::Kind> kinds;
    for (const auto &[reported, progress] : reports) {
        if (reported == id)
            kinds.append(progress.kind);
    }
    return kinds;
}

// `size` bytes of a pattern that repeats every 251 bytes from `seed`.
inline QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + (i % 251));
    return bytes;
}

// `run` with each rsync copy slowed ("--bwlimit") until `pulled` holds, so that a copy of many
// mebibytes still writes when a test pulls the card from under it; later copies go at full speed.
inline decltype(EditApplier::Dependencies::run)
slowedUntil(decltype(EditApplier::Dependencies::run) run, const std::atomic<bool> &pulled)
{
    return [run = std::move(run), &pulled](const QString &program, QStringList arguments,
                                           const EditApplier::LineHandler &onLine,
                                           std::stop_token stop) {
        if (!pulled && !arguments.contains(QStringLiteral("--version")))
            arguments.insert(1, QStringLiteral("--bwlimit=2000"));
        return run(program, arguments, onLine, std::move(stop));
    };
}

// Every living process named rsync whose command line names `root`.
inline QList<pid_t> rsyncsUnder(const QString &root)
{
    QList<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!isPid || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        if (line.startsWith(QByteArrayLiteral("/usr/bin/rsync")) &&
            line.contains(QFile::encodeName(root)))
            found.append(pid);
    }
    return found;
}

// Waits for each process to end (a killed run's rsync gets SIGTERM as the run dies and cleans
// up before it ends); fails the test for one still running after kEventWaitMs.
inline void waitForEnd(const QList<pid_t> &pids)
{
    for (const pid_t pid : pids)
        EXPECT_TRUE(endsWithin(pid, kEventWaitMs)) << "rsync " << pid << " outlived its run";
}

// The kill tests' scene: a save-as-new, an overwrite, and an overwrite of a changed card file
// holding `bigOld` by `bigNew`.
inline void stageKillScene(ApplyFixture &fixture, const QByteArray &bigOld,
                           const QByteArray &bigNew)
{
    fixture.tree.writeFile("card/Samples/kick.wav", "old kick");
    fixture.tree.writeFile("card/Samples/big.wav", bigOld);
    fixture.saveAsNew(kFirst, "/Samples/new.wav", "new file");
    fixture.overwrite(kSecond, "/Samples/kick.wav", "old kick", "new kick");
    fixture.overwrite(kThird, "/Samples/big.wav", "the backup's", bigNew);
}

// Runs this test program again with `childFilter`, the fixture's root in `rootVariable` and
// `where` in `stepVariable`; its exit status, once the rsyncs it started have ended.
inline int runKilledChild(const ApplyFixture &fixture, const char *rootVariable,
                          const char *stepVariable, const QString &where,
                          const QString &childFilter)
{
    int status = -1;
    {
        const ScopedEnv root(rootVariable, QFile::encodeName(fixture.tree.root()));
        const ScopedEnv at(stepVariable, where.toUtf8());
        const ChildTemp temp(fixture.tree.root());
        status = ProcessRunner::shared()
                     .run(QFile::symLinkTarget("/proc/self/exe"),
                          {QStringLiteral("--gtest_filter=") + childFilter})
                     .status;
    }
    waitForEnd(rsyncsUnder(fixture.tree.root()));
    return status;
}

// After a kill: every card file of the scene holds its old or its new bytes, and the manifest
// loads.
inline void expectOldOrNew(ApplyFixture &fixture, const QByteArray &bigOld,
                           const QByteArray &bigNew)
{
    const QByteArray added = fixture.tree.exists("card/Samples/new.wav")
                                 ? fixture.tree.read("card/Samples/new.wav")
                                 : QByteArray("new file");
    EXPECT_EQ(added, "new file");
    EXPECT_TRUE(QList<QByteArray>({"old kick", "new kick"})
                    .contains(fixture.tree.read("card/Samples/kick.wav")));
    const QByteArray big = fixture.tree.read("card/Samples/big.wav");
    EXPECT_TRUE(big == bigOld || big == bigNew);
    EXPECT_NO_THROW(fixture.store->loadManifest(kSet));
}

// After the run that finishes the scene: every edit applied, the new bytes on the card, one
// kept copy of the old big file, no marker and nothing else in the card's folder.
inline void expectAppliedOnce(ApplyFixture &fixture, const QByteArray &bigOld,
                              const QByteArray &bigNew)
{
    for (const EditEntry &edit : fixture.store->loadManifest(kSet).edits)
        EXPECT_TRUE(edit.appliedAt.has_value()) << edit.targetRelativePath.toStdString();
    EXPECT_EQ(fixture.tree.read("card/Samples/new.wav"), "new file");
    EXPECT_EQ(fixture.tree.read("card/Samples/kick.wav"), "new kick");
    EXPECT_TRUE(fixture.tree.read("card/Samples/big.wav") == bigNew);
    QStringList kept;
    QDirIterator files(fixture.setFolderURL + "/Replaced", QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        kept.append(files.next());
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept[0].endsWith("/Samples/big.wav"));
    QFile keptFile(kept[0]);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keptFile.readAll() == bigOld);
    EXPECT_TRUE(QDir(fixture.markerFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(fixture.card + "/Samples").entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"big.wav", "kick.wav", "new.wav"}));
}

} // namespace quillo::test
