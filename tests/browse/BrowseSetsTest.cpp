/*
 * Checks sample sets from the plain store up to the browse session built on it. The store tests
 * work on a bare SampleSetStore, while the fixture tests change sets through the model or the
 * store, let the workers settle and then compare rows, toasts and stored items. Tests about
 * overlapping rebuilds stop one at the gate, and the undo test moves the clock by hand, so neither
 * depends on real timing. Many case tables run against one shared set, which makes the order of
 * their entries part of the test.
 */
#include "chip/ChipTuneService.h"
#include "core/AppNotifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "BrowseSetsFixture.h"

#include <chrono>

namespace quillo {

namespace {

using A = SampleEditStore::Availability;
using Result = SampleSetStore::AddResult;
using BrowseSetsTest = BrowseSetsFixture;

SavedSampleEdit savedEditOf(const QString &path)
{
    SavedSampleEdit edit;
    // The path is put in the store's standard form, as the edit is looked up by its source path.
    edit.sourcePath = SampleEditStore::standardized(path);
    edit.savedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return edit;
}

// MARK: the store

TEST(SampleSetStoreTest, CreatingSetsTrimsNamesAndRefusesWhatCannotBe)
{
    SampleSetStore store;
    // The surrounding spaces and the newline are dropped, while the letter case stays as typed.
    const std::optional<QUuid> top = store.createSet(QStringLiteral("  Drums\n"), std::nullopt);
    ASSERT_TRUE(top);
    EXPECT_EQ(store.findSet(*top)->name, u"Drums");
    const std::optional<QUuid> child = store.createSet(QStringLiteral("Kicks"), top);
    ASSERT_TRUE(child);
    EXPECT_EQ(store.findSet(*child)->name, u"Kicks");
    // The child hangs below "Drums", so the top level still holds one set.
    EXPECT_EQ(store.sets().size(), 1);

    // A name of white space alone is empty once trimmed, and a parent id that no set has is
    // refused as well.
    EXPECT_FALSE(store.createSet(QStringLiteral(" \n\t"), std::nullopt));
    EXPECT_FALSE(store.createSet(QStringLiteral("Lost"), QUuid::createUuid()));
    // A load error locks the store against creating and updating, but what it already holds can
    // still be read, as the last check shows.
    store.setLoadError(QStringLiteral("THE SETS FILE IS DAMAGED"));
    EXPECT_FALSE(store.createSet(QStringLiteral("Later"), std::nullopt));
    EXPECT_FALSE(store.update(*top, [](SampleSet &set) { set.name = QStringLiteral("x"); }));
    EXPECT_EQ(store.findSet(*top)->name, u"Drums");
}

TEST(SampleSetStoreTest, AddingTheSameFileTwiceIsAlreadyPresent)
{
    SampleSetStore store;
    const QUuid id = *store.createSet(QStringLiteral("A"), std::nullopt);
    auto backup = [](const QString &version, const QString &relative) {
        SetItem item;
        item.id = QUuid::createUuid();
        item.kind = SetItem::Kind::backup;
        item.setFolder = QStringLiteral("M8_1");
        item.versionFolder = version;
        item.relativePath = relative;
        return item;
    };
    // The kind is left at its default, which the cases below rely on to mean a file of this
    // computer.
    auto mac = [](const QString &path) {
        SetItem item;
        item.id = QUuid::createUuid();
        item.path = path;
        return item;
    };
    // The cases share one set and build on each other: the second is a duplicate only because the
    // first was added. A backup file is the same when set folder, version and card path agree,
    // with extra slashes and letter case ignored; another version makes it another file.
    const struct {
        const char *what;
        SetItem item;
        Result expected;
    } cases[] = {
        {"first backup file", backup(QStringLiteral("v1"), QStringLiteral("Samples/a.wav")),
         Result::added},
        {"same card path, other spelling",
         backup(QStringLiteral("v1"), QStringLiteral("/Samples//a.wav/")), Result::alreadyPresent},
        {"same path in another version",
         backup(QStringLiteral("v2"), QStringLiteral("Samples/a.wav")), Result::added},
        {"other letter case", backup(QStringLiteral("v1"), QStringLiteral("Samples/A.wav")),
         Result::alreadyPresent},
        {"file of this computer", mac(QStringLiteral("/music/a.wav")), Result::added},
        {"same file through dots", mac(QStringLiteral("/music/x/../a.wav")),
         Result::alreadyPresent},
    };
    for (const auto &c : cases)
        EXPECT_EQ(store.addItem(c.item, id), c.expected) << c.what;
    // An unknown set and a store with a load error both give refused, which is distinct from
    // alreadyPresent.
    EXPECT_EQ(store.addItem(mac(QStringLiteral("/b.wav")), QUuid::createUuid()), Result::refused);
    store.setLoadError(QStringLiteral("DAMAGED"));
    EXPECT_EQ(store.addItem(mac(QStringLiteral("/c.wav")), id), Result::refused);
    // Three of the six cases were added: a.wav of v1, a.wav of v2 and /music/a.wav. The refused
    // calls left nothing behind.
    EXPECT_EQ(store.findSet(id)->items.size(), 3);
}

TEST(SampleSetStoreTest, ItemsOfSubsetsFollowDepthFirstAndInsertClamps)
{
    SampleSetStore store;
    const QUuid top = *store.createSet(QStringLiteral("Top"), std::nullopt);
    const QUuid a = *store.createSet(QStringLiteral("A"), top);
    const QUuid a1 = *store.createSet(QStringLiteral("A1"), a);
    const QUuid b = *store.createSet(QStringLiteral("B"), top);
    auto item = [](const char *path) {
        SetItem made;
        made.id = QUuid::createUuid();
        made.path = QString::fromLatin1(path);
        return made;
    };
    // The items are added in the order b, a1, top, a, so the expected order can come only from the
    // tree and not from the time of adding.
    for (const auto &[set, path] : {std::pair{b, "/b"}, {a1, "/a1"}, {top, "/t"}, {a, "/a"}})
        ASSERT_EQ(store.addItem(item(path), set), Result::added);

    QStringList order;
    QList<QUuid> holders;
    for (const auto &[held, holder] : store.items(top, true)) {
        order << *held.path;
        holders << holder;
    }
    // A set's own items come before those of its subsets, and A is finished with its child A1
    // before B begins. Each item is paired with the set that really holds it.
    EXPECT_EQ(order, (QStringList{"/t", "/a", "/a1", "/b"}));
    EXPECT_EQ(holders, (QList<QUuid>{top, a, a1, b}));
    EXPECT_EQ(store.items(top, false).size(), 1);
    EXPECT_TRUE(store.items(QUuid::createUuid(), true).isEmpty());

    // This is a copy, so the insertions below do not reach the store.
    SampleSet set = *store.findSet(a);
    const SetItem extra = item("/x");
    // The copy starts as [/a]. Index 99 is clamped to the end and gives [/a, /x]; the repeated id
    // changes nothing, even at another index; -3 is clamped to 0 and gives [/y, /a, /x].
    set.insertItem(extra, 99);
    set.insertItem(extra, 0); // the same id again
    set.insertItem(item("/y"), -3);
    EXPECT_EQ(set.items.size(), 3);
    EXPECT_EQ(*set.items.first().path, u"/y");
    EXPECT_EQ(set.items.last().id, extra.id);
}

TEST(SampleSetStoreTest, TargetChangesOnlyForAnotherExistingSet)
{
    SampleSetStore store;
    QSignalSpy changed(&store, &SampleSetStore::targetIDChanged);
    const QUuid id = *store.createSet(QStringLiteral("A"), std::nullopt);
    // An id that no set has is ignored, so the target stays empty and no signal is sent.
    store.setTarget(QUuid::createUuid());
    EXPECT_FALSE(store.targetID());
    store.setTarget(id);
    store.setTarget(id);
    EXPECT_EQ(store.targetID(), id);
    // Setting the same target twice counts once: of the three calls only the first with a real id
    // changed anything.
    EXPECT_EQ(changed.size(), 1);
}

// MARK: rows of the sets panel

TEST_F(BrowseSetsTest, RowsTellWhereEachFileIsAndWhatItIs)
{
    // The five bytes written here are the size expected for this row further down, as the six
    // bytes of "RIFF.." are for the kick.
    const QString here = tree.writeFile(QStringLiteral("Here/loop 10.wav"), "12345");
    cardFile(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/Kick.wav"), "RIFF..");
    load();
    const QUuid top = makeSet(QStringLiteral("Top"));
    const QUuid sub = makeSet(QStringLiteral("Sub"), top);
    add(top, macItem(here));
    add(top, macItem(tree.path(QStringLiteral("Gone/loop 2.wav"))));
    add(top, backupItem(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/Kick.wav")));
    add(top, backupItem(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/snare.wav")));
    // Chopping ".wav" gives "loop 10 copy.wav", a file that is never written. It sits in the
    // subset, so it must stay out of the first listing.
    add(sub, macItem(here.chopped(4) + QStringLiteral(" copy.wav")));
    edits.save(savedEditOf(here));

    show(top);
    // Names sort with their numbers read as numbers: as plain text "loop 10" would come before
    // "loop 2".
    ASSERT_EQ(rowNames(), (QStringList{"Kick.wav", "loop 2.wav", "loop 10.wav", "snare.wav"}));
    const QList<BrowseSetRow> rows = model->sets().setRows();
    // The entries follow the sorted rows, not the order of adding. A file that is not found has
    // size 0 and the same label whether it was meant to be on a card or on this computer.
    const struct {
        A availability;
        qint64 size;
        const char *label;
        bool edited;
    } expected[] = {
        {A::present, 6, "M8 · 2024-03-01", false},
        {A::notFound, 0, "NOT FOUND", false},
        {A::present, 5, "THIS COMPUTER", true},
        {A::notFound, 0, "NOT FOUND", false},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].node.name.toStdString());
        EXPECT_EQ(rows[i].availability, expected[i].availability);
        EXPECT_EQ(rows[i].node.fileSize, expected[i].size);
        EXPECT_EQ(rows[i].sourceLabel, QString::fromUtf8(expected[i].label));
        EXPECT_EQ(rows[i].isEdited, expected[i].edited);
        EXPECT_EQ(rows[i].setID, top);
    }
    EXPECT_EQ(rows[0].node.url,
              tree.path(QStringLiteral("Backups/M8_1/%1/Samples/Kick.wav").arg(version(1))));
    EXPECT_EQ(rows[0].origin, BrowseOrigin::backup(QStringLiteral("M8_1"), version(1),
                                                   QStringLiteral("Samples/Kick.wav")));

    // Four rows of the set itself and one of its subset make five. The added row names the subset
    // as its holder, which is what a later removal has to act on.
    model->sets().setIncludeSubsets(true);
    settle();
    ASSERT_EQ(model->sets().setRows().size(), 5);
    EXPECT_EQ(model->sets().setRow(here.chopped(4) + QStringLiteral(" copy.wav"))->setID, sub);
}

TEST_F(BrowseSetsTest, RowsSortByAddedNewestFirstKeepingTies)
{
    const QUuid id = makeSet(QStringLiteral("S"));
    add(id, macItem(QStringLiteral("/x/b.wav"), 100));
    add(id, macItem(QStringLiteral("/x/a.wav"), 300));
    add(id, macItem(QStringLiteral("/x/d.wav"), 200));
    add(id, macItem(QStringLiteral("/x/c.wav"), 200));
    // The times run 300, 200, 200, 100. The two files at 200 keep the order in which they were
    // added, d before c, where a tie broken by name would swap them.
    model->sets().setSetSort(BrowseSetSort::added);
    show(id);
    EXPECT_EQ(rowNames(), (QStringList{"a.wav", "d.wav", "c.wav", "b.wav"}));
}

TEST_F(BrowseSetsTest, AnUnchangedRebuildPublishesNothingAndADeletedSetEndsTheSelection)
{
    const QString file = tree.writeFile(QStringLiteral("Here/a.wav"), "abc");
    const QUuid id = makeSet(QStringLiteral("S"));
    add(id, macItem(file));
    show(id);
    // The spy starts after the first rows are shown, so it counts only what the rebuilds below
    // publish.
    QSignalSpy published(&model->sets(), &BrowseSetsModel::setRowsChanged);
    // The file grows from three bytes to six. Neither that nor the new set name counts as a change
    // of the rows.
    tree.writeFile(QStringLiteral("Here/a.wav"), "abcdef"); // only the size changes
    model->sets().rebuildSetRows();
    sets.update(id, [](SampleSet &set) { set.name = QStringLiteral("Renamed"); });
    settle();
    EXPECT_EQ(published.size(), 0);

    // The set goes from the tree, as a reload of the sets file can make it go.
    const QList<SampleSet> others = {*sets.findSet(makeSet(QStringLiteral("Other")))};
    // The spy is attached after "Other" was made, so the one signal expected is the end of the
    // selection when the shown set disappears.
    QSignalSpy selected(&model->sets(), &BrowseSetsModel::selectedSetIDChanged);
    sets.replace(others);
    settle();
    EXPECT_FALSE(model->sets().selectedSetID());
    EXPECT_TRUE(model->sets().setRows().isEmpty());
    EXPECT_EQ(selected.size(), 1);
}

TEST_F(BrowseSetsTest, OnlyTheNewestRebuildPublishes)
{
    const QString slow = tree.writeFile(QStringLiteral("Here/slow.wav"), "s");
    const QString fast = tree.writeFile(QStringLiteral("Here/fast.wav"), "f");
    const QUuid id = makeSet(QStringLiteral("S"));
    add(id, macItem(slow));
    // The name must be set and the gate closed before the selection starts a rebuild, because the
    // locator copies the name when it is made.
    sets.heldName = QStringLiteral("slow.wav");
    sets.gate->close();
    model->selectSampleSet(id); // held while it locates slow.wav
    // A newer rebuild without that item publishes first.
    sets.update(id, [&](SampleSet &set) {
        set.items.clear();
        set.items.append(macItem(fast));
    });
    // Waits for the rows themselves. settle() would not do here, as it needs all pending jobs done
    // while the first rebuild is still at the gate.
    ASSERT_TRUE(test::waitUntil([&] { return rowNames() == QStringList{"fast.wav"}; }));
    // Starts after the newer rows arrived, so a signal seen from here on would be the old rebuild
    // overwriting them with slow.wav.
    QSignalSpy published(&model->sets(), &BrowseSetsModel::setRowsChanged);
    sets.gate->open();
    settle();
    EXPECT_EQ(rowNames(), QStringList{"fast.wav"});
    EXPECT_EQ(published.size(), 0);
}

TEST_F(BrowseSetsTest, ARebuildEndingAfterThePendingEditsAreShownPublishesNothing)
{
    const QString slow = tree.writeFile(QStringLiteral("Here/slow.wav"), "s");
    const QUuid id = makeSet(QStringLiteral("S"));
    add(id, macItem(slow));
    sets.heldName = QStringLiteral("slow.wav");
    sets.gate->close();
    model->selectSampleSet(id); // held while it locates slow.wav
    BackupSet card;
    card.folderName = QStringLiteral("M8_1");
    // Showing the pending edits ends the set selection while its rebuild is still held, so the
    // result has nowhere to go when it comes.
    model->pendingEdits().showPendingEdits(card, nullptr);
    // The gate is still closed here, so the late rebuild cannot publish before the spy listens.
    QSignalSpy published(&model->sets(), &BrowseSetsModel::setRowsChanged);
    sets.gate->open();
    settle();
    EXPECT_FALSE(model->sets().selectedSetID());
    EXPECT_TRUE(model->sets().setRows().isEmpty());
    EXPECT_EQ(published.size(), 0);
    EXPECT_EQ(model->pendingEdits().pendingSetName(), QStringLiteral("M8_1"));
}

// MARK: set actions

TEST_F(BrowseSetsTest, AddingFilesNamesTheSetAndRefusesWhatCannotBeKept)
{
    const QString kick =
        cardFile(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/Kick.wav"));
    const QString loose = tree.writeFile(QStringLiteral("Here/loose.wav"), "l");
    // "Generated" is the folder the fixture gives to the generated-audio store, so this file
    // counts as a render the app made.
    const QString render = tree.writeFile(QStringLiteral("Generated/render.wav"), "g");
    // This file goes into the chip service's own cache folder and not into the test's tree,
    // because the model recognises module samples by that place.
    const QString cached =
        ChipTuneService::chipCacheFolder() + QStringLiteral("/ModuleSamples/k/01.wav");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).path()));
    QFile cachedFile(cached);
    ASSERT_TRUE(cachedFile.open(QIODevice::WriteOnly) && cachedFile.write("c") == 1);
    cachedFile.close();
    load();
    // The version must be the shown one for the kick to be stored as a backup item with its card
    // path.
    model->selectVersion(set(QStringLiteral("M8_1")).versions.first(), set(QStringLiteral("M8_1")));
    const QUuid id = makeSet(QStringLiteral("Drums"));
    auto addTo = [&](const QString &path, const QUuid &setID, bool folder = false) {
        FileNode node;
        node.url = path;
        node.name = path.section(u'/', -1);
        node.isDirectory = folder;
        return toastOf([&](auto done) { model->sets().addItemToSet(node, setID, done); });
    };
    // The order matters: "the same again" needs the first case to have added the file. The toast
    // shows the set name in capitals. A folder is turned down with the same text as an unknown
    // set, even though its set exists.
    const struct {
        const char *what;
        QString path;
        QUuid set;
        bool folder;
        const char *toast;
    } cases[] = {
        {"file of the shown version", kick, id, false, "ADDED TO DRUMS"},
        {"the same again", kick, id, false, "ALREADY IN DRUMS"},
        {"file of this computer", loose, id, false, "ADDED TO DRUMS"},
        {"generated render", render, id, false, "SAVE A COPY FIRST"},
        {"module sample", cached, id, false, "SAVE A COPY FIRST"},
        {"a folder", tree.path(QStringLiteral("Here")), id, true, "NO SUCH SET"},
        {"unknown set", loose, QUuid::createUuid(), false, "NO SUCH SET"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(addTo(c.path, c.set, c.folder), QString::fromUtf8(c.toast)) << c.what;

    const QList<SetItem> items = sets.findSet(id)->items;
    // Only the kick and the loose file were kept. The kick is stored by set, version and card
    // path, not by its absolute path.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].kind, SetItem::Kind::backup);
    EXPECT_EQ(items[0].setFolder, u"M8_1");
    EXPECT_EQ(items[0].versionFolder, version(1));
    EXPECT_EQ(items[0].relativePath, u"Samples/Kick.wav");
    ASSERT_TRUE(items[0].fingerprint);
    // Four bytes is the length of "RIFF", the content cardFile() writes by default.
    EXPECT_EQ(items[0].fingerprint->size, 4);
    EXPECT_EQ(items[1].kind, SetItem::Kind::mac);
    EXPECT_EQ(items[1].path, loose);
    // The toast reported to the caller is also the one the model shows, here from the last case.
    EXPECT_EQ(model->sets().setToast(), u"NO SUCH SET");

    sets.setLoadError(QStringLiteral("THE SETS FILE COULD NOT BE READ"));
    // With a load error the toast is the error text itself, not a general refusal.
    EXPECT_EQ(addTo(loose, id), u"THE SETS FILE COULD NOT BE READ");
}

TEST_F(BrowseSetsTest, ARowAddedElsewhereKeepsItsReference)
{
    const QString kick =
        cardFile(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/Kick.wav"));
    load();
    const QUuid first = makeSet(QStringLiteral("First"));
    const QUuid second = makeSet(QStringLiteral("Second"));
    // The added time is five seconds after the epoch, so a copy stamped with the present time is
    // certain to be later.
    const SetItem original =
        backupItem(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/Kick.wav"), 5);
    add(first, original);
    show(first);
    ASSERT_TRUE(model->sets().setRow(kick));
    EXPECT_EQ(toastOf([&](auto done) {
                  // The node comes from a row of the first set, and no card version was selected.
                  // The backup reference must therefore come from that row; the copy gets its own
                  // id, a new time and a fingerprint.
                  model->sets().addItemToSet(model->sets().setRow(kick)->node, second, done);
              }),
              u"ADDED TO SECOND");
    const SetItem copy = sets.findSet(second)->items.value(0);
    EXPECT_NE(copy.id, original.id);
    EXPECT_GT(copy.addedAt, original.addedAt);
    EXPECT_EQ(copy.kind, original.kind);
    EXPECT_EQ(copy.setFolder, original.setFolder);
    EXPECT_EQ(copy.versionFolder, original.versionFolder);
    EXPECT_EQ(copy.relativePath, original.relativePath);
    EXPECT_TRUE(copy.fingerprint); // the row had none
}

TEST_F(BrowseSetsTest, AHistoryHitIsAddedWithItsEntrysOriginEvenInTheShownVersion)
{
    // The generated folder doubles as a set folder: the shown version holds a file whose
    // history entry says generated.
    const QString folder = QStringLiteral("Generated/") + version(1);
    tree.mkdir(folder + QStringLiteral("/Songs"));
    tree.mkdir(folder + QStringLiteral("/Instruments"));
    const QString render = tree.writeFile(folder + QStringLiteral("/render.wav"), "g");
    // The base is the root of the test's tree, so "Generated" itself is listed as a backup set.
    // load() would set "Backups" instead, which is why its wait is repeated here.
    settings.setBackupBaseDirPath(tree.path(QString()));
    ASSERT_TRUE(test::waitUntil(
        [&] { return !model->isLoadingSets() && !model->availableSets().isEmpty(); }));
    const BackupSet &shown = set(QStringLiteral("Generated"));
    model->selectVersion(shown.versions.first(), shown);
    const QUuid id = makeSet(QStringLiteral("Drums"));
    edits.waitForPreloadForTests();
    edits.save(savedEditOf(render));
    AppNotifications::postSavedEditsDidChange(&edits);

    FileNode node;
    node.url = render;
    node.name = QStringLiteral("render.wav");
    // The same node is added under both filters. With history showing, the entry's generated
    // origin decides and the file is refused; with all, the shown version decides and it is added
    // as a backup item. The refused case runs first, so the set is still empty for the second.
    const struct {
        BrowseSearchFilter filter;
        const char *toast;
    } cases[] = {
        {BrowseSearchFilter::history, "SAVE A COPY FIRST"},
        {BrowseSearchFilter::all, "ADDED TO DRUMS"},
    };
    for (const auto &c : cases) {
        model->search().setSearchFilter(c.filter);
        if (c.filter == BrowseSearchFilter::history) {
            // The history is filled after the filter is set, so the entry must be waited for;
            // adding earlier could miss its origin.
            ASSERT_TRUE(
                test::waitUntil([&] { return model->search().historyEntry(render).has_value(); }));
            EXPECT_TRUE(std::holds_alternative<BrowseOrigin::Generated>(
                model->search().historyEntry(render)->origin.value));
        }
        EXPECT_EQ(toastOf([&](auto done) { model->sets().addItemToSet(node, id, done); }),
                  QString::fromUtf8(c.toast));
    }
    // One item is left, from the second case, and its card path is relative to the version folder.
    const QList<SetItem> items = sets.findSet(id)->items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, SetItem::Kind::backup);
    EXPECT_EQ(items[0].setFolder, u"Generated");
    EXPECT_EQ(items[0].relativePath, u"render.wav");
}

TEST_F(BrowseSetsTest, TargetAndNewSets)
{
    const QString loose = tree.writeFile(QStringLiteral("Here/loose.wav"), "l");
    const QString render = tree.writeFile(QStringLiteral("Generated/render.wav"), "g");
    FileNode node;
    node.url = loose;
    node.name = QStringLiteral("loose.wav");
    EXPECT_EQ(toastOf([&](auto done) { model->sets().addToTargetSet(node, done); }),
              u"NO TARGET SET");

    EXPECT_EQ(toastOf([&](auto done) {
                  model->sets().addFileToNewSet(QStringLiteral("Gen"), render, done);
              }),
              u"SAVE A COPY FIRST");
    // The file is refused before any set is made, so no empty "Gen" is left behind.
    EXPECT_TRUE(sets.sets().isEmpty());

    EXPECT_EQ(toastOf([&](auto done) {
                  model->sets().addFileToNewSet(QStringLiteral(" Pads "), loose, done);
              }),
              u"ADDED TO PADS");
    ASSERT_EQ(sets.sets().size(), 1);
    const QUuid pads = sets.sets().first().id;
    // With no target yet, the first set made this way becomes the target, so adding the same file
    // to the target finds it already there.
    EXPECT_EQ(sets.targetID(), pads);
    EXPECT_EQ(toastOf([&](auto done) { model->sets().addToTargetSet(node, done); }),
              u"ALREADY IN PADS");

    // A second new set leaves the TARGET where it is.
    EXPECT_EQ(toastOf([&](auto done) {
                  model->sets().addFileToNewSet(QStringLiteral("Keys"), loose, done);
              }),
              u"ADDED TO KEYS");
    EXPECT_EQ(sets.targetID(), pads);
    EXPECT_EQ(toastOf([&](auto done) {
                  // A name of blanks cannot make a set. The store has no load error to quote, so
                  // the general text is reported.
                  model->sets().addFileToNewSet(QStringLiteral("  "), loose, done);
              }),
              u"SETS COULD NOT BE CHANGED");
}

TEST_F(BrowseSetsTest, RemovalIsUndoneOnlyWhileItsToastShows)
{
    using std::chrono::milliseconds;
    const QUuid id = makeSet(QStringLiteral("Kit"));
    const SetItem a = macItem(QStringLiteral("/x/a.wav"));
    const SetItem b = macItem(QStringLiteral("/x/b.wav"));
    const SetItem c = macItem(QStringLiteral("/x/c.wav"));
    for (const SetItem &item : {a, b, c})
        add(id, item);
    show(id);
    // Reads the store, not the rows, so the checks see the stored order and not the sorted one.
    auto ids = [&] {
        QList<QUuid> held;
        const SampleSet set = *sets.findSet(id);
        for (const SetItem &item : set.items)
            held << item.id;
        return held;
    };

    model->sets().removeSetRow(*model->sets().setRow(QStringLiteral("/x/b.wav")));
    settle();
    EXPECT_EQ(model->sets().setToast(), u"REMOVED B.WAV");
    EXPECT_EQ(rowNames(), (QStringList{"a.wav", "c.wav"}));
    // A removal toast lasts 3000 ms, so at 2900 ms undo still works and puts b back between a and
    // c, not at the end.
    clock.advance(milliseconds(2900));
    model->sets().undoSetRemoval();
    settle();
    EXPECT_EQ(ids(), (QList<QUuid>{a.id, b.id, c.id}));
    EXPECT_EQ(model->sets().setToast(), u"BACK IN KIT");
    EXPECT_FALSE(model->sets().lastSetRemoval());

    // The window ends with the toast.
    model->sets().removeSetRow(*model->sets().setRow(QStringLiteral("/x/a.wav")));
    // At exactly 3000 ms the toast is gone and the removal with it, so undo leaves b and c as they
    // are.
    clock.advance(milliseconds(3000));
    EXPECT_FALSE(model->sets().setToast());
    model->sets().undoSetRemoval();
    EXPECT_EQ(ids(), (QList<QUuid>{b.id, c.id}));

    // A newer toast of another action keeps the removal until it expires itself.
    settle();
    // The removal is at 0 ms and the other toast at 2000 ms. At 4000 ms the removal's own 3000 ms
    // are over, yet it is still held, with index 1 as c stood second in [b, c]. It goes at 5000
    // ms, together with the newer toast.
    model->sets().removeSetRow(*model->sets().setRow(QStringLiteral("/x/c.wav")));
    clock.advance(milliseconds(2000));
    model->sets().showSetToast(QStringLiteral("NO TARGET SET"));
    clock.advance(milliseconds(2000));
    ASSERT_TRUE(model->sets().lastSetRemoval());
    EXPECT_EQ(model->sets().lastSetRemoval()->index, 1);
    clock.advance(milliseconds(1000));
    EXPECT_FALSE(model->sets().lastSetRemoval());

    // Undo after the set itself went.
    settle();
    model->sets().removeSetRow(*model->sets().setRow(QStringLiteral("/x/b.wav")));
    // The set goes while the removal can still be undone. Undo then has no name to show, uses the
    // general wording and does not make the set again.
    sets.replace({});
    model->sets().undoSetRemoval();
    EXPECT_EQ(model->sets().setToast(), u"BACK IN THE SET");
    EXPECT_TRUE(sets.sets().isEmpty());
}

TEST_F(BrowseSetsTest, StagingCardsAreTheListedM8SetsWithVersions)
{
    cardFile(QStringLiteral("B_card"), version(1), QStringLiteral("Samples/a.wav"));
    cardFile(QStringLiteral("A_card"), version(2), QStringLiteral("Samples/a.wav"));
    // Camera_1 has a version but no Songs or Instruments folders, and Empty_1 has no version at
    // all, so neither may be offered as a staging card.
    tree.writeFile(QStringLiteral("Backups/Camera_1/%1/DCIM/a.jpg").arg(version(1)), "j");
    tree.mkdir(QStringLiteral("Backups/Empty_1"));
    load();
    QStringList names;
    for (const BackupSet &choice : model->sets().stagingCardChoices())
        names << choice.folderName;
    QStringList listed;
    // The expected names are taken from the model's own list, so the test demands the same order
    // without fixing which card comes first.
    for (const BackupSet &available : model->availableSets()) {
        if (available.folderName.endsWith(u"_card"))
            listed << available.folderName;
    }
    EXPECT_EQ(names, listed);

    EXPECT_FALSE(model->hasListContent());
    // With no version shown, the first choice is preferred.
    EXPECT_EQ(model->sets().preferredStagingCard()->folderName, names.first());
    const BackupSet &b = set(QStringLiteral("B_card"));
    model->selectVersion(b.versions.first(), b);
    EXPECT_TRUE(model->hasListContent());
    EXPECT_EQ(model->sets().preferredStagingCard()->folderName, u"B_card");
    EXPECT_EQ(model->browseContext(), (BrowseContext{QStringLiteral("B_card"), version(1)}));
    // The shown set is preferred only if it is one of the choices. The camera set is not, so the
    // first choice is used again.
    const BackupSet &camera = set(QStringLiteral("Camera_1"));
    model->selectVersion(camera.versions.first(), camera);
    EXPECT_EQ(model->sets().preferredStagingCard()->folderName, names.first());

    // A sample set gives the list something to show, but it belongs to no card version, so there
    // is no browse context.
    model->selectSampleSet(makeSet(QStringLiteral("S")));
    EXPECT_TRUE(model->hasListContent());
    EXPECT_FALSE(model->browseContext());
}

TEST(BrowseContextTest, ComparesNamesByCanonicalEquivalenceAndNeedsBoth)
{
    // One name holds é as U+00E9, the other as e followed by the combining accent U+0301. Their
    // code units differ, so a plain string comparison would call them different folders.
    const BrowseContext composed{QStringLiteral("Caf\u00e9_1"), QStringLiteral("v")};
    const BrowseContext decomposed{QStringLiteral("Cafe\u0301_1"), QStringLiteral("v")};
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(composed, (BrowseContext{QStringLiteral("Caf\u00e9_1"), QStringLiteral("w")}));
    BackupSet set;
    set.folderName = QStringLiteral("M8_1");
    const BackupVersion version(QStringLiteral("/b/M8_1/backup-2024-03-01-120000"), false);
    // A context needs both a set and a version; if either is absent there is none.
    EXPECT_FALSE(BrowseContext::of(set, std::nullopt));
    EXPECT_FALSE(BrowseContext::of(std::nullopt, version));
    // The version name is the last part of the version's path, and the set name comes from
    // folderName.
    EXPECT_EQ(BrowseContext::of(set, version),
              (BrowseContext{QStringLiteral("M8_1"), QStringLiteral("backup-2024-03-01-120000")}));
}

} // namespace

} // namespace quillo
