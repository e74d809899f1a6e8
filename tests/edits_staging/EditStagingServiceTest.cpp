/*
 * Drives the staging call against a temporary backup tree and checks three things after each
 * request: the error text, the manifest and the files left on disk. Requests start from the
 * fixture's valid ones and are changed one aspect at a time, so a failure points at one rule. The
 * tests follow the order of the work: refusals before the store is read, target checks against the
 * store and the backup, the recorded entry with its rendered file, and then failures during the
 * save or the render. A failed call must leave the manifest bytes as they were and no staged or
 * stray file.
 */
#include "edits/staging/EditStagingService.h"

#include "core/Cancellation.h"
#include "edits/EditNames.h"
#include "samples/RecipeJson.h"
#include "support/ByteNamedFile.h"
#include "support/TreeWatch.h"

#include "EditStagingFixture.h"

#include <thread>
#include <utility>
#include <vector>

namespace quillo {
namespace {

using EditStagingService::Request;
using EditStagingService::stage;

class EditStagingServiceTest : public test::EditStagingFixture
{
protected:
    // Makes the set's manifest unreadable: a call that reads the store fails with its error.
    void breakManifest()
    {
        // Nothing has been staged when the tests call this, so the edits folder may not exist yet.
        QDir().mkpath(setEditsFolder());
        tree.writeFile(QStringLiteral("Backups/.edits/") + kSetName + "/manifest.json", "{ nope");
    }
    const QString kSetName = test::kEditSet;
};

// One row of the refusal table: the change is applied to a fresh valid request, and the text must
// match the whole error, not a part of it.
struct RefusedBeforeWork {
    const char *name;
    std::function<void(Request &)> change;
    QString text;
};

// Each refusal comes before any read of the store (its manifest is broken here), any render and
// any file: the call leaves nothing behind.
TEST_F(EditStagingServiceTest, RefusesBadRequestsBeforeReadingTheStoreOrWritingAnything)
{
    // 252 letters and the 4 of ".wav" make 256, one more than the longest name accepted; the
    // target test below stages one of 251 + 4 = 255.
    const QString longName = QString(252, u'k') + ".wav"; // 256 units
    const QList<RefusedBeforeWork> cases{
        {"aif target", [](Request &r) { r.targetRelativePath = "/Samples/kick.aif"; },
         "Mode invariant violated: Trimmed samples must use a .wav filename. Use Save as New for "
         "other source formats."},
        {"aif target of an overwrite with a recipe",
         [](Request &r) {
             r.mode = EditMode::overwrite;
             r.processing = SampleProcessing::defaultRecipe({0, 1});
             r.targetRelativePath = "/Samples/kick.aif";
         },
         "Mode invariant violated: Trimmed samples must use a .wav filename. Use Save as New for "
         "other source formats."},
        {"source with ..", [](Request &r) { r.sourceRelativePath = "/Samples/../kick.wav"; },
         "Path contains '..': /Samples/../kick.wav"},
        {"source with NUL",
         [](Request &r) { r.sourceRelativePath = QString("/Samples/k") + QChar(0) + "ck.wav"; },
         QString("Path contains null byte: /Samples/k") + QChar(0) + "ck.wav"},
        {"source with a drive letter", [](Request &r) { r.sourceRelativePath = "/C:/kick.wav"; },
         "Path has Windows drive letter: /C:/kick.wav"},
        {"target a:b.wav", [](Request &r) { r.targetRelativePath = "/Samples/a:b.wav"; },
         "Path has Windows drive letter: /Samples/a:b.wav"},
        {"target ..", [](Request &r) { r.targetRelativePath = "/Samples/.."; },
         "Path contains '..': /Samples/.."},
        {"relative target", [](Request &r) { r.targetRelativePath = "Samples/kick_trim.wav"; },
         "Path must start with '/': Samples/kick_trim.wav"},
        {"name of 256 units", [&](Request &r) { r.targetRelativePath = "/Samples/" + longName; },
         "Invalid path component: " + longName},
        {"outside file overwriting",
         [&](Request &r) {
             // This replaces the whole request, so it has to come before the other changes of the
             // row, or they would be lost.
             r = fromOutside();
             r.mode = EditMode::overwrite;
         },
         "Mode invariant violated: A file from this computer can only be added as a new file."},
        {"outside file with an aif target",
         [&](Request &r) {
             // This row breaks two rules at once, the .wav target and the new-file mode. The .wav
             // text is expected, which pins that check as the earlier one.
             r = fromOutside("/Samples/loop.aif");
             r.mode = EditMode::overwrite;
         },
         "Mode invariant violated: Trimmed samples must use a .wav filename. Use Save as New for "
         "other source formats."},
        {"outside file in a folder not named in UTF-8",
         [&](Request &r) {
             r = fromOutside();
             // The byte 0xff cannot occur in UTF-8, so the folder has no exact text form; the
             // expected message shows U+FFFD in its place.
             r.source = test::moveToByteNames(r.source, "Bad\xff", "loop.wav");
         },
         QStringLiteral("Bad\uFFFD: the name is not valid UTF-8")},
    };
    // With the manifest broken, a check that ran after reading the store would report the store's
    // error instead of the text in the table.
    breakManifest();
    // Compared as raw bytes, because the store cannot load this manifest.
    const QByteArray manifest = manifestBytes();
    for (const RefusedBeforeWork &c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each row keeps one row's change from reaching the next.
        Request r = request();
        c.change(r);
        EXPECT_EQ(failureOf([&] { stage(r, store); }), c.text);
        EXPECT_EQ(manifestBytes(), manifest);
        EXPECT_TRUE(stagedFiles().isEmpty());
        EXPECT_EQ(strayFiles(), QStringList());
    }
}

// One row of the target table: an empty text means the request must be staged, any other text is
// the exact refusal.
struct TargetCase {
    const char *name;
    std::function<void(Request &)> change;
    QString text; // empty: staged
};

// New targets are checked against the backup, the newest version on disk and the other edits,
// without regard to case or Unicode composition.
TEST_F(EditStagingServiceTest, ChecksANewTargetAgainstTheBackupAndTheSetsOtherEdits)
{
    // Here the accented letter is one code point, U+00E9. The NFD row below spells it as "e"
    // followed by U+0301, which gives different bytes for the same visible name.
    const QString pendingTarget = QString::fromUtf8("/Samples/Caf\xc3\xa9_trim.wav"); // NFC
    stage(request(pendingTarget), store);
    stage(fromOutside("/Samples/applied.wav"), store);
    const QList<EditEntry> before = store.pendingEdits(test::kEditSet);
    ASSERT_EQ(before.size(), 2);
    // The second edit, applied.wav, stops being pending, so its path becomes free for a sample of
    // the backup while the accented target stays taken.
    store.markApplied(before[1].id, test::kEditSet);
    // A file that no edit knows about, so a collision with it can be found only by looking into
    // the version's folder.
    test::EditStagingFixture::wav(version + "/Samples/Drums/Snare.wav", 100, 44100, 1);

    const QString pending = "A pending edit already targets this path.";
    const QString exists = "A file with this path already exists in the backup.";
    // The rows share one store, and what an accepted row stages stays pending for those after it.
    // When the outside file asks for APPLIED.wav, for example, the row before has already staged
    // applied.wav, so the order of these two rows matters.
    const QList<TargetCase> cases{
        {"case-only pending collision",
         [](Request &r) {
             // The bytes c3 89 are the capital form of the accented letter, so case folding must
             // reach beyond ASCII for this name to collide.
             r.targetRelativePath = QString::fromUtf8("/samples/CAF\xc3\x89_TRIM.wav");
         },
         pending},
        {"NFD name against the NFC pending target",
         [](Request &r) {
             r.targetRelativePath = QString::fromUtf8("/Samples/Cafe\xcc\x81_trim.wav");
         },
         pending},
        {"doubled slash",
         [](Request &r) {
             // The malformed path is refused as such, before it is compared with the pending
             // target that it would otherwise resemble.
             r.targetRelativePath = QString::fromUtf8("/Samples//Caf\xc3\xa9_trim.wav");
         },
         "Path has empty component (e.g. //): " +
             QString::fromUtf8("/Samples//Caf\xc3\xa9_trim.wav")},
        {"the source in another case",
         [](Request &r) { r.targetRelativePath = "/SAMPLES/KICK.wav"; },
         "Target filename must differ from source."},
        {"in the backup's list",
         [](Request &r) {
             // The path is only listed and has no file on disk, so this row tests the list by
             // itself.
             r.backupPaths << "/Samples/listed.wav";
             r.targetRelativePath = "/samples/LISTED.wav";
         },
         exists},
        {"in the newest version on disk, another case",
         [](Request &r) { r.targetRelativePath = "/samples/drums/snare.WAV"; }, exists},
        {"a folder of the newest version",
         [](Request &r) {
             r.targetRelativePath = "/Samples/Drums.wav";
             // A folder that carries a sample's name occupies the path just as a file would, so
             // the check must not look for regular files alone.
             QDir().mkpath(*r.newestVersionURL + "/Samples/Drums.wav");
         },
         exists},
        {"outside /Samples", [](Request &r) { r.targetRelativePath = "/Songs/kick.wav"; },
         "Choose a .wav filename inside /Samples/."},
        {"applied target, sample of the backup",
         [](Request &r) { r.targetRelativePath = "/Samples/applied.wav"; },
         {}},
        {"applied target, file from outside",
         [&](Request &r) { r = fromOutside("/Samples/APPLIED.wav"); }, pending},
        {"set without versions, file from outside",
         [&](Request &r) {
             r = fromOutside("/Samples/Drums/Snare.wav");
             // Drums/Snare.wav exists in the version on disk, yet the request passes: without a
             // newest version there is no folder to check against.
             r.newestVersionURL.reset();
         },
         {}},
        {"a folder below /Samples",
         [](Request &r) { r.targetRelativePath = "/Samples/sub/kick.wav"; },
         {}},
        {"name of 255 units",
         [](Request &r) { r.targetRelativePath = "/Samples/" + QString(251, u'k') + ".wav"; },
         {}},
        {".WAV extension", [](Request &r) { r.targetRelativePath = "/Samples/Snap.WAV"; }, {}},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        Request r = request();
        c.change(r);
        // Counted anew for each row, because accepted rows add to the store as the loop runs.
        const qsizetype edits = store.pendingEdits(test::kEditSet).size();
        const QByteArray manifest = manifestBytes();
        const QString failure = failureOf([&] { stage(r, store); });
        EXPECT_EQ(failure, c.text);
        if (c.text.isEmpty()) {
            EXPECT_EQ(store.pendingEdits(test::kEditSet).size(), edits + 1);
        } else {
            EXPECT_EQ(manifestBytes(), manifest);
        }
        // One staged file per pending edit, whichever way the row ended: a refusal must not leave
        // a file without an entry, nor a success an entry without a file.
        EXPECT_EQ(stagedFiles().size(), store.pendingEdits(test::kEditSet).size());
        EXPECT_EQ(strayFiles(), QStringList());
    }
    // Nothing was written outside the set's edits folder.
    QStringList outsideEdits;
    // The hidden filter is needed to see dot-files; without it a stray hidden file would go
    // unnoticed.
    QDirIterator all(tree.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        // The added slash limits the prefix to what lies inside the folder, so a sibling whose
        // name merely starts the same is still reported.
        if (!file.startsWith(setEditsFolder() + u'/') && !file.startsWith(version + u'/') &&
            file != outside)
            outsideEdits << file;
    }
    EXPECT_EQ(outsideEdits, QStringList());
}

// What each kind of request records, and the file it stages: the card's format, the trim or
// the recipe rendered.
TEST_F(EditStagingServiceTest, RecordsTheEntryEachRequestAsksFor)
{
    // The three edits are staged in the order in which they are checked below: a trim, a recipe
    // over the original, and a file from outside the backup.
    const QString trimmed = stage(request(), store);
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.1, 0.6});
    recipe.gainDB = -6;
    recipe.reverse = true;
    Request process = overwrite();
    process.processing = recipe;
    // These 0.1 s would give 4410 frames at 44100 Hz. The recipe's 0.1 to 0.6 gives 22050, the
    // count expected below, so the two sources of the range cannot be confused.
    process.range = {0.9, 1.0}; // not used with a recipe
    const QString processed = stage(process, store);
    GeneratorInfo generator{GeneratorInfo::Kind::moduleRender, "/home/mods/song.mod", "pattern 3"};
    Request mac = fromOutside();
    mac.generator = generator;
    // Listed on purpose: a new file replaces no sample that songs already use, and the entry is
    // expected to record no songs.
    mac.affectedSongs = {"/Songs/A.m8s"};
    const QString added = stage(mac, store);

