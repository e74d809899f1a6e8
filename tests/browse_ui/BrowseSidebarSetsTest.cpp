/*
 * Drives the sample set part of a real sidebar in a shown window: clicks, keys and menu items go
 * in, and the results are read from the view model, the store, the sidebar's entries and the
 * requests it emits. Actions that need a sheet come out as a SetSheetRequest, which the fixture
 * collects, and leave the store as it was. Changes to the store or the model reach the rows
 * through a rebuild that may be queued, so the tests call turn() or refreshRows() before they look
 * at rows again. The window has to be active for the focus checks to mean anything.
 */
#include "browse/BrowseSidebarFixture.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseSidebarRow.h"
#include "core/OperationLock.h"
#include "design/ReduceMotion.h"
#include "design/components/M8PressableButton.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using Kind = BrowseSidebarEntry::Kind;

// The sidebar over a store of nested sample sets: Drums > Kicks > 808, and Vox.
class BrowseSidebarSetsTest : public BrowseSidebarFixture
{
protected:
    OperationLock lock;
    // Members are destroyed in reverse order, so the window and the sidebar inside it go before
    // the lock the sidebar was given.
    QWidget window;
    // Owned by the window once the layout has taken it in; one test deletes it and puts another in
    // its place.
    BrowseSidebar *sidebar = nullptr;
    QLineEdit *pane = nullptr;
    // Collects what setRequested emits, in order. Tests that count requests clear it or rely on
    // the number already there.
    QList<SetSheetRequest> requests;
    QUuid drums;
    QUuid kicks;
    QUuid eight;
    QUuid vox;

    void SetUp() override
    {
        // Parents are created before their subsets because each call needs the id that the
        // previous one returned.
        drums = *sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
        kicks = *sampleSets.createSet(QStringLiteral("Kicks"), drums);
        eight = *sampleSets.createSet(QStringLiteral("808"), kicks);
        vox = *sampleSets.createSet(QStringLiteral("Vox"), std::nullopt);
        sidebar = new BrowseSidebar(settings, model, lock, nullptr);
        // The sidebar is also the context of the connection, which therefore ends with it; a
        // replacement sidebar has to be connected again.
        QObject::connect(sidebar, &BrowseSidebar::setRequested, sidebar,
                         [this](const SetSheetRequest &request) { requests.append(request); });
        pane = new QLineEdit;
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(sidebar);
        layout->addWidget(pane);
        // A fixed width keeps the row rectangles the same whatever the layout would give the pane.
        sidebar->setFixedWidth(240);
        window.resize(480, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        // The keyboard starts outside the sidebar, so a test can tell that a click moved it to the
        // list.
        pane->setFocus();
        turn();
    }

    // Lets queued work run so that a row rebuild caused by a change is done before the test reads
    // the rows.
    void turn()
    {
        settle();
        QCoreApplication::processEvents();
    }

    // The id of a set's row has the UUID in lower case, as QUuid writes it, while the request ids
    // have it in upper case.
    static QString nodeID(const QUuid &id)
    {
        return QStringLiteral("#set:") + id.toString(QUuid::WithoutBraces);
    }

    // Null when no row has the id, as for a subset whose parent is closed. The pointer leads into
    // the sidebar's present entries, so look it up again after a change that rebuilds them.
    const BrowseSidebarEntry *entry(const QString &id) const
    {
        const QModelIndex index = sidebar->indexOf(id);
        return index.isValid() ? &sidebar->entries().at(index.row()) : nullptr;
    }

    // Clicks the point that the callback picks from the row's rectangle. Both are in the
    // coordinates of the viewport, which is the widget of a QListView that receives the mouse.
    void clickAt(const QString &id, const std::function<QPoint(const QRect &)> &where)
    {
        const QModelIndex index = sidebar->indexOf(id);
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(index.isValid()) << id.toStdString();
        QListView *list = sidebar->listView();
        const QRect rect = list->visualRect(index);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where(rect));
        turn();
    }

