/*
 * Runs planned rows through SetStagingService::stage() against a real store and real files, and
 * checks what is counted, saved, reported and cleaned up. Several tests plan first and then change
 * files, rows or the store, because the run has to notice what happened since the plan. Staging
 * goes row by row: the cancel question comes before a row, progress after it, and the manifest is
 * saved in batches. The work folder and the holds on backup versions last for one run and must be
 * gone afterwards, even when a callback throws.
 */
#include "backup/BackupVersionsInUse.h"
#include "browse/SetStagingService.h"
#include "core/PathRules.h"
#include "samples/RecipeJson.h"

#include "SetStagingFixture.h"

#include <stdexcept>

namespace quillo {
namespace {

using RunItem = SetStagingService::Item;
using RunOutcome = SetStagingService::Outcome;
using RunRow = SetStagingService::Row;
using RunKind = SetStagingService::Status::Kind;

class SetStagingRunTest : public test::SetStagingFixture
{
protected:
    // Grows over all runs of a test and drives cancelAfter, so a test that stages twice has to
    // clear it between runs if it cancels or compares counts.
    QList<int> progressCalls;
    int cancelQuestions = 0;
    // Answers the cancel question once this many rows were handled; never when negative.
    int cancelAfter = -1;

    RunOutcome stage(const QList<RunRow> &rows, bool skipTaken = false)
    {
        return SetStagingService::stage(
            rows, skipTaken, context(), [this](int done) { progressCalls.append(done); },
            [this] {
                // The question is asked before a row, so a cancelAfter of 0 stops the run before
                // anything is staged and 30 stops it before the 31st row.
                ++cancelQuestions;
                return cancelAfter >= 0 && progressCalls.size() >= cancelAfter;
            });
    }

    QList<RunRow> plan(const QList<RunItem> &members, const QSet<QUuid> &includeChanged = {})
    {
        return SetStagingService::plan(members, "/Samples/Set", context(), includeChanged);
    }

    // `count` members named "n<i>.wav", each a card-format copy of one small file.
    QList<RunItem> copies(int count)
    {
        const QString source = wav("mac/one.wav");
        QList<RunItem> members;
        for (int i = 1; i <= count; ++i)
            members << macMember("n" + QString::number(i) + ".wav", source);
        return members;
    }

    SavedSampleEdit trimTo(const QString &path, double seconds, bool keepFingerprint = true)
    {
        SavedSampleEdit edit;
        edit.sourcePath = path;
        edit.processing = SampleProcessing::defaultRecipe({0, seconds});
        // Without a kept fingerprint the run has nothing to compare the file with, so it is
        // rendered whatever its bytes are by then.
        if (keepFingerprint)
            edit.fingerprint = fingerprintOf(path);
        return edit;
    }

