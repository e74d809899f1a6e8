/*
 * Runs EditApplier against a temporary card folder and checks four things after a run: the reports
 * it returns, the bytes on the card, the entries in the manifest and the files left behind. Edits
 * are staged through the fixture, collected into a Request and handed to apply(), which returns
 * (edit ID, progress) pairs in order. To place an event at an exact moment, a test swaps one of
 * the request's hooks, such as the rsync runner, the rescan, the volume check or afterStep. The
 * fixture's tree, store and lock outlive a single apply(), so cases looped inside one test see
 * what earlier cases left there. The helper tests at the end call EditApplier's static functions
 * directly, without a run.
 */
#include "cards/AccessProblem.h"
#include "cards/CardIdentityCheck.h"
#include "core/Cancellation.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"
#include "core/RsyncArguments.h"
#include "edits/EditPathValidator.h"
#include "support/PulledRsync.h"
#include "support/TestTree.h"

#include <QSaveFile>

#include "ApplyFixture.h"
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <fcntl.h>
#include <stop_token>
#include <unistd.h>

namespace quillo {
namespace {

using test::ApplyFixture;
using test::kFirst;
using test::kindsOf;
using test::kSecond;
using test::kSet;
using test::kThird;
using Kind = ApplyProgress::Kind;

// The leading digit is significant: some tests name targets after id.left(1), so this ID becomes
// /Samples/4.wav.
const QString kFourth = QStringLiteral("44444444-4444-4444-4444-444444444444");
const QString kFifth = QStringLiteral("55555555-5555-5555-5555-555555555555");
// Expected for an empty volume UUID, a UUID that differs only in case and a different mount path
// alike.
const QString kIdentityText =
    QStringLiteral("invalid path: locked card, validated card, and target mount do not match");
// Expected both when the live state already lists the target and when a file turns up there after
// the marker was written.
const QString kExistsText =
    QStringLiteral("invalid path: target already exists on card \u2014 rename or discard");

// Gives the message of the first failed report for this edit and skips reports of other edits.
QString failureOf(const ApplyFixture::Reports &reports, const QUuid &id)
{
    for (const auto &[reported, progress] : reports) {
        if (reported == id && progress.kind == Kind::failed)
            return progress.message;
    }
    // A readable text instead of an empty string keeps "did not fail" apart from "failed with an
    // empty message", and a mismatch shows it plainly.
    return QStringLiteral("(no failure)");
}

using test::entriesOf;

// GoogleTest builds a new object for each test, so tree, store and lock start fresh every time.
// The recording test builds ApplyFixture itself because it has to pass a callback to the
// constructor.
class EditApplierTest : public ::testing::Test, public ApplyFixture
{
};

// Both modes through real rsync: exact command lines, reports, bytes, manifest and traces.
TEST_F(EditApplierTest, CopiesBothModesWithPinnedLinesAndRecordsThem)
{
    // These bytes equal the backup bytes given to overwrite() below, so the card file counts as
    // unchanged and the replacement needs no decision.
    tree.writeFile("card/Samples/kick.wav", "old kick");
    const EditEntry added = saveAsNew(kFirst, "/Samples/new/kick-2.wav", "new file");
    const EditEntry replaced = overwrite(kSecond, "/Samples/kick.wav", "old kick", "new kick");
    EditApplier::Request req = request({added, replaced});
    QList<QStringList> lines;
    // The init-capture copies the original runner before the assignment replaces it. Reaching it
    // through req inside the lambda would make the wrapper call itself.
    req.dependencies.run = [&lines, run = req.dependencies.run](auto program, auto arguments,
                                                                auto onLine, auto stop) {
        lines.append(arguments);
        return run(program, arguments, onLine, stop);
    };
    const QString addedStaged = stagedPath(added);
    const QString replacedStaged = stagedPath(replaced);

    const Reports reports = apply(req);

    const QList<Kind> copied = {Kind::starting, Kind::copying, Kind::verifying, Kind::done};
    EXPECT_EQ(kindsOf(reports, added.id), copied);
    EXPECT_EQ(kindsOf(reports, replaced.id), copied);
    EXPECT_EQ(tree.read("card/Samples/new/kick-2.wav"), "new file");
    EXPECT_EQ(tree.read("card/Samples/kick.wav"), "new kick");
    // Both modes end in the same options, followed by the staged file and then the card file.
    // Other tests rely on the target being the last argument.
    const QStringList tail =
        QStringList{"--no-perms", "--no-owner", "--no-group", "--modify-window=1"} +
        RsyncArguments::rsyncExcludeArguments();
    ASSERT_EQ(lines.size(), 2);
    // A new file is sent with --ignore-existing, so rsync itself skips a target that has appeared
    // in the meantime.
    const QStringList addedLine = QStringList{"-avh",         "--ignore-existing", "--checksum",
                                              "--safe-links", "--progress",        "--fsync"} +
                                  tail +
                                  QStringList{addedStaged, cardFile("Samples/new/kick-2.wav")};
    // A replacement has to leave out --ignore-existing: its target exists, and rsync would skip
    // it.
    const QStringList replacedLine =
        QStringList{"-avh", "--checksum", "--safe-links", "--progress", "--fsync"} + tail +
        QStringList{replacedStaged, cardFile("Samples/kick.wav")};
    // Each copy keeps its temporary files in a folder of its own at the card's top.
    for (QStringList &line : lines)
        EXPECT_TRUE(line.takeAt(1).startsWith("--temp-dir=" + card + "/.quillo-tmp-"));
    // The loop above has taken out the second argument, whose folder suffix is not pinned, so the
    // rest can be compared word for word.
    EXPECT_EQ(lines[0], addedLine);
    EXPECT_EQ(lines[1], replacedLine);
    // A finished edit has its applied date in the manifest and no longer has a staged file, in
    // both modes.
    for (const EditEntry &edit : {added, replaced}) {
        EXPECT_TRUE(entryNamed(edit.id).appliedAt.has_value());
        EXPECT_FALSE(QFile::exists(stagedPath(edit)));
    }
    EXPECT_TRUE(entriesOf(markerFolder()).isEmpty());
    // A Replaced folder belongs to runs that keep a copy. Here the card still held the backup's
    // bytes, so nothing had to be kept.
    EXPECT_FALSE(tree.exists("Backups/" + kSet + "/Replaced"));
    EXPECT_FALSE(lock.isBusy(VolumeUUID{test::kVolume}));
}

// The card file changed since the backup: kept and replaced only when the user chose so.
TEST_F(EditApplierTest, ChangedCardFileIsKeptWithTheDecisionAndUntouchedWithout)
{
    // Both card files differ from the "backup" bytes their edits were made from. The difference
    // between the two edits is that the first one gets a decision.
    tree.mkdir("card/Samples/drums");
    tree.writeFile("card/Samples/drums/kick.wav", "changed on card");
    tree.writeFile("card/Samples/snare.wav", "changed snare");
    const EditEntry kept = overwrite(kFirst, "/Samples/drums/kick.wav", "backup", "edited");
    const EditEntry refused = overwrite(kSecond, "/Samples/snare.wav", "backup", "edited");
    EditApplier::Request req = request({kept, refused});
    req.decisions.insert(kept.id, OverwriteDecision::keepCopyAndReplace);

    const Reports reports = apply(req);

    // Has to be an ASSERT, because reports[3] is read next.
    ASSERT_EQ(kindsOf(reports, kept.id),
              QList<Kind>({Kind::starting, Kind::copying, Kind::verifying, Kind::doneKeptCopy}));
    // Index 3 is the kept edit's fourth and last report, which holds because that edit comes first
    // in the request.
    const ApplyProgress done = reports[3].second;
    const QStringList folders = entriesOf(setFolderURL + "/Replaced");
    ASSERT_EQ(folders.size(), 1);
    // The front part of the folder name is not pinned. The name is read back from the disk and
    // used to build the expected path below.
    EXPECT_TRUE(folders[0].endsWith(" 11111111")) << folders[0].toStdString();
    // The kept file repeats its path on the card below that folder, subfolders included.
    EXPECT_EQ(done.keptFile, setFolderURL + "/Replaced/" + folders[0] + "/Samples/drums/kick.wav");
    // The note is reserved for a file that changes once more during the replacement, as in the
    // next test.
    EXPECT_EQ(done.note, std::nullopt);
    QFile keptFile(done.keptFile);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), "changed on card");
    EXPECT_EQ(tree.read("card/Samples/drums/kick.wav"), "edited");

