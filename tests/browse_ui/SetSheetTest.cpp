/*
 * Drives the sheets for making, renaming, deleting and staging sample sets with key presses and
 * clicks, then reads the outcome from the set store and the session's toast. A request goes into
 * SetSheet, which offers the one sheet that fits it; confirming changes the store, and
 * closeRequested reports that the sheet is done. The tests share the fixture's session, stores and
 * window, and a stage request gets a different sheet when no edit store is handed in. The last
 * tests let BrowseView own the sheet, so they also cover replacing a pending request and the later
 * deletion of its dialog.
 */
#include "browse/ui/SetSheet.h"

#include "browse/SetStageModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/SetDeleteSheet.h"
#include "browse/ui/SetNoStoreSheet.h"
#include "browse/ui/SetStageSheet.h"
#include "cardui/SetNameSheet.h"
#include "design/components/LineText.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"

#include <QLineEdit>
#include <QTest>

#include "BrowseTabFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace setsheet {
namespace {

using test::waitUntil;
using Counts = SetDeleteSheet::Counts;

// Builds a set in memory that never enters the store, enough for the static text functions. Each
// set and item gets a fresh id, so nested sets built by the same call pattern stay distinct even
// when their item paths repeat. With `items` at 0 the set has no references.
SampleSet sampleSet(const QString &name, int items, QList<SampleSet> children = {})
{
    SampleSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    set.children = std::move(children);
    for (int i = 0; i < items; ++i) {
        SetItem item;
        item.id = QUuid::createUuid();
        item.path = QStringLiteral("/x/%1.wav").arg(i);
        set.items.append(item);
    }
    return set;
}

// The real session and set store on temporary folders, a shown window the sheets open over.
class SetSheetTest : public test::BrowseTabFixture
{
protected:
    // Parent of the sheets' dialogs. As a fixture member it outlives the sheets, which the tests
    // hold as locals.
    QWidget window;
    SetSheetTest()
    {
        window.resize(800, 600);
        window.show();
    }

    // Makes the router and opens its dialog; the caller owns the result and ends the sheet by
    // destroying it. A null `on` means the fixture's own session, and a null `store` stands for
    // having no edit store, which matters to stage requests alone among these tests.
    std::unique_ptr<SetSheet> open(const SetSheetRequest &request,
                                   std::shared_ptr<EditManifestStore> store = nullptr,
                                   BrowseSessionViewModel *on = nullptr)
    {
        auto sheet =
            std::make_unique<SetSheet>(request, (on ? *on : session).sets(), rig.settings,
                                       std::move(store), SetStagingService::services(), &window);
        sheet->dialog()->open();
        return sheet;
    }

    // Types `text` into the name sheet's field and presses `key` there.
    static void type(SetNameSheet &sheet, const QString &text, Qt::Key key = Qt::Key_Return)
    {
        // Selecting the old text first makes the typed text replace it, so a rename does not
        // append to the current name. Empty `text` would type nothing and leave the old name in
        // place.
        QLineEdit *input = sheet.field()->field()->input();
        input->selectAll();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, key);
    }

    // Makes a set straight in the store, without a sheet, as the starting state of a test. A
    // refusal is recorded as a failure but does not end the test; the caller then goes on with a
    // null id.
    QUuid created(const QString &name, const std::optional<QUuid> &parent = std::nullopt)
    {
        const std::optional<QUuid> id = sampleSets.createSet(name, parent);
        EXPECT_TRUE(id);
        return id.value_or(QUuid());
    }
};

TEST(SetDeleteSheetTexts, CountEverySetAndReferenceBelowTheSet)
{
    // References add up over the whole tree: 2 in Kit, 2 in A, 1 in A1 and 1 in B make 6. Subsets
    // are A, A1 and B, so 3: the set being deleted is not counted among them.
    const SampleSet six =
        sampleSet("Kit", 2, {sampleSet("A", 2, {sampleSet("A1", 1)}), sampleSet("B", 1)});
    // The cases pin where the wording turns: "reference" and "subset" are singular at exactly 1,
    // and the subset part is left out at 0 while the reference part stays. A set that is no longer
    // there gives zero counts and a title without a name.
    const struct {
        const char *name;
        std::optional<SampleSet> set;
        Counts counts;
        QString title;
        QString body;
    } cases[] = {
        {"one item",
         sampleSet("Drums", 1),
         {1, 0},
         "DELETE DRUMS?",
         "Its 1 reference go. The files stay where they are."},
        {"nested",
         six,
         {6, 3},
         "DELETE KIT?",
         "Its 6 references and 3 subsets go. The files stay where they are."},
        {"one empty subset",
         sampleSet("Pads", 0, {sampleSet("P", 0)}),
         {0, 1},
         "DELETE PADS?",
         "Its 0 references and 1 subset go. The files stay where they are."},
        {"gone",
         std::nullopt,
         {0, 0},
         "DELETE THE SET?",
         "Its 0 references go. The files stay where they are."},
    };
    // The trace puts the case's name into a failure message, since the failing line is the same
    // for every case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetDeleteSheet::subtreeCounts(c.set), c.counts);
        EXPECT_EQ(SetDeleteSheet::title(c.set), c.title);
        EXPECT_EQ(SetDeleteSheet::body(c.set), c.body);
    }
}

