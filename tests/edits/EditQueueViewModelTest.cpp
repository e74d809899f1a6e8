/*
 * Runs the apply queue's model over a real store, a folder used as the card and rsync, then
 * compares what the model reports with the bytes that ended up on disk. QueueFixture builds the
 * model and shares its lock with it, while reloadAndWait() and applyAndWait() turn the
 * asynchronous calls into blocking steps. Tests that use the model stage edits, reload it and then
 * select, decide or apply, because a new model holds no edits until its first reload. The tests
 * ahead of the reload group call the model's static functions with hand-built values instead.
 */
#include "edits/apply/EditQueueViewModel.h"

#include "core/AppNotifications.h"
#include "support/M8SongFixture.h"

#include <QSignalSpy>

#include "ApplyFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::ApplyFixture;
using test::kFirst;
using test::kSecond;
using test::kSet;
using test::kThird;
using test::kVolume;
using test::waitUntil;

// The card file's content picks the state an overwrite is found in: kOriginal on the card means
// unchanged, kEdited means already applied, and other bytes mean changed on the card.
const QByteArray kOriginal("original card bytes");
const QByteArray kEdited("edited bytes from the staging");

// A real store, folder card and rsync, with the model under test over them.
class QueueFixture : public ApplyFixture
{
public:
    // Builds a model that points at the fixture's store and lock, so the fixture has to outlive
    // it. Options without a `run` function get the fixture's dependencies as a whole set, which
    // lets a test pass just accessDenied.
    std::unique_ptr<EditQueueViewModel> model(EditQueueViewModel::Options options = {})
    {
        if (!options.dependencies.run)
            options.dependencies = dependencies();
        // Set for every model, so a test can hold the card through fx.lock and see the model
        // react.
        options.lock = &lock;
        return std::make_unique<EditQueueViewModel>(
            store.get(), kSet, SDCard{card, QStringLiteral("M8"), kVolume, SDCard::Kind::m8}, card,
            QString::fromLatin1(kSystemRsyncPath), std::move(options));
    }

    // An overwrite of /Samples/<name> whose card file holds `onCard`.
    EditEntry overwriteOnCard(const QString &id, const QString &name, const QByteArray &onCard,
                              const QByteArray &staged = kEdited)
    {
        // The card file and the edit's recorded original are written separately. That gap is what
        // lets a test stage an edit whose card file has changed since.
        tree.writeFile("card/Samples/" + name, onCard);
        return overwrite(id, "/Samples/" + name, kOriginal, staged);
    }
};