    const QList<EditEntry> edits = store.pendingEdits(test::kEditSet);
    ASSERT_EQ(edits.size(), 3);
    const QStringList staged{trimmed, processed, added};
    for (int i = 0; i < 3; ++i) {
        const EditEntry &edit = edits[i];
        SCOPED_TRACE(i);
        // The staged name is derived from the edit's id, in upper case and without braces, so the
        // file can be matched to its entry by name.
        EXPECT_EQ(edit.stagedFileName, edit.id.toString(QUuid::WithoutBraces).toUpper() + ".wav");
        EXPECT_EQ(staged[i], store.stagedFileURL(edit, test::kEditSet));
        EXPECT_TRUE(edit.isPending());
        const test::SoundFileContents contents = test::readSoundFile(staged[i]);
        EXPECT_EQ(contents.rate, 44100);
    }

    EXPECT_EQ(edits[0].kind, EditKind::sampleTrim);
    EXPECT_EQ(edits[0].mode, EditMode::saveAsNew);
    EXPECT_EQ(edits[0].parameters, EditParameters(TrimParameters{0.25, 0.75, 1.0}));
    EXPECT_TRUE(edits[0].affectedSongs.isEmpty()); // the request listed one
    EXPECT_FALSE(edits[0].sourceFingerprint);
    EXPECT_FALSE(edits[0].sourceOrigin);
    EXPECT_EQ(edits[0].sourceVersionFolder, test::kEditVersion);
    // 0.25 to 0.75 of a second is 0.5 s, and 0.5 x 44100 = 22050 frames.
    EXPECT_EQ(test::readSoundFile(trimmed).frames(), 22050);
    EXPECT_EQ(test::readSoundFile(trimmed).channels, 2);