TEST(SetNameSheetTrim, DropsWhiteSpaceAndLineBreaksAtBothEnds)
{
    // The space inside "Hip Hop" stays. U+2003 and the no-break space U+00A0 below count as white
    // space too, so a name made of nothing else becomes empty and cannot be confirmed.
    EXPECT_EQ(SetNameSheet::trimmed(QStringLiteral("\n\t Hip Hop\u2003\r\n")), "Hip Hop");
    EXPECT_EQ(SetNameSheet::trimmed(QStringLiteral(" \n\u00a0 ")), "");
}

TEST_F(SetSheetTest, NameSheetTextsFollowTheRequestAndTheStore)
{
    // One id that the store knows and one it has never held let the same kinds of request be
    // checked against a living and a gone set.
    const QUuid drums = created("Drums");
    const QUuid gone = QUuid::createUuid();
    using Texts = SetSheet::NameTexts;
    // The texts are the title, the name the field starts with and the confirm button's label, in
    // that order. Requests that need no name give nullopt. A gone parent only changes the title
    // back to "New Set"; it does not turn the request into one for a top-level set, as confirming
    // it is refused in a later test.
    const struct {
        const char *name;
        SetSheetRequest request;
        std::optional<Texts> texts;
    } cases[] = {
        {"new set", SetSheetRequest::newSet(), Texts{"New Set", "", "Create"}},
        {"new set for a file", SetSheetRequest::newSet(std::nullopt, "/x/a.wav"),
         Texts{"New Set", "", "Create"}},
        {"subset", SetSheetRequest::newSet(drums), Texts{"New Subset in Drums", "", "Create"}},
        {"subset of a gone set", SetSheetRequest::newSet(gone), Texts{"New Set", "", "Create"}},
        {"rename", SetSheetRequest::rename(drums), Texts{"Rename Set", "Drums", "Rename"}},
        {"rename a gone set", SetSheetRequest::rename(gone), Texts{"Rename Set", "", "Rename"}},
        {"delete", SetSheetRequest::remove(drums), std::nullopt},
        {"stage", SetSheetRequest::stage(drums), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetSheet::nameTexts(c.request, sampleSets), c.texts);
    }
}

TEST_F(SetSheetTest, ANewSetIsTrimmedAndBecomesTheTargetOnlyWhenThereIsNone)
{
    auto sheet = open(SetSheetRequest::newSet());
    QSignalSpy closed(sheet.get(), &SetSheet::closeRequested);
    ASSERT_TRUE(sheet->nameSheet());
    EXPECT_EQ(sheet->nameSheet()->field()->field()->input()->placeholderText(), "Hip Hop");
    type(*sheet->nameSheet(), "   Drums  ");
    // The signal has come by the time Return has been handled, so no wait is needed before reading
    // the store.
    ASSERT_EQ(closed.size(), 1);
    ASSERT_EQ(sampleSets.sets().size(), 1);
    EXPECT_EQ(sampleSets.sets()[0].name, "Drums");
    // The store had no target, so the new set becomes it. The second half below shows the other
    // branch: with a target present, a new set leaves it alone. Sets are told apart by id, so the
    // equal names are accepted.
    EXPECT_EQ(sampleSets.targetID(), sampleSets.sets()[0].id);
    EXPECT_FALSE(session.sets().setToast());

    // A second set, of the same name, leaves the target where it is.
    auto second = open(SetSheetRequest::newSet());
    type(*second->nameSheet(), "Drums");
    ASSERT_EQ(sampleSets.sets().size(), 2);
    EXPECT_EQ(sampleSets.sets()[1].name, "Drums");
    EXPECT_EQ(sampleSets.targetID(), sampleSets.sets()[0].id);
}