// Blocks until the reload calls back. A timeout ends just this helper, as ASSERT_TRUE returns from
// the function it stands in, and the calling test goes on.
void reloadAndWait(EditQueueViewModel &vm, bool selectAll = true)
{
    bool done = false;
    vm.reload(selectAll, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
}

// Starts a run of the selection, or of one edit through retry(), and polls isApplying() until it
// ends. Polling also covers a run that is refused at once, such as when the card is held. The
// limit of 120 seconds leaves room for the rsync processes.
void applyAndWait(EditQueueViewModel &vm, std::optional<QUuid> only = {})
{
    if (only)
        vm.retry(*only);
    else
        vm.apply();
    ASSERT_TRUE(waitUntil([&vm] { return !vm.isApplying(); }, 120000));
}

// MARK: pure parts

TEST(EditQueueTexts, scanWarningSummary)
{
    // Two zero counts give no text at all, and a single zero drops its half of the sentence. Each
    // half picks singular or plural by its own count: 3 and 1 give "REFERENCES" next to "1 SONG".
    const struct {
        int unresolved;
        int unreadable;
        std::optional<QString> text;
    } cases[] = {
        {0, 0, std::nullopt},
        {1, 0,
         "1 SAMPLE REFERENCE COULD NOT BE RESOLVED \u2014 CHECK BEFORE REPLACING AN ORIGINAL"},
        {0, 2, "2 SONGS COULD NOT BE READ \u2014 CHECK BEFORE REPLACING AN ORIGINAL"},
        {3, 1,
         "3 SAMPLE REFERENCES COULD NOT BE RESOLVED, 1 SONG COULD NOT BE READ \u2014 CHECK BEFORE "
         "REPLACING AN ORIGINAL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditQueueViewModel::summarizeScanWarnings(c.unresolved, c.unreadable), c.text)
            << c.unresolved << " " << c.unreadable;
}

TEST(EditQueueLiveCheck, livePathsContainComparesCanonicalFormsWithoutCase)
{
    // The set holds canonical paths, and it is the path asked about that gets normalized. In the
    // second case the backslashes become slashes, a leading slash is added and "e" plus the
    // combining accent becomes one character; the remaining difference is case, which is ignored.
    const QSet<QString> live = {QStringLiteral("/Samples/Caf\u00e9/Kick.wav")};
    // Ignoring case does not mean ignoring accents: "Cafe" and "Café" stay two folders. An empty
    // path matches nothing.
    const struct {
        QString path;
        bool found;
    } cases[] = {
        {"/samples/caf\u00e9/kick.wav", true},
        {"Samples\\Cafe\u0301\\KICK.WAV", true}, // backslashes, decomposed, no leading "/"
        {"//Samples//Caf\u00e9/Kick.wav/", true},
        {"/Samples/Cafe/Kick.wav", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditQueueViewModel::livePathsContain(live, c.path), c.found)
            << c.path.toStdString();
}

TEST(EditQueueLiveCheck, refineSongDeltasComparesSongsInCanonicalFormWithoutCase)
{
    EditEntry replace = test::trimEdit(kFirst, "/Samples/Kick.wav");
    // Spelled unevenly on purpose. They reduce to /Songs/Live.m8s and /songs/a.m8s: separators are
    // cleaned up, while the case is kept as written.
    replace.affectedSongs = {"Songs\\Live.m8s", "songs//a.m8s/"};
    const EditEntry added = test::trimEdit(kSecond, "/Samples/Kick.wav", "/Samples/new.wav");
    QHash<QUuid, SongDelta> deltas;
    deltas.insert(replace.id, SongDelta{});
    // Differs from a default SongDelta, so a refinement that reset this entry would be noticed
    // below.
    deltas.insert(added.id, SongDelta{false, {}, {}, true});

    EditLiveScan scan;
    // The key is built from a lower-case path, yet has to be found for the edit of
    // /Samples/Kick.wav.
    scan.songReferencesBySampleKey.insert(EditQueueViewModel::sampleKey("/samples/kick.wav"),
                                          {"/songs/live.m8s", "/Songs/New.m8s"});

    // No scan: nothing changes.
    EXPECT_EQ(EditQueueViewModel::refineSongDeltas(deltas, {replace, added}, std::nullopt), deltas);

    const QHash<QUuid, SongDelta> refined =
        EditQueueViewModel::refineSongDeltas(deltas, {replace, added}, scan);
    // The edit recorded Live and a, and the scan found Live and New. Live is on both sides and so
    // in neither list, New is extra, and a no longer uses the sample.
    EXPECT_EQ(refined.value(replace.id).extraSongsOnCard, QStringList{"/Songs/New.m8s"});
    EXPECT_EQ(refined.value(replace.id).removedSongs, QStringList{"/songs/a.m8s"});
    EXPECT_EQ(refined.value(added.id), deltas.value(added.id)); // save-as-new entries stay
}

TEST(EditQueueLiveCheck, livePathsHoldPresentSourcesAndTakenTargets)
{
    const EditEntry present = test::trimEdit(kFirst, "/Samples/a.wav");
    const EditEntry missing = test::trimEdit(kSecond, "/Samples/b.wav");
    const EditEntry taken = test::trimEdit(kThird, "/Samples/c.wav", "//Samples/new.wav/");
    QHash<QUuid, SongDelta> deltas;
    deltas.insert(present.id, SongDelta{});
    // The first flag marks the source as missing from the card, which keeps b.wav out of the
    // result.
    deltas.insert(missing.id, SongDelta{true, {}, {}, false});
    // The last flag marks the target as taken. For a save-as-new entry the target counts, not the
    // source, so c.wav is absent from the result and the target appears in canonical form.
    deltas.insert(taken.id, SongDelta{false, {}, {}, true});
    EXPECT_EQ(EditQueueViewModel::livePaths({present, missing, taken}, deltas),
              (QSet<QString>{"/Samples/a.wav", "/Samples/new.wav"}));
}

TEST(EditQueueApply, foldCountsEveryEditOfTheApplyList)
{
    const EditEntry a = test::trimEdit(kFirst);
    const EditEntry b = test::trimEdit(kSecond);
    const EditEntry c = test::trimEdit(kThird);
    const EditEntry d = test::trimEdit("44444444-4444-4444-4444-444444444444");
    const EditEntry e = test::trimEdit("55555555-5555-5555-5555-555555555555");
    QHash<QUuid, ApplyProgress> progress;
    progress.insert(a.id, ApplyProgress::of(ApplyProgress::Kind::done));
    progress.insert(b.id, ApplyProgress::doneKeptCopy("/kept/b.wav", std::nullopt));
    progress.insert(c.id, ApplyProgress::doneKeptCopy("/kept/c.wav", QString("a note")));
    progress.insert(d.id, ApplyProgress::failed("rsync failed"));
    // Not a final state: an edit still verifying when the run is summed up counts as failed, with
    // the text "no result".
    progress.insert(e.id, ApplyProgress::of(ApplyProgress::Kind::verifying));
    // The list has six entries because the first edit appears twice, and fold() counts list
    // entries, not distinct ids. Done are a, b, c and a again, which makes 4; failed are d and e,
    // which makes 2. The last argument passes straight into needDecision.
    const EditQueueViewModel::ApplyResult result =
        EditQueueViewModel::fold({a, b, c, d, e, test::trimEdit(kFirst)}, progress, 2);
    EXPECT_EQ(result.succeeded, 4);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.failureMessages, (QStringList{"rsync failed", "no result"}));
    EXPECT_EQ(result.keptCopies, (QStringList{"/kept/b.wav", "/kept/c.wav"}));
    EXPECT_EQ(result.notes, QStringList{"a note"});
    EXPECT_EQ(result.needDecision, 2);
}

TEST(EditQueueLiveCheck, cardFileStateFromFingerprints)
{
    test::TestTree tree;
    const QString card = tree.writeFile("card.wav", "card");
    const QString staged = tree.writeFile("staged.wav", "staged");
    // The backup source that sourceVersionFolder "v1" leads to, with the same bytes as the card
    // file.
    tree.writeFile("set/v1/Samples/kick.wav", "card");
    // Lies beside the set and also equals the card file. If "../escape" were joined to the set's
    // path, the result would be unchanged, so the expected changed proves that it is not followed.
    tree.writeFile("escape/Samples/kick.wav", "card");
    const auto print = [](const QString &file) { return FileFingerprint::compute(file); };
    const auto fingerprintOf = [&](const QString &file) { return print(file); };
    const QString set = tree.path("set");

    EditEntry edit = test::trimEdit(kFirst);
    edit.sourceVersionFolder = "v1";
    using State = EditApplier::CardFileState;
    const struct {
        const char *name;
        EditEntry edit;
        QString card;
        std::optional<State> state;
    } cases[] = {
        {"backup source equal to the card", edit, card, State::unchanged},
        {"card already holds the staged bytes", edit, staged, State::alreadyApplied},
        {"stored fingerprint differs",
         [&] {
             // The backup source under v1 still equals the card here, so the result changed shows
             // that a stored fingerprint is used ahead of the backup file. The digest is replaced
             // with one that neither file has.
             EditEntry e = edit;
             e.sourceFingerprint = print(staged);
             e.sourceFingerprint->sha256 = QString(64, u'0');
             return e;
         }(),
         card, State::changed},
        {"backup source gone",
         [&] {
             // With no v2 folder there is nothing to compare the card with. The answer is then
             // changed, the state that makes the user decide, and not unchanged.
             EditEntry e = edit;
             e.sourceVersionFolder = "v2";
             return e;
         }(),
         card, State::changed},
        {"a version folder that leaves the set is not joined",
         [&] {
             EditEntry e = edit;
             e.sourceVersionFolder = "../escape";
             return e;
         }(),
         card, State::changed},
        {"card file unreadable", edit, tree.path("nothing.wav"), std::nullopt},
    };
    // The last case gives no state at all: a card file that cannot be read is kept apart from one
    // that has changed.
    for (const auto &c : cases)
        EXPECT_EQ(EditQueueViewModel::cardFileState(c.edit, c.card, staged, set, fingerprintOf),
                  c.state)
            << c.name;
}

// MARK: reload

TEST(EditQueueReload, checksEveryEditAgainstTheCard)
{
    QueueFixture fx;
    // One edit for each outcome of the check: unchanged, changed, already applied, source missing
    // and target taken.
    const EditEntry unchanged = fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    const EditEntry changed = fx.overwriteOnCard(kSecond, "b.wav", "newer bytes on the card");
    const EditEntry applied = fx.overwriteOnCard(kThird, "c.wav", kEdited);
    // overwrite() alone writes no card file, which is what makes this sample missing.
    const EditEntry missing = fx.overwrite("44444444-4444-4444-4444-444444444444",
                                           "/Samples/gone.wav", kOriginal, kEdited);
    fx.tree.writeFile("card/Samples/taken.wav", "x");
    const EditEntry collision =
        fx.saveAsNew("55555555-5555-5555-5555-555555555555", "/Samples/taken.wav", kEdited);
    auto vm = fx.model();
    EXPECT_TRUE(vm->edits().isEmpty()); // made, nothing loaded

    reloadAndWait(*vm);

    ASSERT_EQ(vm->edits().size(), 5);
    EXPECT_EQ(vm->selection().size(), 5);
    EXPECT_EQ(vm->changedOnCardIDs(), QSet<QUuid>{changed.id});
    EXPECT_EQ(vm->recoverableCommitIDs(), QSet<QUuid>{applied.id});
    EXPECT_EQ(vm->missingSampleIDs(), QSet<QUuid>{missing.id});
    EXPECT_TRUE(vm->liveCheck().value(collision.id).targetCollision);
    // gone.wav is left out because it is not on the card. taken.wav is in as the occupied target
    // of the save-as-new edit.
    EXPECT_EQ(vm->livePathsCanonical(), (QSet<QString>{"/Samples/a.wav", "/Samples/b.wav",
                                                       "/Samples/c.wav", "/Samples/taken.wav"}));
    // The card already holds the staged bytes but the store still lists the edit as pending. The
    // reload itself gives it a failed row with a fixed text, before any apply in this model.
    EXPECT_EQ(vm->perEditProgress().value(applied.id),
              ApplyProgress::failed(EditQueueViewModel::kRecoverableText));
    EXPECT_FALSE(vm->perEditProgress().contains(unchanged.id));
    EXPECT_FALSE(vm->loadError());
    EXPECT_FALSE(vm->isLoading());
    // Edits with problems do not block the queue as a whole.
    EXPECT_TRUE(vm->canApply());
}

TEST(EditQueueReload, keepsTheSelectionAndDecisionsOfEditsStillPending)
{
    QueueFixture fx;
    const EditEntry a = fx.overwriteOnCard(kFirst, "a.wav", "changed");
    const EditEntry b = fx.overwriteOnCard(kSecond, "b.wav", "changed too");
    fx.overwriteOnCard(kThird, "c.wav", kOriginal);
    auto vm = fx.model();
    reloadAndWait(*vm);
    vm->setSelection({a.id, b.id});
    vm->keepCopyAndReplace(a);
    vm->keepCopyAndReplace(b);
    // Goes straight to the store, behind the model's back, so the next reload has to find out that
    // b is gone.
    fx.store->discardEdit(b.id, kSet);

    // Passing false keeps the earlier selection. With true, c would be selected as well and the
    // check below would fail.
    reloadAndWait(*vm, false);

    EXPECT_EQ(vm->selection(), QSet<QUuid>{a.id});
    EXPECT_EQ(vm->decisions().keys(), QList<QUuid>{a.id});
}

TEST(EditQueueReload, anOvertakenReloadPublishesNothingAndItsWaiterWaitsForTheNewest)
{
    QueueFixture fx;
    fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    auto vm = fx.model();
    // Attached before the first reload, so each publication is counted.
    QSignalSpy finished(vm.get(), &EditQueueViewModel::finished);
    int done = 0;
    vm->reload(true, [&] { ++done; });
    // Staged between the two calls, so two edits in the result mean that the newer reload's
    // reading was published.
    fx.overwriteOnCard(kSecond, "b.wav", kOriginal);
    vm->reload(false, [&] { ++done; });
    // Both callbacks run, although just one of the two reloads publishes.
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    // Gives a second, unwanted finished signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    // One publication, with what the newest reload read and the older one's select-all.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(vm->edits().size(), 2);
    // The newest reload asked for no select-all, so both edits are selected because the overtaken
    // request's wish was carried over.
    EXPECT_EQ(vm->selection().size(), 2);
}

TEST(EditQueueReload, refusedAccessStopsBeforeTheCardIsRead)
{
    QueueFixture fx;
    fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    EditQueueViewModel::Options options;
    // Denies access to whatever path it is asked about.
    options.accessDenied = [](const QString &) { return true; };
    auto vm = fx.model(std::move(options));
    reloadAndWait(*vm);
    // The edits come from the store, so they are listed and selected even though the card is out
    // of reach. liveCheck stays empty because it needs the card.
    EXPECT_EQ(vm->edits().size(), 1);
    EXPECT_EQ(vm->selection().size(), 1);
    EXPECT_EQ(vm->accessProblem(), std::optional<AccessProblem>(AccessProblem::card));
    EXPECT_EQ(vm->loadError(), AccessDeniedError(AccessProblem::card).text());
    EXPECT_TRUE(vm->liveCheck().isEmpty());
}

TEST(EditQueueReload, aHostileManifestFailsTheLoadAndWritesNothing)
{
    // Staged names as the manifest's JSON text holds them.
    for (const QByteArray &staged :
         {QByteArray("../escape.wav"), QByteArray("/etc/passwd"), QByteArray("a\\u0000b.wav")}) {
        // A new fixture for each name, because the loop body rewrites the manifest.
        QueueFixture fx;
        fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
        QFile file(fx.store->manifestURL(kSet));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        file.close();
        // Replaces the edit's staged name in the raw text, so it reaches the model through the
        // JSON parser. The escape in the third name thus becomes a real null character on reading.
        json.replace("\"" + test::kFirst.toLatin1() + ".wav\"", "\"" + staged + "\"");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();
        auto vm = fx.model();
        reloadAndWait(*vm);
        ASSERT_TRUE(vm->loadError()) << staged.toStdString();
        // Applying after the failed load has to leave the card alone too: neither the sample nor
        // its hidden partial file may be written.
        applyAndWait(*vm);
        EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), kOriginal);
        EXPECT_FALSE(fx.tree.exists("card/Samples/.a.wav.partial"));
    }
}

// MARK: apply

TEST(EditQueueApply, appliesTheSelectedEditsAndSumsUpTheRun)
{
    QueueFixture fx;
    const EditEntry replace = fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    const EditEntry added = fx.saveAsNew(kSecond, "/Samples/new.wav", "new file");
    const EditEntry unselected = fx.overwriteOnCard(kThird, "c.wav", kOriginal);
    auto vm = fx.model();
    reloadAndWait(*vm);
    vm->setSelection({replace.id, added.id});
    // Created before the run so that a notification sent early is not missed.
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::editsDidChange);

    applyAndWait(*vm);

    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), kEdited);
    EXPECT_EQ(fx.tree.read("card/Samples/new.wav"), "new file");
    EXPECT_EQ(fx.tree.read("card/Samples/c.wav"), kOriginal);
    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 2);
    EXPECT_EQ(vm->lastApplyResult()->failed, 0);
    // Applied edits leave the queue, so the one that was not selected is what remains.
    ASSERT_EQ(vm->edits().size(), 1);
    EXPECT_EQ(vm->edits().first().id, unselected.id);
    EXPECT_EQ(vm->selection(), QSet<QUuid>{unselected.id}); // the closing reload selects all
    // Waited for, since the notification may be delivered after isApplying() has turned false.
    EXPECT_TRUE(waitUntil([&] { return posted.count() >= 1; }));
    EXPECT_FALSE(vm->isApplying());
}

