/*
 * Checks how the differences between a card and its latest backup are grouped, labelled, read
 * aloud and shown in the shared window. The first tests feed hand-made diffs to the grouping, the
 * painted lists and the label functions, without a model. The fixture's tests then put a card
 * folder and a backup set on disk, mount the card, rescan, and wait for the comparison to reach
 * the model or the view. The window belongs to one controller shared by the whole process, so a
 * test must not leave it open for the next.
 */
#include "backup/ui/ChangesWindow.h"

#include "cardui/ComparisonResultList.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "support/FolderCardModel.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo::changes_window {
namespace {

using Kind = FileDiff::Kind;
using Area = ChangesDetailView::MainArea;
using test::waitUntil;

// Two calls with the same path and kind give unequal values, as each gets an id of its own; the
// memo test below relies on this.
FileDiff diff(const QString &path, Kind kind)
{
    return FileDiff(path, kind);
}

QStringList paths(const ChangesSection &section)
{
    QStringList out;
    for (const FileDiff &d : section.items)
        out << d.path;
    return out;
}

TEST(ChangesSectionsMemoTest, GroupsByKindInFixedOrderAndSortsPathsCaseInsensitively)
{
    // Kept as named values so that their ids can be looked up after sorting.
    const FileDiff upper = diff("Songs/Beat.m8s", Kind::modified);
    const FileDiff lower = diff("songs/beat.m8s", Kind::modified); // equal but for case
    const QList<FileDiff> input = {
        diff("Songs/b.m8s", Kind::deleted),       diff("samples/Zap.wav", Kind::added),
        diff("Samples/BEAT.wav", Kind::added),    upper,
        diff("Samples/alpha.wav", Kind::added),   lower,
        diff("Instruments/x.m8i", Kind::modified)};
    // Seven mixed diffs become three added, three modified and one deleted. A case-sensitive sort
    // would put BEAT.wav before alpha.wav.
    const QList<ChangesSection> sections = ChangesSectionsMemo::makeSections(input);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].kind, Kind::added);
    EXPECT_EQ(paths(sections[0]),
              QStringList({"Samples/alpha.wav", "Samples/BEAT.wav", "samples/Zap.wav"}));
    EXPECT_EQ(sections[1].kind, Kind::modified);
    // Paths equal but for case sit together and keep their input order.
    EXPECT_EQ(paths(sections[1]),
              QStringList({"Instruments/x.m8i", "Songs/Beat.m8s", "songs/beat.m8s"}));
    // The id shows that grouping passes the given diff on and does not make a new one from its
    // path.
    EXPECT_EQ(sections[1].items[1].id, upper.id);
    EXPECT_EQ(sections[2].kind, Kind::deleted);

    // Only deleted files: one section.
    const auto onlyDeleted = ChangesSectionsMemo::makeSections({diff("a", Kind::deleted)});
    ASSERT_EQ(onlyDeleted.size(), 1);
    EXPECT_EQ(onlyDeleted[0].kind, Kind::deleted);
    EXPECT_TRUE(ChangesSectionsMemo::makeSections({}).isEmpty());
}

TEST(ChangesSectionsMemoTest, RegroupsOnlyWhenTheListChangesIdsIncluded)
{
    ChangesSectionsMemo memo;
    const QList<FileDiff> first = {diff("b", Kind::added), diff("a", Kind::added)};
    // The address of the items is the probe: it stays the same as long as the memo hands out the
    // sections it stored, while a regrouped list has storage of its own.
    const FileDiff *before = memo.sections(first).at(0).items.constData();
    // An equal list in a copy of its own is not regrouped.
    const QList<FileDiff> copy(first.cbegin(), first.cend());
    // Built from iterators, the copy shares no buffer with `first`, so the match has to come from
    // comparing the elements.
    EXPECT_EQ(memo.sections(copy).at(0).items.constData(), before);
    // The same paths from a new comparison (new ids) are.
    const QList<FileDiff> again = {diff("b", Kind::added), diff("a", Kind::added)};
    const QList<ChangesSection> &regrouped = memo.sections(again);
    EXPECT_NE(regrouped.at(0).items.constData(), before);
    // The input is b, a and the section is sorted to a, b, so its first item is the input's
    // second.
    EXPECT_EQ(regrouped.at(0).items.at(0).id, again.at(1).id);
    // The memo keeps the list in the order it was given, not in the sorted one.
    EXPECT_EQ(memo.diffs(), std::optional(again));
}

