/*
 * Checks that the add-to-set menus and the F key reach the sample-set store, and that requests for
 * a sheet leave through signals. One fixture works on the version panel's list over a small
 * folder; the other puts the whole detail pane over the inherited fixture's versions. Adding to an
 * existing set changes the store and is reported by a toast, while a new set or staging changes
 * nothing here and shows up as a recorded request. The toast is awaited before the store is read.
 */
#include "browse/BackupBrowserViewModel.h"
#include "browse/SampleSetStore.h"
#include "browse/ui/AddToSetMenu.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/SetPanel.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelList.h"
#include "browse/ui/VersionPanelPreviewColumn.h"

#include <QMenu>
#include <QSignalSpy>

#include "BrowseTabFixture.h"
#include "VersionPanelListRig.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// Looks through the top level of one menu and compares the actions' own text. It returns null if
// nothing matches, and several callers use the result directly, so a renamed entry stops the test
// there.
QAction *titled(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// The version pane's rows, keys and preview over a folder of this computer with a sample and a
// folder, and a set "Kit" in the session's store.
class AddToSetWiringTest : public ::testing::Test
{
protected:
    AddToSetWiringTest()
    {
        tree.mkdir(QStringLiteral("Music/Drums"));
        tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
        // Clears the store first, so that Kit is its one set and the menus and toasts do not
        // depend on earlier contents. Creating it does not make it the target; the key test relies
        // on that.
        for (const SampleSet &set : store().sets())
            store().deleteSet(set.id);
        kit = *store().createSet(QStringLiteral("Kit"), std::nullopt);
        // The files have to exist before the list is shown over their folder.
        rig.show(tree.path(QStringLiteral("Music")));
        QObject::connect(rig.list.get(), &VersionPanelList::setRequested, rig.list.get(),
                         [this](const SetSheetRequest &request) { requests.append(request); });
    }

    SampleSetStore &store() { return rig.session.sets().sampleSets(); }
    const FileNode &kick() const { return rig.node(QStringLiteral("kick.wav")); }
    bool pressF(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The result tells whether the key was taken; what it did is seen from the toast or the
        // store.
        return rig.press(Qt::Key_F, modifiers, QStringLiteral("f"));
    }
    bool toasted(const QString &text)
    {
        // Compares the whole current toast. Two steps in a row that expect the same text could not
        // be told apart, which is why the steps below differ in theirs.
        return waitUntil([&] { return rig.session.sets().setToast() == text; });
    }

    // Declared before the reference to its tree, because members are initialised in this order.
    test::VersionPanelListRig rig;
    test::TestTree &tree = rig.tree;
    QUuid kit;
    QList<SetSheetRequest> requests;
};

TEST_F(AddToSetWiringTest, AFileRowsMenuAddsToASetOrAsksForANewOne)
{
    // The caller owns the returned menu, so it is kept in a unique_ptr. Its submenu goes with it
    // and must not be used later.
    const std::unique_ptr<QMenu> menu(rig.list->contextMenu(rig.row(QStringLiteral("kick.wav"))));
    ASSERT_TRUE(menu);
    QAction *add = titled(*menu, QStringLiteral("ADD TO SET"));
    ASSERT_TRUE(add && add->menu());
    EXPECT_EQ(menu->actions().indexOf(add), 0);
    titled(*add->menu(), QStringLiteral("KIT"))->trigger();
    ASSERT_TRUE(toasted(QStringLiteral("ADDED TO KIT")));
    ASSERT_EQ(store().findSet(kit)->items.size(), 1);

    titled(*add->menu(), QStringLiteral("NEW SET…"))->trigger();
    ASSERT_EQ(requests.size(), 1);
    // The request carries the file's URL, which lets whoever answers it put the file into the set
    // once that exists.
    EXPECT_EQ(requests.first(), SetSheetRequest::newSet(std::nullopt, kick().url));

    // A folder's row has none.
    const std::unique_ptr<QMenu> folder(rig.list->contextMenu(rig.row(QStringLiteral("Drums"))));
    ASSERT_TRUE(folder);
    EXPECT_EQ(titled(*folder, QStringLiteral("ADD TO SET")), nullptr);
}

TEST_F(AddToSetWiringTest, TheAddToSetKeyAddsTheCursorFileToTheTarget)
{
    rig.session.moveCursor(kick());
    // With no target the key still counts as taken: the user gets a message and no set is changed.
    EXPECT_TRUE(pressF());
    ASSERT_TRUE(toasted(QStringLiteral("NO TARGET SET")));

    store().setTarget(kit);
    // Ctrl+F is left to others, whereas Shift+F acts like F alone.
    EXPECT_FALSE(pressF(Qt::ControlModifier));
    EXPECT_TRUE(rig.overrides(Qt::Key_F, Qt::ShiftModifier, QStringLiteral("F")));
    EXPECT_TRUE(pressF(Qt::ShiftModifier));
    ASSERT_TRUE(toasted(QStringLiteral("ADDED TO KIT")));
    // The file went in with the press before, so this one meets a duplicate and says so in place
    // of a second "ADDED TO KIT".
    EXPECT_TRUE(pressF());
    ASSERT_TRUE(toasted(QStringLiteral("ALREADY IN KIT")));

    rig.session.moveCursor(rig.node(QStringLiteral("Drums")));
    // The target is still set here, so the refusal comes from the folder under the cursor, and the
    // key remains free for others.
    EXPECT_FALSE(pressF()) << "a folder goes into no set";
}

// The detail pane over the fixture's versions: requests of its panes leave through it.
class AddToSetDetailPaneTest : public test::BrowseTabFixture
{
protected:
    void SetUp() override
    {
        // The sets are made before they are loaded; the tests then find versions to select.
        makeSets();
        loadSets();
        QObject::connect(&pane, &BrowseDetailPane::setRequested, &pane,
                         [this](const SetSheetRequest &request) { requests.append(request); });
    }

    // Built from members of the base fixture, which C++ constructs before the members of this
    // class.
    BrowseDetailPane pane{session, rig.settings, editStore, *rig.cards};
    QList<SetSheetRequest> requests;
};

TEST_F(AddToSetDetailPaneTest, ThePreviewColumnsMenuAsksForANewSetThroughThePane)
{
    const QUuid kit = *sampleSets.createSet(QStringLiteral("Kit"), std::nullopt);
    session.selectVersion(version(kNewest), set());
    // The panel and its file tree arrive after the selection. Waiting for both keeps the column
    // pointer and the listing below from being read too early.
    ASSERT_TRUE(waitUntil([&] {
        return pane.versionPanel() && session.browser() && session.browser()->isTreeComplete();
    }));
    VersionPanelPreviewColumn *column = pane.versionPanel()->previewColumn();
    // Without a file under the cursor there is nothing to add, so the column gives no menu at all.
    EXPECT_EQ(column->contextMenu(), nullptr) << "no file chosen";

    const QList<FileNode> top = session.currentNodes();
    const auto samples = std::find_if(top.cbegin(), top.cend(), [](const FileNode &node) {
        return node.name == QStringLiteral("Samples");
    });
    ASSERT_NE(samples, top.cend());
    session.openNode(*samples);
    ASSERT_TRUE(waitUntil([&] { return !session.currentNodes().isEmpty(); }));
    const FileNode kick = session.currentNodes().first();
    // Moving the cursor is what gives the column a file; the menu has to be asked for after this.
    session.moveCursor(kick);
    const std::unique_ptr<QMenu> menu(column->contextMenu());
    ASSERT_TRUE(menu);
    QMenu *add = titled(*menu, QStringLiteral("ADD TO SET"))->menu();
    ASSERT_NE(add, nullptr);
    titled(*add, QStringLiteral("NEW SET…"))->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(), SetSheetRequest::newSet(std::nullopt, kick.url));
    // The same menu serves a second choice. This one goes to the store directly and sends no
    // further request.
    titled(*add, QStringLiteral("KIT"))->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return session.sets().setToast() == QStringLiteral("ADDED TO KIT"); }));
    EXPECT_EQ(sampleSets.findSet(kit)->items.size(), 1);
}

TEST_F(AddToSetDetailPaneTest, AChosenSetShowsItsSetPanelWhoseStageRequestLeavesThroughThePane)
{
    const QUuid kit = *sampleSets.createSet(QStringLiteral("Kit"), std::nullopt);
    const QUuid vox = *sampleSets.createSet(QStringLiteral("Vox"), std::nullopt);
    session.selectSampleSet(kit);
    settle();
    EXPECT_EQ(pane.content(), BrowseDetailPane::Content::sampleSet);
    SetPanel *panel = pane.setPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->setID(), kit);
    // The panel is the pane on display, not merely one that exists beside it.
    EXPECT_EQ(pane.currentPane(), panel);

    session.selectSampleSet(vox);
    settle();
    // The panel is fetched again after the switch: the earlier pointer belongs to the first set's
    // panel and must not be used any more.
    ASSERT_NE(pane.setPanel(), nullptr);
    EXPECT_EQ(pane.setPanel()->setID(), vox) << "another set, another panel";
    // Emitted by hand, so the check covers the passing on by the detail pane and not the panel's
    // own controls.
    Q_EMIT pane.setPanel()->setRequested(SetSheetRequest::stage(vox));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(), SetSheetRequest::stage(vox));
}

} // namespace
} // namespace quillo