TEST(EditQueueApply, aChangedCardFileWaitsForItsDecisionThenKeepsACopy)
{
    QueueFixture fx;
    const EditEntry edit = fx.overwriteOnCard(kFirst, "a.wav", "the card's newer bytes");
    auto vm = fx.model();
    reloadAndWait(*vm);

    // No decision has been made yet, so the edit is neither a success nor a failure. The fourth
    // field of the expected result, needDecision, counts it, and the card file keeps its bytes.
    applyAndWait(*vm);
    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(*vm->lastApplyResult(), (EditQueueViewModel::ApplyResult{0, 0, {}, 1, {}, {}}));
    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), "the card's newer bytes");

    // With the decision recorded, the same edit goes through, and the card's newer bytes are saved
    // elsewhere before the staged ones replace them.
    vm->keepCopyAndReplace(edit);
    applyAndWait(*vm);
    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 1);
    ASSERT_EQ(vm->lastApplyResult()->keptCopies.size(), 1);
    // keptCopies holds paths that can be opened as they stand.
    QFile kept(vm->lastApplyResult()->keptCopies.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the card's newer bytes");
    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), kEdited);
    EXPECT_TRUE(vm->edits().isEmpty());
}

TEST(EditQueueApply, aHeldCardIsRefusedAndNothingIsSent)
{
    QueueFixture fx;
    fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    auto vm = fx.model();
    reloadAndWait(*vm);
    // Taken for the same volume UUID that the model's card carries, which is how the two come into
    // conflict.
    const Lease lease = fx.lock.acquire(VolumeUUID{kVolume}, OperationKind::backup);
    EXPECT_FALSE(vm->canApply()); // follows the lock without a reload

    applyAndWait(*vm);
    // A refusal is reported through loadError() and leaves no result, so it cannot be mistaken for
    // a run with zero successes.
    EXPECT_EQ(vm->loadError(), EditQueueViewModel::kBusyText);
    EXPECT_FALSE(vm->lastApplyResult());
    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), kOriginal);

    fx.lock.release(lease);
    EXPECT_TRUE(vm->canApply());
}