// The names and roles of the items assistive technology reads in a painted list.
QStringList itemNames(QWidget &list)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&list);
    EXPECT_EQ(element->role(), QAccessible::List);
    QStringList names;
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface *item = element->child(i);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        // The lines are painted and have no widgets of their own, so the list itself must supply a
        // rectangle for each.
        EXPECT_FALSE(item->rect().isEmpty());
        names << item->text(QAccessible::Name);
    }
    return names;
}

TEST(ChangesListsTest, PaintedRowsReadAsListItemsWithTheirWholePaths)
{
    // Far too long to be painted in a list 300 pixels wide; the name read aloud must still hold
    // all of it.
    const QString longPath = "Songs/" + QString(200, 'x') + ".m8s";
    ChangesRows rows;
    ChangesSectionsMemo memo;
    rows.setSections(memo.sections({diff(longPath, Kind::added), diff("Songs/B.m8s", Kind::added),
                                    diff("Songs/C.m8s", Kind::deleted)}));
    rows.resize(300, rows.sizeHint().height());
    rows.show();
    // Headers count as items and carry their section's count. B.m8s comes before the long path
    // because the rows are sorted, though it was passed second.
    EXPECT_EQ(itemNames(rows), QStringList({"ADDED 2", "ADDED Songs/B.m8s", "ADDED " + longPath,
                                            "DELETED 1", "DELETED Songs/C.m8s"}));

    ComparisonResultRows result;
    // This list has no headers: two diffs give two items, and each name starts with its kind.
    result.setDiffs({diff(longPath, Kind::modified), diff("Songs/C.m8s", Kind::deleted)});
    result.resize(300, result.sizeHint().height());
    result.show();
    EXPECT_EQ(itemNames(result), QStringList({"Modified, " + longPath, "Deleted, Songs/C.m8s"}));
    // The kind is said once, with the path.
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(&result)->child(0);
    EXPECT_EQ(first->text(QAccessible::Description), QString());
}

TEST(ChangesDetailViewTest, MainAreaAndSummaryLabelFollowConnectionAndFreshness)
{
    struct Case {
        bool connected;
        std::optional<BackupFreshness> freshness;
        Area area;
        QString message;
    };
    // A missing card outranks everything, even a known change. No freshness and a default one both
    // mean that the comparison is still going on. The last row shows that the kind decides and not
    // the counts: changes of 0, 0, 0 still give the list, which needs no message.
    const Case cases[] = {
        {false, BackupFreshness::changes(1, 0, 0), Area::notConnected, "SD card not connected"},
        {true, std::nullopt, Area::comparing, "Comparing…"},
        {true, BackupFreshness{}, Area::comparing, "Comparing…"},
        {true, BackupFreshness::noBackup(), Area::noBackup, "No backup yet"},
        {true, BackupFreshness::upToDate(), Area::upToDate, "Backup is up to date"},
        {true, BackupFreshness::changes(0, 0, 0), Area::list, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChangesDetailView::mainAreaFor(c.connected, c.freshness), c.area)
            << c.message.toStdString();
        EXPECT_EQ(ChangesDetailView::messageText(c.area), c.message);
    }

    // Kinds with a count of zero are left out along with their separator, so 3, 0, 1 reads as two
    // parts; only all zeros give a text of their own.
    const std::tuple<int, int, int, QString> labels[] = {
        {0, 0, 0, "NO CHANGES"},
        {3, 0, 1, "3 ADDED • 1 DELETED"},
        {0, 2, 0, "2 MODIFIED"},
        {1, 2, 3, "1 ADDED • 2 MODIFIED • 3 DELETED"},
    };
    for (const auto &[added, modified, deleted, label] : labels)
        EXPECT_EQ(ChangesDetailView::summaryAccessibilityLabel(added, modified, deleted), label);
}