    EXPECT_EQ(failureOf(reports, refused.id),
              "Changed on the card since the backup \u2014 choose KEEP A COPY & REPLACE or SAVE "
              "AS NEW");
    EXPECT_EQ(tree.read("card/Samples/snare.wav"), "changed snare");
    // The refusal is stored in the manifest as well as reported, and the staged file stays, so the
    // edit itself is not lost.
    EXPECT_EQ(entryNamed(refused.id).applyError, failureOf(reports, refused.id));
    EXPECT_TRUE(QFile::exists(stagedPath(refused)));
}

// The card file changed again while rsync replaced it: the kept copy holds what was replaced,
// with the note, and it is the edit's one kept copy.
TEST_F(EditApplierTest, AFileChangedWhileRsyncReplacesItIsTheOneKept)
{
    tree.writeFile("card/Samples/kick.wav", "changed on card");
    const EditEntry edit = overwrite(kFirst, "/Samples/kick.wav", "backup", "edited");
    EditApplier::Request req = request({edit});
    req.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
    // The change lands once the kept copy is made, right before rsync starts.
    req.dependencies.run = [run = req.dependencies.run,
                            this](const QString &program, const QStringList &arguments,
                                  const EditApplier::LineHandler &onLine, std::stop_token stop) {
        // At this point the kept copy holds "changed on card". Writing here makes the bytes rsync
        // displaces differ from the bytes already kept.
        tree.writeFile("card/Samples/kick.wav", "changed again");
        return run(program, arguments, onLine, std::move(stop));
    };

    const Reports reports = apply(req);

    const ApplyProgress done = reports.last().second;
    ASSERT_EQ(done.kind, Kind::doneKeptCopy) << done.message.toStdString();
    EXPECT_EQ(done.note, EditApplier::kChangedNote);
    const QStringList folders = entriesOf(setFolderURL + "/Replaced");
    // One folder, not two: the later bytes take the place of the first kept copy instead of adding
    // another beside it.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(done.keptFile, setFolderURL + "/Replaced/" + folders[0] + "/Samples/kick.wav");
    QFile keptFile(done.keptFile);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), "changed again");
    EXPECT_EQ(tree.read("card/Samples/kick.wav"), "edited");
    // The scratch folder's name starts with a dot, so without QDir::Hidden the list would be empty
    // even if the folder had been left behind.
    EXPECT_TRUE(QDir(card).entryList({".quillo-tmp-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Without a source fingerprint: the card file equal to the staged file is applied without a
// copy; a differing one is changed, and without a set folder no copy can be kept.
TEST_F(EditApplierTest, OverwriteWithoutFingerprintIsJudgedByTheCardFile)
{
    tree.writeFile("card/Samples/kick.wav", "already edited");
    tree.writeFile("card/Samples/snare.wav", "something else");
    // stage() on a plain trimEdit leaves the entry without a source fingerprint, which leaves the
    // staged bytes as the thing to compare the card file with.
    const EditEntry same = stage(test::trimEdit(kFirst, "/Samples/kick.wav"), "already edited");
    const EditEntry other = stage(test::trimEdit(kSecond, "/Samples/snare.wav"), "edited");
    EditApplier::Request req = request({same, other});
    // The other edit does have a decision to keep a copy, but with no set folder there is nowhere
    // to put one, so it must be refused rather than replaced without a copy.
    req.setFolderURL.reset();
    req.decisions.insert(other.id, OverwriteDecision::keepCopyAndReplace);
    int runs = 0;
    // Reports success without copying anything. The counter therefore shows whether rsync would
    // have been started, and it has to stay at 0 for both edits.
    req.dependencies.run = [&runs](auto, auto, auto, auto) { return ++runs, 0; };

    const Reports reports = apply(req);

    // There is no copying or verifying step: the card file already equals the staged one, so the
    // edit goes straight to done.
    EXPECT_EQ(kindsOf(reports, same.id), QList<Kind>({Kind::starting, Kind::done}));
    EXPECT_TRUE(entryNamed(same.id).appliedAt.has_value());
    EXPECT_TRUE(failureOf(reports, other.id).startsWith("Changed on the card"));
    EXPECT_EQ(runs, 0);
}

// Refusals of the whole run: every edit records the text in order, and no lease stays held.
TEST_F(EditApplierTest, RefusedRunsRecordEveryEditAndHoldNoLease)
{
    const EditEntry first = saveAsNew(kFirst, "/Samples/a.wav", "a");
    const EditEntry second = saveAsNew(kSecond, "/Samples/b.wav", "b");
    struct Case {
        const char *name;
        std::function<void(EditApplier::Request &)> change;
        QString text;
    };
    // The last case takes a lease on the shared lock and keeps it, so it has to stand last. The
    // checks after the loop count on that lease still being held.
    const QList<Case> cases = {
        {"empty volume UUID", [](auto &r) { r.volumeUUID.clear(); }, kIdentityText},
        {"UUID differs in case",
         [&](auto &r) {
             // The UUID is compared exactly, letter case included, although the mount path
             // matches.
             r.validatedCard = SDCard{card, "M8", "6bff-9663", SDCard::Kind::m8};
         },
         kIdentityText},
        {"card mounted elsewhere",
         [&](auto &r) {
             // The reverse case: the right volume UUID at another mount path.
             r.validatedCard = SDCard{"/media/x", "M8", test::kVolume, {}};
         },
         kIdentityText},
        {"failing rescan",
         [](auto &r) {
             // An exception thrown by the rescan must not leave apply(). Its what() text ends up
             // behind "live card scan failed: " in every edit's report.
             r.rescan = [](std::stop_token) -> EditApplier::LiveState {
                 throw std::runtime_error("card gone");
             };
         },
         "invalid path: live card scan failed: card gone"},
        {"held by a backup",
         [&](auto &) { lock.acquire(VolumeUUID{test::kVolume}, OperationKind::backup); },
         "a backup or restore is already running on this card"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request per case keeps one case's change from reaching the next. The store and
        // the lock are shared, though.
        EditApplier::Request req = request({first, second});
        c.change(req);
        const Reports reports = apply(req);
        // One report per edit and no starting before it: the run is refused before the first edit
        // begins.
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[0], std::pair(first.id, ApplyProgress::failed(c.text)));
        EXPECT_EQ(reports[1], std::pair(second.id, ApplyProgress::failed(c.text)));
        EXPECT_EQ(entryNamed(second.id).applyError, c.text);
        EXPECT_TRUE(entriesOf(card + "/Samples").isEmpty());
    }
    // Only the backup's own lease is left.
    EXPECT_EQ(lock.activeKinds().value(VolumeUUID{test::kVolume}), OperationKind::backup);

    // With no edits there is nobody to report to, so the result is empty even though the backup
    // still holds the card.
    EXPECT_TRUE(apply(request({})).isEmpty());
}

// The checks of one edit, each refusing only that edit before the card is touched.
TEST_F(EditApplierTest, PerEditChecksRefuseWithTheirTexts)
{
    tree.writeFile("card/Samples/taken.wav", "foreign");
    tree.mkdir("elsewhere");
    // The link leads out of the card folder, so a write that followed it would show up in
    // "elsewhere".
    tree.symlink(tree.path("elsewhere"), "card/Samples/drums");
    struct Case {
        const char *name;
        // A function, because a case may first stage its edit and then damage the staged file. All
        // five edits go into one request, so each needs its own ID.
        std::function<EditEntry()> make;
        QString text;
    };
    const QList<Case> cases = {
        {"target reported on the card",
         [&] { return saveAsNew(kFirst, "/Samples/Taken.wav", "x"); }, kExistsText},
        {"source sample gone",
         [&] { return overwrite(kSecond, "/Samples/gone.wav", "old", "new"); },
         "invalid path: source sample not present on card"},
        {"staged file deleted",
         [&] {
             // The entry stays in the manifest while its file is gone, so the applier has to look
             // at the disk.
             const EditEntry e = saveAsNew(kThird, "/Samples/c.wav", "c");
             QFile::remove(stagedPath(e));
             return e;
         },
         "staged source file not found"},
        {"staged file replaced by a folder",
         [&] {
             // Something does exist at the staged path here, so a plain existence check would let
             // it through. It has to be a file.
             const EditEntry e = saveAsNew(kFourth, "/Samples/d.wav", "d");
             QFile::remove(stagedPath(e));
             QDir().mkpath(stagedPath(e));
             return e;
         },
         "staged source file not found"},
        {"link in the target path", [&] { return saveAsNew(kFifth, "/Samples/drums/e.wav", "e"); },
         "symlink in target path: drums"},
    };
    QList<EditEntry> edits;
    for (const Case &c : cases)
        edits.append(c.make());
    EditApplier::Request req = request(edits);
    // The target is /Samples/Taken.wav and the card holds taken.wav. Answering through
    // sameCardPath makes them collide whether or not the file system under the test tree tells
    // upper from lower case.
    req.liveState.containsOnCard = [](const QString &path) {
        return PathRules::sameCardPath(path, "/Samples/taken.wav");
    };
    // Missing samples are listed by edit ID, not by path. This one belongs to the "source sample
    // gone" case.
    req.liveState.missingSampleIDs = {QUuid::fromString(kSecond)};
    const Reports reports = apply(req);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Each edit gets its own starting before it fails, which shows that one refusal does not
        // stop the edits after it.
        EXPECT_EQ(kindsOf(reports, edits[i].id), QList<Kind>({Kind::starting, Kind::failed}));
        EXPECT_EQ(failureOf(reports, edits[i].id), cases[i].text);
    }
    // The card holds just what the setup put there: no target file was created for any of the five
    // edits.
    EXPECT_EQ(entriesOf(card + "/Samples"), QStringList({"drums", "taken.wav"}));
    EXPECT_TRUE(entriesOf(tree.path("elsewhere")).isEmpty());
    EXPECT_TRUE(entriesOf(markerFolder()).isEmpty());
}

// Entries that never passed the store, handed straight to the applier, cannot write outside
// the card.
TEST_F(EditApplierTest, HostileEntriesLeaveASentinelBesideTheCardUntouched)
{
    tree.writeFile("sentinel.wav", "sentinel");
    tree.mkdir("outside");
    tree.writeFile("outside/sentinel.wav", "sentinel");
    tree.symlink(tree.path("outside"), "card/Linked");
    tree.mkdir("card/Samples/deep");
    // A link two folders down checks that the walk inspects deeper components and not just the
    // first one.
    tree.symlink(tree.path("outside"), "card/Samples/deep/escape");
    const QString staged = tree.writeFile("work/hostile.wav", "hostile");
    struct Case {
        QString target;
        QString staged;
        QString text;
    };
    // The first three cases attack the target path and the last one the staged file's name. For a
    // link the message names the component that is the link: "Linked" in one case, "escape" in the
    // other.
    const QList<Case> cases = {
        {"/../sentinel.wav", "hostile.wav", "Path contains '..': /../sentinel.wav"},
        {"/Linked/sentinel.wav", "hostile.wav", "symlink in target path: Linked"},
        {"/Samples/deep/escape/sentinel.wav", "hostile.wav", "symlink in target path: escape"},
        {"/Samples/ok.wav", "../../sentinel.wav", "Invalid path component: ../../sentinel.wav"},
    };
    QList<EditEntry> edits;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // Built in memory with a new ID and not staged through the store. The two fields are
        // overwritten afterwards, so no check made while staging can have seen these values.
        EditEntry edit = test::trimEdit(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        "/Samples/kick.wav", "/Samples/x.wav");
        edit.targetRelativePath = cases[i].target;
        edit.stagedFileName = cases[i].staged;
        edits.append(edit);
    }
    EditApplier::Request req = request(edits);
    // Every entry resolves to the same existing file. A refusal therefore has to come from the
    // path or name check and cannot be explained by a missing source.
    req.stagedFileURL = [&](const EditEntry &) { return staged; };
    const Reports reports = apply(req);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].target.toStdString());
        ASSERT_EQ(kindsOf(reports, edits[i].id), QList<Kind>({Kind::starting, Kind::failed}));
        EXPECT_EQ(failureOf(reports, edits[i].id), cases[i].text);
    }
    EXPECT_EQ(tree.read("sentinel.wav"), "sentinel");
    EXPECT_EQ(tree.read("outside/sentinel.wav"), "sentinel");
    // Comparing the sentinel's bytes alone would miss a new file created next to it, so the
    // folder's listing is checked too.
    EXPECT_EQ(entriesOf(tree.path("outside")), QStringList{"sentinel.wav"});
    EXPECT_FALSE(tree.exists("card/Samples/ok.wav"));
}

