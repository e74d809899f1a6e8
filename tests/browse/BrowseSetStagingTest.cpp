/*
 * Checks how the members of a sample set are made ready for staging on an M8 card, and how the
 * model behind that step plans and runs it. The BrowseSetStagingTest cases use the session's own
 * lookup of files and saved edits on folders in a test tree. The SetStageModel cases put fakes in
 * place of the staging services, since they look at when the model plans, which answer it keeps
 * and when it allows a run. Answers arrive later, so tests wait or settle before reading them, and
 * gates hold the work where its order matters.
 */
#include "browse/SetStageModel.h"
#include "core/UserFacingError.h"
#include "edits/EditManifestStore.h"
#include "edits/EditNames.h"
#include "edits/staging/StagingFolders.h"

#include <QSignalSpy>

#include "BrowseSetsFixture.h"

#include <atomic>

namespace quillo {

namespace {

using Item = SetStagingService::Item;
using SetStagingService::CardVersion;
using SetStagingService::MacLike;

// Without a fingerprint the edit has nothing to compare its file with. The fixed savedAt keeps
// runs alike.
SavedSampleEdit savedEditOf(const QString &path, std::optional<FileFingerprint> fingerprint)
{
    SavedSampleEdit edit;
    edit.sourcePath = SampleEditStore::standardized(path);
    edit.savedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    edit.fingerprint = std::move(fingerprint);
    return edit;
}

class BrowseSetStagingTest : public BrowseSetsFixture
{
protected:
    // Turns the callback into a return value. The optional keeps an empty answer apart from no
    // answer: the first ends the wait, the second fails the test and yields an empty list.
    QList<Item> itemsOf(const QUuid &setID, bool subsets, const std::optional<BackupSet> &card)
    {
        std::optional<QList<Item>> got;
        model->sets().stagingItems(setID, subsets, card, [&](QList<Item> items) { got = items; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        return got.value_or(QList<Item>());
    }

    // The pointer leads into the given list, so that list must be a variable that outlives it.
    // With null the failure is already recorded, but the caller must still check before use.
    static const Item *named(const QList<Item> &items, const QString &name)
    {
        for (const Item &item : items) {
            if (item.name == name)
                return &item;
        }
        ADD_FAILURE() << "no member " << name.toStdString();
        return nullptr;
    }
};

// A file that really lies in a version of the chosen card is addressed as CardVersion, by version
// and path. The others are MacLike, under the id of the listed folder that holds the file or else
// the member's own id. Set names must match in case, so m8_1 is not the card M8_1.
TEST_F(BrowseSetStagingTest, MembersAreAddressedByWhereTheirFilesAre)
{
    const QString v = version(1);
    cardFile(QStringLiteral("M8_1"), v, QStringLiteral("Samples/Drums/kick.wav"));
    cardFile(QStringLiteral("OTHER_1"), v, QStringLiteral("Samples/other.wav"));
    cardFile(QStringLiteral("m8_1"), v, QStringLiteral("Samples/case.wav"));
    const QString outside = tree.writeFile(QStringLiteral("Outside/far.wav"), "far");
    // The link lies in the version but its target does not, so the member is found and still not
    // addressed as part of the card.
    tree.symlink(outside, QStringLiteral("Backups/M8_1/%1/Samples/link.wav").arg(v));
    const QString inFolder = tree.writeFile(QStringLiteral("Here/Pads/pad.wav"), "pad");
    const QString elsewhere = tree.writeFile(QStringLiteral("Elsewhere/e.wav"), "e");
    load();
    const MacFolder here{QUuid::createUuid(), tree.path(QStringLiteral("Here")), std::nullopt};
    macFolders.append(here);
    settle();

    const QUuid id = makeSet(QStringLiteral("S"));
    const SetItem kick =
        backupItem(QStringLiteral("M8_1"), v, QStringLiteral("Samples/Drums/kick.wav"));
    const SetItem other =
        backupItem(QStringLiteral("OTHER_1"), v, QStringLiteral("Samples/other.wav"));
    const SetItem caseOnly =
        backupItem(QStringLiteral("m8_1"), v, QStringLiteral("Samples/case.wav"));
    const SetItem link = backupItem(QStringLiteral("M8_1"), v, QStringLiteral("Samples/link.wav"));
    const SetItem lost = backupItem(QStringLiteral("M8_1"), v, QStringLiteral("Samples/lost.wav"));
    const SetItem pad = macItem(inFolder);
    const SetItem e = macItem(elsewhere);
    // Its path is under Here, but there is no such file, so it gets its own id and not the
    // folder's as pad.wav does.
    const SetItem gone = macItem(tree.path(QStringLiteral("Here/gone.wav")));
    for (const SetItem &item : {kick, other, caseOnly, link, lost, pad, e, gone})
        add(id, item);

    const QString base = tree.path(QStringLiteral("Backups"));
    const QList<Item> items = itemsOf(id, false, set(QStringLiteral("M8_1")));
    ASSERT_EQ(items.size(), 8);
    // Items come in the order the members were added, so row i is checked against item i. Backup
    // members have a versionURL even when the file is lost or belongs to another set; files of
    // this computer have none.
    const struct {
        const char *name;
        const SetItem &member;
        bool found;
        SetStagingService::Source source;
        std::optional<QString> versionURL;
    } expected[] = {
        {"kick.wav", kick, true, CardVersion{v, QStringLiteral("/Samples/Drums/kick.wav")},
         base + QStringLiteral("/M8_1/") + v},
        {"other.wav", other, true, MacLike{other.id}, base + QStringLiteral("/OTHER_1/") + v},
        {"case.wav", caseOnly, true, MacLike{caseOnly.id}, base + QStringLiteral("/m8_1/") + v},
        {"link.wav", link, true, MacLike{link.id}, base + QStringLiteral("/M8_1/") + v},
        {"lost.wav", lost, false, MacLike{lost.id}, base + QStringLiteral("/M8_1/") + v},
        {"pad.wav", pad, true, MacLike{here.id}, std::nullopt},
        {"e.wav", e, true, MacLike{e.id}, std::nullopt},
        {"gone.wav", gone, false, MacLike{gone.id}, std::nullopt},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(items[i].id, expected[i].member.id);
        EXPECT_EQ(items[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(items[i].url.has_value(), expected[i].found);
        EXPECT_EQ(items[i].source, expected[i].source);
        EXPECT_EQ(items[i].versionURL, expected[i].versionURL);
        EXPECT_FALSE(items[i].edit);
        EXPECT_FALSE(items[i].fileChanged);
    }

    // A set without members and an id without a set must both answer with an empty list, not stay
    // silent.
    EXPECT_TRUE(itemsOf(makeSet(QStringLiteral("Empty")), true, std::nullopt).isEmpty());
    EXPECT_TRUE(itemsOf(QUuid::createUuid(), true, std::nullopt).isEmpty());
}

TEST_F(BrowseSetStagingTest, ChangedFilesAreToldByContentAndMovedFilesFindTheirEdits)
{
    const QString same = tree.writeFile(QStringLiteral("Here/same.wav"), "aaaa");
    const QString touched = tree.writeFile(QStringLiteral("Here/touched.wav"), "bbbb");
    const QString rewritten = tree.writeFile(QStringLiteral("Here/rewritten.wav"), "cccc");
    const QString moved = tree.writeFile(QStringLiteral("Here/moved.wav"), "dddd-moved");
    const QString noPrint = tree.writeFile(QStringLiteral("Here/noprint.wav"), "eeee");
    for (const QString &path : {same, touched, rewritten})
        edits.save(savedEditOf(path, FileFingerprint::compute(path)));
    // An edit without a fingerprint must still be found, and its file must not be reported as
    // changed.
    edits.save(savedEditOf(noPrint, std::nullopt));
    // The edit of a file that was moved away from "Old".
    edits.save(
        savedEditOf(tree.path(QStringLiteral("Old/moved.wav")), FileFingerprint::compute(moved)));
    const QUuid id = makeSet(QStringLiteral("S"));
    for (const QString &path : {same, touched, rewritten, moved, noPrint})
        add(id, macItem(path));

    auto changed = [&](const QList<Item> &items) {
        QStringList names;
        for (const Item &item : items) {
            if (item.fileChanged)
                names << item.name;
        }
        return names;
    };
    const QList<Item> before = itemsOf(id, false, std::nullopt);
    EXPECT_TRUE(changed(before).isEmpty());

    // Only the time moves and the bytes stay, so a check by date alone would wrongly name this
    // file.
    tree.setModified(QStringLiteral("Here/touched.wav"),
                     QDateTime::currentDateTimeUtc().addDays(1));
    // As long as the old content, so the size cannot give the change away.
    tree.writeFile(QStringLiteral("Here/rewritten.wav"), "CCCC");
    const QList<Item> after = itemsOf(id, false, std::nullopt);
    EXPECT_EQ(changed(after), QStringList{"rewritten.wav"});
    for (const Item &item : after)
        EXPECT_TRUE(item.edit) << item.name.toStdString();

    // No edit was saved under Here/moved.wav; it is matched by content. The edit then moves to the
    // new path, and the old entry is gone.
    const Item *adopted = named(after, QStringLiteral("moved.wav"));
    ASSERT_TRUE(adopted && adopted->edit);
    EXPECT_EQ(adopted->edit->sourcePath, moved);
    EXPECT_TRUE(edits.hasSavedEdit(moved));
    EXPECT_FALSE(edits.hasSavedEdit(tree.path(QStringLiteral("Old/moved.wav"))));
}

// The store has no edit until the hook runs, so an item with an edit proves that the hook came
// before the read.
TEST_F(BrowseSetStagingTest, TheOpenEditIsSavedBeforeEditsAreRead)
{
    const QString file = tree.writeFile(QStringLiteral("Here/open.wav"), "open");
    const QUuid id = makeSet(QStringLiteral("S"));
    add(id, macItem(file));
    int saves = 0;
    model->sets().setSaveOpenEdit([&] {
        ++saves;
        edits.save(savedEditOf(file, FileFingerprint::compute(file)));
    });
    const QList<Item> items = itemsOf(id, false, std::nullopt);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.first().edit);
}

TEST_F(BrowseSetStagingTest, ASessionGoneMidPreparationCallsNothing)
{
    const QString file = tree.writeFile(QStringLiteral("Here/held.wav"), "held");
    edits.save(savedEditOf(file, FileFingerprint::compute(file)));
    const QUuid id = makeSet(QStringLiteral("S"));
    add(id, macItem(file));
    sets.heldName = QStringLiteral("held.wav");
    // Closed before the request so that the read of held.wav cannot finish early, and opened again
    // before the session goes so that the worker can end. The flag is read only after settle, when
    // a late callback would have shown.
    sets.gate->close();
    bool called = false;
    model->sets().stagingItems(id, false, std::nullopt, [&](QList<Item>) { called = true; });
    sets.gate->open();
    model.reset();
    settle();
    EXPECT_FALSE(called);
}

// MARK: the set staging model

// The staging services at their seam: a plan that names every member under the folder (or
// gives the scripted rows), held for one folder; a staging run held after its first row.
struct FakeStaging {
    // Counted before the plan gate, so a test can tell that a plan has started while it is still
    // held.
    std::atomic<int> plans = 0;
    // Plans read these answers, so set them while none is running. A failure wins over scripted
    // rows, and those win over rows made from the members.
    std::optional<QList<SetStagingService::Row>> scripted;
    std::optional<QString> failure;
    QString heldFolder;
    test::Gate planGate;
    test::Gate stageGate;
    QList<QStringList> choiceCalls;

    // The lambdas keep a pointer to this object, so it must outlive the models that use them.
    SetStagingService::Services services()
    {
        SetStagingService::Services made;
        made.plan = [this](const QList<Item> &members, const QString &folder,
                           const SetStagingService::Context &, const QSet<QUuid> &) {
            ++plans;
            if (folder == heldFolder)
                planGate.pass();
            if (failure)
                throw UserFacingError(*failure);
            if (scripted)
                return *scripted;
            QList<SetStagingService::Row> rows;
            for (const Item &member : members) {
                // Wanted path and target are equal, so no name counts as taken: folder /Samples/S
                // and member 0.wav give /Samples/S/0.wav for both.
                const QString path = folder + u'/' + member.name;
                rows.append({member, {}, path, path, std::nullopt});
            }
            return rows;
        };
        made.stage = [this](const QList<SetStagingService::Row> &rows, bool,
                            const SetStagingService::Context &,
                            const std::function<void(int)> &progress,
                            const std::function<bool()> &cancelled, std::stop_token) {
            SetStagingService::Outcome outcome;
            for (int i = 0; i < rows.size(); ++i) {
                // Asked before each row, so a row once begun is finished and counted. A cancel
                // during the hold after the first row ends the loop at i = 1, with added at 1.
                if (cancelled()) {
                    outcome.cancelled = true;
                    break;
                }
                ++outcome.added;
                progress(i + 1);
                // Comes after progress(1), so done() can reach 1 while the second row is kept from
                // starting.
                if (i == 0)
                    stageGate.pass();
            }
            return outcome;
        };
        made.cardFolders = [](const QString &) {
            return QStringList{QStringLiteral("/Samples"), QStringLiteral("/Samples/Drums")};
        };
        made.folderChoices = [this](const QStringList &folders, const QStringList &targets) {
            choiceCalls.append(targets);
            return folders;
        };
        return made;
    }
};

// A row with an empty member, for tests that look at the two paths only.
SetStagingService::Row row(const char *desired, const char *target)
{
    return {{}, {}, QString::fromLatin1(desired), QString::fromLatin1(target), std::nullopt};
}

class SetStageModelTest : public BrowseSetsFixture
{
protected:
    EditManifestStore manifests{tree.path(QStringLiteral("Backups"))};
    FakeStaging fake;

    // Returns when the first plan has ended. Tests that look in during a plan or change the
    // services make the model themselves.
    std::unique_ptr<SetStageModel> stageModel(const QUuid &setID)
    {
        auto made = std::make_unique<SetStageModel>(setID, model->sets(), settings, manifests,
                                                    fake.services());
        settle();
        return made;
    }

    // The files need not exist, as the fake plan only uses their names. The set name S leads to
    // the folder /Samples/S that the tests expect.
    QUuid setWithMembers(int count)
    {
        const QUuid id = makeSet(QStringLiteral("S"));
        sets.update(id, [&](SampleSet &set) {
            for (int i = 0; i < count; ++i)
                set.items.append(macItem(QStringLiteral("/gone/%1.wav").arg(i)));
        });
        return id;
    }
};

// An id without a set falls back on the name Set. The shown name keeps its colon and slash, but
// the folder takes the sanitized form, since a slash left in would add a folder level. No card is
// loaded, so no plan may start.
TEST_F(SetStageModelTest, NameAndFolderComeFromTheSet)
{
    const QString odd = QStringLiteral("Kit: 1/2");
    const QUuid oddID = makeSet(odd);
    const struct {
        QUuid id;
        QString name;
    } cases[] = {{QUuid::createUuid(), QStringLiteral("Set")}, {oddID, odd}};
    for (const auto &c : cases) {
        const auto stage = stageModel(c.id);
        EXPECT_EQ(stage->setName(), c.name);
        EXPECT_EQ(stage->folder(), QStringLiteral("/Samples/") + sanitizedFileName(c.name));
        // No card to stage for, and none chosen yet.
        EXPECT_FALSE(stage->card());
        EXPECT_FALSE(stage->isPlanning());
        EXPECT_EQ(stage->folders(), QStringList{"/Samples"});
    }
    EXPECT_EQ(fake.plans.load(), 0);
}

// With no folderChoices service the model falls back on the rule in StagingFolders. /SamplesOld
// starts with the same letters as /Samples but is not inside it, so a plain prefix test would fail
// here.
TEST_F(SetStageModelTest, WithoutItsOwnChoicesTheSessionsSampleFolderRuleOffersTheFolders)
{
    cardFile(QStringLiteral("M8_1"), version(2), QStringLiteral("Samples/a.wav"));
    load();
    const QUuid id = setWithMembers(1);
    SetStagingService::Services services = fake.services();
    services.folderChoices = nullptr;
    services.cardFolders = [](const QString &) {
        return QStringList{QStringLiteral("/Samples"), QStringLiteral("/SamplesOld"),
                           QStringLiteral("/Samples/Drums")};
    };
    const auto stage =
        std::make_unique<SetStageModel>(id, model->sets(), settings, manifests, services);
    settle();
    ASSERT_EQ(stage->card(), set(QStringLiteral("M8_1")));
    EXPECT_EQ(stage->folders(), StagingFolders::sampleFolderChoices(
                                    {QStringLiteral("/Samples"), QStringLiteral("/SamplesOld"),
                                     QStringLiteral("/Samples/Drums")},
                                    {QStringLiteral("/Samples/S/x.wav")}));
    EXPECT_FALSE(stage->folders().contains(QStringLiteral("/SamplesOld")));
}

TEST_F(SetStageModelTest, PlansForThePreferredCardAndReplansOnlyOnRealChanges)
{
    cardFile(QStringLiteral("M8_1"), version(2), QStringLiteral("Samples/a.wav"));
    load();
    const QUuid id = setWithMembers(3);
    const auto stage = stageModel(id);
    ASSERT_EQ(stage->card(), set(QStringLiteral("M8_1")));
    EXPECT_EQ(stage->folders(), (QStringList{"/Samples", "/Samples/Drums"}));
    EXPECT_EQ(fake.choiceCalls.value(0), QStringList{"/Samples/S/x.wav"});
    EXPECT_EQ(stage->rows().size(), 3);
    EXPECT_EQ(stage->plannedFor(), stage->currentPlanKey());
    EXPECT_TRUE(stage->canStage());
    const std::optional<SetStagingService::Context> context = stage->makeContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->backupRootName, u"M8_1");
    EXPECT_EQ(context->folderID, id);
    EXPECT_EQ(context->newestVersion, set(QStringLiteral("M8_1")).versions.first().url);
    EXPECT_EQ(context->store, &manifests);

    // Setting equal values must not start a plan, and neither may skipTaken, which only filters
    // the rows already planned.
    const int plans = fake.plans;
    stage->setCard(set(QStringLiteral("M8_1")));
    stage->setFolder(stage->folder());
    stage->setIncludeChanged({});
    stage->setSkipTaken(true);
    settle();
    EXPECT_EQ(fake.plans.load(), plans);
    EXPECT_EQ(stage->rows().size(), 3);

    stage->setCard(std::nullopt);
    settle();
    EXPECT_TRUE(stage->rows().isEmpty());
    EXPECT_EQ(stage->problem(), u"NO M8 CARD TO STAGE FOR");
    EXPECT_EQ(stage->folders(), QStringList{"/Samples"});
    EXPECT_FALSE(stage->canStage());

    // A card without versions still plans, without a newest version.
    BackupSet bare = set(QStringLiteral("M8_1"));
    // The new id keeps this card apart from the listed one. Without a version there are no card
    // folders to read, so only /Samples is offered.
    bare.id += QStringLiteral("-bare");
    bare.versions.clear();
    stage->setCard(bare);
    settle();
    EXPECT_EQ(stage->rows().size(), 3);
    EXPECT_FALSE(stage->problem());
    EXPECT_EQ(stage->folders(), QStringList{"/Samples"});
    EXPECT_FALSE(stage->makeContext()->newestVersion);
}

TEST_F(SetStageModelTest, TwoHundredMembersArePlannedAndMoreAreNot)
{
    cardFile(QStringLiteral("M8_1"), version(2), QStringLiteral("Samples/a.wav"));
    load();
    const auto atLimit = stageModel(setWithMembers(200));
    EXPECT_EQ(atLimit->rows().size(), 200);
    EXPECT_TRUE(atLimit->canStage());

    sets.replace({});
    const auto over = stageModel(setWithMembers(201));
    EXPECT_TRUE(over->rows().isEmpty());
    EXPECT_EQ(over->problem(), u"MORE THAN 200 FILES — STAGE A SMALLER SET");
    // The refusal is itself the answer for these inputs, so the keys match; a matching key alone
    // does not allow staging.
    EXPECT_EQ(over->plannedFor(), over->currentPlanKey());
    EXPECT_FALSE(over->canStage());
}

TEST_F(SetStageModelTest, APlanForOldInputsIsDroppedAndAFailedPlanBlocksStaging)
{
    cardFile(QStringLiteral("M8_1"), version(2), QStringLiteral("Samples/a.wav"));
    load();
    const QUuid id = setWithMembers(2);
    fake.heldFolder = QStringLiteral("/Samples/S");
    fake.planGate.close();
    auto stage =
        std::make_unique<SetStageModel>(id, model->sets(), settings, manifests, fake.services());
    // Waits until the plan for /Samples/S is under way; otherwise the folder could change before
    // there was an old plan to overtake.
    ASSERT_TRUE(test::waitUntil([&] { return fake.plans == 1; }));
    stage->setFolder(QStringLiteral("/Samples/New"));
    // The second plan ends while the first is held, so the old answer comes last and would replace
    // the new rows if it were kept.
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isPlanning(); }));
    fake.planGate.open();
    settle();
    ASSERT_EQ(stage->rows().size(), 2);
    EXPECT_EQ(stage->rows().first().desired, QStringLiteral("/Samples/New/0.wav"));
    EXPECT_EQ(stage->plannedFor()->folder, u"/Samples/New");