// A card folder and one backup with known differences: three files added, one modified, one
// deleted. The card is not mounted yet, so a test can change the folder first and then call
// `mount` and `rescan`.
class ChangesWindowTest : public ::testing::Test
{
protected:
    ChangesWindowTest()
    {
        cardPath = cards.makeCard("M8");
        cards.tree.writeFile("M8/Songs/same.m8s", "same");
        cards.tree.writeFile("M8/Songs/Zeta.m8s", "new");
        cards.tree.writeFile("M8/Songs/alpha.m8s", "new");
        // Ten bytes against the backup's five: the size alone marks it as modified, whatever the
        // dates are.
        cards.tree.writeFile("M8/Samples/changed.wav", "longer now");
        cards.tree.writeFile("M8/Samples/" + QString(120, 'x') + ".wav", "new");
        card = SDCard{cardPath, "M8", id, SDCard::Kind::m8};
        // The latest backup: same.m8s as on the card, changed.wav shorter, gone.wav deleted.
        const QString set = cards.makeSet(card.setFolderName(), {"backup-2024-01-01-000000"},
                                          {{"System/STARTUP.m8s", QByteArray("M8VERSION", 10)},
                                           {"Songs/same.m8s", "same"},
                                           {"Samples/changed.wav", "short"},
                                           {"Samples/gone.wav", "gone"}});
        // Same size and date as on the card: unchanged for the quick comparison.
        for (const QString path : {"System/STARTUP.m8s", "Songs/same.m8s"}) {
            QFile copy(set + "/backup-2024-01-01-000000/" + path);
            // Qt sets a file's time only while the file is open.
            EXPECT_TRUE(copy.open(QIODevice::ReadWrite));
            EXPECT_TRUE(copy.setFileTime(QFileInfo(cardPath + "/" + path).lastModified(),
                                         QFileDevice::FileModificationTime));
        }
    }

    // The shared controller outlives the fixture, and its content was opened on `cards`. This body
    // runs before the members are destroyed, so the window is gone before the model is.
    ~ChangesWindowTest() override
    {
        if (QWidget *window = ChangesWindowController::shared().window())
            window->close();
    }

    test::FolderCardModel cards;
    QString cardPath;
    const QString id = QStringLiteral("ABCD-1234");
    SDCard card;
};