    EXPECT_EQ(edits[1].kind, EditKind::sampleProcess);
    EXPECT_EQ(edits[1].mode, EditMode::overwrite);
    EXPECT_EQ(edits[1].parameters,
              EditParameters(ProcessParameters{RecipeJson::toJson(recipe), 1.0}));
    EXPECT_EQ(edits[1].affectedSongs, QStringList{"/Songs/A.m8s"});
    // The manifest keeps whole seconds of a time stamp.
    ASSERT_TRUE(edits[1].sourceFingerprint);
    // Hash and size are compared one by one, since the computed time stamp may carry a fraction of
    // a second that the stored one has lost.
    EXPECT_EQ(edits[1].sourceFingerprint->sha256, FileFingerprint::compute(kick).sha256);
    EXPECT_EQ(edits[1].sourceFingerprint->size, QFileInfo(kick).size());
    EXPECT_EQ(test::readSoundFile(processed).frames(), 22050);

    EXPECT_EQ(edits[2].sourceVersionFolder, "mac-folder");
    EXPECT_TRUE(edits[2].affectedSongs.isEmpty());
    EXPECT_FALSE(edits[2].sourceFingerprint);
    ASSERT_TRUE(edits[2].sourceOrigin);
    EXPECT_EQ(edits[2].sourceOrigin->macPath, outside);
    EXPECT_EQ(edits[2].sourceOrigin->fingerprint.sha256, FileFingerprint::compute(outside).sha256);
    EXPECT_FALSE(edits[2].sourceOrigin->isPlainAdd);
    EXPECT_EQ(edits[2].sourceOrigin->generator, generator);
    // 0.5 s of a 48 kHz file, at the card's rate.
    EXPECT_EQ(test::readSoundFile(added).frames(), 22050);
    EXPECT_EQ(strayFiles(), QStringList());
}

