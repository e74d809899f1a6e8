/*
 * Runs a browse session's pending-edit part against real manifests in a temporary backup tree and
 * checks what it publishes: counts per set and version, the panel's rows and selection, retargets
 * and discards, and checks of source files. Edits are staged straight through an
 * EditManifestStore, then a blocking helper starts the asynchronous call and waits for its
 * callback before the results are read. Races are made repeatable by SetHold, which keeps a read
 * of one set waiting while a newer request, a reload or a destruction overtakes it. The prune of
 * generated files runs once per process and works in a shared folder, so SetUp resets both before
 * each test.
 */
#include "core/AppNotifications.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "samples/GeneratedAudioStore.h"
#include "support/Gate.h"

#include <QDir>
#include <QFile>

#include "BrowseSidebarFixture.h"

#include <latch>
#include <stdexcept>
#include <thread>

namespace quillo::browse_pending_edits {
namespace {

using test::waitUntil;

const QString kA = QStringLiteral("M8_AAAA0001");
const QString kB = QStringLiteral("M8_BBBB0002");
const QString kOld = QStringLiteral("backup-2024-01-01-100000");
const QString kNew = QStringLiteral("backup-2024-02-01-100000");

// Pads n with zeros to eight decimal digits, so 1 gives 00000001-0000-0000-0000-000000000000. Ids
// are thus predictable, and a test can name an edit by the order in which it was made.
QString uuidText(int n)
{
    return QStringLiteral("%1-0000-0000-0000-000000000000").arg(n, 8, 10, QLatin1Char('0'));
}

// Holds a set's manifest from another thread: a save of that set waits in its write hook, so
// every read of the set waits too, until release().
class SetHold
{
public:
    // Returns only once the helper thread is inside the save, so whatever the caller starts next
    // is sure to meet the held manifest.
    SetHold(const QString &base, const QString &set)
    {
        // The gate has to be closed before the thread starts, or the write hook could run straight
        // through and hold nothing.
        m_gate.close();
        m_thread = std::thread([this, base, set] {
            const EditManifestStore holder(base, [this] {
                // Signals the constructor before blocking; the other way round, the constructor
                // and the hook would wait for each other for good.
                m_entered.count_down();
                m_gate.pass();
            });
            holder.saveManifest(holder.loadManifest(set));
        });
        m_entered.wait();
    }
    // An ASSERT that leaves a test early still opens the gate and joins here. Destroying a
    // joinable std::thread would end the process.
    ~SetHold() { release(); }
    void release()
    {
        m_gate.open();
        // False on a second call, so an explicit release() followed by the destructor joins once.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    test::Gate m_gate;
    // A latch cannot be rearmed, so one SetHold covers one save; a test that needs a second hold
    // makes a new object.
    std::latch m_entered{1};
    std::thread m_thread;
};

// Adds a store, edit builders and waiting wrappers to the sidebar fixture. The wrappers turn each
// callback into a plain call, so a test can read the results on the next line. Tests about
// overlapping requests call the session's methods directly instead, because a wrapper would wait
// for the first request to end.
class BrowsePendingEditsTest : public BrowseSidebarFixture
{
protected:
    // Refers to an object owned by the base fixture's model, which is built before this member and
    // outlives it.
    BrowsePendingEdits &edits = model.pendingEdits();
    std::shared_ptr<EditManifestStore> store =
        std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));
    const GeneratedAudioStore &generated = GeneratedAudioStore::shared();
    // Hears every sender of the notification, including the store used to stage edits. Tests
    // therefore clear it after staging and count through sessionPosts().
    QSignalSpy posts{&AppNotifications::instance(), &AppNotifications::editsDidChange};
    int nextID = 1;

    void SetUp() override
    {
        // The flag belongs to the process, not to a session. Left set by an earlier test, it would
        // keep the prune from running here and make results depend on test order.
        BrowsePendingEdits::resetDidPruneGeneratedForTests();
        QDir(generated.directory()).removeRecursively();
        QDir().mkpath(generated.directory());
    }

