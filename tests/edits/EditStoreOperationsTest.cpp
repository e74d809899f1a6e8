/*
 * Drives an EditManifestStore over real files in a fresh test tree and checks what each operation
 * leaves in the manifest, the staging folder and the commit markers. The tests stage finished
 * files, then mark, replace, rename, convert or discard the edits, and read the result back
 * through the store or straight from disk. Refusals are compared by message text, so a reworded
 * exception breaks them. A spy on the application-wide change signal shows which calls really
 * wrote something; several tests clear it after their set-up so that only the calls under test are
 * counted. The clean-up tests instead write the manifest by hand, to reach states the store's own
 * calls would not leave.
 */
#include "core/AppNotifications.h"
#include "edits/EditJson.h"
#include "edits/EditManifestStore.h"
#include "support/NoAccessOverride.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "EditFixtures.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace quillo::edit_store_operations {
namespace {

using test::kFirst;
using test::kSecond;
using test::kSet;
using test::kThird;
using Kind = EditManifestStore::Error::Kind;

// Where the store keeps everything for kSet, relative to the tree's root. The trailing slash lets
// the tests append file and folder names directly.
const QString kSetFolder = ".edits/M8_ABCD1234/";

// Turns a throw into comparable text. An operation that wrongly succeeds yields "(no error)", so
// the failed comparison shows that nothing was thrown; an exception not derived from
// std::exception passes through to the test framework.
QString errorText(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no error)");
}

// QUuid accepts the text without braces. Text that does not parse gives the null id and no error,
// so a typo in a test id shows up only as an unknown edit.
QUuid uuid(const QString &text)
{
    return QUuid::fromString(text);
}

// A store over a fresh base folder, with a folder of finished files to stage from.
class StoreTest : public ::testing::Test
{
protected:
    // Returns the path of the written file, ready to pass as the source of addEdit. Reusing a name
    // within a test addresses the same work file again.
    QString finished(const QString &name, const QByteArray &bytes = "wave")
    {
        return tree.writeFile("work/" + name, bytes);
    }
    QString stagedPath(const QString &id) const
    {
        return tree.path(kSetFolder + "staged/" + id + ".wav");
    }
    // Marker files carry the id in upper case, whatever case the test's constant uses.
    QString markerPath(const QString &id) const
    {
        return tree.path(kSetFolder + "commit-pending/" + id.toUpper() + ".json");
    }
    // The source path is built from the id, so edits made here have distinct sources, and a target
    // equals the source only if a test spells out "/Samples/<id>.wav" in some case.
    EditEntry newFile(const QString &id, const QString &target) const
    {
        return test::trimEdit(id, "/Samples/" + id + ".wav", target);
    }
    // Stages a save-as-new edit of `id` to `target`.
    void stageNew(const QString &id, const QString &target)
    {
        store.addEdit(newFile(id, target), finished(id), kSet);
    }
    QList<EditEntry> edits() const { return store.loadManifest(kSet).edits; }

    // Declared before the store because members are built in order and the store needs the tree's
    // root. The framework makes a new fixture for each test, so no files or signal counts carry
    // over.
    test::TestTree tree;
    const EditManifestStore store{tree.root()};
    QSignalSpy changes{&AppNotifications::instance(), &AppNotifications::editsDidChange};
};

// MARK: markers