TEST(EditQueueApply, retryAppliesItsOwnEditAloneAndKeepsTheSelection)
{
    QueueFixture fx;
    const EditEntry failedOne = fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    const EditEntry other = fx.overwriteOnCard(kSecond, "b.wav", kOriginal);
    // Stands for a failure from an earlier session: the reload turns the stored error into a
    // failed row.
    fx.store->recordApplyError(failedOne.id, "rsync failed (exit 11)", kSet);
    auto vm = fx.model();
    reloadAndWait(*vm);
    EXPECT_EQ(vm->perEditProgress().value(failedOne.id),
              ApplyProgress::failed("rsync failed (exit 11)"));
    // Selects the other edit, so a retry that went by the selection would write b.wav.
    vm->setSelection({other.id});

    applyAndWait(*vm, failedOne.id);

    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), kEdited);
    EXPECT_EQ(fx.tree.read("card/Samples/b.wav"), kOriginal); // selected, yet not applied
    // Unlike a normal run, whose closing reload selects what is left, a retry gives the selection
    // back as it was.
    EXPECT_EQ(vm->selection(), QSet<QUuid>{other.id});
    ASSERT_TRUE(vm->lastApplyResult());
    EXPECT_EQ(vm->lastApplyResult()->succeeded, 1);
}