    // A save-as-new edit of a backup file of `version`, staged `minutes` after a fixed time.
    EditEntry backupEdit(const QString &version, const QString &target, int minutes = 0)
    {
        // The counter starts at 1 in each test. The first eight digits of the id also go into the
        // source path, so the first edit reads from /Samples/src00000001.wav and no two edits
        // share a source unless a test sets one.
        const QString id = uuidText(nextID++);
        EditEntry entry =
            test::trimEdit(id, QStringLiteral("/Samples/src") + id.left(8) + ".wav", target);
        entry.sourceVersionFolder = version;
        // Spreads the creation times so the newest-first order is fixed: 5 minutes adds 300
        // seconds. Edits left at 0 share one time.
        entry.createdAt = entry.createdAt.addSecs(60 * minutes);
        return entry;
    }
    // An edit of a file of this computer; made by a chip tune when `generator` is set.
    EditEntry macEdit(const QString &target, const QString &macPath,
                      std::optional<GeneratorInfo> generator = std::nullopt)
    {
        // Builds on backupEdit for the id and times, then replaces the source. The version folder
        // given here never shows up in the per-version figures, as the counts test checks.
        EditEntry entry = backupEdit(QStringLiteral("mac-folder"), target);
        entry.sourceRelativePath = QStringLiteral("/.quillo-mac/F/") + entry.stagedFileName;
        // The fingerprint is a placeholder that matches no real content. A test that checks the
        // source file must first put a computed one in its place.
        entry.sourceOrigin = SourceOrigin{macPath, FileFingerprint{5, std::nullopt, "ab"}, false,
                                          std::move(generator)};
        return entry;
    }
    // Writes a small working file for the store to take in, and hands the entry back so a test can
    // keep its id and staged file name. The bytes are not real audio, so nothing here may depend
    // on decoding them.
    EditEntry stage(const QString &set, const EditEntry &entry)
    {
        const QString file = tree.writeFile("work/" + entry.stagedFileName, "wave");
        store->addEdit(entry, file, set);
        return entry;
    }
    QString manifestPath(const QString &set) const
    {
        return tree.path(QStringLiteral("Backups/.edits/%1/manifest.json").arg(set));
    }
    // Spoils the set's manifest; returns what it held.
    QByteArray spoil(const QString &set)
    {
        QFile file(manifestPath(set));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // Read before the truncation, since these bytes are what restore() later puts back to make
        // the set readable again.
        const QByteArray held = file.readAll();
        file.resize(0);
        file.write("{ not json");
        return held;
    }
    void restore(const QString &set, const QByteArray &bytes)
    {
        QFile file(manifestPath(set));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Makes a file in the shared generated folder that looks daysOld days old, so the age rule of
    // the prune can be tested without waiting.
    QString generatedFile(const QString &name, int daysOld)
    {
        const QString path = generated.directory() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        file.close();
        // The file is closed first so the buffered write is finished, then reopened because
        // setFileTime needs an open file. A write flushed after the time was set would make the
        // file new again. ReadWrite without Truncate keeps the content.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysOld),
                         QFileDevice::FileModificationTime);
        return path;
    }