// Reworking a pending edit keeps its target free for itself and swaps the edit whole.
TEST_F(EditStagingServiceTest, AReworkReplacesItsEditUnderANewIdAndKeepsItsTarget)
{
    const QString first = stage(request(), store);
    const EditEntry old = store.pendingEdits(test::kEditSet).at(0);
    stage(request("/Samples/other.wav"), store);

    Request rework = request();
    rework.replacingEditID = old.id;
    rework.range = {0, 0.5};
    const QString second = stage(rework, store);

    const QList<EditEntry> edits = store.pendingEdits(test::kEditSet);
    ASSERT_EQ(edits.size(), 2);
    // The reworked edit takes the old one's place at the front of the list, although other.wav was
    // staged before the rework.
    EXPECT_NE(edits[0].id, old.id);
    EXPECT_EQ(edits[0].targetRelativePath, "/Samples/kick_trim.wav");
    EXPECT_EQ(edits[0].parameters, EditParameters(TrimParameters{0, 0.5, 1.0}));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(stagedFiles().size(), 2);

    // Another edit's target stays taken for a rework.
    rework.replacingEditID = edits[0].id;
    rework.targetRelativePath = "/Samples/other.wav";
    EXPECT_EQ(failureOf([&] { stage(rework, store); }),
              "A pending edit already targets this path.");
}