    void click(const QString &id)
    {
        clickAt(id, [](const QRect &rect) { return rect.center(); });
    }

    // The caller owns the menu. It is never popped up: the tests read its actions and trigger them
    // directly.
    std::unique_ptr<QMenu> menuOf(const QUuid &id)
    {
        return std::unique_ptr<QMenu>(sidebar->makeMenu(sidebar->indexOf(nodeID(id))));
    }

    // Flattens a menu into strings that can be compared in one go: a separator becomes a dash, and
    // a disabled item gets a suffix, as in TARGET ✓ (off).
    static QStringList texts(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *action : menu.actions()) {
            out << (action->isSeparator() ? QStringLiteral("—") : action->text()) +
                       (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return out;
    }

    // Matches the whole text, the ellipsis included. With no match it records a failure and
    // returns null.
    static QAction *action(const QMenu &menu, const QString &text)
    {
        for (QAction *held : menu.actions()) {
            if (held->text() == text)
                return held;
        }
        ADD_FAILURE() << "no " << text.toStdString();
        return nullptr;
    }
};

TEST_F(BrowseSidebarSetsTest, AClickSelectsTheSetAndAClickOnTheSelectedSetOpensOrClosesIt)
{
    click(nodeID(drums));
    EXPECT_EQ(model.sets().selectedSetID(), drums);
    EXPECT_TRUE(sidebar->listView()->hasFocus()); // the keys stay in the sidebar
    // Whether selecting a closed set also opens it is not fixed here; the checks below are
    // relative to the state found.
    const bool openAfterSelect = model.sets().openSetNodes().contains(drums);
    // Each further click on the selected set with subsets turns its open state over.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        click(nodeID(drums));
        EXPECT_EQ(model.sets().selectedSetID(), drums);
        // If the set was closed after the first click, clicks 1, 2 and 3 leave it open, closed and
        // open; if it was open, the other way round.
        EXPECT_EQ(model.sets().openSetNodes().contains(drums), openAfterSelect != (i % 2 == 1));
        // The row of Kicks exists exactly while its parent is open, which ties the rows to the
        // model's state.
        EXPECT_EQ(entry(nodeID(kicks)) != nullptr, model.sets().openSetNodes().contains(drums));
    }