TEST_F(ChangesWindowTest, FollowsTheModelFromComparisonToUnplug)
{
    // Built before the card is mounted, the view has only the ID and the name to go by.
    ChangesDetailView view(*cards.model, *cards.cards, id, "M8", {});
    view.resize(720, 540);
    view.show();
    EXPECT_EQ(view.mainArea(), Area::notConnected);
    EXPECT_TRUE(view.summaryRow()->isHidden());
    // With no list, the message is the first stop and reads as shown.
    const auto firstStop = [&view] {
        // Looked up anew on each call, since the stops change with the main area; no stop gives an
        // empty string.
        const QList<QWidget *> stops = KeyboardFocus::tabStops(view);
        return stops.isEmpty()
                   ? QString()
                   : QAccessible::queryAccessibleInterface(stops.first())->text(QAccessible::Name);
    };
    EXPECT_EQ(firstStop(), "SD card not connected");

    cards.mount(cardPath, id);
    cards.rescan();
    // The view gets from unconnected to the list by itself; the test only mounts, rescans and
    // waits.
    ASSERT_TRUE(waitUntil([&] { return view.mainArea() == Area::list; }));
    // The files that are the same on both sides, same.m8s and STARTUP.m8s, are not counted.
    EXPECT_EQ(view.summaryRow()->accessibleFallbackName(), "3 ADDED • 1 MODIFIED • 1 DELETED");
    EXPECT_FALSE(view.summaryRow()->isHidden());
    const QList<ChangesSection> &sections = view.rows()->sections();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(paths(sections[0]), QStringList({"Samples/" + QString(120, 'x') + ".wav",
                                               "Songs/alpha.m8s", "Songs/Zeta.m8s"}));
    EXPECT_EQ(paths(sections[1]), QStringList({"Samples/changed.wav"}));
    EXPECT_EQ(paths(sections[2]), QStringList({"Samples/gone.wav"}));
    // Headers and rows: 3 + 5 lines; the long path is cut in its middle.
    ASSERT_EQ(view.rows()->lines().size(), 8);
    const QString shown = view.rows()->displayedPath(1);
    EXPECT_TRUE(shown.startsWith("Samples/xxx")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("xxx.wav")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    // A new comparison of the same card regroups: its changes are new values.
    const FileDiff *grouped = view.sectionsMemo().value().at(0).items.constData();
    // Paths and counts come out the same, so only the changed address tells that the new result
    // has arrived. The old pointer is compared, not read.
    cards.model->content().checkFreshness(id);
    ASSERT_TRUE(
        waitUntil([&] { return view.sectionsMemo().value().at(0).items.constData() != grouped; }));

    cards.unmountAll();
    cards.rescan();
    ASSERT_TRUE(waitUntil([&] { return view.mainArea() == Area::notConnected; }));
    EXPECT_EQ(view.stateMessage(), "SD card not connected");
    EXPECT_TRUE(view.summaryRow()->isHidden());
    EXPECT_EQ(firstStop(), "SD card not connected");
}

TEST_F(ChangesWindowTest, OneSharedWindowClosesByEscapeOrCloseAndReopensAtItsSize)
{
    cards.mount(cardPath, id);
    cards.rescan();
    // The label is stored under the name of the card's set folder and replaces the volume name in
    // the window's title.
    cards.settings.setBackupSetLabels({{card.setFolderName(), "Live Set"}});
    ChangesWindowController &controller = ChangesWindowController::shared();
    EXPECT_EQ(controller.options(), (CompanionWindowController::Options{
                                        {720, 540}, {520, 360}, false, "m8ChangesWindow"}));

    ChangesWindowController::open(*cards.model, *cards.cards, card);
    QWidget *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Live Set — CHANGES");
    EXPECT_EQ(window->size(), QSize(720, 540));
    // Differs from the opening size and lies above the 520 by 360 minimum, so the size found after
    // reopening can only be the saved one.
    window->resize(600, 400);

    // Escape closes, as the title bar's button would.
    auto *content = qobject_cast<ChangesDetailView *>(controller.content());
    ASSERT_NE(content, nullptr);
    QTest::keyClick(content, Qt::Key_Escape);
    // The controller has let go of the window by the time the key press returns; `content` must
    // not be used from here on.
    EXPECT_EQ(controller.window(), nullptr);

    // Reopened at its saved size; opening for another card replaces the content.
    ChangesWindowController::open(*cards.model, *cards.cards, id);
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(controller.window()->size(), QSize(600, 400));
    // Opened while the window is still up. No card with this ID is mounted and it has no label, so
    // the view reads as not connected and the title falls back to the ID.
    ChangesWindowController::open(*cards.model, *cards.cards, QStringLiteral("OTHER-0001"));
    auto *other = qobject_cast<ChangesDetailView *>(controller.content());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->cardID(), "OTHER-0001");
    EXPECT_EQ(other->mainArea(), Area::notConnected);
    EXPECT_EQ(controller.window()->windowTitle(), "OTHER-0001 — CHANGES");

    QTest::mouseClick(other->closeButton(), Qt::LeftButton, {},
                      other->closeButton()->rect().center());
    EXPECT_EQ(controller.window(), nullptr);
}