// An overwrite's target is checked only by the store, after the render; nothing is left.
TEST_F(EditStagingServiceTest, AnOverwriteOfAnotherPathIsRefusedByTheStoreAndLeavesNothing)
{
    Request r = overwrite();
    r.targetRelativePath = "/Samples/snare.wav";
    EXPECT_EQ(failureOf([&] { stage(r, store); }),
              "Mode invariant violated: overwrite requires targetRelativePath == "
              "sourceRelativePath");
    EXPECT_TRUE(store.pendingEdits(test::kEditSet).isEmpty());
    EXPECT_TRUE(stagedFiles().isEmpty());
    EXPECT_EQ(strayFiles(), QStringList());
}

// A failed save keeps the manifest as it was and no staged or work file; a failed rework keeps
// the old edit and its file.
TEST_F(EditStagingServiceTest, AFailedSaveLeavesTheOldEditsAndNoFile)
{
    const QString first = stage(request(), store);
    const QList<EditEntry> before = store.pendingEdits(test::kEditSet);
    const QByteArray manifest = manifestBytes();
    // Set only after the first staging, which must succeed to provide the old edit and file. From
    // here on the exception comes out of the store's manifest write.
    onManifestWrite = [] { throw std::runtime_error("the drive went away"); };

    EXPECT_EQ(failureOf([&] { stage(request("/Samples/new.wav"), store); }), "the drive went away");
    Request rework = request();
    rework.replacingEditID = before[0].id;
    EXPECT_EQ(failureOf([&] { stage(rework, store); }), "the drive went away");

    onManifestWrite = {};
    EXPECT_EQ(manifestBytes(), manifest);
    EXPECT_EQ(store.pendingEdits(test::kEditSet), before);
    // The first edit's file is the only one left: the failed new edit added none, and the failed
    // rework neither replaced nor removed it.
    EXPECT_EQ(stagedFiles(), QStringList(QFileInfo(first).fileName()));
    EXPECT_EQ(strayFiles(), QStringList());
}