    QList<EditEntry> pending() { return store.pendingEdits(test::kStagingSet); }
    QString stagedFile(const EditEntry &entry)
    {
        return store.stagedFileURL(entry, test::kStagingSet);
    }
};

TEST_F(SetStagingRunTest, NoRowsMakeAndRemoveTheWorkFolderAndCountNothing)
{
    const RunOutcome outcome = stage({});
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_TRUE(outcome.changed.isEmpty());
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(progressCalls.isEmpty());
    EXPECT_EQ(manifestWrites, 0);
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(SetStagingRunTest, RowsAreCommittedInBatchesOfFiftyWithProgressForEach)
{
    QList<int> doneAtWrite;
    onManifestWrite = [&] { doneAtWrite.append(int(progressCalls.size())); };
    const QList<RunRow> rows = plan(copies(120));
    const RunOutcome outcome = stage(rows);

    EXPECT_EQ(outcome.added, 120);
    EXPECT_TRUE(outcome.failures.isEmpty());
    // Each save comes after the 50th, 100th and last row were staged.
    EXPECT_EQ(doneAtWrite, QList<int>({49, 99, 120}));
    QList<int> expected;
    for (int i = 1; i <= 120; ++i)
        expected << i;
    EXPECT_EQ(progressCalls, expected);
    const QList<EditEntry> edits = pending();
    ASSERT_EQ(edits.size(), 120);
    for (qsizetype i = 0; i < edits.size(); ++i) {
        EXPECT_EQ(edits[i].targetRelativePath, rows[i].target);
        EXPECT_EQ(bytesOf(stagedFile(edits[i])), bytesOf(tree.path("mac/one.wav")));
    }
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(SetStagingRunTest, ACancelStopsBeforeTheNextRowAndKeepsWhatWasStaged)
{
    // One plan serves both rounds, as the round with 0 stages nothing and leaves the names free
    // for the round with 30.
    const QList<RunRow> rows = plan(copies(60));
    for (const int after : {0, 30}) {
        SCOPED_TRACE(after);
        progressCalls.clear();
        cancelAfter = after;
        const QList<EditEntry> before = pending();
        const RunOutcome outcome = stage(rows);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(outcome.added, after);
        EXPECT_EQ(outcome.skipped, 0);
        EXPECT_TRUE(outcome.failures.isEmpty());
        EXPECT_EQ(progressCalls.size(), after);
        EXPECT_EQ(pending().size(), before.size() + after);
        EXPECT_TRUE(workFolders().isEmpty());
    }
    // Counts both rounds: the first has nothing to save, and the second saves its 30 rows once as
    // an unfinished batch, although the cancel came before 50.
    EXPECT_EQ(manifestWrites, 1);
}

TEST_F(SetStagingRunTest, AStopInsideARowLeavesItUnhandledAndNoFailure)
{
    // Copies stop while their file is fingerprinted; card files rendered with an edit that
    // kept no fingerprint stop in the render.
    QList<RunItem> rendered;
    for (const char *name : {"r1.wav", "r2.wav", "r3.wav"}) {
        RunItem member = cardMember(QStringLiteral("Samples/") + name);
        inVersion(QStringLiteral("Samples/") + name, bytesOf(wav("mac/long.wav", 44100)));
        // Cuts a one-second file (44100 frames at 44100 Hz) to half a second, so this row needs a
        // render instead of a copy.
        member.edit = trimTo(*member.url, 0.5, false);
        rendered << member;
    }
    for (const QList<RunRow> &rows : {plan(copies(3)), plan(rendered)}) {
        progressCalls.clear();
        std::stop_source stop;
        int questions = 0;
        // The stop fires after the second row's question, while that row is staged.
        const RunOutcome outcome = SetStagingService::stage(
            rows, false, context(), [this](int done) { progressCalls.append(done); },
            [&] {
                // Question 1 belongs to row one and question 2 to row two. The answer stays false,
                // so only the stop token can end the run, and it does so in the middle of row two.
                if (++questions == 2)
                    stop.request_stop();
                return false;
            },
            stop.get_token());
        EXPECT_TRUE(outcome.cancelled);
        // Only the first row counts; the interrupted one gives no progress call, no addition and
        // no failure.
        EXPECT_EQ(outcome.added, 1);
        EXPECT_TRUE(outcome.failures.isEmpty());
        EXPECT_EQ(progressCalls, QList<int>({1}));
        EXPECT_TRUE(workFolders().isEmpty());
    }
}

TEST_F(SetStagingRunTest, SkippingTakenNamesComparesNormalCardPaths)
{
    const QString source = wav("mac/kick.wav");
    // Rows are built by hand because the spellings compared here, with backslashes, doubled
    // slashes or another letter case, are not ones plan() hands out.
    const auto row = [&](const char *desired, const char *target) {
        RunRow made;
        made.item = macMember(QString::fromUtf8(desired).section(u'/', -1), source);
        made.status = {RunKind::asIs, {}};
        made.desired = desired;
        made.target = target;
        made.handling = MacAddService::Handling{};
        return made;
    };
    const QList<RunRow> rows{
        row("/Samples/Set/A.wav", "/samples/set/a.wav"),
        row("\\Samples\\Set\\b.wav", "/Samples/Set/b.wav"),
        row("/Samples//Set/c.wav/", "/Samples/Set/c.wav"),
        row("/Samples/Set/d.wav", "/Samples/Set/d_2.wav"), // its own name was taken
        row("/Samples/Set/e.wav", ""),                     // not stageable
    };
    // The first three pairs are equal once slashes and case are evened out, so those rows got the
    // names they wanted. Row d got another name than it wanted and row e has no target, which
    // makes 2 skipped.
    const RunOutcome skipping = stage(rows, true);
    EXPECT_EQ(skipping.added, 3);
    EXPECT_EQ(skipping.skipped, 2);
    QStringList staged;
    for (const EditEntry &edit : pending())
        staged << edit.targetRelativePath;
    EXPECT_EQ(staged,
              QStringList({"/samples/set/a.wav", "/Samples/Set/b.wav", "/Samples/Set/c.wav"}));

    RunRow again = rows[3];
    again.target = "/Samples/Set/d_3.wav";
    // With skipTaken off a numbered name is staged as it is, but an empty target is still skipped.
    const RunOutcome keeping = stage({again, rows[4]}, false);
    EXPECT_EQ(keeping.added, 1);
    EXPECT_EQ(keeping.skipped, 1);
    EXPECT_EQ(pending().last().targetRelativePath, "/Samples/Set/d_3.wav");
}

TEST_F(SetStagingRunTest, EditedRowsAreRenderedOrCountedAsChangedByTheirContents)
{
    const QString same = wav("mac/same.wav", 4410);
    const QString newer = wav("mac/newer.wav", 4410);
    const QString loose = wav("mac/loose.wav", 4410);
    RunItem touched = macMember("same.wav", same);
    touched.edit = trimTo(same, 0.05);
    RunItem rewritten = macMember("newer.wav", newer);
    rewritten.edit = trimTo(newer, 0.05);
    RunItem unchecked = cardMember("Samples/loose.wav");
    inVersion("Samples/loose.wav", bytesOf(loose));
    unchecked.edit = trimTo(*unchecked.url, 0.02, false);
    // Has to come before the files are altered below, so that the rows still carry the state from
    // when nothing had changed.
    const QList<RunRow> rows = plan({touched, rewritten, unchecked});

    // A new time with the same bytes is no change; new bytes of the same size are.
    tree.setModified("mac/same.wav", QDateTime::currentDateTimeUtc().addDays(-3));
    const QByteArray before = bytesOf(newer);
    QFile file(newer);
    // ReadWrite keeps the contents; WriteOnly alone would empty the file and change its size.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the last two bytes change, so a check of the size alone would miss it and the contents
    // must be compared.
    file.seek(file.size() - 2);
    file.write("\x7f\x7f");
    file.close();
    ASSERT_EQ(bytesOf(newer).size(), before.size());
    // Without a kept fingerprint nothing is compared.
    inVersion("Samples/loose.wav", bytesOf(wav("mac/longer.wav", 8820)));

    try {
        // Called directly, a changed file surfaces as an exception; stage() below turns the same
        // case into an entry in changed and goes on.
        SetStagingService::stageRow(rows[1], context(), tree.mkdir("work"));
        ADD_FAILURE() << "staged";
    } catch (const SetStagingService::FileChanged &error) {
        EXPECT_EQ(error.text(), "FILE CHANGED SINCE ITS EDIT");
    }
    const RunOutcome outcome = stage(rows);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.changed, QStringList({"newer.wav"}));
    EXPECT_TRUE(outcome.failures.isEmpty());

    const QList<EditEntry> edits = pending();
    ASSERT_EQ(edits.size(), 2);
    // At 44100 Hz the trims keep 0.05 * 44100 = 2205 and 0.02 * 44100 = 882 frames. Durations are
    // those of the whole source: 4410 frames are 0.1 s, and loose.wav lasts 0.2 s because it was
    // replaced by 8820 frames after the plan.
    const struct {
        long frames;
        double duration;
        const SavedSampleEdit &edit;
    } expected[] = {{2205, 0.1, *touched.edit}, {882, 0.2, *unchecked.edit}};
    for (qsizetype i = 0; i < 2; ++i) {
        const auto *parameters = std::get_if<ProcessParameters>(&edits[i].parameters);
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->processing, RecipeJson::toJson(expected[i].edit.processing));
        EXPECT_NEAR(parameters->originalDuration, expected[i].duration, 1e-9);
        const test::SoundFileContents rendered = test::readSoundFile(stagedFile(edits[i]));
        EXPECT_EQ(rendered.rate, 44100);
        EXPECT_NEAR(rendered.frames(), expected[i].frames, 1);
    }
}

TEST_F(SetStagingRunTest, EditsRecordWhereTheirFilesCameFrom)
{
    const QString mac = wav("mac/pad.wav");
    RunItem plain = macMember("pad.wav", mac);
    RunItem rendered = macMember("pad.wav", mac);
    rendered.edit = trimTo(mac, 0.005);
    RunItem card = cardMember("Samples/Kits/ride.wav");
    inVersion("Samples/Kits/ride.wav", bytesOf(mac));
    const QList<RunRow> rows = plan({plain, rendered, card});
    const RunOutcome outcome = stage(rows);
    ASSERT_EQ(outcome.added, 3) << outcome.failures.value(0).message.toStdString();

    const QList<EditEntry> edits = pending();
    ASSERT_EQ(edits.size(), 3);
    const FileFingerprint fingerprint = fingerprintOf(mac);
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const EditEntry &edit = edits[i];
        EXPECT_EQ(edit.kind, EditKind::sampleProcess);
        EXPECT_EQ(edit.mode, EditMode::saveAsNew);
        EXPECT_EQ(edit.sourceVersionFolder, "mac-folder");
        EXPECT_EQ(edit.sourceRelativePath,
                  "/.quillo-mac/" + EditJson::uuidText(folderID) + "/pad.wav");
        // Named by the entry's id, so two entries from one source file can't overwrite each
        // other's staged file.
        EXPECT_EQ(edit.stagedFileName, EditJson::uuidText(edit.id) + ".wav");
        EXPECT_TRUE(edit.affectedSongs.isEmpty());
        // For a Mac file the fingerprint sits in sourceOrigin, next to the path, and this field
        // stays empty.
        EXPECT_FALSE(edit.sourceFingerprint);
        ASSERT_TRUE(edit.sourceOrigin);
        EXPECT_EQ(edit.sourceOrigin->macPath, mac);
        EXPECT_EQ(edit.sourceOrigin->fingerprint.sha256, fingerprint.sha256);
        EXPECT_EQ(edit.sourceOrigin->fingerprint.size, fingerprint.size);
        EXPECT_EQ(edit.sourceOrigin->isPlainAdd, i == 0);
        EXPECT_FALSE(edit.sourceOrigin->generator);
    }
    EXPECT_EQ(edits[2].sourceVersionFolder, test::kStagingVersion);
    EXPECT_EQ(edits[2].sourceRelativePath, "/Samples/Kits/ride.wav");
    EXPECT_FALSE(edits[2].sourceOrigin);
    EXPECT_EQ(edits[2].targetRelativePath, "/Samples/Set/ride.wav");
}

TEST_F(SetStagingRunTest, RowsThatCannotBeStagedFailAloneWithTheirTexts)
{
    const QString kick = wav("mac/kick.wav");
    QList<RunRow> rows = plan({macMember("kick.wav", kick), macMember("snare.wav", kick),
                               cardMember("Samples/hat.wav"), macMember("tom.wav", kick)});
    // Gone after the plan, a source that would leave its version, a target taken meanwhile.
    rows[0].item.url.reset();
    // Status, handling and target are set by hand so that the row counts as ready to stage; with
    // an empty target it would be skipped instead of failing on its source.
    rows[2].status = {RunKind::asIs, {}};
    rows[2].handling = MacAddService::Handling{};
    rows[2].target = "/Samples/Set/hat.wav";
    // Points at a file that exists, so only the source path climbing out of the version can make
    // this row fail.
    rows[2].item.url = kick;
    rows[2].item.source = SetStagingService::CardVersion{test::kStagingVersion, "/../../etc/hat"};
    // Added after the plan gave out tom.wav; the clash is found although the letter case differs.
    editTargeting("/Samples/Set/TOM.wav");

    const RunOutcome outcome = stage(rows);
    EXPECT_EQ(outcome.added, 1);
    const QList<MacAddService::Failure> expected{
        {"kick.wav", "Mode invariant violated: THE FILE IS NOT THERE"},
        {"hat.wav", "Mode invariant violated: THE FILE IS NOT THERE"},
        {"tom.wav", "A pending edit already targets this path."},
    };
    EXPECT_EQ(outcome.failures, expected);
    EXPECT_EQ(pending().size(), 2); // the earlier edit and snare
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(SetStagingRunTest, VersionHoldsLastForTheRunAndEndOnEveryWayOut)
{
    const QString other = tree.mkdir("Backups/M8_0THER/backup-2026-01-01-000000");
    RunItem card = cardMember("Samples/a.wav");
    inVersion("Samples/a.wav", bytesOf(wav("mac/a.wav")));
    RunItem twin = card;
    twin.id = QUuid::createUuid();
    twin.versionURL = version + "/."; // the same folder, spelt otherwise
    RunItem missing = macMember("gone.wav", std::nullopt);
    // Even a row with no file to stage has its version held, so this folder from another set must
    // turn up in the snapshots.
    missing.versionURL = other;
    const QList<RunRow> rows = plan({card, twin, missing});
    const QSet<QString> held{PathRules::canonicalPath(version), PathRules::canonicalPath(other)};

    QList<QSet<QString>> seen;
    // Looks at the registry from inside the run, after each row; seeing both folders on all three
    // calls shows that holds are not given up row by row.
    const auto progress = [&](int) { seen.append(BackupVersionsInUse::shared().snapshot()); };
    SetStagingService::stage(rows, false, context(), progress, {});
    ASSERT_EQ(seen.size(), 3);
    for (const QSet<QString> &snapshot : std::as_const(seen))
        EXPECT_TRUE(snapshot.contains(held)) << snapshot.values().join(", ").toStdString();
    EXPECT_FALSE(BackupVersionsInUse::shared().snapshot().intersects(held));

    // A callback that throws leaves with the holds and the work folder given up.
    EXPECT_THROW(SetStagingService::stage(rows, false, context(),
                                          [](int) { throw std::runtime_error("progress failed"); },
                                          {}),
                 std::runtime_error);
    EXPECT_FALSE(BackupVersionsInUse::shared().snapshot().intersects(held));
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(SetStagingRunTest, TheServicesHoldInTheRegistryTheyAreGiven)
{
    RunItem card = cardMember("Samples/a.wav");
    inVersion("Samples/a.wav", bytesOf(wav("mac/a.wav")));
    const QList<RunRow> rows = plan({card});
    const QString held = PathRules::canonicalPath(version);
    BackupVersionsInUse registry;
    QList<QSet<QString>> inGiven;
    QList<QSet<QString>> inShared;
    const auto progress = [&](int) {
        inGiven.append(registry.snapshot());
        inShared.append(BackupVersionsInUse::shared().snapshot());
    };
    const RunOutcome outcome =
        SetStagingService::services(&registry).stage(rows, false, context(), progress, {}, {});
    EXPECT_EQ(outcome.added, 1);
    ASSERT_EQ(inGiven.size(), 1);
    EXPECT_TRUE(inGiven[0].contains(held));
    // The shared registry must stay without this hold during the run, which shows that the given
    // one replaces it instead of being used as well.
    EXPECT_FALSE(inShared[0].contains(held));
    EXPECT_TRUE(registry.snapshot().isEmpty());
}

TEST_F(SetStagingRunTest, ABackupDriveThatIsNotConnectedFailsEveryRowWithItsText)
{
    const QList<RunRow> rows = plan(copies(2) << macMember("gone.wav", std::nullopt));
    const QString absent =
        "/mnt/quillo-absent-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "/Backups";
    EditManifestStore elsewhere(absent);
    SetStagingService::Context unplugged = context();
    unplugged.store = &elsewhere;
    QList<RunRow> withVersion = rows;
    // Gives one row a version, so the last check would catch a hold left behind by the early way
    // out.
    withVersion[0].item.versionURL = version;

    const RunOutcome outcome = SetStagingService::stage(
        withVersion, false, unplugged, [this](int done) { progressCalls.append(done); },
        [this] {
            ++cancelQuestions;
            return false;
        });
    const QString text = "The backup folder " + absent +
                         " is on a drive that is not connected. Connect the drive that holds it, "
                         "or choose another backup folder.";
    // The drive is checked before any row is handled: each row gets the same text, even gone.wav,
    // which would otherwise count as skipped.
    EXPECT_EQ(outcome.failures, QList<MacAddService::Failure>(
                                    {{"n1.wav", text}, {"n2.wav", text}, {"gone.wav", text}}))
        << outcome.failures.value(0).message.toStdString();
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(outcome.skipped, 0);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(progressCalls.isEmpty());
    EXPECT_EQ(cancelQuestions, 0);
    // Piece 2 of the path split at slashes is the quillo-absent folder itself (0 is empty, 1 is
    // mnt); the run must not create it in place of the drive that is not connected.
    EXPECT_FALSE(QFileInfo::exists("/mnt/" + absent.section(u'/', 2, 2)));
    EXPECT_FALSE(
        BackupVersionsInUse::shared().snapshot().contains(PathRules::canonicalPath(version)));
}

} // namespace
} // namespace quillo
