// The restore engine on its own: real rsync on real folders, no model.
#include "restore/RestoreOperation.h"

#include "backup/TransferError.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/M8SongParser.h"
#include "core/ProcessRunner.h"
#include "support/PulledRsync.h"
#include "support/SmallExt4Drive.h"

#include <QFile>
#include <QFileInfo>

#include "RestoreFixture.h"
#include <sys/stat.h>

#include <utility>

namespace quillo::test {
namespace {

// Drives the engine with services that record each call and then do the real work, so a test can
// check both the resulting files and what was called. Only the volume's answer is made up, through
// volumeKind.
class RestoreOperationTest : public RestoreFixture
{
protected:
    // Each test starts with the version written and the card empty; what a test needs beyond that
    // it writes before it runs the engine.
    void SetUp() override { makeM8Version(); }

    // Leaves wholeVersion at its default, which the tests rely on to mean the full version.
    RestoreOperation::Request request() const
    {
        RestoreOperation::Request r;
        r.target = card;
        r.version = BackupVersion(versionFolder, true);
        r.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        return r;
    }

    // A chosen restore of the version's songs at `paths`, with the samples they reference.
    RestoreOperation::Request songsRequest(const QStringList &paths) const
    {
        RestoreOperation::Request r = request();
        r.wholeVersion = false;
        r.chosenPaths = paths;
        for (const QString &path : paths) {
            SongItem song;
            song.relativePath = path;
            // Reads the song file at once, so a test must write its songs before it builds the
            // request. References that the parser rejects are kept on the song beside the accepted
            // ones.
            song.samplePaths =
                M8SongParser::samplePaths(versionFolder + u'/' + path, &song.rejectedSamplePaths);
            r.sampleSongs.append(song);
        }
        r.announcedSongs = paths.size();
        return r;
    }

    // The functions hold this fixture by pointer, so the services must not be used after the test
    // has ended.
    RestoreOperation::Services engine()
    {
        RestoreOperation::Services s;
        s.runProcess = [this](const QString &rsync, const QStringList &arguments,
                              const BackupOperation::LineHandler &onLine, std::stop_token stop) {
            // Counted before the process runs, so a run that fails counts too.
            ++rsyncRuns;
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        };
        s.confirmIdentity = identityCheck();
        // Records the root and then really dates it, so tests can check the call as well as the
        // folder's time.
        s.touchRoot = [this](const QString &root) {
            touched.append(root);
            RestoreOperation::touchModificationTime(root);
        };
        // volumeKind is read when the engine asks, not when the services are built, so a test can
        // still change it in between.
        s.validateVolume = [this](const QString &, std::stop_token) {
            VolumeScanner::ValidateResult result;
            result.kind = volumeKind;
            return result;
        };
        return s;
    }

    // Lines are appended and not cleared, so a second run in the same test adds to those of the
    // first. The default token has no source and therefore never asks for a stop.
    RestoreOperation::Outcome run(const RestoreOperation::Request &r,
                                  const RestoreOperation::Services &s, std::stop_token stop = {})
    {
        return RestoreOperation::run(
            r, s, [this](const QString &line) { lines.append(line); }, stop);
    }

    // Gives a success a text of its own, so a comparison with an expected error fails readably.
    static QString errorText(const RestoreOperation::Outcome &outcome)
    {
        return outcome.error ? describeException(outcome.error) : QStringLiteral("<success>");
    }

    // The files that a preview lists, its folders left out.
    static QStringList files(const QList<FileDiff> &diffs)
    {
        QStringList paths;
        for (const FileDiff &diff : diffs)
            if (!diff.path.endsWith(u'/'))
                paths.append(diff.path);
        return paths;
    }