    fake.failure = QStringLiteral("THE PENDING EDITS COULD NOT BE READ");
    // Changes the inputs and so starts a plan, which now fails. Unlike the refusal above 200
    // members, a failure leaves plannedFor empty.
    stage->setIncludeSubsets(true);
    settle();
    EXPECT_TRUE(stage->rows().isEmpty());
    EXPECT_EQ(stage->problem(), fake.failure);
    EXPECT_FALSE(stage->plannedFor());
    EXPECT_FALSE(stage->canStage());
}

// Rows b to f spell the wanted path differently: by case, backslashes, a double slash, no leading
// slash and a trailing slash. Only g has another name, so one is taken. h has no target and cannot
// be staged, which leaves 7 of 8, and skipping g leaves 6.
TEST_F(SetStageModelTest, TakenNamesCountAndSkipTakenLeavesThemOut)
{
    cardFile(QStringLiteral("M8_1"), version(2), QStringLiteral("Samples/a.wav"));
    load();
    fake.scripted = QList<SetStagingService::Row>{
        row("/Samples/S/a.wav", "/Samples/S/a.wav"),
        row("/Samples/S/b.wav", "/samples/s/B.WAV"),
        row("/Samples/S/c.wav", "\\Samples\\S\\c.wav"),
        row("/Samples/S/d.wav", "/Samples//S/d.wav"),
        row("/Samples/S/e.wav", "Samples/S/e.wav"),
        row("/Samples/S/f.wav", "/Samples/S/f.wav/"),
        row("/Samples/S/g.wav", "/Samples/S/g 2.wav"),
        row("/Samples/S/h.wav", ""),
    };
    const auto stage = stageModel(setWithMembers(8));
    const int plans = fake.plans;
    EXPECT_EQ(stage->takenNameCount(), 1);
    EXPECT_EQ(stage->stageCount(), 7);
    stage->setSkipTaken(true);
    EXPECT_EQ(stage->stageCount(), 6);
    settle();
    EXPECT_EQ(fake.plans.load(), plans);
}

TEST_F(SetStageModelTest, CancellingStopsBeforeTheNextRow)
{
    cardFile(QStringLiteral("M8_1"), version(2), QStringLiteral("Samples/a.wav"));
    load();
    const auto stage = stageModel(setWithMembers(3));
    ASSERT_TRUE(stage->canStage());
    fake.stageGate.close();
    stage->runStaging();
    EXPECT_TRUE(stage->isRunning());
    EXPECT_FALSE(stage->canStage());
    ASSERT_TRUE(test::waitUntil([&] { return stage->done() == 1; }));
    // The first row is reported and the gate is closed, so the cancel is certain to be seen before
    // the second row.
    stage->requestCancel();
    fake.stageGate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isRunning(); }));
    ASSERT_TRUE(stage->outcome());
    EXPECT_TRUE(stage->outcome()->cancelled);
    EXPECT_EQ(stage->outcome()->added, 1);
    EXPECT_EQ(stage->done(), 1);
    EXPECT_EQ(stage->rows().size(), 3);

    // A second run starts afresh and goes to the end.
    stage->runStaging();
    // The rows outlast a cancelled run, so no new plan is needed. The gate is open now and all
    // three pass.
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isRunning(); }));
    EXPECT_FALSE(stage->outcome()->cancelled);
    EXPECT_EQ(stage->done(), 3);
}

} // namespace

} // namespace quillo