// rsync's exit status decides; its last "rsync" line is the tail, and a kept folder whose card
// file was not replaced goes away.
TEST_F(EditApplierTest, RsyncFailuresRecordTheirStatusAndTail)
{
    struct Case {
        const char *name;
        QStringList lines;
        qint32 status;
        QString text;
    };
    // In the first case two lines start with "rsync" and the later one wins. With no such line the
    // message simply ends after the colon. "CARD" is not a message but a key, which the check
    // below swaps for the access problem's own text.
    const QList<Case> cases = {
        {"two rsync lines",
         {"rsync: first problem", "sending incremental file list", "rsync error: second (code 23)"},
         23,
         "rsync failed (exit 23): rsync error: second (code 23)"},
        {"no rsync line", {"something else"}, 23, "rsync failed (exit 23): "},
        {"permission on the card",
         {"rsync: [receiver] open \"" + card +
          "/Samples/kick.wav\" failed: Permission denied (13)"},
         23,
         "CARD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new ID per case, because each edit is discarded at the end of its round.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // "changed" differs from the backup bytes, so with the decision below a copy is kept
        // before rsync starts. That gives the failure something to clean up.
        tree.writeFile("card/Samples/kick.wav", "changed");
        const EditEntry edit = overwrite(id, "/Samples/kick.wav", "backup", "edited");
        EditApplier::Request req = request({edit});
        req.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
        // Plays back the case's output and status without touching the card, so the card file is
        // still the old one when the failure is handled.
        req.dependencies.run = [&](auto, auto, const EditApplier::LineHandler &onLine, auto) {
            for (const QString &line : c.lines)
                onLine(line);
            return c.status;
        };
        const Reports reports = apply(req);
        const QString text = failureOf(reports, edit.id);
        if (c.text == "CARD")
            EXPECT_EQ(text, AccessDeniedError(AccessProblem::card).text());
        else
            EXPECT_EQ(text, c.text);
        // The card still has its own file, so the copy kept for it would be a needless duplicate,
        // and its folder has to go.
        EXPECT_TRUE(entriesOf(setFolderURL + "/Replaced").isEmpty());
        EXPECT_EQ(tree.read("card/Samples/kick.wav"), "changed");
        // Removes the entry, so the next case can stage the same sample again from a clean start.
        store->discardEdit(edit.id, kSet);
    }
}

// A card pulled mid-copy leaves rsync's temporary file only in the run's own folder, which goes
// with the run; the folder an earlier run left goes with the next one; look-alikes stay.
TEST_F(EditApplierTest, APulledCopyLeavesNoTemporaryFileOnTheCard)
{
    // Sits in a scratch folder with the run prefix, so it counts as a leftover. The next file has
    // a similar name but lies among the samples and has to stay.
    tree.writeFile("card/.quillo-tmp-EARLIER/.old.wav.Qw3Rt5", "earlier run");
    tree.writeFile("card/Samples/.x.wav.AbC123", "the user's");
    const EditEntry edit = saveAsNew(kFirst, "/Samples/long.wav", QByteArray(2'000'000, 'l'));
    EditApplier::Request req = request({edit});
    req.dependencies.run = [this](const QString &program, const QStringList &arguments, auto,
                                  auto) {
        return test::runRsyncUntilPulled(program, arguments, card);
    };
    const Reports reports = apply(req);

    // The exact text depends on how rsync ended, so it is enough that some failure was reported.
    EXPECT_NE(failureOf(reports, edit.id), "(no failure)");
    // The earlier run's folder is gone although this run failed, so the cleanup does not depend on
    // the copy succeeding.
    EXPECT_EQ(test::rsyncTemporariesBelow(card), QStringList{cardFile("Samples/.x.wav.AbC123")});
    EXPECT_EQ(QDir(card).entryList({".quillo-tmp-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

// An earlier run wrote the marker and maybe the file: the file is the edit's own only when its
// bytes equal the staged file's.
TEST_F(EditApplierTest, FilesBesideTheTargetThatLookLikeRsyncsTemporariesStay)
{
    // rsync writes its temporaries in the run's own scratch folder; a user's files named like
    // the ones it would leave beside a target are theirs.
    tree.writeFile("card/Samples/kick.wav", "old kick");
    // rsync names a temporary file with a leading dot and a random six-character suffix. Two of
    // these names fit that pattern, one for each of the two targets.
    const QStringList beside = {".kick.wav.backup", ".kick.wav.AbC123", ".kick-2.wav.000000"};
    for (const QString &name : beside)
        tree.writeFile("card/Samples/" + name, "the user's");
    const EditEntry replaced = overwrite(kFirst, "/Samples/kick.wav", "old kick", "new kick");
    const EditEntry added = saveAsNew(kSecond, "/Samples/kick-2.wav", "new file");

    const Reports reports = apply(request({replaced, added}));

    EXPECT_EQ(kindsOf(reports, replaced.id).last(), Kind::done);
    EXPECT_EQ(kindsOf(reports, added.id).last(), Kind::done);
    EXPECT_EQ(tree.read("card/Samples/kick.wav"), "new kick");
    for (const QString &name : beside)
        EXPECT_EQ(tree.read("card/Samples/" + name), "the user's") << name.toStdString();
}

// The applier decides from the marker, the live state and the file on the card together. Three
// edits with a marker differ in the other two and end in three different results.
TEST_F(EditApplierTest, InterruptedSaveAsNewIsRecoveredOnlyWithEqualBytes)
{
    const EditEntry equal = saveAsNew(kFirst, "/Samples/a.wav", "a bytes");
    const EditEntry torn = saveAsNew(kSecond, "/Samples/b.wav", "b bytes");
    const EditEntry vanished = saveAsNew(kThird, "/Samples/c.wav", "c bytes");
    // Written straight through the store, as if an earlier run had stopped after this step.
    for (const EditEntry &edit : {equal, torn, vanished})
        store->writeCommitMarker(edit.id, kSet);
    tree.writeFile("card/Samples/a.wav", "a bytes");
    tree.writeFile("card/Samples/b.wav", "b by");
    EditApplier::Request req = request({equal, torn, vanished});
    // Answers true for a.wav and c.wav and false for b.wav. So a.wav is listed and has equal
    // bytes, and is recovered. b.wav is not listed, yet 4 of its 7 bytes are there, which is a
    // content mismatch. c.wav is listed but has no file to compare, so it counts as an existing
    // target.
    req.liveState.containsOnCard = [](const QString &path) { return path != "/Samples/b.wav"; };
    int runs = 0;
    req.dependencies.run = [&runs](auto, auto, auto, auto) { return ++runs, 0; };

    const Reports reports = apply(req);

    // Copying is missing between starting and verifying: the file is already there and only has to
    // be compared.
    EXPECT_EQ(kindsOf(reports, equal.id),
              (QList<Kind>{Kind::starting, Kind::verifying, Kind::done}));
    EXPECT_TRUE(entryNamed(equal.id).appliedAt.has_value());
    EXPECT_EQ(failureOf(reports, torn.id), "Copied content does not match the source file.");
    EXPECT_EQ(tree.read("card/Samples/b.wav"), "b by");
    EXPECT_EQ(failureOf(reports, vanished.id), kExistsText);
    EXPECT_EQ(runs, 0);
    // Success clears the marker of a.wav. The other two edits failed, so theirs remain.
    EXPECT_EQ(store->pendingCommitMarker(kSet),
              QSet<QUuid>({torn.id, vanished.id})); // the markers of earlier runs stay
}

// A file that shows up at the target after the marker was written: refused, marker removed.
TEST_F(EditApplierTest, TargetAppearingAfterTheMarkerRemovesTheMarker)
{
    const EditEntry edit = saveAsNew(kFirst, "/Samples/a.wav", "mine");
    EditApplier::Request req = request({edit});
    // The file arrives after the live state was consulted and before the copy, a gap the earlier
    // check cannot cover.
    req.afterStep = [&](EditApplier::Step step) {
        if (step == EditApplier::Step::markerWritten)
            tree.writeFile("card/Samples/a.wav", "foreign");
    };
    const Reports reports = apply(req);
    EXPECT_EQ(failureOf(reports, edit.id), kExistsText);
    EXPECT_EQ(tree.read("card/Samples/a.wav"), "foreign");
    // A marker left here would make a later run judge the foreign file as this edit's own
    // interrupted copy.
    EXPECT_TRUE(entriesOf(markerFolder()).isEmpty());
}

// The worker count is read from inside the run, at a step between the marker and the copy, because
// afterwards the run would no longer be counted.
TEST_F(EditApplierTest, ARunCountsForTheProcessSoAQuitWaitsForIt)
{
    const EditEntry edit = saveAsNew(kFirst, "/Samples/a.wav", "mine");
    EditApplier::Request req = request({edit});
    // Starts at -1, so the test also fails if the step is not reached at all.
    int counted = -1;
    req.afterStep = [&](EditApplier::Step step) {
        if (step == EditApplier::Step::markerWritten)
            counted = ModelWorkers::pendingInProcess();
    };
    const Reports reports = apply(req);
    EXPECT_EQ(kindsOf(reports, edit.id).last(), Kind::done);
    // At least 1 rather than exactly 1, because the count covers the whole process and other work
    // may be pending.
    EXPECT_GE(counted, 1);
}

// Separates three groups: edits finished before the cancel stay applied, the one in progress
// fails, and those not yet begun are left as they were.
TEST_F(EditApplierTest, CancelDuringTheThirdOfFiveEndsTheRunThere)
{
    QList<EditEntry> edits;
    // The targets become /Samples/1.wav to /Samples/5.wav, which lets the runner below recognise
    // the third edit by its last argument.
    for (const QString &id : {kFirst, kSecond, kThird, kFourth, kFifth})
        edits.append(saveAsNew(id, "/Samples/" + id.left(1) + ".wav", id.toLatin1()));
    EditApplier::Request req = request(edits);
    std::stop_source stop;
    // The stop is requested just before the real runner starts for 3.wav, so that call gets a
    // token that is already stopped.
    req.dependencies.run = [&, run = req.dependencies.run](auto program, auto arguments,
                                                           auto onLine, auto token) {
        if (arguments.last().endsWith("/3.wav"))
            stop.request_stop();
        return run(program, arguments, onLine, token);
    };
    const Reports reports = apply(req, stop.get_token());

    EXPECT_EQ(kindsOf(reports, edits[1].id).last(), Kind::done);
    EXPECT_EQ(failureOf(reports, edits[2].id), "The operation was cancelled.");
    EXPECT_EQ(entryNamed(edits[2].id).applyError, "The operation was cancelled.");
    // No report and no stored error: these edits were not tried, so they must not look as if they
    // had failed.
    for (const EditEntry &later : {edits[3], edits[4]}) {
        EXPECT_TRUE(kindsOf(reports, later.id).isEmpty());
        EXPECT_EQ(entryNamed(later.id).applyError, std::nullopt);
    }
    EXPECT_TRUE(entryNamed(edits[0].id).appliedAt.has_value());
    EXPECT_FALSE(lock.isBusy(VolumeUUID{test::kVolume}));
}

// The card's mount replaced during the run (a new mount ID in the injected mount): every later
// edit fails its card check and nothing more is written.
TEST_F(EditApplierTest, SwappedMountFailsTheLaterEdits)
{
    // Feeds both the mount ID and the value after it in the stamp. Going from 40 to 41 therefore
    // looks like a new mount, while the path and the device number 8:17 stay the same.
    std::atomic<int> mountID = 40;
    const auto mountAt = [&](const QString &) {
        return std::optional<MountStamp>(MountStamp{mountID, quint64(mountID), makedev(8, 17)});
    };
    // Named after the major and minor number in makedev(8, 17). The check gets this tree's sys
    // folder, so the result does not depend on the machine's own devices.
    tree.mkdir("sys/8:17");
    QList<EditEntry> edits;
    for (const QString &id : {kFirst, kSecond, kThird})
        edits.append(saveAsNew(id, "/Samples/" + id.left(1) + ".wav", "x"));
    EditApplier::Request req = request(edits);
    // The callback for the card does nothing, so a refusal has to come from comparing the mounts.
    // OnRemount::refuse makes a changed mount an error.
    req.dependencies.validateVolume =
        CardIdentityCheck::forRun([](const SDCard &, auto) {}, CardIdentityCheck::OnRemount::refuse,
                                  {mountAt, tree.path("sys")});
    // The swap happens once the first edit is marked applied. That edit is complete under mount
    // 40, and the second is the first to be checked against 41.
    req.afterStep = [&](EditApplier::Step step) {
        if (step == EditApplier::Step::markedApplied)
            mountID = 41;
    };
    const Reports reports = apply(req);
    EXPECT_EQ(kindsOf(reports, edits[0].id).last(), Kind::done);
    for (const EditEntry &later : {edits[1], edits[2]})
        EXPECT_EQ(failureOf(reports, later.id),
                  "Volume identity or mount path changed. Reconnect the card and select it again.");
    EXPECT_EQ(entriesOf(card + "/Samples"), QStringList{"1.wav"});
}

// A failed recording folds its reason into the report and keeps the manifest's old text.
TEST(EditApplierRecordingTest, AFailedRecordingIsReportedBesideTheFailure)
{
    // Stays false while the fixture is set up and the edit is staged, since those steps may save
    // the manifest too. It is true just around apply(), so the recording of the failure is what
    // breaks.
    bool spoil = false;
    QString manifest;
    // Sets the manifest's modification time to 1,000,000 seconds after the epoch and leaves the
    // access time alone through UTIME_OMIT. The store then sees a file changed by someone else
    // although its contents are the same.
    ApplyFixture fixture([&] {
        if (!spoil)
            return;
        // Another writer, between this store's load and its save.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(manifest).constData(), times, 0);
    });
    // The path is known only once the fixture exists. The callback holds a reference to this
    // variable, so it sees the value set here.
    manifest = fixture.store->manifestURL(kSet);
    const EditEntry edit = fixture.overwrite(kFirst, "/Samples/gone.wav", "a", "b");
    EditApplier::Request req = fixture.request({edit});
    // Makes the edit fail for an ordinary reason first, so that there is a failure to record.
    req.liveState.missingSampleIDs = {edit.id};
    spoil = true;
    const ApplyFixture::Reports reports = fixture.apply(req);
    spoil = false;
    // The edit's own failure comes first and the failed save follows in parentheses, so neither
    // hides the other.
    EXPECT_EQ(failureOf(reports, edit.id),
              "invalid path: source sample not present on card (could not save failure status: "
              "Manifest was modified by another writer \u2014 reload and retry.)");
    // The edit had no error before the run, so the old state that remains is no error at all.
    EXPECT_EQ(fixture.entryNamed(edit.id).applyError, std::nullopt);
}

TEST(EditApplierHelpersTest, CheckSymlinksStopsAtTheFirstMissingFolderAndFailsOnOtherErrors)
{
    test::TestTree tree;
    const QString card = tree.mkdir("card");
    // Samples does not exist yet. Below a missing folder there can be no link, so the walk ends
    // there without an error.
    EXPECT_NO_THROW(EditApplier::checkSymlinks(card + "/Samples/drums/kick.wav", card));
    tree.mkdir("card/Samples");
    // The link leads back to the card itself. It is refused all the same: being a link is enough,
    // wherever it points.
    tree.symlink(tree.path("card"), "card/Samples/drums");
    try {
        EditApplier::checkSymlinks(card + "/Samples/drums/kick.wav", card);
        ADD_FAILURE() << "no error";
    } catch (const EditApplier::ApplyError &error) {
        EXPECT_EQ(error.text(), "symlink in target path: drums");
    }
    // A component that cannot be inspected is no "missing": the walk fails.
    tree.mkdir("card/Locked");
    // 300 characters exceed the usual limit of 255 for one name, so the lookup fails with "name
    // too long" instead of "not found". The folder above it has to exist for the walk to get that
    // far.
    const QString tooLong = QString(300, u'x');
    EXPECT_THROW(EditApplier::checkSymlinks(card + "/Locked/" + tooLong + "/kick.wav", card),
                 std::system_error);
    // A regular file in the middle of the path gives "not a directory", which must not pass for a
    // missing folder either.
    tree.writeFile("card/file.wav");
    EXPECT_THROW(EditApplier::checkSymlinks(card + "/file.wav/kick.wav", card), std::system_error);
}

// The run's read-back judges a copy as the synced comparison does: equal bytes pass, any
// difference is contentsDiffer, a missing copy a system error.
TEST(EditApplierHelpersTest, ReadBackJudgesACopyAsTheSyncedComparisonDoes)
{
    // Folds a normal return and two kinds of exception into one value, so both comparison
    // functions can be held to the same expectation.
    enum class Outcome { same, differs, systemError };
    struct Case {
        const char *name;
        QByteArray copy; // nothing: no copy
        Outcome expected;
    };
    // 3,145,745 bytes, an odd number, so reading in blocks of any even size ends with a partial
    // block. The changed last byte lies in that block.
    const QByteArray original = test::pattern(3 * 1024 * 1024 + 17, 'r');
    QByteArray lastByte = original;
    // XOR with 1 changes the byte whatever its value is. The size stays equal, so only reading to
    // the very end reveals the difference.
    lastByte[lastByte.size() - 1] = char(lastByte.back() ^ 1);
    const Case cases[] = {
        {"equal bytes", original, Outcome::same},
        {"last byte differs", lastByte, Outcome::differs},
        {"one byte short", original.first(original.size() - 1), Outcome::differs},
        {"empty", QByteArray(""), Outcome::differs},
        {"missing", QByteArray(), Outcome::systemError},
    };
    // An exception of another type is not caught and fails the test. A validator error of the
    // wrong kind is flagged by the EXPECT even though the result is still "differs".
    const auto outcomeOf = [](auto &&compare) {
        try {
            compare();
            return Outcome::same;
        } catch (const EditPathValidator::Error &error) {
            EXPECT_EQ(error.kind(), EditPathValidator::Error::Kind::contentsDiffer);
            return Outcome::differs;
        } catch (const std::system_error &) {
            return Outcome::systemError;
        }
    };
    test::TestTree tree;
    const QString originalPath = tree.writeFile("original.wav", original);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = tree.path("copy.wav");
        // Without this the "missing" case would find the empty copy written by the case before it.
        QFile::remove(copy);
        // isNull() and not isEmpty(): QByteArray("") is empty but not null and creates a file of 0
        // bytes, while QByteArray() means that no file is written.
        if (!c.copy.isNull())
            tree.writeFile("copy.wav", c.copy);
        // Both functions judge the same file in the same round, so a change to one that shifts its
        // verdict shows up here.
        EXPECT_EQ(outcomeOf([&] { EditApplier::readBack(originalPath, copy, {}); }), c.expected);
        EXPECT_EQ(outcomeOf([&] { EditPathValidator::verifyCopiedContents(originalPath, copy); }),
                  c.expected);
    }
}

// The path is the set folder, then the version folder recorded in the entry, then the sample's
// path on the card.
TEST(EditApplierHelpersTest, BackupSourceURL)
{
    EditEntry entry = test::trimEdit(kFirst);
    entry.sourceVersionFolder = "backup-2024-05-01-120000";
    EXPECT_EQ(EditApplier::backupSourceURL(entry, "/S"),
              "/S/backup-2024-05-01-120000/Samples/kick.wav");
}

// The arguments are the card file, the staged file and the optional source fingerprint. Matching
// the second gives alreadyApplied, matching the third gives unchanged, and matching neither gives
// changed.
TEST(EditApplierHelpersTest, CardFileStateComparesSizeAndHashOnly)
{
    // This fingerprint and the next differ by a day in their time and in nothing else, so they
    // have to count as equal.
    const FileFingerprint a{4, QDateTime::currentDateTimeUtc(), "aa"};
    const FileFingerprint aLater{4, QDateTime::currentDateTimeUtc().addDays(1), "aa"};
    const FileFingerprint b{4, std::nullopt, "bb"};
    // Has the same hash as the first but another size, 5 instead of 4, which is enough to count as
    // different.
    const FileFingerprint c{5, std::nullopt, "aa"};
    using State = EditApplier::CardFileState;
    EXPECT_EQ(EditApplier::cardFileState(a, aLater, b), State::alreadyApplied);
    EXPECT_EQ(EditApplier::cardFileState(a, b, aLater), State::unchanged);
    // With no source fingerprint there is nothing to prove the card file unchanged, so a file that
    // differs from the staged one counts as changed.
    EXPECT_EQ(EditApplier::cardFileState(a, b, std::nullopt), State::changed);
    EXPECT_EQ(EditApplier::cardFileState(a, b, c), State::changed);
}

} // namespace
} // namespace quillo