    // A set without subsets is only selected again, however often it is clicked.
    click(nodeID(vox));
    // Taken after Vox is selected, so the loop compares against a state that the first click can
    // no longer alter.
    const QSet<QUuid> open = model.sets().openSetNodes();
    for (int i = 0; i < 2; ++i) {
        click(nodeID(vox));
        EXPECT_EQ(model.sets().selectedSetID(), vox);
        EXPECT_EQ(model.sets().openSetNodes(), open);
    }
    // The open state outlives the selection: Drums keeps it (three turns) when Vox is selected.
    EXPECT_EQ(model.sets().openSetNodes().contains(drums), !openAfterSelect);
    // Selecting, opening and closing are handled within the model and ask for no sheet.
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(BrowseSidebarSetsTest, TheDisclosureMarkTurnsWhenASetOpensOrJumpsWithReducedMotion)
{
    const QString id = nodeID(drums);
    EXPECT_EQ(sidebar->disclosureTurn(id), 0);
    // Rebuilt at once, before the event loop runs: the turn has only begun.
    model.sets().setSampleSetNodeOpen(drums, true);
    // Rebuilds the rows within this call instead of waiting for the queued refresh, so no time
    // passes for the animation.
    sidebar->refreshRows();
    EXPECT_LT(sidebar->disclosureTurn(id), 90);
    // The mark rests at 0 degrees when closed and at 90 when open; waiting lets the animation run
    // to its end.
    EXPECT_TRUE(test::waitUntil([&] { return sidebar->disclosureTurn(id) == 90; }));

    overrideReduceMotion(true);
    model.sets().setSampleSetNodeOpen(drums, false);
    sidebar->refreshRows();
    // Read without waiting, since with reduced motion the angle has to be final as soon as the
    // rows are rebuilt.
    EXPECT_EQ(sidebar->disclosureTurn(id), 0);
    // The override is not part of the fixture, so it is lifted here to keep it from reaching later
    // tests.
    overrideReduceMotion(std::nullopt);
    turn();
}

TEST_F(BrowseSidebarSetsTest, MenusOfferTargetStagingSubsetsToTwoLevelsRenameAndDelete)
{
    // A menu is made from a row's index, and Kicks and 808 have rows only while the sets above
    // them are open.
    model.sets().setSampleSetNodeOpen(drums, true);
    model.sets().setSampleSetNodeOpen(kicks, true);
    turn();
    struct SetMenuCase {
        const char *name;
        QUuid set;
        QStringList texts;
    };
    const QStringList withSubset = {
        QStringLiteral("MAKE TARGET"), QStringLiteral("STAGE SET FOR CARD…"),
        QStringLiteral("—"),           QStringLiteral("NEW SUBSET…"),
        QStringLiteral("RENAME…"),     QStringLiteral("DELETE SET…")};
    QStringList deepest = withSubset;
    // 808 is on the third level, Drums > Kicks > 808, where no further subset is offered.
    deepest.removeAll(QStringLiteral("NEW SUBSET…"));
    const SetMenuCase cases[] = {
        {"top level", drums, withSubset},
        {"a subset", kicks, withSubset},
        {"two levels down", eight, deepest},
    };
    for (const SetMenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMenu> menu = menuOf(c.set);
        ASSERT_TRUE(menu);
        EXPECT_EQ(texts(*menu), c.texts);

        // Each sheet item raises its request for this set, unchanged.
        const QString id = c.set.toString(QUuid::WithoutBraces).toUpper();
        const QList<std::pair<QString, QString>> raised = {
            {QStringLiteral("STAGE SET FOR CARD…"), QStringLiteral("stage-") + id},
            {QStringLiteral("RENAME…"), QStringLiteral("rename-") + id},
            {QStringLiteral("DELETE SET…"), QStringLiteral("delete-") + id},
            {QStringLiteral("NEW SUBSET…"), QStringLiteral("new-") + id + QStringLiteral("-")},
        };
        for (const auto &[text, expected] : raised) {
            // The list names the items of the fullest menu; 808 has no NEW SUBSET… to trigger.
            if (!c.texts.contains(text))
                continue;
            // Cleared before each trigger so that a count of one belongs to this item alone.
            requests.clear();
            action(*menu, text)->trigger();
            ASSERT_EQ(requests.size(), 1) << text.toStdString();
            EXPECT_EQ(requests.first().id(), expected);
        }
    }
    EXPECT_EQ(sampleSets.findSet(drums)->name, QStringLiteral("Drums")); // requests change nothing
}

TEST_F(BrowseSidebarSetsTest, MakeTargetMovesTheDotAndTheTargetsMenuSaysSo)
{
    sampleSets.setTarget(drums);
    turn();
    EXPECT_TRUE(entry(nodeID(drums))->isTarget);

    const std::unique_ptr<QMenu> voxMenu = menuOf(vox);
    action(*voxMenu, QStringLiteral("MAKE TARGET"))->trigger();
    turn();
    EXPECT_EQ(sampleSets.targetID(), vox);
    EXPECT_TRUE(entry(nodeID(vox))->isTarget);
    EXPECT_FALSE(entry(nodeID(drums))->isTarget);
    // Asked for anew after the move, because voxMenu was made while Vox was not yet the target.
    const std::unique_ptr<QMenu> targetMenu = menuOf(vox);
    EXPECT_EQ(texts(*targetMenu).first(), QStringLiteral("TARGET ✓ (off)"));
    EXPECT_EQ(texts(*menuOf(drums)).first(), QStringLiteral("MAKE TARGET"));
    // The 0 is the count of the set, which has had no samples added.
    EXPECT_EQ(sidebar->listView()
                  ->model()
                  ->data(sidebar->indexOf(nodeID(vox)), Qt::AccessibleTextRole)
                  .toString(),
              QStringLiteral("Vox 0 TARGET"));

    // Assistive technology reads the nodes as they are drawn: name, count, the TARGET.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(sidebar->listView());
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        if (QAccessibleInterface *child = list->child(i))
            names << child->text(QAccessible::Name);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Vox 0 TARGET"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Drums 0"))) << names.join(u'|').toStdString();
}