    // Returns after both the callback and the background work that may follow it, so a test can
    // look at the figures and at the files on disk.
    void reloadCounts(std::shared_ptr<EditManifestStore> with)
    {
        bool done = false;
        edits.reloadPendingCounts(std::move(with), [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        settle(); // the prune, when one started
    }
    void reloadCounts() { reloadCounts(store); }
    void show(const QString &set)
    {
        bool done = false;
        // The parameter hides the fixture's set() lookup, hence the explicit this.
        edits.showPendingEdits(this->set(set), store, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    void reloadPanel()
    {
        bool done = false;
        edits.reloadPendingEdits(store, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // The optional tells "no answer yet" from an answer of false. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value; a timeout fails the test and returns false.
    bool rename(const QUuid &id, const QString &target)
    {
        std::optional<bool> answer;
        edits.renamePendingTarget(id, target, store, [&](bool changed) { answer = changed; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }
    void discard(const QUuid &id)
    {
        bool done = false;
        edits.discardPendingEdit(id, store, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Posts of the session itself: the store's own carry its folder.
    qsizetype sessionPosts() const
    {
        qsizetype count = 0;
        for (const QList<QVariant> &post : posts) {
            // An empty first argument marks a post by the session.
            if (post.first().toString().isEmpty())
                ++count;
        }
        return count;
    }
    // Targets in the order the panel shows them, which is newest first and differs from the
    // manifest order of pendingEntries().
    QStringList rowTargets() const
    {
        QStringList targets;
        for (const PendingEditRow &row : edits.pendingRows())
            targets.append(row.target);
        return targets;
    }
    // Gives kA two versions and kB one, then loads the model, because the counts and the panel
    // work on sets the session already knows.
    void twoSets()
    {
        cardVersion(kA, kOld);
        cardVersion(kA, kNew);
        cardVersion(kB, kOld);
        load();
    }
};

// MARK: counts

TEST_F(BrowsePendingEditsTest, CountsSetsAndVersionsAndLabelsTheFilesOfBackupEdits)
{
    twoSets();
    stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    EditEntry replace = backupEdit(kOld, {});
    // Source and target are the same path, as for an edit that overwrites its file. Its label is
    // expected to start with REPLACE instead of NEW.
    replace.sourceRelativePath = replace.targetRelativePath = "/Samples/b.wav";
    stage(kA, replace);
    stage(kA, backupEdit(kNew, "/Samples/c.wav"));
    for (int i = 0; i < 3; ++i)
        stage(kB, macEdit(QStringLiteral("/Samples/m%1.wav").arg(i), tree.path("Here/m.wav")));
    reloadCounts();

    EXPECT_EQ(edits.pendingEditCounts(), (QHash<QString, int>{{kA, 3}, {kB, 3}}));
    // Edits of files of this computer count for the set but for none of its versions. With three
    // of them kB has a total of 3 and still an entry here, though an empty one.
    EXPECT_EQ(edits.pendingEditPerVersion(),
              (QHash<QString, QHash<QString, int>>{{kA, {{kOld, 2}, {kNew, 1}}}, {kB, {}}}));
    EXPECT_EQ(edits.pendingFilesPerVersion(),
              (QHash<QString, QHash<QString, QStringList>>{
                  {kA,
                   {{kOld, {"NEW: /Samples/a.wav", "REPLACE: /Samples/b.wav"}},
                    {kNew, {"NEW: /Samples/c.wav"}}}},
                  {kB, {}}}));

    // Applied edits never count; a set left without pending edits has no entries.
    for (const EditEntry &edit : store->pendingEdits(kB))
        store->markApplied(edit.id, kB);
    reloadCounts();
    EXPECT_EQ(edits.pendingEditCounts(), (QHash<QString, int>{{kA, 3}}));
    EXPECT_FALSE(edits.pendingEditPerVersion().contains(kB));
    EXPECT_FALSE(edits.pendingFilesPerVersion().contains(kB));
}

// Figures may only come from a store that reads the session's own backup folder; anything else
// must clear them, not leave old numbers standing.
TEST_F(BrowsePendingEditsTest, NoStoreOrAStoreOfAnotherFolderEmptiesTheCounts)
{
    twoSets();
    stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    const auto other = std::make_shared<EditManifestStore>(tree.path("Elsewhere"));
    for (const std::shared_ptr<EditManifestStore> &with :
         {std::shared_ptr<EditManifestStore>(), other}) {
        // Fills the figures again in each round, so the empty result below is a change and not
        // what was there from the start.
        reloadCounts();
        ASSERT_EQ(edits.pendingEditCounts().value(kA), 1);
        reloadCounts(with);
        EXPECT_TRUE(edits.pendingEditCounts().isEmpty());
        EXPECT_TRUE(edits.pendingEditPerVersion().isEmpty());
        EXPECT_TRUE(edits.pendingFilesPerVersion().isEmpty());
    }
    // The same folder written another way is the same folder.
    reloadCounts(std::make_shared<EditManifestStore>(tree.path("Backups/../Backups/")));
    EXPECT_EQ(edits.pendingEditCounts().value(kA), 1);
}

// Four files separate the two reasons for keeping a generated file. Two are 8 days old but needed
// by a pending edit, one is 8 days old and unneeded, and one is unneeded but only 6 days old.
// After a full pass only the third may go, which places the age limit between 6 and 8 days.
TEST_F(BrowsePendingEditsTest, AnUnreadableManifestCountsAsEmptyAndKeepsItsGeneratedFiles)
{
    twoSets();
    const GeneratorInfo render{GeneratorInfo::Kind::sidRender, "/x/tune.sid", "song 1"};
    const QString neededByA = generatedFile("a-render.wav", 8);
    const QString neededByB = generatedFile("b-render.wav", 8);
    const QString unneeded = generatedFile("old.wav", 8);
    const QString recent = generatedFile("new.wav", 6);
    stage(kA, macEdit("/Samples/a.wav", neededByA, render));
    stage(kB, macEdit("/Samples/b.wav", neededByB, render));
    // With kB unreadable, nothing shows that b-render.wav is still needed. A prune at this point
    // would delete the source of a pending edit.
    const QByteArray manifest = spoil(kB);

    // B reads as empty: the counts go on, the prune waits for a pass that reads every set.
    reloadCounts();
    EXPECT_EQ(edits.pendingEditCounts(), (QHash<QString, int>{{kA, 1}}));
    EXPECT_FALSE(BrowsePendingEdits::didPruneGenerated());
    for (const QString &path : {neededByA, neededByB, unneeded, recent})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    restore(kB, manifest);
    reloadCounts();
    EXPECT_TRUE(BrowsePendingEdits::didPruneGenerated());
    EXPECT_TRUE(QFileInfo::exists(neededByA));
    EXPECT_TRUE(QFileInfo::exists(neededByB));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_FALSE(QFileInfo::exists(unneeded));

    // Once a run.
    const QString later = generatedFile("later.wav", 9);
    reloadCounts();
    EXPECT_TRUE(QFileInfo::exists(later));
}

// An empty or failed list of sets says nothing about which files are needed, so neither may lead
// to a prune. The unneeded 8-day-old file would be the first to go if one ran.
TEST_F(BrowsePendingEditsTest, ThePruneWaitsForSetsThatLoaded)
{
    const QString unneeded = generatedFile("old.wav", 8);
    // No sets: the backup folder is empty.
    tree.mkdir("Backups");
    load();
    reloadCounts();
    EXPECT_FALSE(BrowsePendingEdits::didPruneGenerated());

    // Sets listed once, then a listing that failed.
    cardVersion(kA, kOld);
    bool failing = false;
    BrowseSessionViewModel::Dependencies made = dependencies();
    // Captures the flag by reference so the test can make later listings fail. The flag is
    // declared before the session and so outlives it.
    made.listSets = [&failing](const QString &root) {
        if (failing)
            throw std::runtime_error("listing failed");
        return BackupRepository(root).listBackupSets();
    };
    // A session of its own, because the fixture's model is already built with a listing that
    // cannot be made to fail.
    BrowseSessionViewModel session{settings, browseCards.access(), std::move(made)};
    session.reloadSets();
    settle();
    // Proves the first listing worked, so the case below is a failure after a success and not just
    // a session without sets.
    ASSERT_EQ(session.availableSets().size(), 1);
    failing = true;
    session.reloadSets();
    settle();
    ASSERT_TRUE(session.loadError());
    bool done = false;
    session.pendingEdits().reloadPendingCounts(store, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    settle();
    EXPECT_FALSE(BrowsePendingEdits::didPruneGenerated());
    EXPECT_TRUE(QFileInfo::exists(unneeded));
}

// A pass belongs to the list of sets it started with. Once a new load or another folder replaces
// that list, its callback still runs, but it may neither change the figures nor prune.
TEST_F(BrowsePendingEditsTest, APassOvertakenByALoadOfTheSetsOrAnotherFolderPublishesNothing)
{
    twoSets();
    stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    reloadCounts();
    // Staged after the first count, so a pass that wrongly published would show 2 where 1 is
    // expected.
    stage(kA, backupEdit(kOld, "/Samples/b.wav"));
    const QString unneeded = generatedFile("old.wav", 8);
    // The count above may already have used up the one prune. The reset lets a wrong prune by an
    // overtaken pass show itself by deleting old.wav.
    BrowsePendingEdits::resetDidPruneGeneratedForTests();
    QList<QHash<QString, int>> figures;
    QObject::connect(&edits, &BrowsePendingEdits::pendingCountsChanged, &model,
                     [&] { figures.append(edits.pendingEditCounts()); });

    // A new load of the same folder: the old figures stay.
    bool done = false;
    edits.reloadPendingCounts(store, [&] { done = true; });
    model.reloadSets(); // before the pass's answer can arrive
    ASSERT_TRUE(waitUntil([&] { return done && !model.isLoadingSets(); }));
    settle();
    EXPECT_TRUE(figures.isEmpty());
    EXPECT_EQ(edits.pendingEditCounts().value(kA), 1);

    // Another backup folder: its load empties the figures, and the pass does not refill them.
    done = false;
    edits.reloadPendingCounts(store, [&] { done = true; });
    settings.setBackupBaseDirPath(tree.path("Other"));
    ASSERT_TRUE(waitUntil([&] { return done && !model.isLoadingSets(); }));
    settle();
    // The one signal, with empty figures, comes from the load of the new folder. A second would
    // mean the overtaken pass had published.
    EXPECT_EQ(figures, (QList<QHash<QString, int>>{{}}));
    EXPECT_TRUE(edits.pendingEditCounts().isEmpty());

    EXPECT_FALSE(BrowsePendingEdits::didPruneGenerated());
    EXPECT_TRUE(QFileInfo::exists(unneeded));
}

TEST_F(BrowsePendingEditsTest, OnlyTheNewestPassPublishes)
{
    twoSets();
    stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    stage(kB, backupEdit(kOld, "/Samples/c.wav"));
    QList<QHash<QString, int>> figures;
    QObject::connect(&edits, &BrowsePendingEdits::pendingCountsChanged, &model,
                     [&] { figures.append(edits.pendingEditCounts()); });

    // The older pass is still reading when the newer one starts.
    SetHold hold(tree.path("Backups"), kB);
    bool olderDone = false;
    edits.reloadPendingCounts(store, [&] { olderDone = true; });
    stage(kA, backupEdit(kOld, "/Samples/d.wav"));
    bool newerDone = false;
    edits.reloadPendingCounts(store, [&] { newerDone = true; });
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return olderDone && newerDone; }));
    settle();

    // The number of signals is what decides. The older pass may read kA before or after the second
    // edit was staged, so its figures could equal the newer ones.
    ASSERT_EQ(figures.size(), 1);
    EXPECT_EQ(figures.first(), (QHash<QString, int>{{kA, 2}, {kB, 1}}));
}

// MARK: the panel

TEST_F(BrowsePendingEditsTest, ThePanelListsTheSetsEditsNewestFirstInPlaceOfTheVersion)
{
    twoSets();
    const EditEntry older = stage(kA, backupEdit(kOld, "/Samples/a.wav", 0));
    const EditEntry newer = stage(kA, backupEdit(kOld, "/Samples/b.wav", 5));
    const EditEntry middle = stage(kA, backupEdit(kOld, "/Samples/c.wav", 1));
    const EditEntry applied = stage(kA, backupEdit(kNew, "/Samples/done.wav", 2));
    store->markApplied(applied.id, kA);
    const QString stagedFolder = tree.path("Backups/.edits/" + kA + "/staged/");
    QFile::remove(stagedFolder + older.stagedFileName); // a missing file still has its place
    // Something must be on show first, or the checks that the panel takes the version's place
    // while its tree stays would prove nothing.
    model.selectVersion(set(kA).versions.first(), set(kA));
    BackupBrowserViewModel *browser = model.browser();
    ASSERT_TRUE(browser);

    show(kA);
    EXPECT_EQ(edits.pendingSetName(), kA);
    EXPECT_EQ(model.selectedVersionID(), std::nullopt);
    EXPECT_EQ(model.browser(), browser); // the version's tree stays
    EXPECT_TRUE(model.selection());
    EXPECT_EQ(rowTargets(), QStringList({"/Samples/b.wav", "/Samples/c.wav", "/Samples/a.wav"}));
    EXPECT_EQ(edits.pendingEntries().size(), 3);
    EXPECT_EQ(edits.pendingEntries().first().id, older.id); // manifest order
    EXPECT_EQ(edits.selectedPendingID(), newer.id);
    // Index 1 in manifest order is the same edit as row 0, so the selection is looked up by id and
    // not by row number.
    EXPECT_EQ(edits.selectedPendingEntry(), edits.pendingEntries().at(1));
    EXPECT_EQ(edits.appliedTargets(), QStringList({"/Samples/done.wav"}));
    // The path is given although the staged file was removed above; a caller cannot take it as
    // proof that the file exists.
    EXPECT_EQ(edits.stagedURL(older.id), stagedFolder + older.stagedFileName);
    EXPECT_EQ(edits.stagedURL(newer.id), stagedFolder + newer.stagedFileName);
    EXPECT_EQ(edits.stagedURL(middle.id), stagedFolder + middle.stagedFileName);
    EXPECT_EQ(edits.stagedURL(applied.id), std::nullopt);
    EXPECT_EQ(edits.pendingError(), std::nullopt);
    // Leaves out the target of the edit asked about. An id that is not pending, such as the
    // applied edit's, leaves out nothing, and the targets of applied edits are not in the list.
    EXPECT_EQ(edits.otherPendingTargets(newer.id),
              QStringList({"/Samples/a.wav", "/Samples/c.wav"}));
    EXPECT_EQ(edits.otherPendingTargets(applied.id),
              QStringList({"/Samples/a.wav", "/Samples/b.wav", "/Samples/c.wav"}));

    // A second set replaces the first; one without edits selects nothing.
    show(kB);
    EXPECT_EQ(edits.pendingSetName(), kB);
    EXPECT_TRUE(edits.pendingRows().isEmpty());
    EXPECT_EQ(edits.selectedPendingID(), std::nullopt);

    // Showing a version closes the panel.
    show(kA);
    model.selectVersion(set(kA).versions.first(), set(kA));
    EXPECT_EQ(edits.pendingSetName(), std::nullopt);
    EXPECT_TRUE(edits.pendingRows().isEmpty() && edits.pendingEntries().isEmpty());
    EXPECT_TRUE(edits.stagedURLs().isEmpty());
    EXPECT_EQ(edits.selectedPendingID(), std::nullopt);
}

// Unlike a version of a set, whose tree stays behind the panel, an opened folder of this computer
// is dropped together with its tree, path and selected node.
TEST_F(BrowsePendingEditsTest, ThePanelOfAFolderOfThisComputerDropsTheFolder)
{
    twoSets();
    const MacFolder folder = addFolder("Kits");
    model.openMacFolder(folder, set(kA));
    ASSERT_TRUE(model.macSelection() && model.browser());
    show(kA);
    EXPECT_FALSE(model.macSelection() || model.selection() || model.browser());
    EXPECT_TRUE(model.path().isEmpty());
    EXPECT_EQ(model.selectedNode(), std::nullopt);
}

// The panel and a sample set cannot be open together, so each direction is checked: opening one
// has to clear the other's selection and rows.
TEST_F(BrowsePendingEditsTest, ThePanelAndASampleSetTakeEachOthersPlace)
{
    twoSets();
    stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    const QUuid sampleSet = QUuid::createUuid();
    model.selectSampleSet(sampleSet);
    show(kA);
    EXPECT_EQ(model.sets().selectedSetID(), std::nullopt);
    EXPECT_TRUE(model.sets().setRows().isEmpty());
    ASSERT_EQ(edits.pendingRows().size(), 1);

    model.selectSampleSet(sampleSet);
    EXPECT_EQ(edits.pendingSetName(), std::nullopt);
    EXPECT_TRUE(edits.pendingRows().isEmpty());
    EXPECT_EQ(edits.selectedPendingID(), std::nullopt);
}

// A reload follows changes made behind the session's back, here by going to the store directly. It
// keeps a selection that still exists, moves a vanished one to the first row, and leaves an empty
// one empty.
TEST_F(BrowsePendingEditsTest, AReloadRepairsTheSelectionAndKeepsRowsItCannotRead)
{
    twoSets();
    const EditEntry a = stage(kA, backupEdit(kOld, "/Samples/a.wav", 0));
    const EditEntry b = stage(kA, backupEdit(kOld, "/Samples/b.wav", 1));
    show(kA);
    ASSERT_EQ(edits.selectedPendingID(), b.id);

    // Discarded elsewhere: the first remaining row; none left: nothing.
    store->discardEdit(b.id, kA);
    reloadPanel();
    EXPECT_EQ(edits.selectedPendingID(), a.id);
    edits.setSelectedPendingID(std::nullopt);
    reloadPanel();
    EXPECT_EQ(edits.selectedPendingID(), std::nullopt); // nothing is selected by itself
    edits.setSelectedPendingID(a.id);

    // An unreadable manifest: the store's text, the rows as they were.
    const QByteArray manifest = spoil(kA);
    reloadPanel();
    ASSERT_TRUE(edits.pendingError());
    // The expected text comes from making the store fail in the same way, so the test checks that
    // the message is passed on unchanged without repeating its wording.
    EXPECT_EQ(*edits.pendingError(), [&]() -> QString {
        try {
            store->pendingEdits(kA);
        } catch (const EditManifestStore::Error &error) {
            return error.text();
        }
        return {};
    }());
    EXPECT_EQ(rowTargets(), QStringList({"/Samples/a.wav"}));
    restore(kA, manifest);

    store->discardEdit(a.id, kA);
    reloadPanel();
    EXPECT_EQ(edits.selectedPendingID(), std::nullopt);
    EXPECT_EQ(edits.pendingError(), std::nullopt);
}

// Separates two ways to empty the panel. A reload without a store clears the rows and entries but
// leaves the error, staged paths and selection; clearPendingPanel() clears those too.
TEST_F(BrowsePendingEditsTest, WithoutAPanelOrAStoreAReloadOnlyEmptiesTheRows)
{
    twoSets();
    const EditEntry a = stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    show(kA);
    // Spoiled for one reload so that an error is set, which the reload without a store must then
    // leave alone.
    const QByteArray manifest = spoil(kA);
    reloadPanel();
    ASSERT_TRUE(edits.pendingError());
    restore(kA, manifest);
    const QHash<QUuid, QString> staged = edits.stagedURLs();

    bool done = false;
    edits.reloadPendingEdits(nullptr, [&] { done = true; });
    // Checked without waiting: with no store there is nothing to read, and the callback runs
    // before the call returns.
    EXPECT_TRUE(done);
    EXPECT_TRUE(edits.pendingRows().isEmpty() && edits.pendingEntries().isEmpty());
    EXPECT_TRUE(edits.pendingError());
    EXPECT_EQ(edits.stagedURLs(), staged);
    EXPECT_EQ(edits.selectedPendingID(), a.id);

    edits.clearPendingPanel();
    edits.clearPendingPanel(); // with none open
    EXPECT_EQ(edits.pendingError(), std::nullopt);
    EXPECT_TRUE(edits.stagedURLs().isEmpty());
}

TEST_F(BrowsePendingEditsTest, AnOlderPanelLoadIsOvertakenByTheNewerOne)
{
    twoSets();
    stage(kA, backupEdit(kOld, "/Samples/a.wav"));
    stage(kB, backupEdit(kOld, "/Samples/b.wav"));
    // Held by pointer so that a second hold, on the other set, can take its place later in the
    // test.
    auto hold = std::make_unique<SetHold>(tree.path("Backups"), kB);
    bool olderDone = false;
    edits.showPendingEdits(set(kB), store, [&] { olderDone = true; });
    // Completes while kB is still held, so the load of kB is sure to finish last and would
    // overwrite the panel if its answer counted.
    show(kA);
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return olderDone; }));
    EXPECT_EQ(edits.pendingSetName(), kA);
    EXPECT_EQ(rowTargets(), QStringList({"/Samples/a.wav"}));
    EXPECT_EQ(edits.selectedPendingID(), edits.pendingRows().first().id);

    // A load cut short by closing the panel leaves it closed.
    hold = std::make_unique<SetHold>(tree.path("Backups"), kA);
    olderDone = false;
    edits.showPendingEdits(set(kA), store, [&] { olderDone = true; });
    // Closing counts as a newer request. The load still reports back when released, but must not
    // open the panel again.
    edits.clearPendingPanel();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return olderDone; }));
    EXPECT_EQ(edits.pendingSetName(), std::nullopt);
    EXPECT_TRUE(edits.pendingRows().isEmpty());
    EXPECT_EQ(edits.selectedPendingID(), std::nullopt);
}

// MARK: retarget and discard

TEST_F(BrowsePendingEditsTest, ARetargetOrDiscardReloadsEverythingAndPostsOnce)
{
    twoSets();
    const EditEntry a = stage(kA, backupEdit(kOld, "/Samples/a.wav", 0));
    const EditEntry b = stage(kA, backupEdit(kOld, "/Samples/b.wav", 1));
    reloadCounts();
    show(kA);
    // Drops the posts caused by staging, so the count below covers the rename alone.
    posts.clear();

    EXPECT_TRUE(rename(a.id, "/Samples/renamed.wav"));
    EXPECT_EQ(rowTargets(), QStringList({"/Samples/b.wav", "/Samples/renamed.wav"}));
    // File labels keep manifest order, with the renamed edit still first, while the rows above are
    // newest first.
    EXPECT_EQ(edits.pendingFilesPerVersion().value(kA).value(kOld),
              QStringList({"NEW: /Samples/renamed.wav", "NEW: /Samples/b.wav"}));
    EXPECT_EQ(sessionPosts(), 1);

    posts.clear();
    bool done = false;
    edits.discardPendingEdit(b.id, store, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(rowTargets(), QStringList({"/Samples/renamed.wav"}));
    // The discarded edit b was the newest and so the selected one; the selection moves to the row
    // that is left.
    EXPECT_EQ(edits.selectedPendingID(), a.id);
    EXPECT_EQ(edits.pendingEditCounts().value(kA), 1);
    EXPECT_EQ(sessionPosts(), 1);
}

// The store refuses both renames, one for a target already taken and one for an edit that is not
// save-as-new. The session must report the text, keep the rows and post nothing.
TEST_F(BrowsePendingEditsTest, ARefusedRetargetChangesNothingButTheError)
{
    twoSets();
    const EditEntry a = stage(kA, backupEdit(kOld, "/Samples/a.wav", 0));
    stage(kA, backupEdit(kOld, "/Samples/b.wav", 1));
    EditEntry replace = backupEdit(kOld, {});
    const EditEntry overwrite = stage(kA, replace);
    show(kA);
    const QList<PendingEditRow> rows = edits.pendingRows();
    posts.clear();

    struct Case {
        QUuid id;
        QString target;
        const char *text;
    };
    const Case cases[] = {
        {a.id, "/Samples/b.wav",
         "Target path already used by another pending edit: /Samples/b.wav"},
        {overwrite.id, "/Samples/new.wav", "renameEditTarget only allowed on saveAsNew edits"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(rename(c.id, c.target));
        EXPECT_EQ(edits.pendingRows(), rows);
        ASSERT_TRUE(edits.pendingError());
        // Looks for the text inside the error, so wording around it may change without breaking
        // the test.
        EXPECT_TRUE(edits.pendingError()->contains(QLatin1String(c.text)))
            << edits.pendingError()->toStdString();
    }
    EXPECT_EQ(sessionPosts(), 0);

    // Without a store, or without a panel, nothing happens at all.
    std::optional<bool> answer;
    edits.renamePendingTarget(a.id, "/Samples/z.wav", nullptr, [&](bool r) { answer = r; });
    // Answered at once, like the discard below: without a store, or without an open panel, the
    // callback runs before the call returns.
    EXPECT_EQ(answer, false);
    bool discarded = false;
    edits.discardPendingEdit(a.id, nullptr, [&] { discarded = true; });
    EXPECT_TRUE(discarded);
    edits.clearPendingPanel();
    answer.reset();
    edits.renamePendingTarget(a.id, "/Samples/z.wav", store, [&](bool r) { answer = r; });
    EXPECT_EQ(answer, false);
    settle();
    // All three edits are still pending, so none of the calls without a store or panel reached the
    // manifest.
    EXPECT_EQ(store->pendingEdits(kA).size(), 3);
    EXPECT_EQ(edits.pendingError(), std::nullopt);
}

// MARK: files of this computer

TEST_F(BrowsePendingEditsTest, AFileOfThisComputerCountsWhileItHoldsTheRecordedContent)
{
    const QString path = tree.writeFile("Here/kick.wav", "kick!");
    EditEntry entry = macEdit("/Samples/kick.wav", path);
    entry.sourceOrigin->fingerprint = FileFingerprint::compute(path);
    const auto check = [&](const EditEntry &edit) {
        // The outer optional says that an answer came, the inner one whether the file still
        // matches. An empty url still fills the outer one, so the wait also ends for a mismatch.
        std::optional<std::optional<QString>> answer;
        edits.checkMacSource(edit, [&](std::optional<QString> url) { answer = url; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    };

    EXPECT_EQ(check(entry), path);
    tree.writeFile("Here/kick.wav", "kick!"); // saved again, the same bytes
    tree.setModified("Here/kick.wav", QDateTime::currentDateTimeUtc().addDays(1));
    EXPECT_EQ(check(entry), path);
    // Five bytes, like "kick!", so a comparison by size alone would wrongly accept it.
    tree.writeFile("Here/kick.wav", "snare"); // the same size
    EXPECT_EQ(check(entry), std::nullopt);
    QFile::remove(path);
    EXPECT_EQ(check(entry), std::nullopt);
    // A backup edit has no source on this computer to check, and the answer is empty.
    EXPECT_EQ(check(backupEdit(kOld, "/Samples/x.wav")), std::nullopt);

    // Only the newest check answers.
    tree.writeFile("Here/kick.wav", "kick!");
    int answers = 0;
    std::optional<QString> last;
    edits.checkMacSource(entry, [&](std::optional<QString>) { ++answers; });
    edits.checkMacSource(entry, [&](std::optional<QString> url) {
        ++answers;
        last = url;
    });
    settle();
    // An overtaken check never calls back, unlike an overtaken count or panel load, whose callback
    // still runs. A caller must not wait for each check it starts.
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last, path);
}

// Callbacks given to a session must not run once it is gone, even when its reads finish later.
// Here a count, a panel load and a discard are under way when the session is destroyed.
TEST_F(BrowsePendingEditsTest, ASessionDestroyedMidPassLeavesNothingBehind)
{
    twoSets();
    stage(kB, backupEdit(kOld, "/Samples/c.wav"));
    // With waiting on, the destructor would wait for workers stuck behind the hold, which is
    // released only after the session is gone, and the test would hang.
    ModelWorkers::setWaitOnDestructionForTests(false);
    // The setting is shared by the process, so it is put back even if an ASSERT leaves the test
    // early.
    const auto waitAgain = qScopeGuard([] { ModelWorkers::setWaitOnDestructionForTests(true); });
    SetHold hold(tree.path("Backups"), kB);
    bool done = false;
    bool shown = false;
    {
        BrowseSessionViewModel session{settings, browseCards.access(), dependencies()};
        session.reloadSets();
        ASSERT_TRUE(waitUntil([&] { return !session.isLoadingSets(); }));
        session.pendingEdits().reloadPendingCounts(store, [&] { done = true; });
        session.pendingEdits().showPendingEdits(set(kB), store, [&] { shown = true; });
        // Names the edit staged above, the first of this test and so number 1.
        session.pendingEdits().discardPendingEdit(QUuid::fromString(uuidText(1)), store);
    }
    // Released only after the inner scope has ended, so the held reads finish with no session to
    // report to.
    hold.release();
    settle();
    // Waits for the workers first and then delivers what they queued, so a late callback would
    // have run before the check below.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done || shown);
}

} // namespace
} // namespace quillo::browse_pending_edits