// The list's line that reads as focused; -1 for none, -2 for more than one.
int focusedItem(QWidget &list)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&list);
    int focused = -1;
    for (int i = 0; i < element->childCount(); ++i) {
        if (element->child(i)->state().focused)
            focused = focused == -1 ? i : -2;
    }
    return focused;
}

TEST_F(ChangesWindowTest, OpensOnTheNamedListWhoseLinesTheArrowsMoveThroughInView)
{
    // Enough changes that the list scrolls in the smallest window.
    for (int i = 0; i < 40; ++i)
        cards.tree.writeFile(QString("M8/Samples/extra%1.wav").arg(i, 2, 10, QChar('0')), "new");
    // Mounted after the 40 files are written, so that the comparison sees them: with the fixture's
    // three, 43 are added.
    cards.mount(cardPath, id);
    cards.rescan();
    // The window is opened only once the changes are known. Opened earlier, it could start on a
    // message, and the list would not be there to take the first focus.
    ASSERT_TRUE(waitUntil([&] {
        const auto found = cards.model->content().cardFreshness().constFind(id);
        return found != cards.model->content().cardFreshness().cend() &&
               found->kind == BackupFreshness::Kind::changes;
    }));
    ChangesWindowController::open(*cards.model, *cards.cards, card);
    QWidget *window = ChangesWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    window->resize(ChangesWindowController::windowOptions().minSize);
    // Qt reports a focus widget only for the active window, so the focus checks below have to wait
    // for activation.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::kEventWaitMs));
    auto *content = qobject_cast<ChangesDetailView *>(ChangesWindowController::shared().content());
    ASSERT_NE(content, nullptr);
    ChangesRows *rows = content->rows();

    // The first focus is the list, named with the counts, on its first line.
    ASSERT_EQ(QApplication::focusWidget(), rows);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name),
              "Changes since last backup, 43 ADDED, 1 MODIFIED, 1 DELETED");
    EXPECT_EQ(rows->currentLine(), 0);
    EXPECT_EQ(focusedItem(*rows), 0);
    // Tab goes from the list to Close in reading order; no container in between.
    EXPECT_EQ(KeyboardFocus::tabStops(*window), (QList<QWidget *>{rows, content->closeButton()}));

    // The arrows, Home and End move the focused line and keep it in view.
    const auto inView = [&](int line) {
        // The visible region is what the scroll area leaves uncovered of the rows, so the line's
        // full height must lie inside it; a strip one pixel wide is enough to tell.
        const ChangesRows::Line &l = rows->lines().at(line);
        return rows->visibleRegion().boundingRect().contains(
            QRect(0, int(l.top), 1, int(l.height)));
    };
    // 43 + 1 + 1 paths and three headers make 48 lines, so this is 47.
    const int last = int(rows->lines().size()) - 1;
    const struct {
        const char *name;
        Qt::Key key;
        int line;
    } steps[] = {{"Down", Qt::Key_Down, 1},    {"Down", Qt::Key_Down, 2},
                 {"Up", Qt::Key_Up, 1},        {"End", Qt::Key_End, last},
                 {"Down", Qt::Key_Down, last}, {"Home", Qt::Key_Home, 0},
                 {"Up", Qt::Key_Up, 0}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Sent to whichever widget has the focus, so a step that moved the focus away would also
        // fail the steps after it.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), rows);
        EXPECT_EQ(rows->currentLine(), step.line);
        EXPECT_EQ(focusedItem(*rows), step.line);
        EXPECT_TRUE(inView(step.line));
    }
    EXPECT_FALSE(inView(last)) << "the list scrolls in this window";
    // Items and lines share their numbering, headers included, so child 1 is the first path.
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), rows->lineText(1));

    // Escape on the list closes the window.
    QTest::keyClick(rows, Qt::Key_Escape);
    // The key was sent to the list, not to the content as in the test before, and still has to
    // close the window.
    EXPECT_EQ(ChangesWindowController::shared().window(), nullptr);
}

} // namespace
} // namespace quillo::changes_window
