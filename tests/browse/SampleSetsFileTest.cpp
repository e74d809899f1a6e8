/*
 * Checks SampleSetStore against real files: which documents load, how changes reach the disk, and
 * what a kill during a write leaves behind. Tests build JSON text or sets, hand the path to a
 * store, change it, and then read the bytes or open a second store on the same path to see what
 * was truly saved. Writes finish in the background, so settle() has to come between a change and
 * any look at the disk. The kill test runs this same binary again as a child, which finds its file
 * and kill point in two environment variables. The parent then inspects the folder that the child
 * left.
 */
#include "browse/SampleSetStore.h"
#include "core/ProcessRunner.h"
#include "edits/EditJson.h"
#include "support/ChildKill.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "BrowseSetsFixture.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

namespace quillo {
namespace {

using A = SampleEditStore::Availability;
using Result = SampleSetStore::AddResult;

// These texts are compared whole with loadError(), so a change of wording in the store has to be
// made here too.
const QString kNewer = QStringLiteral("SETS ARE FROM A NEWER QUILLO");
const QString kUnreadable = QStringLiteral("SETS COULD NOT BE READ");
const QString kFileUnreadable = QStringLiteral("SETS FILE COULD NOT BE READ");

// The parent sets both variables around the child's run, and the child reads them. The first holds
// the path of the sets file, the second the kill point, such as "3:500".
const char *const kKillFileVariable = "QUILLO_SETS_KILL_FILE";
const char *const kKillAtVariable = "QUILLO_SETS_KILL_AT";

// A set document around `sets` (JSON text of an array) with `version` (JSON text).
QByteArray document(const QByteArray &version, const QByteArray &sets = "[]",
                    const QByteArray &more = {})
{
    // The arguments go in as raw JSON, so a caller can break the types: document("2", "5") gives
    // {"version": 2, "sets": 5}. Text in `more` follows the array directly and has to bring its
    // own leading comma.
    return "{\"version\": " + version + ", \"sets\": " + sets + more + "}";
}

// The id is put between quotes unchecked, so "drums" makes a set whose id is no UUID. `items` and
// `children` have to be JSON arrays as text.
QByteArray setJson(const QByteArray &id, const QByteArray &items = "[]",
                   const QByteArray &children = "[]")
{
    return "{\"id\": \"" + id +
           "\", \"name\": \"Drums\", \"createdAt\": \"2024-03-01T12:00:00Z\", \"children\": " +
           children + ", \"items\": " + items + "}";
}

// `members` is added straight after the date, so it is either empty or starts with a comma. Empty
// gives an item without a kind.
QByteArray itemJson(const QByteArray &members)
{
    return "{\"id\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\", \"addedAt\": "
           "\"2024-03-01T12:00:00Z\"" +
           members + "}";
}

const QByteArray kSetID = "11111111-2222-3333-4444-555555555555";

// Waits until the store has no write queued or running and its results have arrived.
void settle(const SampleSetStore &store)
{
    // A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_TRUE(test::waitUntil([&] { return !store.isSaving(); }));
    // The count covers the whole process, not just this store. Once it is zero, the
    // processEvents() below delivers the results still queued for this thread.
    ASSERT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
}

// MARK: reading

TEST(SampleSetsFileTest, DocumentsLoadOrGiveTheirTextAndRefusedChangesLeaveTheBytes)
{
    const QByteArray validItem = itemJson(", \"kind\": \"mac\", \"path\": \"/music/a.wav\"");
    // An `error` of nullopt means the document loads, and `sets` counts top-level sets only. The
    // version is judged before the rest: version 2 with "sets": 5 reports a newer version, not
    // unreadable sets. The pad of 17 << 20 is 17,825,792 bytes, above the 16,777,216 of 16 MiB.
    // Unknown members and nulls load, and so do ".." parts, which are turned away only when the
    // item's file is located.
    const struct {
        const char *name;
        QByteArray bytes;
        std::optional<QString> error;
        qsizetype sets;
    } cases[] = {
        {"version 1", document("1", "[" + setJson(kSetID, "[" + validItem + "]") + "]"),
         std::nullopt, 1},
        {"version 0", document("0", "[" + setJson(kSetID) + "]"), std::nullopt, 1},
        {"version 2", document("2", "[" + setJson(kSetID) + "]"), kNewer, 0},
        {"version 2 and nothing else readable", document("2", "5"), kNewer, 0},
        {"version as text", document("\"1\""), kUnreadable, 0},
        {"version with a fraction", document("1.5"), kUnreadable, 0},
        {"no version", "{\"sets\": []}", kUnreadable, 0},
        {"top level array", "[{\"version\": 1, \"sets\": []}]", kUnreadable, 0},
        {"not JSON", "{\"version\": 1,", kUnreadable, 0},
        {"set without children",
         document("1", "[{\"id\": \"" + kSetID +
                           "\", \"name\": \"A\", \"createdAt\": \"2024-03-01T12:00:00Z\", "
                           "\"items\": []}]"),
         kUnreadable, 0},
        {"unknown kind",
         document("1", "[" + setJson(kSetID, "[" + itemJson(", \"kind\": \"cloud\"") + "]") + "]"),
         kUnreadable, 0},
        {"item without kind", document("1", "[" + setJson(kSetID, "[" + itemJson("") + "]") + "]"),
         kUnreadable, 0},
        {"date with a space",
         document("1", "[" + setJson(kSetID).replace("T12:00:00Z", " 12:00:00") + "]"), kUnreadable,
         0},
        {"id that is no UUID", document("1", "[" + setJson("drums") + "]"), kUnreadable, 0},
        {"bookmark that is no Base64",
         document(
             "1",
             "[" +
                 setJson(kSetID, "[" + itemJson(", \"kind\": \"mac\", \"bookmark\": \"*\"") + "]") +
                 "]"),
         kUnreadable, 0},
        {"item without path, nulls and unknown members",
         document("1",
                  "[" +
                      setJson(kSetID, "[" +
                                          itemJson(", \"kind\": \"mac\", \"path\": null, "
                                                   "\"colour\": \"red\"") +
                                          "]") +
                      "]",
                  ", \"targetID\": null, \"extra\": {}"),
         std::nullopt, 1},
        {"backup item with \"..\" parts",
         document("1", "[" +
                           setJson(kSetID, "[" +
                                               itemJson(", \"kind\": \"backup\", "
                                                        "\"setFolder\": \"..\", "
                                                        "\"versionFolder\": \"v\", "
                                                        "\"relativePath\": \"../../x\"") +
                                               "]") +
                           "]"),
         std::nullopt, 1},
        {"over 16 MiB", document("1", "[]", ", \"pad\": \"" + QByteArray(17 << 20, 'x') + "\""),
         kFileUnreadable, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestTree tree;
        const QString path = tree.writeFile(QStringLiteral("Quillo/sets.json"), c.bytes);
        SampleSetStore store(path, {});
        EXPECT_EQ(store.loadError(), c.error);
        EXPECT_EQ(store.sets().size(), c.sets);
        // Documents that loaded accept changes, so the refusals below hold only for those with an
        // error.
        if (!c.error)
            continue;
        // After a failed load the store has to stay read-only. Saving its empty list would wipe
        // out sets that a newer version or a repair could still read.
        EXPECT_FALSE(store.createSet(QStringLiteral("New"), std::nullopt));
        store.setTarget(std::nullopt);
        store.deleteSet(QUuid::fromString(QLatin1String(kSetID)));
        store.renameSet(QUuid::fromString(QLatin1String(kSetID)), QStringLiteral("B"));
        // Without this wait, a write queued by mistake could land after the bytes are compared,
        // and the test would pass.
        settle(store);
        EXPECT_FALSE(store.saveError());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both byte arrays, which for
        // the largest case are over 17 MiB each.
        EXPECT_TRUE(tree.read(QStringLiteral("Quillo/sets.json")) == c.bytes);
    }
}

TEST(SampleSetsFileTest, WhatIsNoRegularFileIsNotReadAndNotReplaced)
{
    test::TestTree tree;
    const QString fifo = tree.path(QStringLiteral("fifo.json"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A store
    // that opened the path without care would hang in its constructor.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = tree.mkdir(QStringLiteral("folder.json"));
    // The link leads to a valid version 1 document, so the refusal can only come from the link
    // itself.
    const QString link =
        tree.symlink(tree.writeFile(QStringLiteral("real.json"), document("1")), "link.json");
    for (const QString &path : {fifo, folder, link}) {
        SCOPED_TRACE(path.toStdString());
        SampleSetStore store(path, {});
        EXPECT_EQ(store.loadError(), kFileUnreadable);
        EXPECT_FALSE(store.createSet(QStringLiteral("New"), std::nullopt));
        settle(store);
    }
    struct stat facts {
    };
    // lstat looks at the name itself. A save that renamed a new file over the FIFO would show up
    // here as a regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &facts), 0);
    EXPECT_TRUE(S_ISFIFO(facts.st_mode));
    // A rename onto the link would have put a plain file in its place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(SampleSetsFileTest, AStaleTargetIsDroppedOnLoad)
{
    test::TestTree tree;
    // The target is a well-formed UUID, but the only set has the id in kSetID. The document is
    // still good, so the load reports no error and just has no target.
    const QString path =
        tree.writeFile(QStringLiteral("sets.json"),
                       document("1", "[" + setJson(kSetID) + "]",
                                ", \"targetID\": \"AAAAAAAA-2222-3333-4444-555555555555\""));
    SampleSetStore store(path, {});
    EXPECT_FALSE(store.loadError());
    EXPECT_FALSE(store.targetID());
}

// MARK: writing

TEST(SampleSetsFileTest, TheFirstChangeWritesTheFolderAndARoundTrippingDocument)
{
    test::TestTree tree;
    // Neither data nor Quillo exists yet, so the first save has to create both levels.
    const QString path = tree.path(QStringLiteral("data/Quillo/sets.json"));
    SampleSetStore store(path, {});
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(store.sets().isEmpty());
    // Loading from a missing file is an empty start without an error, and it writes nothing until
    // there is a change.
    EXPECT_FALSE(QFile::exists(path));

    const QUuid top = *store.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid child = *store.createSet(QStringLiteral("Kicks"), top);
    // The name is spelled with a plain e followed by the combining accent U+0301, so the round
    // trip also covers decomposed text.
    SetItem mac = macItem(QString::fromUtf8("/music/Cre\u0301me.wav"));
    // The length is passed because the first byte is zero. Without it the array would end there
    // and be empty.
    mac.bookmark = QByteArray("\x00\x01bookmark", 10);
    FileFingerprint fingerprint;
    fingerprint.size = 4;
    // 64 characters is the length of a SHA-256 digest in hex.
    fingerprint.sha256 = QString(64, u'a');
    fingerprint.modified = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    mac.fingerprint = fingerprint;
    mac.volume = VolumeLocation{QStringLiteral("6BFF-9663"), QStringLiteral("Kits/a.wav")};
    EXPECT_EQ(store.addItem(mac, child), Result::added);
    // One item sits in the child and one in its parent, so the round trip covers items at both
    // levels.
    EXPECT_EQ(store.addItem(backupItem("M8_1", "v1", "/Samples/k.wav"), top), Result::added);
    store.setTarget(child);
    settle(store);
    EXPECT_FALSE(store.saveError());

    const QByteArray bytes = tree.read(QStringLiteral("data/Quillo/sets.json"));
    EXPECT_TRUE(bytes.contains("\"version\": 1"));
    // The line break after the bracket shows that the document is written indented, with the child
    // set inside its parent.
    EXPECT_TRUE(bytes.contains("\"children\": [\n"));
    EXPECT_TRUE(bytes.contains("\"targetID\": \"" + EditJson::uuidText(child).toLatin1() + "\""));
    // Members come in alphabetical order: sets, targetID, version. The checks above have already
    // found targetID and version, so neither index below is the -1 of a missing text.
    EXPECT_LT(bytes.indexOf("\"sets\""), bytes.indexOf("\"targetID\""));
    EXPECT_LT(bytes.indexOf("\"targetID\""), bytes.indexOf("\"version\""));
    // The backup item carries no bookmark and no path.
    EXPECT_EQ(bytes.count("\"bookmark\""), 1);
    EXPECT_EQ(bytes.count("\"path\""), 2); // the item's and its volume's

    // A second store knows only what is on disk, so agreement with the first shows that nothing
    // was lost in writing or reading.
    SampleSetStore again(path, {});
    EXPECT_FALSE(again.loadError());
    EXPECT_TRUE(sameSets(again.sets(), store.sets()));
    EXPECT_EQ(again.targetID(), child);
}

TEST(SampleSetsFileTest, AFailedWriteKeepsTheChangeAndTheNextOneClearsTheError)
{
    test::TestTree tree;
    const QString blocker = tree.path(QStringLiteral("blocker"));
    // The store is built while the folder is merely missing, which is no load error. Only then is
    // a file put where the folder has to go, so that each save fails.
    SampleSetStore store(blocker + QStringLiteral("/sets.json"), {});
    EXPECT_FALSE(store.loadError());
    tree.writeFile(QStringLiteral("blocker"), "a file where the folder goes");
    QSignalSpy errors(&store, &SampleSetStore::saveErrorChanged);
    const std::optional<QUuid> id = store.createSet(QStringLiteral("Drums"), std::nullopt);
    ASSERT_TRUE(id);
    settle(store);
    EXPECT_EQ(store.saveError(), QStringLiteral("SETS COULD NOT BE SAVED"));
    // The failed save does not undo the change in memory.
    EXPECT_TRUE(store.findSet(*id));
    // This change fails to save as well, with the error already set.
    EXPECT_TRUE(store.update(*id, [](SampleSet &set) { set.name = QStringLiteral("Loops"); }));
    settle(store);
    EXPECT_EQ(store.findSet(*id)->name, u"Loops");

    // The file has to go before mkdir can use its name.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkdir(blocker));
    // Freeing the path saves nothing by itself. The next change starts the write that succeeds.
    store.renameSet(*id, QStringLiteral("Hats"));
    settle(store);
    EXPECT_FALSE(store.saveError());
    // Two signals for three writes: one when the first failure sets the error and one when the
    // last write clears it. The second failure leaves the text as it was and is not signalled.
    EXPECT_EQ(errors.count(), 2);
    // The file now holds the whole state, including the set whose creation could not be saved at
    // the time.
    EXPECT_TRUE(
        sameSets(SampleSetStore(blocker + QStringLiteral("/sets.json"), {}).sets(), store.sets()));
}

TEST(SampleSetsFileTest, ManyQuickChangesLeaveTheNewestStateOnDisk)
{
    test::TestTree tree;
    const QString path = tree.path(QStringLiteral("sets.json"));
    SampleSetStore store(path, {});
    const QUuid id = *store.createSet(QStringLiteral("Drums"), std::nullopt);
    // With the create before and the rename after, 202 changes are made without waiting for a
    // write. An older state that finished late must not overwrite the newest.
    for (int n = 0; n < 200; ++n)
        store.addItem(macItem(QStringLiteral("/music/%1.wav").arg(n)), id);
    // The rename trims white space at both ends, so the stored name is "Last".
    store.renameSet(id, QStringLiteral("  Last\n"));
    settle(store);
    const SampleSetStore again(path, {});
    EXPECT_TRUE(sameSets(again.sets(), store.sets()));
    EXPECT_EQ(again.findSet(id)->name, u"Last");
    // The paths all differ, from 0.wav to 199.wav, so none is turned down as already in the set.
    EXPECT_EQ(again.findSet(id)->items.size(), 200);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"sets.json"});
}

// MARK: operations

TEST(SampleSetsFileTest, TargetsRenamesAndDeletesFollowTheTree)
{
    test::TestTree tree;
    const QString path = tree.path(QStringLiteral("sets.json"));
    SampleSetStore store(path, {});
    // The tree is A > A1 > A11, with B beside A at the top.
    const QUuid a = *store.createSet(QStringLiteral("A"), std::nullopt);
    const QUuid a1 = *store.createSet(QStringLiteral("A1"), a);
    const QUuid a11 = *store.createSet(QStringLiteral("A11"), a1);
    const QUuid b = *store.createSet(QStringLiteral("B"), std::nullopt);
    settle(store);

    // An unknown parent refuses the new set instead of placing it at the top.
    EXPECT_FALSE(store.createSet(QStringLiteral("Lost"), QUuid::createUuid()));
    EXPECT_EQ(SampleSet::namePath(store.sets(), {}, a11), (QStringList{"A", "A1", "A11"}));
    EXPECT_FALSE(SampleSet::namePath(store.sets(), {}, QUuid::createUuid()));

    // A target has to name a set that exists. An unknown id is ignored, and there is still no
    // target.
    store.setTarget(QUuid::createUuid());
    EXPECT_FALSE(store.targetID());
    store.setTarget(a11);
    EXPECT_EQ(store.targetID(), a11);
    // The name is empty once trimmed, so the rename is ignored and "B" stays.
    store.renameSet(b, QStringLiteral(" \n "));
    EXPECT_EQ(store.findSet(b)->name, u"B");
    store.renameSet(b, QStringLiteral("\tBass "));
    EXPECT_EQ(store.findSet(b)->name, u"Bass");

    // B is not on the path to the target, so the target survives its removal.
    store.deleteSet(b);
    EXPECT_EQ(store.targetID(), a11);
    store.deleteSet(a1); // holds the target below it
    EXPECT_FALSE(store.targetID());
    EXPECT_FALSE(store.findSet(a11));
    EXPECT_EQ(store.sets().size(), 1);
    // Deleting A1 has already cleared the target. Setting A first makes the nullopt below a real
    // change, and the reloaded store has to show it.
    store.setTarget(a);
    store.setTarget(std::nullopt);
    settle(store);
    const SampleSetStore again(path, {});
    EXPECT_TRUE(sameSets(again.sets(), store.sets()));
    EXPECT_FALSE(again.targetID());
}

TEST(SampleSetsFileTest, SameFileRulesAndBackupLocations)
{
    const SetItem kick = backupItem("M8_1", "v1", "Samples/Kick.wav");
    const struct {
        const char *name;
        SetItem other;
        bool same;
    } cases[] = {
        {"letter case", backupItem("M8_1", "v1", "samples/KICK.wav"), true},
        {"backslashes, doubled and trailing slashes",
         backupItem("M8_1", "v1", "\\Samples//Kick.wav/"), true},
        {"other set folder case", backupItem("m8_1", "v1", "Samples/Kick.wav"), false},
        {"other version", backupItem("M8_1", "v2", "Samples/Kick.wav"), false},
        {"a mac item", macItem("Samples/Kick.wav"), false},
    };
    // Each pair is asked both ways, because the answer must not depend on which item is asked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kick.isSameFile(c.other), c.same);
        EXPECT_EQ(c.other.isSameFile(kick), c.same);
    }
    // The first name has e plus U+0301 and the second the single character U+00E9. Backup paths
    // count as equal across the two spellings.
    EXPECT_TRUE(backupItem("M8_1", "v1", QString::fromUtf8("Cre\u0301me.wav"))
                    .isSameFile(backupItem("M8_1", "v1", QString::fromUtf8("Cr\u00e9me.wav"))));
    // Unlike backup paths, mac paths are compared with letter case.
    EXPECT_FALSE(macItem("/music/a.wav").isSameFile(macItem("/music/A.wav")));
    SetItem noPath = macItem("/x");
    noPath.path.reset();
    // An item without a path still equals itself, but a missing path does not match just any path.
    EXPECT_TRUE(noPath.isSameFile(noPath));
    EXPECT_FALSE(noPath.isSameFile(macItem("/x")));

    // The result is base, set folder, version folder and relative path joined by slashes. A
    // leading slash in the relative path is neither doubled nor read as the file system's root.
    EXPECT_EQ(kick.backupFileURL("/b"), QStringLiteral("/b/M8_1/v1/Samples/Kick.wav"));
    EXPECT_EQ(backupItem("M8_1", "v1", "/Samples/a.wav").backupFileURL("/b"),
              QStringLiteral("/b/M8_1/v1/Samples/a.wav"));
    // Each of these would leave the version's folder: from /b/M8_1/v1, "../../../etc/passwd"
    // climbs to /etc/passwd, and "../v1" ends at /b/v1. An empty version would point into the set
    // folder itself. None gives a path, and locateItem returns an empty Found.
    for (const SetItem &outside :
         {backupItem("..", "v1", "a.wav"), backupItem("M8_1", "../v1", "a.wav"),
          backupItem("M8_1", "v1", "../../../etc/passwd"), backupItem("M8_1", "", "a.wav")}) {
        EXPECT_FALSE(outside.backupFileURL("/b"));
        EXPECT_EQ(SampleSetStore::locateItem(outside, "/b"), SampleSetStore::Found{});
    }
    // A version that is absent is refused just like one that is empty.
    SetItem noVersion = kick;
    noVersion.versionFolder.reset();
    EXPECT_FALSE(noVersion.backupFileURL("/b"));
}

TEST(SampleSetsFileTest, AppStorageIsWhatLiesBelowEitherRoot)
{
    // The root itself is not inside. The match stops at whole path parts, so GeneratedOther does
    // not count as Generated. ".." parts are resolved first: /data/x/../Generated/a.wav becomes
    // /data/Generated/a.wav.
    const struct {
        const char *path;
        bool inside;
    } cases[] = {
        {"/data/Generated", false},
        {"/data/Generated/a.wav", true},
        {"/data/Generated/x/y.wav", true},
        {"/data/GeneratedOther/a.wav", false},
        {"/data/x/../Generated/a.wav", true},
        {"/cache/Quillo/chip/a.wav", true},
        {"/cache/a.wav", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isInAppStorage(QString::fromLatin1(c.path), "/data/Generated", "/cache/Quillo"),
                  c.inside)
            << c.path;
}

TEST(SampleSetsFileTest, LocatingGivesTheFileItsAvailabilityOrNothing)
{
    test::TestTree tree;
    SampleSetStore store(tree.path(QStringLiteral("sets.json")), {});
    const QUuid id = *store.createSet(QStringLiteral("A"), std::nullopt);
    const QString here = tree.writeFile(QStringLiteral("here.wav"), "x");
    const SetItem present = macItem(here);
    const SetItem gone = macItem(tree.path(QStringLiteral("gone.wav")));
    const SetItem backup = backupItem("M8_1", "v1", "Samples/k.wav");
    for (const SetItem &item : {present, gone, backup})
        ASSERT_EQ(store.addItem(item, id), Result::added);
    const QString base = tree.path(QStringLiteral("Backups"));
    // The path below the base follows the item's set folder, version folder and relative path,
    // which is where locate() looks.
    tree.writeFile(QStringLiteral("Backups/M8_1/v1/Samples/k.wav"), "k");

    EXPECT_EQ(store.locate(present.id, id, base), (SampleSetStore::Found{here, A::present, {}}));
    // A missing file still gives its path, marked notFound. An empty Found is kept for items that
    // cannot be looked up at all.
    EXPECT_EQ(store.locate(gone.id, id, base),
              (SampleSetStore::Found{*gone.path, A::notFound, {}}));
    EXPECT_EQ(store.locate(backup.id, id, base),
              (SampleSetStore::Found{base + "/M8_1/v1/Samples/k.wav", A::present, {}}));
    // The file is still on disk, but an item is found only through its set, so its removal is
    // enough to give an empty Found.
    store.update(id, [&](SampleSet &set) { set.removeItem(present.id); });
    EXPECT_EQ(store.locate(present.id, id, base), SampleSetStore::Found{});
    // The item exists, but not in the set asked for, and other sets are not searched.
    EXPECT_EQ(store.locate(backup.id, QUuid::createUuid(), base), SampleSetStore::Found{});
    // Lets the background write end before the store and its tree go out of scope.
    settle(store);
}

// MARK: a kill in a write

// The child: writes states 1, 2, … of one set, each once the one before is on disk, and is
// killed inside the write of state n (`write:permille` in kKillAtVariable) once that write has
// put down `permille` thousandths of the bytes the file held before it.
TEST(SampleSetsKillChild, Run)
{
    // In a plain run of the whole suite the variable is unset and this test is skipped.
    if (!qEnvironmentVariableIsSet(kKillFileVariable))
        GTEST_SKIP() << "runs only as the kill test's child";
    const QString path = qEnvironmentVariable(kKillFileVariable);
    const QStringList at = qEnvironmentVariable(kKillAtVariable).split(u':');
    ASSERT_EQ(at.size(), 2);
    const int killedWrite = at[0].toInt();
    SampleSetStore store(path, {});
    ASSERT_FALSE(store.loadError());
    // value(0) gives a default set instead of failing when the list is empty. The parent has saved
    // one set, named "state 0".
    const QUuid id = store.sets().value(0).id;
    for (int state = 1; state <= killedWrite; ++state) {
        // Each state is larger than the one before, so this write goes beyond the limit.
        if (state == killedWrite)
            test::killInsideWriteBeyond(QFileInfo(path).size() * at[1].toInt() / 1000);
        // The name and 500 more items change in a single update, so a file with state n in its
        // name has to hold n * 500 items.
        store.update(id, [&](SampleSet &set) {
            set.name = QStringLiteral("state %1").arg(state);
            for (int n = 0; n < 500; ++n)
                set.items.append(macItem(QStringLiteral("/music/%1-%2.wav").arg(state).arg(n)));
        });
        // Waiting here gives each state its own write. Without it several states could share one,
        // and the kill would hit a different state than the one counted.
        settle(store);
    }
    // Reached only if the child outlives its last write. It then exits with a status other than
    // SIGKILL, and the parent stops at that.
    ADD_FAILURE() << "the write was not killed";
}

TEST(SampleSetsKillTest, AKillInAWriteLeavesTheOldOrANewWholeFile)
{
    // Where each kill lands: in the write of that state, after that many thousandths of the
    // bytes the file held before.
    const struct {
        // The number of the state whose write is killed, counted from 1. State 0 is the parent's
        // own.
        int write;
        // 0 kills at the first byte, while 1000 lets through as many bytes as the whole old file
        // had.
        int permille;
    } points[] = {{1, 0}, {1, 500}, {2, 1000}, {3, 500}, {6, 999}};
    int newest = 0;
    for (const auto &point : points) {
        SCOPED_TRACE(testing::Message() << "write " << point.write << ", " << point.permille);
        test::TestTree tree;
        const QString path = tree.path(QStringLiteral("Quillo/sets.json"));
        {
            // The inner block ends this store before the child opens the same file.
            SampleSetStore first(path, {});
            first.createSet(QStringLiteral("state 0"), std::nullopt);
            settle(first);
        }
        // Stays -1 unless the child's run gives a status, so it cannot pass for SIGKILL by
        // accident.
        int status = -1;
        {
            // The child gets these variables from this process's environment, so they have to be
            // set before it starts.
            test::ScopedEnv file(kKillFileVariable, QFile::encodeName(path));
            const test::ChildTemp temp(tree.root());
            test::ScopedEnv at(kKillAtVariable, QByteArray::number(point.write) + ':' +
                                                    QByteArray::number(point.permille));
            // On Linux /proc/self/exe links to the running binary, so the child is this same test
            // program, with the filter leaving only its own test.
            status = ProcessRunner::shared()
                         .run(QFile::symLinkTarget("/proc/self/exe"),
                              {"--gtest_filter=SampleSetsKillChild.Run"})
                         .status;
        }
        // An ordinary end gives 0 or 1, so this shows that the child died at the kill point and
        // did not skip or fail.
        ASSERT_EQ(status, SIGKILL);
        const SampleSetStore after(path, {});
        ASSERT_FALSE(after.loadError());
        ASSERT_EQ(after.sets().size(), 1);
        const SampleSet &set = after.sets().first();
        // Takes what follows the first space: "state 2" gives 2.
        const int state = set.name.section(u' ', 1).toInt();
        // toInt() gives 0 for text that is no number, so building the name again catches a name
        // that was not of this form.
        EXPECT_EQ(set.name, QStringLiteral("state %1").arg(state));
        // Name and items have to come from the same state. For the point {3, 500} that is "state
        // 2" with 1000 items.
        EXPECT_EQ(set.items.size(), state * 500);
        // The kill came inside the write of the next state: the file holds the state before,
        // and the write's temporary beside it the part written.
        EXPECT_EQ(state, point.write - 1);
        QStringList beside = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
        beside.removeOne(QStringLiteral("sets.json"));
        ASSERT_EQ(beside.size(), 1) << beside.join(u' ').toStdString();
        // The child took its limit from the size of this same file, which the killed write left
        // alone. With an old file of 10,000 bytes, 999 thousandths leave a temporary of 9,990, and
        // 0 leaves an empty one.
        EXPECT_EQ(QFileInfo(QFileInfo(path).path() + u'/' + beside[0]).size(),
                  QFileInfo(path).size() * point.permille / 1000);
        // With the points above this ends at 5, from the kill in write 6.
        newest = std::max(newest, state);
    }
    // The later kills came after some writes had been made.
    EXPECT_GT(newest, 0);
}

} // namespace
} // namespace quillo