TEST(EditQueueApply, nothingSelectedLeavesNoResultButReloads)
{
    QueueFixture fx;
    fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    auto vm = fx.model();
    reloadAndWait(*vm);
    vm->setSelection({});
    // With an empty selection the run does nothing, but its closing reload still happens and
    // selects the edit again, hence the selection of 1 below.
    applyAndWait(*vm);
    EXPECT_FALSE(vm->lastApplyResult());
    EXPECT_EQ(vm->selection().size(), 1);
    EXPECT_EQ(fx.tree.read("card/Samples/a.wav"), kOriginal);
}

TEST(EditQueueApply, aNameLongerThanACardHoldsFailsWithTheSystemsTextAndWritesNothing)
{
    QueueFixture fx;
    // 252 characters plus the 4 of ".wav" make 256, one more than the usual limit of 255 for a
    // file name.
    const QString name = QString(252, u'n') + ".wav"; // 256 units
    const EditEntry edit = fx.saveAsNew(kFirst, "/Samples/" + name, "new");
    auto vm = fx.model();
    reloadAndWait(*vm);
    applyAndWait(*vm);
    ASSERT_TRUE(vm->lastApplyResult());
    ASSERT_EQ(vm->lastApplyResult()->failed, 1);
    const QString failure = vm->lastApplyResult()->failureMessages.first();
    // Just the end is compared: it is the system's own wording, and the text before it is left
    // open.
    EXPECT_TRUE(failure.endsWith("File name too long")) << failure.toStdString();
    EXPECT_EQ(fx.entryNamed(edit.id).applyError, failure);
    // Hidden entries are listed too, so a partial file left behind would fail this.
    EXPECT_EQ(QDir(fx.card + "/Samples")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// MARK: queue operations

TEST(EditQueueOperations, saveAsNewPicksAFreeVariantAndDropsTheDecision)
{
    QueueFixture fx;
    const EditEntry edit = fx.overwriteOnCard(kFirst, "Kicks/Kick.wav", "changed on card");
    // The first candidate, Kick_edit.wav, is taken by another queued edit whose path differs in
    // case alone.
    fx.saveAsNew(kSecond, "/samples/kicks/KICK_EDIT.wav", "other");
    // The second candidate is taken on the card, and the next line takes the third in the backup
    // version. All three places have to be checked to arrive at Kick_edit_4.wav.
    fx.tree.writeFile("card/Samples/Kicks/Kick_edit_2.wav", "on card");
    fx.tree.writeFile("Backups/" + kSet + "/backup-2025-01-01-000000/Samples/Kicks/Kick_edit_3.wav",
                      "in the version");
    auto vm = fx.model();
    reloadAndWait(*vm);
    vm->keepCopyAndReplace(edit);
    // Emptied first, to show that converting an edit does not select it.
    vm->setSelection({});

    bool done = false;
    vm->saveAsNew(edit.id, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));

    // The entry keeps its id; mode and target change in place. The decision goes because it was
    // about replacing the original, which no longer happens.
    const EditEntry converted = fx.entryNamed(edit.id);
    EXPECT_EQ(converted.mode, EditMode::saveAsNew);
    EXPECT_EQ(converted.targetRelativePath, "/Samples/Kicks/Kick_edit_4.wav");
    EXPECT_TRUE(vm->decisions().isEmpty());
    EXPECT_TRUE(vm->selection().isEmpty());
    EXPECT_FALSE(vm->loadError());
}

TEST(EditQueueOperations, renameRefusesAPathTakenOnTheCard)
{
    QueueFixture fx;
    fx.tree.writeFile("card/Samples/taken.wav", "x");
    fx.tree.mkdir("card/Samples/Folder");
    const EditEntry edit = fx.saveAsNew(kFirst, "/Samples/taken.wav", "new");
    auto vm = fx.model();
    reloadAndWait(*vm);

    const auto rename = [&](const QString &target) {
        // Two levels: the outer optional tells whether the callback has run, the inner one holds
        // the error or, on success, nothing.
        std::optional<std::optional<QString>> outcome;
        vm->renameTarget(edit.id, target, [&](std::optional<QString> error) { outcome = error; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        // A timeout would give the same value as success here, but the expectation above has then
        // already failed the test.
        return outcome.value_or(std::nullopt);
    };
    // The path names a folder, in another case than on the card, and is refused all the same:
    // whatever kind of entry holds the path counts as taken. The stored target stays as it was.
    EXPECT_EQ(rename("/samples/folder"),
              QString("A file with this path already exists on the card"));
    EXPECT_EQ(fx.entryNamed(edit.id).targetRelativePath, "/Samples/taken.wav");
    EXPECT_EQ(rename("/Samples/free.wav"), std::nullopt);
    EXPECT_EQ(fx.entryNamed(edit.id).targetRelativePath, "/Samples/free.wav");
    // The edit started out with a taken target, so a successful rename has to refresh its live
    // check as well.
    EXPECT_FALSE(vm->liveCheck().value(edit.id).targetCollision);
}

TEST(EditQueueOperations, discardAllEmptiesTheQueue)
{
    QueueFixture fx;
    fx.overwriteOnCard(kFirst, "a.wav", kOriginal);
    fx.saveAsNew(kSecond, "/Samples/new.wav", "new");
    auto vm = fx.model();
    reloadAndWait(*vm);
    bool done = false;
    vm->discardAll([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Checked in both places: the model's list could be empty while the store still held the
    // edits.
    EXPECT_TRUE(vm->edits().isEmpty());
    EXPECT_TRUE(fx.store->pendingEdits(kSet).isEmpty());
    EXPECT_FALSE(vm->loadError());
}

// MARK: full scan

TEST(EditQueueScan, foldsSongsThatNowUseAReplacedSample)
{
    QueueFixture fx;
    EditEntry edit = test::trimEdit(kFirst, "/Samples/kick.wav");
    // Recorded when the edit was made but not present on the card, so the scan has to report it as
    // removed.
    edit.affectedSongs = {"/Songs/old.m8s"};
    fx.tree.writeFile("card/Samples/kick.wav", kOriginal);
    fx.stage(edit, kEdited);
    fx.tree.mkdir("card/Songs");
    // Uses the sample but is unknown to the edit, so the scan has to report it as extra.
    ASSERT_TRUE(test::M8SongFixture()
                    .setSampler(0, "KICK", "/Samples/kick.wav")
                    .writeSong(fx.tree.path("card/Songs/new.m8s")));
    // The sampler path climbs out of the card. The song itself is readable, so this counts as an
    // unresolved reference and not as an unreadable song.
    ASSERT_TRUE(test::M8SongFixture()
                    .setSampler(0, "OUT", "../../outside.wav")
                    .writeSong(fx.tree.path("card/Songs/broken.m8s")));
    // Too short to be a song, which makes it the one unreadable file.
    fx.tree.writeFile("card/Songs/unreadable.m8s", "short");
    auto vm = fx.model();
    reloadAndWait(*vm);
    EXPECT_TRUE(vm->liveCheck().value(edit.id).extraSongsOnCard.isEmpty()); // before a scan

    vm->scanCard();
    vm->scanCard(); // a second start while one runs changes nothing
    ASSERT_TRUE(waitUntil([&] { return !vm->isScanning(); }));

    ASSERT_TRUE(vm->fullScan());
    EXPECT_EQ(vm->liveCheck().value(edit.id).extraSongsOnCard, QStringList{"/Songs/new.m8s"});
    EXPECT_EQ(vm->liveCheck().value(edit.id).removedSongs, QStringList{"/Songs/old.m8s"});
    EXPECT_EQ(vm->unreadableSongCount(), 1);
    // One warning for the unresolved reference and one for the unreadable song;
    // unreadableSongCount() covers the second kind alone.
    EXPECT_EQ(vm->scanWarnings().size(), 2);
    EXPECT_EQ(vm->scanWarningSummary(),
              QString("1 SAMPLE REFERENCE COULD NOT BE RESOLVED, 1 SONG COULD NOT BE READ "
                      "\u2014 CHECK BEFORE REPLACING AN ORIGINAL"));

    // A later reload keeps the scan's song lists.
    reloadAndWait(*vm, false);
    EXPECT_EQ(vm->liveCheck().value(edit.id).extraSongsOnCard, QStringList{"/Songs/new.m8s"});
}

} // namespace
} // namespace quillo