TEST_F(SetSheetTest, ASubsetGoesLastUnderItsParentAndOpensItsNode)
{
    // A target outside Kit is set by hand further down, so that finding it unchanged at the end
    // shows that a new subset does not take over the role.
    const QUuid target = created("Target");
    const QUuid kit = created("Kit");
    // An older child is needed to tell "last" from "only": the new subset must turn up at index 1.
    created("First", kit);
    sampleSets.setTarget(target);
    // The request carries a file as well as a parent. The parent wins, and the path, which need
    // not exist, is left unused.
    auto sheet = open(SetSheetRequest::newSet(kit, "/x/ignored.wav"));
    EXPECT_EQ(sheet->nameSheet()->title(), "New Subset in Kit");
    type(*sheet->nameSheet(), "Snares");
    const std::optional<SampleSet> parent = sampleSets.findSet(kit);
    ASSERT_TRUE(parent);
    ASSERT_EQ(parent->children.size(), 2);
    EXPECT_EQ(parent->children[1].name, "Snares");
    EXPECT_TRUE(parent->children[1].items.isEmpty()) << "a subset takes no file";
    // Opening the parent's node is what makes the new subset visible in the tree, where a closed
    // parent would hide it.
    EXPECT_TRUE(session.sets().openSetNodes().contains(kit));
    EXPECT_EQ(sampleSets.targetID(), target);
}