// A stop during the render cancels the call: no edit, no file. A stop before the call refuses
// it before any work.
TEST_F(EditStagingServiceTest, AStopDuringTheRenderCancelsAndLeavesNothing)
{
    // Sixty seconds of stereo float at 48 kHz are 48000 x 60 x 2 x 4 = 23,040,000 bytes of
    // samples, enough work for the stop to arrive while the render still runs.
    const QString longSource =
        wav(tree.path("home/long.wav"), 48000 * 60, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Request r = fromOutside();
    r.source = longSource;
    r.range = {0, 60};
    r.processing = SampleProcessing::defaultRecipe({0, 60});

    std::stop_source stop;
    // An exception that left the thread's function would end the process, so it is carried over in
    // this pointer and read only after the join.
    std::exception_ptr failure;
    std::thread run([&] {
        try {
            stage(r, store, stop.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Stop once the render has begun writing into the work folder.
    if (test::waitUntilBelow(base, [&] {
            // Any file below the edits folder counts as the sign that rendering has begun,
            // including hidden ones at any depth.
            return QDirIterator(setEditsFolder(), QDir::Files | QDir::Hidden,
                                QDirIterator::Subdirectories)
                .hasNext();
        }))
        stop.request_stop();
    // Joined before the first assertion: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process. If no file appeared in time, no stop was
    // requested and the next line reports it.
    run.join();
    ASSERT_TRUE(stop.stop_requested());
    EXPECT_THROW(std::rethrow_exception(failure), Cancelled);
    EXPECT_TRUE(store.pendingEdits(test::kEditSet).isEmpty());
    EXPECT_TRUE(stagedFiles().isEmpty());
    EXPECT_EQ(strayFiles(), QStringList());

    std::stop_source stopped;
    stopped.request_stop();
    // The broken manifest proves the order: had the store been read first, its error would come
    // out instead of Cancelled.
    breakManifest();
    EXPECT_THROW(stage(request(), store, stopped.get_token()), Cancelled);
}

// A backup drive that is not connected is reported before a work folder is made on the
// folder that stands in its place.
TEST_F(EditStagingServiceTest, ABackupDriveThatIsNotConnectedIsRefused)
{
    // A random name below /media makes it practically certain that no such mount exists on the
    // machine running the test.
    EditManifestStore absent("/media/" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                             "/Backups");
    const QString failure = failureOf([&] { stage(request(), absent); });
    EXPECT_TRUE(failure.contains("is on a drive that is not connected")) << failure.toStdString();
}

// The last extension of the file name decides, without regard to case, and whatever is not ZIP,
// LHA or DMS becomes ADF. So "/m/a.zip/inside" is ADF because the .zip belongs to a folder, and
// "/m/a.zip.gz" is ADF because its last extension is gz.
TEST(EditStagingServiceTexts, ArchiveBadges)
{
    const std::vector<std::pair<const char *, const char *>> badges{
        {"/m/a.zip", "ZIP"},    {"/m/A.ZIP", "ZIP"},       {"/m/x.lha", "LHA"},
        {"/m/x.LZH", "LHA"},    {"/m/d.dms", "DMS"},       {"/m/i.adz", "ADF"},
        {"/m/i.adf", "ADF"},    {"/m/noextension", "ADF"}, {"/m/a.zip/inside", "ADF"},
        {"/m/a.zip.gz", "ADF"},
    };
    for (const auto &[path, badge] : badges)
        EXPECT_EQ(EditStagingService::archiveBadge(QString::fromUtf8(path)),
                  QString::fromUtf8(badge))
            << path;
}

} // namespace
} // namespace quillo