namespace quillo {
namespace {

// The first two members lead out of Backups to secret.wav in the tree, by ".." as the set name and
// by three steps up from the version. That file exists, so a missing url shows that the name was
// refused and not that nothing was found.
TEST_F(BrowseSetStagingTest, BackupMembersWhoseNamesLeaveTheirFoldersAreMissing)
{
    cardFile(QStringLiteral("M8_1"), version(1), QStringLiteral("Samples/kick.wav"));
    const QString secret = tree.writeFile(QStringLiteral("secret.wav"), "secret");
    load();
    const QUuid id = makeSet(QStringLiteral("A"));
    add(id, backupItem(QStringLiteral(".."), QStringLiteral("."), QStringLiteral("secret.wav")));
    add(id, backupItem(QStringLiteral("M8_1"), version(1), QStringLiteral("../../../secret.wav")));
    // Steps out of M8_1 and back to the real kick.wav; it is refused all the same, because the
    // version name is not a plain folder name.
    add(id, backupItem(QStringLiteral("M8_1"), QStringLiteral("../M8_1/") + version(1),
                       QStringLiteral("Samples/kick.wav")));
    const QList<Item> items = itemsOf(id, false, set(QStringLiteral("M8_1")));
    ASSERT_EQ(items.size(), 3);
    for (const Item &item : items) {
        SCOPED_TRACE(item.name.toStdString());
        EXPECT_FALSE(item.url);
        EXPECT_NE(item.url, secret);
    }
    // Here the set or version name itself is refused, so there is no version to give. In the
    // second member only the file path is at fault, and its versionURL is left unchecked.
    EXPECT_FALSE(items[0].versionURL);
    EXPECT_FALSE(items[2].versionURL);
}

} // namespace
} // namespace quillo