TEST_F(BrowseSidebarSetsTest, NewSetOfTheCaptionAsksForATopLevelSetWithoutAFile)
{
    const BrowseSidebarEntry *caption = entry(QStringLiteral("#sets"));
    ASSERT_TRUE(caption);
    // The caption's text itself is no button.
    clickAt(QStringLiteral("#sets"),
            [](const QRect &rect) { return rect.topLeft() + QPoint(16, rect.height() - 4); });
    EXPECT_TRUE(requests.isEmpty());
    BrowseSidebarRowDelegate *delegate = sidebar->delegate();
    clickAt(QStringLiteral("#sets"), [&](const QRect &rect) {
        return delegate->layout(rect, *caption).trailing.center().toPoint();
    });
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().id(), QStringLiteral("new-top-"));
    // The id and the whole request are compared, so a difference that the id would not show is
    // caught too.
    EXPECT_EQ(requests.first(), SetSheetRequest::newSet());
    // Pressing the button in the caption's row selects no set.
    EXPECT_EQ(model.sets().selectedSetID(), std::nullopt);
    const QRect rect = sidebar->listView()->visualRect(sidebar->indexOf(QStringLiteral("#sets")));
    const QPoint button = delegate->layout(rect, *caption).trailing.center().toPoint();
    EXPECT_EQ(delegate->tooltipAt(rect, *caption, button),
              QStringLiteral("A set collects samples from any card and any folder of this computer "
                             "— references, never copies"));

    // A sidebar over a sets file that could not be read: New Set… does nothing.
    sampleSets.setLoadError(QStringLiteral("SETS COULD NOT BE READ"));
    // The load error is in place before the new sidebar is built, so its first rows already show
    // the unreadable state. Deleting the old one also takes it out of the layout.
    delete sidebar;
    sidebar = new BrowseSidebar(settings, model, lock, nullptr);
    // The earlier connection ended with the deleted sidebar; without this one the count below
    // would stay at 1 whatever the button did.
    QObject::connect(sidebar, &BrowseSidebar::setRequested, sidebar,
                     [this](const SetSheetRequest &request) { requests.append(request); });
    sidebar->setFixedWidth(240);
    window.layout()->addWidget(sidebar);
    turn();
    const BrowseSidebarEntry *unread = entry(QStringLiteral("#sets"));
    ASSERT_TRUE(unread);
    EXPECT_FALSE(unread->trailingEnabled);
    clickAt(QStringLiteral("#sets"), [&](const QRect &at) {
        return sidebar->delegate()->layout(at, *unread).trailing.center().toPoint();
    });
    // The one request is still that of the press on the first sidebar.
    EXPECT_EQ(requests.size(), 1);
    // Nor do the keys or a reader: Tab passes it by and it offers no press.
    M8PressableButton *newSet = sidebar->rowButton(QStringLiteral("#sets"));
    ASSERT_NE(newSet, nullptr);
    EXPECT_FALSE(newSet->isEnabled());
    sidebar->listView()->setFocus();
    QTest::keyClick(sidebar->listView(), Qt::Key_Tab);
    turn();
    EXPECT_NE(QApplication::focusWidget(), newSet);
    // The keys go straight to the button though it lacks the focus, so being disabled is what has
    // to stop them.
    QTest::keyClick(newSet, Qt::Key_Space);
    QTest::keyClick(newSet, Qt::Key_Return);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(newSet);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->actionInterface(), nullptr);
    EXPECT_FALSE(
        read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The action is tried even though it is not offered, as a reader could still ask for it.
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    turn();
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(BrowseSidebarSetsTest, NodesIndentByDepthKeepTheCountAtTheEdgeAndShowTheTargetTooltip)
{
    // Sixty wide letters cannot fit in a row of 240, which forces the text to be shortened.
    sampleSets.renameSet(kicks, QString(60, QLatin1Char('K')));
    sampleSets.setTarget(kicks);
    model.sets().setSampleSetNodeOpen(drums, true);
    model.sets().setSampleSetNodeOpen(kicks, true);
    turn();
    BrowseSidebarRowDelegate *delegate = sidebar->delegate();
    const QRect rect(0, 0, 240, 40);
    // Lays out each node in the same rectangle, so differences between the results come from depth
    // and content, not from the row's place in the list.
    const auto parts = [&](const QUuid &id) { return delegate->layout(rect, *entry(nodeID(id))); };
    const BrowseSidebarRowDelegate::Layout top = parts(drums);
    const BrowseSidebarRowDelegate::Layout sub = parts(kicks);
    const BrowseSidebarRowDelegate::Layout deep = parts(eight);
    // Subsets are indented like the sidebar's other inner rows; the third level 20 further.
    EXPECT_DOUBLE_EQ(sub.lead.left() - top.lead.left(),
                     BrowseSidebarRowDelegate::kIndent - BrowseSidebarRowDelegate::kInset);
    // Each level below the first subset moves the lead by one kDepthStep, measured here from Kicks
    // to 808.
    EXPECT_DOUBLE_EQ(deep.lead.left() - sub.lead.left(), BrowseSidebarRowDelegate::kDepthStep);
    // The long name gives way: the dot and the count stay inside the row, in order.
    EXPECT_LE(sub.text.right(), sub.mark.left());
    EXPECT_DOUBLE_EQ(sub.mark.width(), BrowseSidebarRowDelegate::kTargetDot);
    EXPECT_LE(sub.mark.right(), sub.trailing.left());
    // The small allowance absorbs floating-point rounding in the sums of widths.
    EXPECT_LE(sub.trailing.right(), sub.content.right() + 0.01);
    EXPECT_DOUBLE_EQ(top.trailing.right(), sub.trailing.right());
    EXPECT_EQ(delegate->tooltipAt(rect, *entry(nodeID(kicks)), sub.mark.center().toPoint()),
              QStringLiteral("TARGET: F adds the file under the cursor here"));
    // Drums is not the target, so it has no dot and its layout leaves the mark empty.
    EXPECT_TRUE(top.mark.isEmpty());
}

// A sidebar shown as its own window, destroyed while its list has the keys: the focus leaving
// it as the window closes must not reach the half-destroyed sidebar.
TEST_F(BrowseSidebarSetsTest, DestroyingAFocusedSidebarWindowLetsGoOfTheKeys)
{
    // Has no parent, so it is a window of its own and the test deletes it. It shares the model
    // with the fixture's sidebar.
    auto *alone = new BrowseSidebar(settings, model, lock, nullptr);
    alone->resize(240, 300);
    alone->show();
    alone->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alone, test::kEventWaitMs));
    alone->listView()->setFocus();
    turn();
    // Confirms that the model counts the keys as the sidebar's before the deletion; otherwise the
    // empty result at the end would prove nothing.
    ASSERT_EQ(model.keysIn(), BrowseSessionViewModel::FocusRequest::sidebar);
    delete alone;
    turn();
    EXPECT_EQ(model.keysIn(), std::nullopt);
}

} // namespace
} // namespace quillo