    QStringList lines;
    int rsyncRuns = 0;
    QStringList touched;
    // What the volume check answers. With notFound, an rsync failure is reported as a card that
    // went away during the run.
    VolumeScanner::ValidateResult::Kind volumeKind = VolumeScanner::ValidateResult::Kind::found;
};

TEST_F(RestoreOperationTest, FullVersionCopiesEverythingDeletesNothingAndDatesTheRoot)
{
    writeCardFile("Songs/extra.m8s", "only on the card");
    // Comes after the card file is written, because creating the Songs folder would date the root
    // anew. With the root two days old, a date within the last day can only come from the run.
    tree.setModified("card", QDateTime::currentDateTime().addDays(-2));
    const RestoreOperation::Outcome outcome = run(request(), engine());

    ASSERT_TRUE(outcome.succeeded()) << errorText(outcome).toStdString();
    // The version's files without its note and sizes cache, plus the card's own file: an exact
    // match proves both that nothing is missing and that nothing was deleted.
    Files expected = versionFiles();
    expected.insert("Songs/extra.m8s", "only on the card");
    EXPECT_EQ(filesIn(card.mountPath), expected);
    EXPECT_TRUE(outcome.keptNewer.isEmpty());
    EXPECT_FALSE(outcome.restoredNothing);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(identityChecks, 2); // before and after copying
    EXPECT_EQ(touched, QStringList{card.mountPath});
    EXPECT_GT(QFileInfo(card.mountPath).lastModified(), QDateTime::currentDateTime().addDays(-1));
    // An itemised rsync line: > for a file being received, f for a regular file, the pluses for
    // one that is new on the card. A tab separates it from the path.
    EXPECT_TRUE(lines.contains(">f+++++++++\tSamples/kick.wav")) << lines.join('\n').toStdString();
}

// Alpha uses the kick; gamma uses the snare under another spelling and a sample that does not
// exist. That makes two songs, two samples found and one missing, while beta, the instrument and
// the unused sample must stay behind.
TEST_F(RestoreOperationTest, ChosenSongsBringTheSamplesFoundAndNameTheMissingOne)
{
    M8SongFixture song;
    song.setSampler(0, "SNARE", "/samples/DRUMS/snare.wav"); // the card's rule: any case
    song.setSampler(1, "GONE", "/Samples/gone.wav");
    ASSERT_TRUE(song.writeSong(writeVersionFile("Songs/gamma.m8s", {})));
    const RestoreOperation::Outcome outcome =
        run(songsRequest({"Songs/alpha.m8s", "Songs/gamma.m8s"}), engine());

    ASSERT_TRUE(outcome.succeeded()) << errorText(outcome).toStdString();
    // The snare arrives under the version's spelling, not the one in the song. The list can be
    // compared directly because a QMap keeps its keys sorted.
    EXPECT_EQ(filesIn(card.mountPath).keys(),
              (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav", "Songs/alpha.m8s",
                           "Songs/gamma.m8s"}));
    EXPECT_EQ(outcome.missingSamples, QStringList{"Samples/gone.wav"});
    // Only the start is compared, as the lines that rsync prints come after these two.
    EXPECT_EQ(lines.mid(0, 2),
              (QStringList{"Restoring 2 song(s) + 2 referenced sample(s)…",
                           "Skipped 1 sample reference(s) not found in this backup: "
                           "Samples/gone.wav"}));
}

TEST_F(RestoreOperationTest, PreviewListsWhatTheRunChangesAndLeavesTheCardAlone)
{
    writeCardFile("Samples/kick.wav", "an older kick");
    // Older than the version's kick, which has just been written, so this file is to be replaced.
    tree.setModified("card/Samples/kick.wav", QDateTime::currentDateTime().addDays(-3));
    writeCardFile("Songs/beta.m8s", "edited on the device"); // differs and is newer: kept
    // Both copies of beta were written moments apart. A full day between them makes the card's
    // copy clearly the newer one, whatever the precision of the file times.
    tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + "/Songs/beta.m8s",
                     QDateTime::currentDateTime().addDays(-1));
    M8SongFixture song;
    song.setSampler(0, "GONE", "Samples/gone.wav");
    ASSERT_TRUE(song.writeSong(writeVersionFile("Songs/gamma.m8s", {})));
    const RestoreOperation::Request chosen =
        songsRequest({"Songs/alpha.m8s", "Songs/beta.m8s", "Songs/gamma.m8s"});
    const Files before = filesIn(card.mountPath);