TEST_F(StoreTest, ACommitMarkerSpansTheCopyOfANewFile)
{
    stageNew(kFirst, "/Samples/new.wav");
    store.addEdit(test::trimEdit(kSecond), finished(kSecond), kSet);
    // Staging has already sent change signals; clearing them leaves just those of the marker calls
    // below.
    changes.clear();

    store.writeCommitMarker(uuid(kFirst), kSet);
    store.writeCommitMarker(uuid(kFirst), kSet); // already there: nothing written
    EXPECT_EQ(changes.size(), 1);
    // Compares the exact bytes: compact JSON, keys in alphabetical order and slashes written as
    // "\/". Any change in how the marker is serialised shows up here.
    EXPECT_EQ(tree.read(kSetFolder + "commit-pending/" + kFirst + ".json"),
              R"({"editID":")" + kFirst.toUtf8() + R"(","schemaVersion":1,"stagedFileName":")" +
                  kFirst.toUtf8() + R"(.wav","targetRelativePath":"\/Samples\/new.wav"})");
    EXPECT_EQ(store.pendingCommitMarker(kSet), QSet<QUuid>{uuid(kFirst)});
    const auto marker = store.readCommitMarker(edits()[0], kSet);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->targetRelativePath, "/Samples/new.wav");

    // The second edit was staged without a new target, so it overwrites its source and may not
    // have a marker.
    EXPECT_EQ(errorText([&] { store.writeCommitMarker(uuid(kSecond), kSet); }),
              "Mode invariant violated: Pending commit markers are only valid for pending "
              "saveAsNew edits.");
    // An unknown edit id is reported with the same text as a missing manifest, although the
    // manifest is there.
    EXPECT_EQ(errorText([&] { store.writeCommitMarker(uuid(kThird), kSet); }),
              "Manifest not found.");

    changes.clear();
    // Removing twice is allowed. The second call finds nothing to delete and sends no signal,
    // hence the count of one.
    store.removeCommitMarker(uuid(kFirst), kSet);
    store.removeCommitMarker(uuid(kFirst), kSet);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(store.pendingCommitMarker(kSet).isEmpty());
    // A set that was never created reads as having no markers, not as an error.
    EXPECT_TRUE(store.pendingCommitMarker("M8_NONE").isEmpty());
    EXPECT_TRUE(QDir(tree.path(kSetFolder + "commit-pending")).entryList(QDir::Files).isEmpty());
}