TEST_F(SetSheetTest, TheNameSheetConfirmsOnlyATrimmedNameAndCancelsOnEscape)
{
    const QUuid drums = created("Drums");
    auto sheet = open(SetSheetRequest::rename(drums));
    QSignalSpy closed(sheet.get(), &SetSheet::closeRequested);
    SetNameSheet &names = *sheet->nameSheet();
    EXPECT_EQ(names.name(), "Drums");
    // Focus arrives through the event loop after the dialog opens, hence the wait. The field
    // starts with the current name, so the button is on at once.
    EXPECT_TRUE(waitUntil([&] { return names.field()->field()->input()->hasFocus(); }));
    EXPECT_TRUE(names.confirmButton()->isEnabled());

    type(names, "    ");
    EXPECT_FALSE(names.confirmButton()->isEnabled());
    EXPECT_EQ(closed.size(), 0) << "Return does nothing without a name";
    // A disabled button drops the mouse press, so neither way of confirming gets past an empty
    // trimmed name.
    QTest::mouseClick(names.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 0);
    EXPECT_EQ(sampleSets.findSet(drums)->name, "Drums");

    QTest::keyClick(names.field()->field()->input(), Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(sampleSets.findSet(drums)->name, "Drums");

    // A fresh sheet for the same set, this time confirmed by the button instead of Return. Both
    // ways trim the name: "  Kicks " is stored as "Kicks".
    auto again = open(SetSheetRequest::rename(drums));
    QSignalSpy renamed(again.get(), &SetSheet::closeRequested);
    again->nameSheet()->field()->field()->input()->clear();
    QTest::keyClicks(again->nameSheet()->field()->field()->input(), "  Kicks ");
    QTest::mouseClick(again->nameSheet()->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(renamed.size(), 1);
    EXPECT_EQ(sampleSets.findSet(drums)->name, "Kicks");
    EXPECT_FALSE(session.sets().setToast());
}

TEST_F(SetSheetTest, DeleteTakesTheSubtreeAndATargetInItAndOnlyByItsButton)
{
    const QUuid kit = created("Kit");
    const QUuid snares = created("Snares", kit);
    const QUuid other = created("Other");
    // The target lies below the set to be deleted, not on it, so the store must look through the
    // whole subtree to know that the target goes too.
    sampleSets.setTarget(snares);
    auto sheet = open(SetSheetRequest::remove(kit));
    QSignalSpy closed(sheet.get(), &SetSheet::closeRequested);
    SetDeleteSheet &confirm = *sheet->deleteSheet();
    EXPECT_EQ(confirm.titleText(), "DELETE KIT?");
    // Kit holds no references and has Snares below it, which gives the counts 0 and 1.
    EXPECT_EQ(confirm.bodyText(),
              "Its 0 references and 1 subset go. The files stay where they are.");

    // The texts follow the store.
    sampleSets.renameSet(kit, "Drum Kit");
    // The sheet is still open here: its title is read again after the rename, without making a new
    // sheet.
    EXPECT_EQ(confirm.titleText(), "DELETE DRUM KIT?");

    QTest::keyClick(&confirm, Qt::Key_Return);
    EXPECT_EQ(closed.size(), 0) << "Return does not delete";
    EXPECT_TRUE(sampleSets.findSet(kit));
    // Deleting needs this explicit click. Kit and Snares go together, Other stays, and the target
    // is cleared instead of moving to another set.
    QTest::mouseClick(confirm.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(sampleSets.findSet(kit));
    EXPECT_FALSE(sampleSets.findSet(snares));
    EXPECT_TRUE(sampleSets.findSet(other));
    EXPECT_FALSE(sampleSets.targetID());
    EXPECT_FALSE(session.sets().setToast()) << "a set already gone is no failure";

    // Cancelling is checked on a set that still exists, so that finding it afterwards means
    // something.
    auto escaped = open(SetSheetRequest::remove(other));
    QSignalSpy cancelled(escaped.get(), &SetSheet::closeRequested);
    QTest::keyClick(escaped->dialog(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(sampleSets.findSet(other));
}

TEST_F(SetSheetTest, ChangesTheStoreRefusesAreToldInTheToastAndStillClose)
{
    test::TestTree tree;
    // Text that is not JSON makes the store keep a load error. The store is declared before the
    // session that points to it, so it is destroyed after it.
    SampleSetStore broken(tree.writeFile(QStringLiteral("Quillo/sets.json"), "{ not json"), {});
    // The table below dereferences the error, so the test has to stop here if there is none.
    ASSERT_TRUE(broken.loadError());
    BrowseSessionViewModel::Dependencies deps;
    deps.macFolders = &macFolders;
    deps.sampleSets = &broken;
    BrowseSessionViewModel brokenSession{rig.settings, BrowserCardAccess::of(*rig.cards), deps};
    const QUuid gone = QUuid::createUuid();
    const QString refused = QStringLiteral("SETS COULD NOT BE CHANGED");

    // Two kinds of refusal. With a working store and an unknown id the toast is the general text;
    // with a store that did not load it is that store's own load error, whichever change was asked
    // for.
    const struct {
        const char *name;
        BrowseSessionViewModel *on;
        SetSheetRequest request;
        QString toast;
    } cases[] = {
        {"subset of a gone set", &session, SetSheetRequest::newSet(gone), refused},
        {"rename of a gone set", &session, SetSheetRequest::rename(gone), refused},
        {"new set, store not loaded", &brokenSession, SetSheetRequest::newSet(),
         *broken.loadError()},
        {"rename, store not loaded", &brokenSession, SetSheetRequest::rename(gone),
         *broken.loadError()},
        {"delete, store not loaded", &brokenSession, SetSheetRequest::remove(gone),
         *broken.loadError()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = open(c.request, nullptr, c.on);
        QSignalSpy closed(sheet.get(), &SetSheet::closeRequested);
        // Of the requests in the table, those to make or rename have a name sheet and the one to
        // delete does not, so the sheet at hand decides how to confirm.
        if (sheet->nameSheet())
            type(*sheet->nameSheet(), "Drums");
        else
            QTest::mouseClick(sheet->deleteSheet()->deleteButton(), Qt::LeftButton);
        // A refusal closes the sheet just as success does, which leaves the toast as the place
        // where the user learns of it.
        EXPECT_EQ(closed.size(), 1);
        EXPECT_EQ(c.on->sets().setToast(), c.toast);
        // No case creates a set beforehand, so an empty list shows that the refused request left
        // nothing half made.
        EXPECT_TRUE(c.on->sets().sampleSets().sets().isEmpty());
    }
}

TEST_F(SetSheetTest, ANewSetForAFileIsMadeAfterTheSheetHasClosed)
{
    makeSets();
    loadSets();
    // The file has to be real and inside a listed version, as it is added to the new set and not
    // just named in the request.
    const QString kick = version(kNewest).url + QStringLiteral("/Samples/kick.wav");
    auto sheet = open(SetSheetRequest::newSet(std::nullopt, kick));
    QSignalSpy closed(sheet.get(), &SetSheet::closeRequested);
    type(*sheet->nameSheet(), "Drums");
    EXPECT_EQ(closed.size(), 1);
    // The sheet is destroyed before the wait, so the rest of the work has to finish without it.
    // The toast marks the end of that work, and the set and its one item are read after it.
    sheet.reset();
    ASSERT_TRUE(waitUntil([&] { return session.sets().setToast().has_value(); }));
    EXPECT_EQ(session.sets().setToast(), "ADDED TO DRUMS");
    ASSERT_EQ(sampleSets.sets().size(), 1);
    EXPECT_EQ(sampleSets.sets()[0].items.size(), 1);
    EXPECT_EQ(sampleSets.targetID(), sampleSets.sets()[0].id);
}

TEST_F(SetSheetTest, StagingNeedsAnEditStore)
{
    const QUuid drums = created("Drums");
    // No store is passed, so the request is answered with a sheet that offers nothing but its
    // Close button; Escape, which cancels the name and delete sheets, has no effect here.
    auto without = open(SetSheetRequest::stage(drums));
    ASSERT_TRUE(without->noStoreSheet());
    QSignalSpy closed(without.get(), &SetSheet::closeRequested);
    QTest::keyClick(without->dialog(), Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 0) << "no key";
    QTest::mouseClick(without->noStoreSheet()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);

    auto with = open(SetSheetRequest::stage(drums), editStore);
    ASSERT_TRUE(with->stageSheet());
    EXPECT_EQ(with->stageSheet()->model()->setName(), "Drums");
    // The router goes first, then the fixture settles, before the test's remaining objects are
    // torn down.
    with.reset();
    settle();
}

// MARK: the browse view's one pending request

class SetSheetHostTest : public SetSheetTest
{
protected:
    // A child of `window` held by value. Being a member of the derived class it is destroyed
    // before the window, so the parent never tries to delete it.
    BrowseView view{rig.settings,      editStore, session, *rig.cards,
                    *rig.versionTrash, rig.lock,  &window};
};

TEST_F(SetSheetHostTest, OneRequestIsPendingUntilItsSheetHasFinished)
{
    const QUuid drums = created("Drums");
    view.resize(800, 600);
    view.show();
    // Emitting the sidebar's signal stands in for the user's click there and checks that the view
    // is connected to it.
    Q_EMIT view.sidebar()->setRequested(SetSheetRequest::newSet());
    ASSERT_EQ(view.pendingSetRequest(), SetSheetRequest::newSet());
    // A QPointer turns null when its dialog is deleted, which lets the test watch a dialog it does
    // not own.
    QPointer<SetSheetDialog> first = view.setSheet()->dialog();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);

    // The same id keeps its sheet; another replaces it.
    view.requestSetSheet(SetSheetRequest::newSet());
    // Comparing the dialog itself, not just the request, shows that the open sheet was kept and
    // not rebuilt, so text already typed would survive.
    EXPECT_EQ(view.setSheet()->dialog(), first);
    view.requestSetSheet(SetSheetRequest::rename(drums));
    EXPECT_EQ(view.pendingSetRequest(), SetSheetRequest::rename(drums));
    // The replaced dialog is deleted through the event loop, later than the request changes, so
    // its end has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));

    QPointer<SetSheetDialog> rename = view.setSheet()->dialog();
    QTest::keyClick(view.setSheet()->nameSheet()->field()->field()->input(), Qt::Key_Escape);
    // The pending request is cleared at once on Escape, although the dialog may live a little
    // longer. A new request could be made in between.
    EXPECT_FALSE(view.pendingSetRequest());
    EXPECT_TRUE(waitUntil([&] { return rename.isNull(); }));
    EXPECT_EQ(sampleSets.findSet(drums)->name, "Drums");

    // The detail pane raises requests too.
    Q_EMIT view.detailPane()->setRequested(SetSheetRequest::stage(drums));
    ASSERT_TRUE(view.setSheet());
    EXPECT_TRUE(view.setSheet()->stageSheet());
    QTest::keyClick(view.setSheet()->dialog(), Qt::Key_Escape);
    EXPECT_FALSE(view.pendingSetRequest());
    settle();
}

// Another backup folder's store: a name sheet stays, a stage sheet planned on the old store and
// not yet staged goes, and the next one is made over the new store.
TEST_F(SetSheetHostTest, AnotherEditStoreClosesAStageSheetThatHasNotStaged)
{
    const QUuid drums = created("Drums");
    view.resize(800, 600);
    view.show();
    view.requestSetSheet(SetSheetRequest::newSet());
    // A second store over its own folder. The name sheet open at this moment does not use the edit
    // store, so exchanging it leaves the request pending.
    auto other = std::make_shared<EditManifestStore>(rig.tree.mkdir("Other"));
    view.setEditStore(other);
    EXPECT_EQ(view.pendingSetRequest(), SetSheetRequest::newSet());

    view.requestSetSheet(SetSheetRequest::stage(drums));
    ASSERT_TRUE(view.setSheet() && view.setSheet()->stageSheet());
    QPointer<SetSheetDialog> stage = view.setSheet()->dialog();
    // Going back to the first store is a change like any other for the open stage sheet: its plan
    // was made over `other`, and nothing has been staged yet.
    view.setEditStore(editStore);
    EXPECT_FALSE(view.pendingSetRequest());
    EXPECT_TRUE(waitUntil([&] { return stage.isNull(); }));
    EXPECT_EQ(view.editStore().get(), editStore.get());
    settle();
}

} // namespace
} // namespace setsheet
} // namespace quillo