    const RestoreOperation::Preview preview =
        RestoreOperation::preview(chosen, engine(), {}, std::stop_token());
    EXPECT_EQ(filesIn(card.mountPath), before);
    // A preview asks for no identity check, unlike a run, which asks twice.
    EXPECT_EQ(identityChecks, 0);
    const QStringList previewed = files(preview.diffs);
    EXPECT_EQ(previewed, (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav",
                                      "Songs/alpha.m8s", "Songs/gamma.m8s"}));
    EXPECT_EQ(preview.keptNewer, QStringList{"Songs/beta.m8s"});
    EXPECT_EQ(preview.missingSamples, QStringList{"Samples/gone.wav"});

    // The same request now runs for real, and the preview is held against what it changed on the
    // card.
    const RestoreOperation::Outcome outcome = run(chosen, engine());
    ASSERT_TRUE(outcome.succeeded()) << errorText(outcome).toStdString();
    QStringList changed;
    const Files after = filesIn(card.mountPath);
    // A path that was not there before reads as an empty value, so a new file with content counts
    // as changed too. The walk goes in path order, which is why the list needs no sorting before
    // it is compared with the preview.
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changed.append(it.key());
    EXPECT_EQ(changed, previewed);
    EXPECT_EQ(outcome.keptNewer, preview.keptNewer);
    // Once restored, the same request has no files left to copy; the newer beta is still kept and
    // so still not listed.
    EXPECT_TRUE(files(RestoreOperation::preview(chosen, engine(), {}, {}).diffs).isEmpty());
}

TEST_F(RestoreOperationTest, AStopMidCopyEndsCancelledWithNoChildLeftAndNoHalfFile)
{
    // 8 MiB at the limit of 1000 KiB per second set below takes about eight seconds, long enough
    // to be caught half-way.
    writeVersionFile("Samples/big.wav", QByteArray(8 << 20, 'b'));
    // Listed before the run and handed to the helper below, so that temporaries already there are
    // not taken for those of this copy.
    const QStringList before = test::rsyncTemporariesBelow(card.mountPath);
    std::stop_source stop;
    RestoreOperation::Services s = engine();
    // Copied before the member is replaced; a wrapper that called s.runProcess would call itself
    // without end.
    const auto real = s.runProcess;
    s.runProcess = [&, real](const QString &rsync, QStringList arguments,
                             const BackupOperation::LineHandler &onLine, std::stop_token token) {
        // Slowed, so that the copy still writes when the test looks.
        arguments.insert(1, QStringLiteral("--bwlimit=1000"));
        // Makes only the first line of output trigger the stop; later lines are just passed on.
        bool asked = false;
        return real(
            rsync, arguments,
            [&](const QString &line) {
                onLine(line);
                // On the run's own thread, while rsync stands still with part of a file written.
                if (!std::exchange(asked, true))
                    test::pullMidCopyOfOwnRsync(card.mountPath, before, [&] {
                        // Asked while the copy is held inside a file, so the stop lands in
                        // mid-copy by construction and not by lucky timing.
                        stop.request_stop();
                        return true;
                    });
            },
            token);
    };
    const RestoreOperation::Outcome outcome = run(request(), s, stop.get_token());

    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(errorText(outcome), "Restore was cancelled — the target may be partially restored");
    EXPECT_TRUE(outcome.keptNewer.isEmpty());
    // A cancelled run must not date the root, even though files may already have been copied.
    EXPECT_TRUE(touched.isEmpty());
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
    const Files version = versionFiles();
    const Files onCard = filesIn(card.mountPath);
    // A half-written file would differ from the version's content. A leftover temporary would have
    // a name that the version lacks, for which value() gives an empty array, and so would fail as
    // well.
    for (auto it = onCard.begin(); it != onCard.end(); ++it)
        EXPECT_EQ(it.value(), version.value(it.key())) << it.key().toStdString();

    // A stop before the start runs nothing.
    rsyncRuns = 0;
    // A stop source stays stopped once asked, so the same token serves here. A run reports the
    // stop in its outcome, while a preview throws Cancelled.
    EXPECT_TRUE(run(request(), engine(), stop.get_token()).cancelled);
    EXPECT_EQ(rsyncRuns, 0);
    EXPECT_THROW(RestoreOperation::preview(request(), engine(), {}, stop.get_token()), Cancelled);
}