TEST_F(StoreTest, AMarkerMustMatchItsEdit)
{
    stageNew(kFirst, "/Samples/new.wav");
    // Builds a marker by hand so that one field at a time can disagree with the edit staged above.
    // The layout of this JSON may differ from the store's own, since only the values matter when
    // it is read.
    const auto marker = [&](int version, const QString &staged, const QString &target) {
        return QJsonDocument(QJsonObject{{"schemaVersion", version},
                                         {"editID", kFirst},
                                         {"stagedFileName", staged},
                                         {"targetRelativePath", target}})
            .toJson();
    };
    const QString name = kFirst + ".wav";
    const struct {
        const char *name;
        QByteArray text;
        bool matches;
    } cases[] = {
        {"as written", marker(1, name, "/Samples/new.wav"), true},
        {"target in other case and doubled slash", marker(1, name, "/samples//NEW.wav"), true},
        {"staged name in other case", marker(1, name.toUpper(), "/Samples/new.wav"), false},
        {"version 2", marker(2, name, "/Samples/new.wav"), false},
        {"other target", marker(1, name, "/Samples/old.wav"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tree.writeFile(kSetFolder + "commit-pending/" + kFirst + ".json", c.text);
        if (c.matches) {
            EXPECT_EQ(store.pendingCommitMarker(kSet).size(), 1);
            continue;
        }
        const QString refused = "Failed to decode manifest: Pending commit marker does not "
                                "match its edit.";
        EXPECT_EQ(errorText([&] { store.pendingCommitMarker(kSet); }), refused);
        // Writing does not repair a marker that disagrees: it is refused as reading is, and the
        // next check shows the file on disk keeps its old bytes.
        EXPECT_EQ(errorText([&] { store.writeCommitMarker(uuid(kFirst), kSet); }), refused);
        EXPECT_EQ(tree.read(kSetFolder + "commit-pending/" + kFirst + ".json"), c.text);
    }
    // Truncated JSON. The rest of the message comes from the parser, so only the prefix is
    // compared.
    tree.writeFile(kSetFolder + "commit-pending/" + kFirst + ".json", "{");
    EXPECT_TRUE(errorText([&] {
                    store.pendingCommitMarker(kSet);
                }).startsWith("Failed to decode manifest: "));
    // Discarding the edit removes the marker whatever it holds.
    store.discardEdit(uuid(kFirst), kSet);
    EXPECT_FALSE(tree.exists(kSetFolder + "commit-pending/" + kFirst + ".json"));
}

TEST_F(StoreTest, ALinkedMarkerFolderStopsEveryMarkerOperation)
{
    stageNew(kFirst, "/Samples/new.wav");
    tree.mkdir("elsewhere");
    tree.symlink(tree.path("elsewhere"), kSetFolder + "commit-pending");
    const QString prefix = "Edit storage contains a symbolic link: ";
    EXPECT_TRUE(errorText([&] { store.writeCommitMarker(uuid(kFirst), kSet); }).startsWith(prefix));
    EXPECT_TRUE(errorText([&] { store.pendingCommitMarker(kSet); }).startsWith(prefix));
    EXPECT_TRUE(
        errorText([&] { store.removeCommitMarker(uuid(kFirst), kSet); }).startsWith(prefix));
    // Had any call followed the link, its file would have landed in this folder.
    EXPECT_TRUE(QDir(tree.path("elsewhere")).isEmpty());
}

// MARK: staging

TEST_F(StoreTest, AddingMovesTheFileInAndRefusesWhatIsTaken)
{
    const QString source = finished("a");
    EXPECT_EQ(store.addEdit(test::trimEdit(kFirst), source, kSet), stagedPath(kFirst));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(tree.read(kSetFolder + "staged/" + kFirst + ".wav"), "wave");
    EXPECT_EQ(changes.size(), 1);
    // Applying the edit deletes its staged file but keeps its manifest entry. The two refusals
    // that follow therefore come from the manifest, not from a file in the way, and show that
    // applied edits still reserve their id and staged name.
    store.markApplied(uuid(kFirst), kSet);

    EditEntry sameName = test::trimEdit(kSecond);
    sameName.stagedFileName = kFirst + ".wav";
    const QString other = finished("b");
    EXPECT_EQ(errorText([&] { store.addEdit(test::trimEdit(kFirst), other, kSet); }),
              "Mode invariant violated: An edit with this ID already exists.");
    EXPECT_EQ(errorText([&] { store.addEdit(sameName, other, kSet); }),
              "Mode invariant violated: A staged file with this name already exists.");
    // No edit names this file, so the manifest checks pass and the refusal comes from the disk; a
    // stray file is never overwritten.
    tree.writeFile(kSetFolder + "staged/" + kSecond + ".wav", "stray");
    EXPECT_EQ(errorText([&] { store.addEdit(test::trimEdit(kSecond), other, kSet); }),
              "I/O error: Staged destination already exists.");
    const QString link = tree.symlink(other, "work/link");
    EXPECT_EQ(errorText([&] { store.addEdit(test::trimEdit(kThird), link, kSet); }),
              "Edit storage contains a symbolic link: " + link);
    // The same source served all four refusals, so none of them may have moved or deleted it.
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(edits().size(), 1);
}

TEST_F(StoreTest, ABatchStagesAllOrNothing)
{
    // An empty batch creates no folder, yet the set name is still checked, as the ".." below
    // shows.
    EXPECT_TRUE(store.addEdits({}, kSet).isEmpty());
    EXPECT_FALSE(tree.exists(".edits"));
    EXPECT_EQ(errorText([&] { store.addEdits({}, ".."); }), "Invalid path: ..");

    const QString ids[] = {kFirst, kSecond, kThird, "44444444-4444-4444-4444-444444444444",
                           "55555555-5555-5555-5555-555555555555"};
    QList<std::pair<EditEntry, QString>> batch;
    for (const QString &id : ids)
        batch.append({newFile(id, "/Samples/new-" + id + ".wav"), finished(id)});
    // Blocks the third of five files, so the batch fails in the middle. The sources of the first
    // two must still be in place afterwards, just like those that were never reached.
    tree.writeFile(kSetFolder + "staged/" + kThird + ".wav", "in the way");
    EXPECT_EQ(errorText([&] { store.addEdits(batch, kSet); }),
              "I/O error: Staged destination already exists.");
    for (const auto &[entry, source] : batch)
        EXPECT_TRUE(QFile::exists(source)) << source.toStdString();
    EXPECT_TRUE(edits().isEmpty());
    QFile::remove(tree.path(kSetFolder + "staged/" + kThird + ".wav"));

    QList<std::pair<EditEntry, QString>> clash = batch;
    // Differs from the first entry's target only in case. The clash lies within the batch itself,
    // as the manifest is still empty, and the message quotes the path as the caller wrote it.
    clash[1].first.targetRelativePath = "/SAMPLES/new-" + kFirst + ".WAV";
    EXPECT_EQ(errorText([&] { store.addEdits(clash, kSet); }),
              "Mode invariant violated: Target path already used by another pending edit: "
              "/SAMPLES/new-" +
                  kFirst + ".WAV");

    // The card's file system takes final and medial sigma for one letter, as renaming does.
    QList<std::pair<EditEntry, QString>> folded = batch;
    // Plain lower-casing keeps U+03C2 and U+03C3 apart; only case folding, which maps both to
    // U+03C3, finds this clash.
    folded[0].first.targetRelativePath = QStringLiteral("/Samples/\u03c2.wav");
    folded[1].first.targetRelativePath = QStringLiteral("/Samples/\u03c3.wav");
    EXPECT_EQ(errorText([&] { store.addEdits(folded, kSet); }),
              QStringLiteral("Mode invariant violated: Target path already used by another "
                             "pending edit: /Samples/\u03c3.wav"));

    // The returned paths follow the order of the batch, so index 2 belongs to the third edit. Five
    // edits cost one save and one signal, and the refused batches above sent none.
    const QStringList staged = store.addEdits(batch, kSet);
    ASSERT_EQ(staged.size(), 5);
    EXPECT_EQ(staged[2], stagedPath(kThird));
    EXPECT_EQ(edits().size(), 5);
    EXPECT_EQ(changes.size(), 1);

    // Only pending targets count; the same ids or names never pass.
    store.markApplied(uuid(kFirst), kSet);
    // Takes the target of the first edit, which was applied just above and so no longer claims it.
    // Its own id and staged name are new; the call after it reuses the old ones and is refused.
    const EditEntry again =
        newFile("66666666-6666-6666-6666-666666666666", "/Samples/new-" + kFirst + ".wav");
    EXPECT_NO_THROW(store.addEdits({{again, finished("again")}}, kSet));
    EXPECT_EQ(errorText([&] {
                  store.addEdits({{batch[0].first, finished("x")}}, kSet);
              }),
              "Mode invariant violated: An edit with this ID or staged file name already exists.");
}

TEST_F(StoreTest, StagingFromAnotherFileSystemAndItsRollback)
{
    QString whyNot;
    // A rename cannot cross file systems, so staging from this mount has to copy the bytes and
    // then delete the source. Where mounting is not possible the test is skipped.
    const auto mount = test::ScopedMount::fileSystem("tmpfs", tree.mkdir("tmpfs"), &whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot.toStdString();
    const QString one = tree.writeFile("tmpfs/one", "first");
    const QString two = tree.writeFile("tmpfs/two", "second");
    EXPECT_EQ(store.addEdit(test::trimEdit(kFirst), one, kSet), stagedPath(kFirst));
    EXPECT_FALSE(QFile::exists(one));
    EXPECT_EQ(tree.read(kSetFolder + "staged/" + kFirst + ".wav"), "first");

    // Another process writes between this store's load and its rename: the save is stale and
    // the file goes back to its folder.
    const EditManifestStore raced(tree.root(), [&] {
        // The added space leaves the JSON valid and its meaning unchanged, so the store must
        // notice that the file changed, not that its contents conflict.
        tree.writeFile(kSetFolder + "manifest.json", tree.read(kSetFolder + "manifest.json") + " ");
    });
    EXPECT_EQ(errorText([&] { raced.addEdit(test::trimEdit(kSecond), two, kSet); }),
              "Manifest was modified by another writer \u2014 reload and retry.");
    // By the time the save fails the file may already have left its folder, so its bytes are
    // checked as well as its presence.
    EXPECT_EQ(tree.read("tmpfs/two"), "second");
    EXPECT_FALSE(QFile::exists(stagedPath(kSecond)));
    // Looks for temporary files left by the move. Some of the patterns start with a dot, so hidden
    // files have to be listed too.
    EXPECT_TRUE(QDir(tree.path(kSetFolder + "staged"))
                    .entryList({"move-*", ".*.copy-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST_F(StoreTest, ReplacingPutsTheNewEditInTheOldPlace)
{
    stageNew(kFirst, "/Samples/new.wav");
    store.addEdit(test::trimEdit(kSecond), finished(kSecond), kSet);
    store.writeCommitMarker(uuid(kFirst), kSet);

    // The replacement keeps the old edit's id but needs its own staged name, because both files
    // exist until the manifest has switched to the new one. The variants below each break one
    // rule.
    EditEntry replacement = newFile(kFirst, "/Samples/newer.wav");
    replacement.stagedFileName = "replacement.wav";
    EditEntry applied = replacement;
    applied.appliedAt = QDateTime::currentDateTimeUtc();
    EditEntry sameName = newFile(kFirst, "/Samples/newer.wav");
    EditEntry takenName = replacement;
    takenName.stagedFileName = kSecond + ".wav";
    const QString source = finished("replacement");
    EXPECT_EQ(errorText([&] { store.replaceEdit(uuid(kThird), replacement, source, kSet); }),
              "Manifest not found.");
    EXPECT_EQ(errorText([&] { store.replaceEdit(uuid(kFirst), applied, source, kSet); }),
              "Mode invariant violated: A replacement edit must be pending.");
    EXPECT_EQ(errorText([&] { store.replaceEdit(uuid(kFirst), sameName, source, kSet); }),
              "Mode invariant violated: Replacement must use a new staged file name.");
    EXPECT_EQ(
        errorText([&] { store.replaceEdit(uuid(kFirst), takenName, source, kSet); }),
        "Mode invariant violated: Replacement edit ID or staged file name is already in use.");

    // Uses the source that the four refusals above were given, so this success also shows they
    // left it alone.
    EXPECT_EQ(store.replaceEdit(uuid(kFirst), replacement, source, kSet),
              tree.path(kSetFolder + "staged/replacement.wav"));
    // The new entry sits at index 0, where the old one was, and not behind the second edit. The
    // old staged file is gone, and so is the marker, which named the previous target.
    EXPECT_EQ(edits()[0], replacement);
    EXPECT_EQ(edits().size(), 2);
    EXPECT_FALSE(QFile::exists(stagedPath(kFirst)));
    EXPECT_FALSE(QFile::exists(markerPath(kFirst)));

    store.markApplied(uuid(kFirst), kSet);
    EditEntry late = replacement;
    late.stagedFileName = "late.wav";
    EXPECT_EQ(errorText([&] { store.replaceEdit(uuid(kFirst), late, finished("late"), kSet); }),
              "Mode invariant violated: Applied edits cannot be replaced.");
}

TEST_F(StoreTest, ReplacingWhenTheOldFileIsGoneStillSucceeds)
{
    store.addEdit(test::trimEdit(kFirst), finished(kFirst), kSet);
    // Takes the old file away behind the store's back. Its deletion then fails, but by that time
    // the replacement is already saved, so the failure is only logged.
    QFile::remove(stagedPath(kFirst));
    EditEntry replacement = test::trimEdit(kFirst);
    replacement.stagedFileName = "replacement.wav";
    testing::internal::CaptureStdout();
    store.replaceEdit(uuid(kFirst), replacement, finished("r"), kSet);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 tests for a prefix. The system's error text follows it and is not
    // compared.
    EXPECT_EQ(out.rfind("[EditManifestStore] replaceEdit: could not delete old staged file " +
                            kFirst.toStdString() + ".wav: ",
                        0),
              0u)
        << out;
}

// MARK: settling and changing

TEST_F(StoreTest, MarkingAppliedSettlesTheEditAndItsFiles)
{
    stageNew(kFirst, "/Samples/new.wav");
    store.recordApplyError(uuid(kFirst), "first", kSet);
    // A later error replaces the earlier one; they are not collected.
    store.recordApplyError(uuid(kFirst), "second", kSet);
    EXPECT_EQ(edits()[0].applyError, "second");
    store.writeCommitMarker(uuid(kFirst), kSet);
    changes.clear();

    // One second of slack for a stored time that drops fractions: applied at 12:00:05.7 and read
    // back as 12:00:05, it is still after 12:00:04.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    store.markApplied(uuid(kFirst), kSet);
    EXPECT_EQ(changes.size(), 2); // the save and the marker
    EXPECT_GE(*edits()[0].appliedAt, before);
    EXPECT_FALSE(edits()[0].applyError);
    EXPECT_FALSE(QFile::exists(stagedPath(kFirst)));
    EXPECT_FALSE(QFile::exists(markerPath(kFirst)));
    EXPECT_EQ(store.appliedTargets(kSet), QStringList{"/Samples/new.wav"});

    testing::internal::CaptureStdout();
    // Marking an applied edit again is not an error. Its staged file has already gone, so the
    // deletion fails and is logged.
    store.markApplied(uuid(kFirst), kSet);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                  "[EditManifestStore] markApplied: could not delete staged file " +
                      kFirst.toStdString() + ".wav: ",
                  0),
              0u);
    changes.clear();
    store.recordApplyError(uuid(kFirst), "late", kSet); // applied: nothing written
    // Recording an error for an unknown edit is silently ignored, whereas marking one applied
    // throws.
    store.recordApplyError(uuid(kThird), "unknown", kSet);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(errorText([&] { store.markApplied(uuid(kThird), kSet); }), "Manifest not found.");
}

TEST_F(StoreTest, DiscardingRemovesTheEditWhateverItsState)
{
    stageNew(kFirst, "/Samples/new.wav");
    stageNew(kSecond, "/Samples/other.wav");
    store.markApplied(uuid(kSecond), kSet);
    store.writeCommitMarker(uuid(kFirst), kSet);
    changes.clear();
    // An id that is not in the manifest is ignored: no error, no save and no signal.
    store.discardEdit(uuid(kThird), kSet);
    EXPECT_EQ(changes.size(), 0);

    store.discardEdit(uuid(kFirst), kSet);
    store.discardEdit(uuid(kSecond), kSet); // its staged file is already gone
    EXPECT_TRUE(edits().isEmpty());
    EXPECT_FALSE(QFile::exists(stagedPath(kFirst)));
    EXPECT_FALSE(QFile::exists(markerPath(kFirst)));

    stageNew(kThird, "/Samples/third.wav");
    // Root ignores a folder's permission bits, so with that privilege in force the 0500 below
    // would not stop the deletion.
    const test::NoAccessOverride asUser;
    ::chmod(QFile::encodeName(tree.path(kSetFolder + "staged")).constData(), 0500);
    // The text is kept and compared only after the permissions are back, so the folder can be
    // deleted again even if a check fails. The entry leaves the manifest although its file could
    // not be removed.
    const QString text = errorText([&] { store.discardEdit(uuid(kThird), kSet); });
    ::chmod(QFile::encodeName(tree.path(kSetFolder + "staged")).constData(), 0700);
    EXPECT_EQ(text, "I/O error: Edit was discarded, but staged cleanup failed: Permission denied");
    EXPECT_TRUE(edits().isEmpty());
}

TEST_F(StoreTest, RenamingATarget)
{
    stageNew(kFirst, "/Samples/new.wav");
    stageNew(kSecond, "/Samples/kick.wav");
    // An applied target is free again, so it is not this edit that blocks "/samples/Kick.wav"
    // below. The pending overwrite of the same file, added next, does, because an overwrite claims
    // the path of its source.
    store.markApplied(uuid(kSecond), kSet);
    store.addEdit(test::trimEdit(kThird), finished(kThird), kSet);
    store.recordApplyError(uuid(kFirst), "failed", kSet);
    store.writeCommitMarker(uuid(kFirst), kSet);

    EXPECT_EQ(errorText([&] { store.renameEditTarget(uuid(kFirst), "Samples/x.wav", kSet); }),
              "Invalid path: Samples/x.wav");
    // A doubled slash is refused here, while convertToSaveAsNew accepts one and collapses it.
    EXPECT_EQ(errorText([&] { store.renameEditTarget(uuid(kFirst), "/Samples//x.wav", kSet); }),
              "Invalid path: /Samples//x.wav");
    EXPECT_EQ(errorText([&] { store.renameEditTarget(uuid(kFirst), "/samples/Kick.wav", kSet); }),
              "Mode invariant violated: Target path already used by another pending edit: "
              "/samples/Kick.wav");
    EXPECT_EQ(errorText([&] { store.renameEditTarget(uuid(kThird), "/Samples/y.wav", kSet); }),
              "Mode invariant violated: renameEditTarget only allowed on saveAsNew edits");
    // Differs from the edit's own source only in case, which on the card would be the same file.
    EXPECT_EQ(errorText([&] {
                  store.renameEditTarget(uuid(kFirst), "/samples/" + kFirst + ".WAV", kSet);
              }),
              "Mode invariant violated: saveAsNew requires a different target path");
    // An unknown id is ignored here, unlike in convertToSaveAsNew, which throws for one.
    EXPECT_NO_THROW(store.renameEditTarget(uuid("99999999-9999-9999-9999-999999999999"),
                                           "/Samples/z.wav", kSet));

    // An "e" followed by the combining accent U+0301. The store saves the composed form, the
    // single character U+00E9, so both spellings of a name end up as one target.
    const QString decomposed = QString("/Samples/caf") + QChar(u'e') + QChar(0x301) + ".wav";
    store.renameEditTarget(uuid(kFirst), decomposed, kSet);
    const EditEntry renamed = edits()[0];
    EXPECT_EQ(renamed.targetRelativePath, QString("/Samples/caf") + QChar(0xe9) + ".wav");
    // The recorded error and the marker both belonged to the old target, so a successful rename
    // drops them.
    EXPECT_FALSE(renamed.applyError);
    EXPECT_FALSE(QFile::exists(markerPath(kFirst)));
}

TEST_F(StoreTest, ConvertingAnOverwriteIntoANewFile)
{
    EditEntry overwrite = test::trimEdit(kFirst);
    // Set so that the check after the conversion proves the fingerprint is cleared and was not
    // simply absent.
    overwrite.sourceFingerprint = FileFingerprint{4, std::nullopt, "ab"};
    store.addEdit(overwrite, finished(kFirst), kSet);
    stageNew(kSecond, "/Samples/taken.wav");

    // One path outside /Samples/, one equal to the edit's own source, and one that differs only in
    // case from the target of the second edit.
    const struct {
        QString target;
        QString text;
    } refusals[] = {
        {"/Songs/x.wav", "Invalid path: Choose a .wav filename inside /Samples/."},
        {"/Samples/kick.wav", "Invalid path: Target filename must differ from source."},
        {"/samples/TAKEN.wav", "Invalid path: A pending edit already targets this path."},
    };
    for (const auto &r : refusals)
        EXPECT_EQ(errorText([&] { store.convertToSaveAsNew(uuid(kFirst), r.target, kSet); }),
                  r.text);
    EXPECT_EQ(errorText([&] { store.convertToSaveAsNew(uuid(kThird), "/Samples/y.wav", kSet); }),
              "Manifest not found.");
    EXPECT_EQ(errorText([&] { store.convertToSaveAsNew(uuid(kSecond), "/Samples/y.wav", kSet); }),
              "Mode invariant violated: Only a pending Replace Original can become Save as New.");

    // The conversion changes only the manifest entry. The doubled slash is collapsed, and the
    // staged file keeps its name and place, so nothing has to be staged again.
    store.convertToSaveAsNew(uuid(kFirst), "/Samples//kick_new.wav", kSet);
    const EditEntry converted = edits()[0];
    EXPECT_EQ(converted.mode, EditMode::saveAsNew);
    EXPECT_EQ(converted.targetRelativePath, "/Samples/kick_new.wav");
    EXPECT_TRUE(converted.affectedSongs.isEmpty());
    EXPECT_FALSE(converted.sourceFingerprint);
    EXPECT_EQ(converted.stagedFileName, kFirst + ".wav");
    EXPECT_TRUE(QFile::exists(stagedPath(kFirst)));
}

// MARK: launch clean-up

// A set with one pending and one applied edit, and in its staging folder: both their files,
// an orphan file, an orphan folder with contents and a hidden file.
class StagedCleanupTest : public StoreTest
{
protected:
    StagedCleanupTest()
    {
        // Writes the manifest directly because marking an edit applied through the store would
        // delete its staged file. Here that file must exist, to show that clean-up spares names
        // held by applied edits too.
        QJsonObject applied = test::trimEditJson(kFirst);
        applied.insert("appliedAt", "2025-01-03T00:00:00Z");
        tree.writeFile(kSetFolder + "manifest.json",
                       test::manifestJson(2, kSet, {applied, test::trimEditJson(kSecond)}));
        for (const QString &name :
             {kFirst + ".wav", kSecond + ".wav", QString("orphan.wav"), QString(".hidden.wav")})
            tree.writeFile(staged + name, "wave");
        tree.writeFile(staged + "old-folder/part.wav", "wave");
    }

    // Sorted by name, so the expected lists must be too. Hidden and system entries are included
    // because otherwise a wrongly deleted hidden file would go unnoticed.
    QStringList left() const
    {
        return QDir(tree.path(staged))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    // A clean-up that starts well after the files above were written.
    static QDateTime later() { return QDateTime::currentDateTimeUtc().addSecs(60); }

    // Its initialiser runs before the constructor's body, which already uses it.
    const QString staged = kSetFolder + "staged/";
};

TEST_F(StagedCleanupTest, RemovesOnlyWhatNoEditNames)
{
    store.cleanupOrphanedStagedFiles(kSet, later());
    // The hidden file stays although no edit names it; the orphan file and the folder with its
    // contents are gone.
    EXPECT_EQ(left(), QStringList({".hidden.wav", kFirst + ".wav", kSecond + ".wav"}));

    // A set without a staging folder, or without a manifest and staging folder, is left alone.
    EXPECT_NO_THROW(store.cleanupOrphanedStagedFiles("M8_OTHER", later()));
    EXPECT_FALSE(tree.exists(".edits/M8_OTHER"));
}

TEST_F(StagedCleanupTest, LeavesEntriesChangedAfterTheCleanupStarted)
{
    // Everything here was written after a clean-up that started a minute ago: being staged.
    store.cleanupOrphanedStagedFiles(kSet, QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_EQ(left(), QStringList({".hidden.wav", kFirst + ".wav", kSecond + ".wav", "old-folder",
                                   "orphan.wav"}));
}

TEST_F(StagedCleanupTest, FailsOnAnUnreadableManifestOrALinkInTheStorage)
{
    struct Case {
        const char *name;
        // Receives the tree as an argument because each case damages a fresh one, not the
        // fixture's.
        std::function<void(test::TestTree &)> arrange;
        QString error;
    };
    const Case cases[] = {
        {"broken manifest",
         [](test::TestTree &t) { t.writeFile(kSetFolder + "manifest.json", "{"); },
         "Failed to decode manifest: "},
        {"linked orphan",
         [](test::TestTree &t) {
             t.symlink(t.path("outside.wav"), kSetFolder + "staged/linked.wav");
         },
         "Edit storage contains a symbolic link: "},
        {"linked set folder",
         [](test::TestTree &t) {
             // Moves the real folder aside and puts a link in its place, so that the link is a
             // parent of everything the clean-up would touch.
             QDir(t.path(".edits")).rename("M8_ABCD1234", "real");
             t.symlink(t.path(".edits/real"), ".edits/M8_ABCD1234");
         },
         "Edit storage contains a symbolic link: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestTree fresh;
        fresh.writeFile("outside.wav", "keep");
        fresh.writeFile(kSetFolder + "manifest.json",
                        test::manifestJson(2, kSet, {test::trimEditJson(kSecond)}));
        fresh.writeFile(staged + "orphan.wav", "wave");
        c.arrange(fresh);
        const EditManifestStore linked(fresh.root());
        EXPECT_TRUE(errorText([&] {
                        linked.cleanupOrphanedStagedFiles(kSet, later());
                    }).startsWith(c.error));
        // The clean-up must not delete through the link, so the file it points to has to survive.
        EXPECT_TRUE(fresh.exists("outside.wav"));
    }
}

TEST_F(StagedCleanupTest, AnOrphanThatCannotBeRemovedIsReportedAndTheRestGoes)
{
    // Deleting a file needs write permission on its folder. With 0500 on old-folder its part.wav
    // cannot be removed, so the folder stays too, provided the process does not have root's
    // override.
    const test::NoAccessOverride asUser;
    ::chmod(QFile::encodeName(tree.path(staged + "old-folder")).constData(), 0500);
    testing::internal::CaptureStdout();
    store.cleanupOrphanedStagedFiles(kSet, later());
    const std::string out = testing::internal::GetCapturedStdout();
    ::chmod(QFile::encodeName(tree.path(staged + "old-folder")).constData(), 0700);

    // The whole output is compared, so exactly one failure may be logged. orphan.wav is missing
    // from the list below, which shows that the failure did not stop the clean-up.
    EXPECT_EQ(out, "[EditManifestStore] cleanupOrphanedStagedFiles: could not remove old-folder: "
                   "Permission denied\n");
    EXPECT_EQ(left(),
              QStringList({".hidden.wav", kFirst + ".wav", kSecond + ".wav", "old-folder"}));
}

} // namespace
} // namespace quillo::edit_store_operations