TEST_F(RestoreOperationTest, FailuresEndTheOutcomeWithTheirText)
{
    using VolumeKind = VolumeScanner::ValidateResult::Kind;
    // A stand-in rsync that answers "--version" as a modern one and exits with `status`.
    const auto exitingRsync = [this](int status) {
        // The status is part of the name, so scripts for different statuses can stand side by
        // side.
        const QString path = tree.writeFile(
            "bin/rsync-" + QString::number(status),
            "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'rsync  version 3.2.7  protocol "
            "version 31'; exit 0; fi\nexit " +
                QByteArray::number(status) + "\n");
        // The script is started like a program, which needs the execute bits.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        return path;
    };
    struct Case {
        const char *name;
        std::function<void(RestoreOperation::Request &)> setUp;
        QString text;
        // False for requests that must be refused before rsync is started at all.
        bool rsyncRuns;
    };
    const QList<Case> cases = {
        {"version gone",
         [&](RestoreOperation::Request &r) { r.version = BackupVersion(tree.path("gone"), false); },
         TransferError::backupNotFound().text(), false},
        {"no volume UUID", [](RestoreOperation::Request &r) { r.target.diskUtilUUID.clear(); },
         TransferError::missingVolumeUUID().text(), false},
        {"nothing chosen",
         [](RestoreOperation::Request &r) {
             r.wholeVersion = false;
             r.chosenPaths.clear();
         },
         "Nothing selected to restore.", false},
        {"partial transfer", [&](RestoreOperation::Request &r) { r.rsyncPath = exitingRsync(23); },
         TransferError::partialTransfer().text(), true},
        {"rsync failed, card still there",
         [&](RestoreOperation::Request &r) { r.rsyncPath = exitingRsync(12); },
         TransferError::rsyncFailed(12).text(), true},
        {"card gone after rsync failed",
         [&](RestoreOperation::Request &r) {
             // The same status 12 as in the case before; only the volume's answer differs, and it
             // alone turns the error into a disconnected card.
             r.rsyncPath = exitingRsync(12);
             volumeKind = VolumeKind::notFound;
         },
         TransferError::volumeDisconnectedMidRun(kUUID).text(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rsyncRuns = 0;
        // Reset before setUp runs, because a case may set volumeKind itself and would otherwise
        // leave its answer to the next one.
        volumeKind = VolumeKind::found;
        RestoreOperation::Request r = request();
        c.setUp(r);
        const RestoreOperation::Outcome outcome = run(r, engine());
        EXPECT_EQ(errorText(outcome), c.text);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(rsyncRuns > 0, c.rsyncRuns);
        EXPECT_TRUE(touched.isEmpty());
        EXPECT_TRUE(filesIn(card.mountPath).isEmpty());
    }
}

// A card too small for the version, a real 16 MiB drive: the failure says the card is full,
// with rsync's status and last line as its detail.
TEST_F(RestoreOperationTest, ACardThatFillsUpIsSaidToBeFull)
{
    // Needs a real small drive, so the test is skipped, with the reason, on systems that cannot
    // provide one.
    if (const QString reason = SmallExt4Drive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    // Takes the place of the card's folder, so the engine writes to the drive without knowing it.
    const SmallExt4Drive drive(tree.path("card.img"), card.mountPath, 16 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());
    // 24 MiB cannot fit on the 16 MiB drive, whatever else is copied first. The file itself lies
    // in the version's folder, outside the drive.
    writeVersionFile("Samples/long.wav", QByteArray(24 * 1024 * 1024, 'l'));

    const QString text = errorText(run(request(), engine()));
    // Checked in two parts, since the words between them and the exit status are left open here.
    EXPECT_TRUE(text.startsWith("The card is full: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(". Make room on it and try again. (rsync exit "))
        << text.toStdString();
    EXPECT_TRUE(touched.isEmpty());
}

} // namespace
} // namespace quillo::test
