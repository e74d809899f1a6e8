#include "browse/BrowseSidebarFixture.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseSidebarRow.h"
#include "cards/CardState.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/OperationLock.h"
#include "design/AnimatedValue.h"
#include "design/ControlTesting.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "design/components/M8PressableButton.h"
#include "design/components/Paint.h"
#include "design/components/RowHoverFade.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "support/CardRegistryRig.h"
#include "support/EasedChange.h"
#include "support/InjectedVolumes.h"
#include "support/ToldFocus.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace quillo {
namespace {

using Kind = BrowseSidebarEntry::Kind;
using Focus = BrowseSessionViewModel::FocusRequest;

// The sidebar in a window beside a stand-in for the pane on the right, which takes the keyboard
// when the session asks for the list, over two cards' sets listed by the real repository.
class BrowseSidebarWidgetTest : public BrowseSidebarFixture
{
protected:
    OperationLock lock;
    std::shared_ptr<EditManifestStore> store;
    QWidget window;
    BrowseSidebar *sidebar = nullptr;
    QLineEdit *pane = nullptr;

    void SetUp() override
    {
        cardVersion(QStringLiteral("M8_A"), QStringLiteral("backup-2024-01-01-100000"));
        cardVersion(QStringLiteral("M8_A"), QStringLiteral("backup-2024-02-01-100000"));
        cardVersion(QStringLiteral("Solo"), QStringLiteral("backup-2024-03-01-100000"));
        ASSERT_TRUE(QFile::link(QStringLiteral("backup-2024-02-01-100000"),
                                tree.path(QStringLiteral("Backups/M8_A/latest"))));
        load();
        store = std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));
        sidebar = new BrowseSidebar(settings, model, lock, store);
        pane = new QLineEdit;
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(sidebar);
        layout->addWidget(pane);
        sidebar->setFixedWidth(240);
        window.resize(480, 900);
        QObject::connect(&model, &BrowseSessionViewModel::focusRequestChanged, pane, [this] {
            if (model.focusRequest() == Focus::list) {
                pane->setFocus();
                model.setKeysIn(Focus::list, true);
            }
        });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        pane->setFocus();
        settle();
    }

    // Lets queued refreshes run.
    void turn()
    {
        settle();
        QCoreApplication::processEvents();
    }

    QString versionID(const QString &set, int index) { return this->set(set).versions[index].id(); }

    const BrowseSidebarEntry *entry(const QString &id) const
    {
        const QModelIndex index = sidebar->indexOf(id);
        return index.isValid() ? &sidebar->entries().at(index.row()) : nullptr;
    }

    // A left click at the centre of the row, or `x` points from its left edge.
    void click(const QString &id, std::optional<int> x = std::nullopt)
    {
        const QModelIndex index = sidebar->indexOf(id);
        ASSERT_TRUE(index.isValid()) << id.toStdString();
        QListView *list = sidebar->listView();
        QRect rect = list->visualRect(index);
        ASSERT_FALSE(rect.isEmpty()) << id.toStdString();
        const QPoint at = x ? QPoint(rect.left() + *x, rect.center().y()) : rect.center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        turn();
    }

    // Sends a press to the list; whether the sidebar took it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QEvent::Type type = QEvent::KeyPress)
    {
        QKeyEvent event(type, key, modifiers);
        event.setAccepted(false);
        QApplication::sendEvent(sidebar->listView(), &event);
        turn();
        return event.isAccepted();
    }

    // One edit of M8_A's older version staged and counted, the set opened.
    void stageEditOfOlderVersion()
    {
        const BackupSet a = set(QStringLiteral("M8_A"));
        EditEntry edit = test::trimEdit(QStringLiteral("00000001-0000-0000-0000-000000000000"),
                                        QStringLiteral("/Samples/kick.wav"));
        edit.sourceVersionFolder = a.versions[1].folderName;
        store->addEdit(edit, tree.writeFile("work/" + edit.stagedFileName, "wave"), a.folderName);
        bool counted = false;
        model.pendingEdits().reloadPendingCounts(store, [&] { counted = true; });
        ASSERT_TRUE(test::waitUntil([&] { return counted; }));
        model.sidebar().toggleSetExpanded(true, a.id);
        turn();
    }

    QStringList menuTexts(QMenu &menu)
    {
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return texts;
    }
};

TEST_F(BrowseSidebarWidgetTest, RebuildsTheRowsOnlyWhenWhatTheyShowChanges)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    std::optional<Lease> lease;
    const struct {
        const char *name;
        std::function<void()> change;
        int rebuilds;
    } steps[] = {
        {"the list cursor moves", [&] { model.setCursorID(QStringLiteral("/x/kick.wav")); }, 0},
        {"a search is typed", [&] { model.search().setSearchQuery(QStringLiteral("kick")); }, 0},
        {"audition goes on", [&] { model.audition().setAuditionOn(true); }, 0},
        {"a tree opens", [&] { model.sidebar().toggleSetExpanded(true, a.id); }, 1},
        {"the open tree is opened again", [&] { model.sidebar().toggleSetExpanded(true, a.id); },
         0},
        {"closed and opened in one turn",
         [&] {
             model.sidebar().toggleSetExpanded(false, a.id);
             model.sidebar().toggleSetExpanded(true, a.id);
         },
         0},
        {"a label is given",
         [&] {
             settings.setBackupSetLabels({{a.folderName, "Live"}});
         },
         1},
        {"a backup takes a card",
         [&] { lease = lock.acquire(VolumeUUID{QStringLiteral("CARD")}, OperationKind::backup); },
         1},
        {"the backup ends", [&] { lock.release(*lease); }, 1},
        {"a version is selected", [&] { model.selectVersion(a.versions[1], a); }, 1},
        {"the same version again", [&] { model.selectVersion(a.versions[1], a); }, 0},
        {"the sidebar narrows", [&] { sidebar->setCompact(true); }, 1},
        {"narrow again", [&] { sidebar->setCompact(true); }, 0},
    };
    turn();
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = sidebar->rebuildCount();
        step.change();
        turn();
        EXPECT_EQ(sidebar->rebuildCount() - before, step.rebuilds);
    }

    // The rows show the last state: the label, the selection, the compact latest mark.
    ASSERT_NE(entry(a.id), nullptr);
    EXPECT_EQ(entry(a.id)->text, QStringLiteral("Live"));
    ASSERT_NE(entry(versionID("M8_A", 1)), nullptr);
    EXPECT_TRUE(entry(versionID("M8_A", 1))->isSelected);
    EXPECT_TRUE(entry(versionID("M8_A", 0))->latestDot);
    EXPECT_TRUE(entry(versionID("M8_A", 0))->trailing.isEmpty());
    EXPECT_FALSE(entry(versionID("M8_A", 0))->text.contains(QStringLiteral("·")));
}

TEST_F(BrowseSidebarWidgetTest, ARebuildKeepsTheScrollPositionAndTellsEachRowsText)
{
    addFolder(QStringLiteral("Kits"));
    addFolder(QStringLiteral("Loops"));
    for (const QString &name : {QStringLiteral("M8_A"), QStringLiteral("Solo")})
        model.sidebar().toggleSetExpanded(true, set(name).id);
    window.resize(480, 200);
    turn();
    QScrollBar *bar = sidebar->listView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    const int before = sidebar->rebuildCount();
    settings.setBackupSetLabels({{QStringLiteral("Solo"), QStringLiteral("Spare")}});
    turn();
    EXPECT_EQ(sidebar->rebuildCount(), before + 1);
    EXPECT_EQ(bar->value(), scrolled);

    // What a screen reader says of a row: its text with its marks.
    const QModelIndex latest = sidebar->indexOf(versionID("M8_A", 0));
    EXPECT_EQ(latest.data(Qt::AccessibleTextRole).toString(),
              entry(versionID("M8_A", 0))->text + QStringLiteral(" LATEST"));
    EXPECT_EQ(sidebar->indexOf(set(QStringLiteral("Solo")).id).data(Qt::AccessibleTextRole),
              QStringLiteral("Spare"));
}

TEST_F(BrowseSidebarWidgetTest, ClicksActOnTheirRowAndOnlySelectionsTakeTheKeyboard)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    QListView *list = sidebar->listView();
    QSignalSpy focus(sidebar, &BrowseSidebar::sidebarFocusChanged);

    click(a.id);
    EXPECT_TRUE(model.sidebar().openSetIDs().contains(a.id));
    EXPECT_FALSE(list->hasFocus()) << "a tree header leaves the keyboard where it is";

    // Inside the row's 4-point margin a click hits nothing.
    click(versionID("M8_A", 1), 2);
    EXPECT_FALSE(model.selectedVersionID());

    click(versionID("M8_A", 1));
    EXPECT_EQ(model.selectedVersionID(), versionID("M8_A", 1));
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(model.keysIn(), Focus::sidebar);
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(focus.last().at(0).toBool());
    EXPECT_TRUE(entry(versionID("M8_A", 1))->isSelected);

    click(a.id);
    EXPECT_FALSE(model.sidebar().openSetIDs().contains(a.id));
    EXPECT_EQ(entry(versionID("M8_A", 1)), nullptr);
}

// Assistive technology reads the selected row as selected and current and hears it move with
// the keys; choosing a row presses it; a press whose rows are rebuilt before the button comes
// up still clicks the row it went down on.
TEST_F(BrowseSidebarWidgetTest, TheSelectedRowIsTheListsSelectionAndAPressSurvivesARebuild)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    QListView *list = sidebar->listView();
    const auto selectedIDs = [&] {
        QStringList ids;
        for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
            ids << sidebar->entries().at(index.row()).id;
        return ids;
    };
    click(a.id);
    EXPECT_TRUE(selectedIDs().isEmpty()) << "a tree header is no selection";

    // The press, then a rebuild (the rows made anew), then the release.
    const QString upper = versionID("M8_A", 0); // the upper of the set's two
    const QPoint at = list->visualRect(sidebar->indexOf(upper)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    const int rebuilds = sidebar->rebuildCount();
    sidebar->setCompact(true);
    sidebar->setCompact(false);
    ASSERT_GT(sidebar->rebuildCount(), rebuilds);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    turn();
    EXPECT_EQ(model.selectedVersionID(), upper) << "the click counted";
    EXPECT_EQ(selectedIDs(), QStringList{upper});
    EXPECT_EQ(list->currentIndex(), sidebar->indexOf(upper));
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->text(QAccessible::Name), QStringLiteral("Sets, backups and folders"));
    EXPECT_TRUE(rows->child(sidebar->indexOf(upper).row())->state().selected);

    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(selectedIDs(), QStringList{versionID("M8_A", 1)}) << "the keys move it";
    EXPECT_EQ(list->currentIndex(), sidebar->indexOf(versionID("M8_A", 1)));

    // Assistive technology choosing a row presses it.
    list->selectionModel()->select(sidebar->indexOf(upper), QItemSelectionModel::ClearAndSelect);
    turn();
    EXPECT_EQ(model.selectedVersionID(), upper);
    EXPECT_EQ(selectedIDs(), QStringList{upper});
}

// The sets read again (a tab coming back), or a row's text changed, leave the list holding the
// keys on its row all along: a reader hears no list without a row, nor meets the row gone.
TEST_F(BrowseSidebarWidgetTest, SetsReadAgainKeepTheListsCurrentRow)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    model.sidebar().toggleSetExpanded(true, a.id);
    model.selectVersion(a.versions[1], a);
    QListView *list = sidebar->listView();
    list->setFocus(Qt::TabFocusReason);
    turn();
    const QModelIndex row = sidebar->indexOf(versionID("M8_A", 1));
    ASSERT_EQ(list->currentIndex(), row);

    QSignalSpy moved(list->selectionModel(), &QItemSelectionModel::currentChanged);
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    model.reloadSets();
    ASSERT_TRUE(model.isLoadingSets());
    turn();
    EXPECT_EQ(list->currentIndex(), row) << "while they are read";
    ASSERT_TRUE(test::waitUntil([&] { return !model.isLoadingSets(); }));
    turn();
    EXPECT_EQ(list->currentIndex(), row);

    // A row's text changed: the same rows still.
    settings.setBackupSetLabels({{a.folderName, QStringLiteral("Live")}});
    turn();
    ASSERT_NE(entry(a.id), nullptr);
    EXPECT_EQ(entry(a.id)->text, QStringLiteral("Live"));
    EXPECT_EQ(list->currentIndex(), row);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(reset.count(), 0) << "the same rows";
}

// The list holding the keys always has a current row a reader reads: the chosen version's, or
// with its set closed, that set's header.
TEST_F(BrowseSidebarWidgetTest, TheListHoldsTheKeysOnTheChosenRowOrItsClosedSetsHeader)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    model.selectVersion(a.versions[1], a);
    QListView *list = sidebar->listView();
    list->setFocus(Qt::TabFocusReason);
    turn();
    EXPECT_EQ(list->currentIndex(), sidebar->indexOf(a.id)) << "the set is closed";
    model.sidebar().toggleSetExpanded(true, a.id);
    turn();
    EXPECT_EQ(list->currentIndex(), sidebar->indexOf(versionID("M8_A", 1)));
    pane->setFocus();
    turn();
    EXPECT_FALSE(list->currentIndex().isValid()) << "none while the keys are elsewhere";
}

// Return on the shown folder's row reads it again before handing the keys to the list: a file
// grown in place, which no watch of the folder tells, shows its new size.
TEST_F(BrowseSidebarWidgetTest, ReturnOnTheShownFolderReadsItAgain)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    tree.writeFile(QStringLiteral("Here/Kits/kick.wav"), "RIFF");
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    model.sidebar().toggleSetExpanded(true, a.id);
    model.openMacFolder(kits, a);
    ASSERT_TRUE(test::waitUntil([&] { return model.currentNodes().size() == 1; }));
    QFile grown(tree.path(QStringLiteral("Here/Kits/kick.wav")));
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(grown.write("more"), 4);
    grown.close();
    sidebar->listView()->setFocus();
    turn();

    const int requests = model.focusRequestCount();
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(model.focusRequestCount(), requests + 1);
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<FileNode> rows = model.currentNodes();
        return rows.size() == 1 && rows.first().fileSize == 8;
    }));
}

TEST_F(BrowseSidebarWidgetTest, KeysStepTheRowsAndHandTheKeyboardToTheList)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const BackupSet solo = set(QStringLiteral("Solo"));
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    model.sidebar().toggleSetExpanded(true, a.id);
    model.sidebar().toggleSetExpanded(true, solo.id);
    sidebar->listView()->setFocus();
    turn();
    ASSERT_EQ(model.keysIn(), Focus::sidebar);

    const QString newest = versionID("M8_A", 0);
    const QString older = versionID("M8_A", 1);
    const QString soloVersion = versionID("Solo", 0);
    const auto shown = [&]() -> QString {
        if (const auto &mac = model.macSelection())
            return QStringLiteral("mac:%1/%2")
                .arg(mac->backupSet.folderName, macFolderName(mac->folder.path));
        return model.selectedVersionID().value_or(QString());
    };
    const auto folderRow = [&](const BackupSet &set) {
        return sidebarEntryID(BrowseSidebarRow{BrowseSidebarRow::Mac{set, kits}});
    };
    const QString aAdd = a.id + QStringLiteral("#add");
    const QString soloAdd = solo.id + QStringLiteral("#add");
    // Rows: M8_A's header, both its versions, its folder and ADD FOLDER…; Solo's header, its
    // version, its folder and ADD FOLDER…. The keys start from the row the list reads as
    // current, the first set's header while nothing shows; a header or ADD FOLDER… takes the
    // keys and leaves the pane as it is.
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        QString shown;
        std::optional<Focus> keysIn;
        QString current; // the list's current row after the key
    } steps[] = {
        {"Return with nothing shown", Qt::Key_Return, {}, false, {}, Focus::sidebar, a.id},
        {"Up from the first row", Qt::Key_Up, {}, true, {}, Focus::sidebar, a.id},
        {"End rests on the last row", Qt::Key_End, {}, true, {}, Focus::sidebar, soloAdd},
        {"Down past the last row", Qt::Key_Down, {}, true, {}, Focus::sidebar, soloAdd},
        {"Up to the folder",
         Qt::Key_Up,
         {},
         true,
         "mac:Solo/Kits",
         Focus::sidebar,
         folderRow(solo)},
        {"Up to a version", Qt::Key_Up, {}, true, soloVersion, Focus::sidebar, soloVersion},
        {"Up to its set's header", Qt::Key_Up, {}, true, soloVersion, Focus::sidebar, solo.id},
        {"Up to the other set's ADD FOLDER…",
         Qt::Key_Up,
         {},
         true,
         soloVersion,
         Focus::sidebar,
         aAdd},
        {"Up to the other set's folder",
         Qt::Key_Up,
         {},
         true,
         "mac:M8_A/Kits",
         Focus::sidebar,
         folderRow(a)},
        {"Up to the older version", Qt::Key_Up, {}, true, older, Focus::sidebar, older},
        {"Up with Shift held", Qt::Key_Up, Qt::ShiftModifier, true, newest, Focus::sidebar, newest},
        {"Up to the set's header", Qt::Key_Up, {}, true, newest, Focus::sidebar, a.id},
        {"Up past the first row", Qt::Key_Up, {}, true, newest, Focus::sidebar, a.id},
        {"a letter", Qt::Key_A, {}, false, newest, Focus::sidebar, a.id},
        {"Down to the version shown", Qt::Key_Down, {}, true, newest, Focus::sidebar, newest},
        {"Right hands the keys over", Qt::Key_Right, {}, true, newest, Focus::list, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (!sidebar->listView()->hasFocus()) {
            sidebar->listView()->setFocus();
            turn();
        }
        const int requests = model.focusRequestCount();
        EXPECT_EQ(press(step.key, step.modifiers), step.taken);
        EXPECT_EQ(shown(), step.shown);
        EXPECT_EQ(model.keysIn(), step.keysIn);
        const bool handedOver = step.keysIn == Focus::list;
        EXPECT_EQ(model.focusRequestCount(), requests + (handedOver ? 1 : 0));
        turn();
        if (!step.current.isEmpty()) {
            EXPECT_EQ(sidebar->listView()->currentIndex(), sidebar->indexOf(step.current));
        }
    }

    // With the list holding the keys the rows draw their selection without the accent.
    EXPECT_TRUE(pane->hasFocus());
    EXPECT_FALSE(sidebar->delegate()->paneActive());
    // The pane hands the keyboard back.
    model.requestFocus(Focus::sidebar);
    turn();
    EXPECT_TRUE(sidebar->listView()->hasFocus());
    EXPECT_EQ(model.keysIn(), Focus::sidebar);
    EXPECT_TRUE(sidebar->delegate()->paneActive());

    // Only the sidebar's keys come before the window's shortcuts.
    EXPECT_TRUE(press(Qt::Key_Down, Qt::NoModifier, QEvent::ShortcutOverride));
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::NoModifier, QEvent::ShortcutOverride));
    EXPECT_FALSE(press(Qt::Key_F, Qt::ControlModifier, QEvent::ShortcutOverride));
    EXPECT_EQ(shown(), newest) << "a shortcut override moves nothing";

    // Focus leaving for another widget clears the sidebar's claim on the keys.
    pane->setFocus();
    turn();
    EXPECT_EQ(model.keysIn(), std::nullopt);
    EXPECT_TRUE(sidebar->delegate()->paneActive());

    // While another window is the active one the selection is drawn without the accent.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(sidebar->delegate()->paneActive());
    sidebar->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar->window()));
    EXPECT_TRUE(sidebar->delegate()->paneActive());
}

TEST_F(BrowseSidebarWidgetTest, KeysFollowTheLookupTheShellGives)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    model.sidebar().toggleSetExpanded(true, a.id);
    sidebar->setKeyLookup([](const QKeyEvent &event) -> std::optional<BrowseSidebar::KeyAction> {
        if (event.key() == Qt::Key_J)
            return BrowseSidebar::KeyAction::down;
        return std::nullopt;
    });
    sidebar->listView()->setFocus();
    turn();

    EXPECT_FALSE(press(Qt::Key_Down));
    EXPECT_FALSE(model.selectedVersionID());
    EXPECT_TRUE(press(Qt::Key_J));
    EXPECT_EQ(model.selectedVersionID(), versionID("M8_A", 0));
}

TEST_F(BrowseSidebarWidgetTest, AVersionsMenuOffersTheTrashOrSaysWhyNot)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const BackupSet solo = set(QStringLiteral("Solo"));
    model.sidebar().toggleSetExpanded(true, a.id);
    model.sidebar().toggleSetExpanded(true, solo.id);
    turn();
    std::optional<Lease> lease;
    const QString trash = QStringLiteral("MOVE TO TRASH…");
    const struct {
        const char *name;
        QString row;
        bool leased;
        QStringList texts;
    } cases[] = {
        {"an older version", versionID("M8_A", 1), false, {trash}},
        {"the only version of a card",
         versionID("Solo", 0),
         false,
         {trash + " (off)", "THE LAST BACKUP OF A CARD IS ALWAYS KEPT (off)"}},
        {"while a backup runs",
         versionID("M8_A", 1),
         true,
         {trash + " (off)", "A BACKUP OR RESTORE IS RUNNING (off)"}},
        {"a tree header", a.id, false, {}},
    };
    QList<VersionTrashRequest> requests;
    QObject::connect(sidebar, &BrowseSidebar::trashRequested,
                     [&](const VersionTrashRequest &request) { requests << request; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.leased)
            lease = lock.acquire(VolumeUUID{QStringLiteral("CARD")}, OperationKind::restore);
        std::unique_ptr<QMenu> menu(sidebar->makeMenu(sidebar->indexOf(c.row)));
        EXPECT_EQ(menu ? menuTexts(*menu) : QStringList(), c.texts);
        if (menu)
            menu->actions().first()->trigger();
        if (lease)
            lock.release(*std::exchange(lease, std::nullopt));
    }
    // Only the enabled item asked for the sheet, with its version and set.
    ASSERT_EQ(requests.size(), 1);
    const VersionTrashRequest &request = requests.first();
    EXPECT_EQ(request.version.id(), versionID("M8_A", 1));
    EXPECT_EQ(request.set.folderName, a.folderName);

    // A right click pops the same menu up.
    const QModelIndex row = sidebar->indexOf(versionID("Solo", 0));
    QWidget *viewport = sidebar->listView()->viewport();
    const QPoint at = sidebar->listView()->visualRect(row).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(menuTexts(*popup),
              (QStringList{trash + " (off)", "THE LAST BACKUP OF A CARD IS ALWAYS KEPT (off)"}));
    popup->close();

    // The menu key (on X a context menu event of the keyboard before its press) and Shift+F10
    // pop it up for the row the keys are on, wherever the pointer is, on its first item, which
    // Return takes.
    click(versionID("M8_A", 1));
    turn();
    QListView *list = sidebar->listView();
    ASSERT_EQ(list->currentIndex(), sidebar->indexOf(versionID("M8_A", 1)));
    const std::function<void()> keys[] = {
        [&] {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                  list->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(list, &key);
        },
        [&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }};
    for (const auto &key : keys) {
        key();
        popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(popup->activeAction(), nullptr);
        EXPECT_EQ(popup->activeAction()->text(), trash);
        const qsizetype asked = requests.size();
        QTest::keyClick(popup, Qt::Key_Return);
        ASSERT_EQ(requests.size(), asked + 1);
        EXPECT_EQ(requests.last().version.id(), versionID("M8_A", 1));
    }
}

TEST_F(BrowseSidebarWidgetTest, ABackupOfTheSetsCardKeepsItsVersionsFromTheTrash)
{
    // The card "M8" whose set is M8_12345678, detected by the real scanner.
    cardVersion(QStringLiteral("M8_12345678"), QStringLiteral("backup-2024-01-01-100000"));
    cardVersion(QStringLiteral("M8_12345678"), QStringLiteral("backup-2024-02-01-100000"));
    model.reloadSets();
    ASSERT_TRUE(test::waitUntil([&] { return model.availableSets().size() == 3; }));
    test::InjectedVolumes volumes;
    VolumeScanner scanner(defaults, volumes.scannerOptions());
    std::unique_ptr<CardRegistry> cards = test::makeCardRegistry(settings, scanner);
    // The volume is named after its mount folder.
    tree.writeFile(QStringLiteral("M8/System/STARTUP.m8s"), QByteArray("M8VERSION", 10));
    volumes.mount(tree.path(QStringLiteral("M8")), QStringLiteral("/dev/fake-card"),
                  test::InjectedVolumes::fatCard(QStringLiteral("ABCD-12345678"), "M8"));
    cards->scanForCards();
    ASSERT_TRUE(test::waitUntil([&] { return cards->detectedCards().size() == 1; }));
    sidebar->setCards(cards.get());
    const BackupSet card = set(QStringLiteral("M8_12345678"));
    for (const BackupSet &open : {card, set(QStringLiteral("M8_A"))})
        model.sidebar().toggleSetExpanded(true, open.id);
    turn();

    const auto menuFor = [&](const QString &row) {
        std::unique_ptr<QMenu> menu(sidebar->makeMenu(sidebar->indexOf(row)));
        return menu ? menuTexts(*menu) : QStringList();
    };
    const QStringList free{QStringLiteral("MOVE TO TRASH…")};
    const QStringList busy{QStringLiteral("MOVE TO TRASH… (off)"),
                           QStringLiteral("A BACKUP OR RESTORE IS RUNNING (off)")};
    CardSession &session = cards->session(cards->detectedCards().first().diskUtilUUID);
    const struct {
        const char *name;
        CardState state;
        QStringList cardMenu;
    } steps[] = {
        {"the card runs a backup", CardState::running(), busy},
        {"the backup ended", CardState::idle(), free},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = sidebar->rebuildCount();
        session.setState(step.state);
        turn();
        EXPECT_EQ(sidebar->rebuildCount(), before + 1);
        EXPECT_EQ(menuFor(versionID("M8_12345678", 1)), step.cardMenu);
        EXPECT_EQ(menuFor(versionID("M8_A", 1)), free) << "another card's set";
    }
}

TEST_F(BrowseSidebarWidgetTest, StagedEditsMarkTheTreeAndOpenTheirPanel)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const QString older = versionID("M8_A", 1);
    ASSERT_NO_FATAL_FAILURE(stageEditOfOlderVersion());

    EXPECT_EQ(entry(a.id)->mark, QStringLiteral("●1"));
    EXPECT_EQ(entry(older)->mark, QStringLiteral("●1"));
    EXPECT_TRUE(entry(versionID("M8_A", 0))->mark.isEmpty());
    // Read in words, where the row draws the symbol.
    for (const QString &marked : {a.id, older}) {
        const QString read = sidebar->indexOf(marked).data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(read.contains(QStringLiteral(" 1 pending"))) << read.toStdString();
        EXPECT_FALSE(read.contains(QStringLiteral("●"))) << read.toStdString();
    }
    const QString pending = a.id + QStringLiteral("#pending");
    ASSERT_NE(entry(pending), nullptr);
    EXPECT_EQ(entry(pending)->text, QStringLiteral("PENDING (1)"));

    // The version its edit comes from stays out of the Trash.
    std::unique_ptr<QMenu> menu(sidebar->makeMenu(sidebar->indexOf(older)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu),
              (QStringList{QStringLiteral("MOVE TO TRASH… (off)"),
                           QStringLiteral("THIS BACKUP HAS PENDING EDITS (off)")}));

    // The row opens the set's pending edits without taking the keyboard.
    click(pending);
    ASSERT_TRUE(test::waitUntil([&] { return model.pendingEdits().pendingRows().size() == 1; }));
    turn();
    EXPECT_EQ(model.pendingEdits().pendingSetName(), a.folderName);
    EXPECT_TRUE(entry(pending)->isSelected);
    EXPECT_FALSE(sidebar->listView()->hasFocus());

    // Behind the panel the version's tree shows no list: Return has nothing to enter.
    model.selectVersion(a.versions[0], a);
    model.pendingEdits().showPendingEdits(a, store);
    sidebar->listView()->setFocus();
    turn();
    const int requests = model.focusRequestCount();
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_EQ(model.focusRequestCount(), requests);
    EXPECT_TRUE(sidebar->listView()->hasFocus());
}

// The keys reach the pending row as any row: the arrows, Home, End and the page keys rest on it
// (a reader hears it as the list's focused row) without opening it; Space opens it, and Return
// opens it and hands the keys on to its edits.
TEST_F(BrowseSidebarWidgetTest, ThePendingRowIsReachedByTheKeysAndOpensWithReturnOrSpace)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    ASSERT_NO_FATAL_FAILURE(stageEditOfOlderVersion());
    QListView *list = sidebar->listView();
    list->setFocus();
    turn();

    const QString pending = a.id + QStringLiteral("#pending");
    const QString newest = versionID("M8_A", 0);
    const QString soloAdd = set(QStringLiteral("Solo")).id + QStringLiteral("#add");
    // The row a reader hears as focused: the list's current row, while the list has the focus.
    const auto focusedRow = [&]() -> QString {
        const QModelIndex current = list->currentIndex();
        if (!current.isValid() || !list->hasFocus())
            return {};
        return sidebar->entries().at(current.row()).id;
    };
    const auto shown = [&]() -> QString {
        if (model.pendingEdits().pendingSetName())
            return QStringLiteral("pending:") + *model.pendingEdits().pendingSetName();
        return model.selectedVersionID().value_or(QString());
    };
    const QString open = QStringLiteral("pending:") + a.folderName;
    const struct {
        const char *name;
        int key;
        bool taken;
        QString focused;
        QString shown;
        bool toPane = false; // the keys go on into the pane, once its edits are read
    } steps[] = {
        {"Down from the set's header rests on the pending row", Qt::Key_Down, true, pending, {}},
        {"Down to the newest version", Qt::Key_Down, true, newest, newest},
        {"Up back to the pending row", Qt::Key_Up, true, pending, newest},
        {"Up to the set's header", Qt::Key_Up, true, a.id, newest},
        {"Up past the first row", Qt::Key_Up, true, a.id, newest},
        {"Down to the pending row again", Qt::Key_Down, true, pending, newest},
        {"Space opens it", Qt::Key_Space, true, pending, open},
        {"End", Qt::Key_End, true, soloAdd, open},
        {"Home", Qt::Key_Home, true, a.id, open},
        {"Page Down", Qt::Key_PageDown, true, soloAdd, open},
        {"Page Up", Qt::Key_PageUp, true, a.id, open},
        {"Down onto the pending row shown", Qt::Key_Down, true, pending, open},
        {"Down to a version", Qt::Key_Down, true, newest, newest},
        {"Up to the pending row", Qt::Key_Up, true, pending, newest},
        {"Return opens it", Qt::Key_Return, true, pending, open, true},
        {"Return again has nothing to open", Qt::Key_Return, false, pending, open},
        {"Down leaves it", Qt::Key_Down, true, newest, newest},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(press(step.key), step.taken);
        ASSERT_TRUE(test::waitUntil([&] { return shown() == step.shown; }))
            << shown().toStdString();
        turn();
        EXPECT_TRUE(entry(step.focused) && entry(step.focused)->isSelected)
            << "the row under the keys shows as the selected one";
        if (step.toPane) {
            EXPECT_TRUE(test::waitUntil([&] { return pane->hasFocus(); }))
                << "Return hands the keys to the edits";
            list->setFocus();
            turn();
        }
        EXPECT_EQ(focusedRow(), step.focused);
        EXPECT_TRUE(list->hasFocus()) << "the keys stay in the sidebar";
    }
    EXPECT_TRUE(entry(newest)->isSelected);
    EXPECT_FALSE(entry(pending)->isSelected);
}

// "New Set…" and each set's "ADD FOLDER…" are drawn inside the list, and still controls of their
// own: Tab reaches them after the list in the order of the rows, Space or Return presses them,
// and assistive technology reads each as a button beside the list and presses it.
TEST_F(BrowseSidebarWidgetTest, TabReachesTheButtonsInsideTheRowsWhichKeysAndReadersPress)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const BackupSet solo = set(QStringLiteral("Solo"));
    model.sidebar().toggleSetExpanded(true, a.id);
    model.sidebar().toggleSetExpanded(true, solo.id);
    const QString kits = tree.mkdir(QStringLiteral("Here/Kits"));
    const QString loops = tree.mkdir(QStringLiteral("Here/Loops"));
    QStringList chosen{kits, loops};
    int asked = 0;
    model.sidebar().setFolderChooser([&]() -> std::optional<QString> {
        ++asked;
        return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.takeFirst());
    });
    QSignalSpy requests(sidebar, &BrowseSidebar::setRequested);
    turn();
    M8PressableButton *newSet = sidebar->rowButton(QStringLiteral("#sets"));
    M8PressableButton *addA = sidebar->rowButton(a.id + QStringLiteral("#add"));
    M8PressableButton *addSolo = sidebar->rowButton(solo.id + QStringLiteral("#add"));
    ASSERT_TRUE(newSet && addA && addSolo);

    // Each lies over its part of its row.
    QListView *list = sidebar->listView();
    const auto rowOf = [&](const QString &id) {
        const QRect row = list->visualRect(sidebar->indexOf(id));
        return QRect(list->viewport()->mapTo(sidebar, row.topLeft()), row.size());
    };
    EXPECT_TRUE(rowOf(QStringLiteral("#sets")).contains(newSet->geometry().center()));
    EXPECT_TRUE(rowOf(a.id + QStringLiteral("#add")).contains(addA->geometry()));

    list->setFocus();
    const auto tab = [&](Qt::Key key = Qt::Key_Tab) {
        QTest::keyClick(QApplication::focusWidget(), key);
        turn();
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tab(), newSet);
    EXPECT_EQ(tab(), sidebar->rowButton(a.id));
    EXPECT_EQ(tab(), addA);
    EXPECT_EQ(tab(), sidebar->rowButton(solo.id));
    EXPECT_EQ(tab(), addSolo);
    EXPECT_EQ(tab(), pane);
    EXPECT_EQ(tab(Qt::Key_Backtab), addSolo);

    // The keys press them.
    newSet->setFocus();
    QTest::keyClick(newSet, Qt::Key_Space);
    turn();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().first().value<SetSheetRequest>(), SetSheetRequest::newSet());
    addA->setFocus();
    QTest::keyClick(addA, Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(test::waitUntil([&] { return model.macFolders().folders().size() == 1; }));
    turn();

    // So do readers: the sidebar shows each as a button of its own with a press action.
    QAccessibleInterface *side = QAccessible::queryAccessibleInterface(sidebar);
    ASSERT_NE(side, nullptr);
    struct Reader {
        const char *name;
        QString entryID;
        QString text;
    };
    const Reader readers[] = {
        {"New Set", QStringLiteral("#sets"), QStringLiteral("New Set…")},
        {"ADD FOLDER", solo.id + QStringLiteral("#add"), QStringLiteral("ADD FOLDER…")},
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.name);
        M8PressableButton *button = sidebar->rowButton(r.entryID);
        ASSERT_NE(button, nullptr);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::Button);
        EXPECT_EQ(read->text(QAccessible::Name), r.text);
        EXPECT_FALSE(read->text(QAccessible::Description).isEmpty());
        EXPECT_GE(side->indexOfChild(read), 0);
        ASSERT_NE(read->actionInterface(), nullptr);
        ASSERT_TRUE(read->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        turn();
    }
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(test::waitUntil([&] { return model.macFolders().folders().size() == 2; }));

    // Reached out of view, a button brings its row into view.
    window.resize(480, 160);
    list->scrollToTop();
    turn();
    ASSERT_FALSE(sidebar->rect().intersects(addSolo->geometry()));
    pane->setFocus();
    EXPECT_EQ(tab(Qt::Key_Backtab), addSolo);
    EXPECT_TRUE(sidebar->rect().contains(addSolo->geometry()));

    // A closed tree keeps its folders and their button.
    QPointer<M8PressableButton> kept = sidebar->rowButton(solo.id + QStringLiteral("#add"));
    model.sidebar().toggleSetExpanded(false, solo.id);
    turn();
    EXPECT_EQ(sidebar->rowButton(solo.id + QStringLiteral("#add")), kept);
}

TEST_F(BrowseSidebarWidgetTest, ASetsHeaderIsATabStopWhoseKeysOpenAndCloseTheSet)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const auto isOpen = [&] { return entry(a.id)->isOpen; };
    const auto reads = [&](M8PressableButton *button) {
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(button);
        const QAccessible::State state = read->state();
        QString text = read->text(QAccessible::Name);
        for (const auto &[on, word] :
             {std::pair{bool(state.expandable), " expandable"},
              std::pair{bool(state.expanded), " expanded"},
              // Expandable and not expanded: collapsed.
              std::pair{state.expandable && !state.expanded, " collapsed"}}) {
            if (on)
                text += QLatin1String(word);
        }
        return text + u' ' + read->text(QAccessible::Value);
    };
    // A set starts closed: the arrows step its header and ADD FOLDER… rows, which show nothing,
    // and the list keeps the focus.
    ASSERT_FALSE(isOpen());
    QListView *list = sidebar->listView();
    list->setFocus();
    turn();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_PageDown}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        EXPECT_TRUE(press(key));
        EXPECT_EQ(model.selectedVersionID(), std::nullopt);
        EXPECT_EQ(QApplication::focusWidget(), list);
    }

    // Tab reaches the header, which reads as a collapsed button named as its row.
    QTest::keyClick(list, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    turn();
    M8PressableButton *header = sidebar->rowButton(a.id);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), header);
    const QString name =
        list->model()->data(sidebar->indexOf(a.id), Qt::AccessibleTextRole).toString();
    EXPECT_EQ(reads(header), name + " expandable collapsed collapsed");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->role(), QAccessible::Button);

    // Space and Return open and close it; the focus stays and readers hear the state change.
    QList<QAccessible::Event> told;
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (object == header)
            told.append(type);
    });
    const struct {
        int key;
        bool open;
    } presses[] = {{Qt::Key_Space, true}, {Qt::Key_Return, false}, {Qt::Key_Enter, true}};
    for (const auto &step : presses) {
        SCOPED_TRACE(step.key);
        told.clear();
        QTest::keyClick(header, static_cast<Qt::Key>(step.key));
        turn();
        EXPECT_EQ(isOpen(), step.open);
        EXPECT_EQ(sidebar->rowButton(a.id), header);
        EXPECT_EQ(QApplication::focusWidget(), header);
        EXPECT_EQ(reads(header), name + (step.open ? " expandable expanded expanded"
                                                   : " expandable collapsed collapsed"));
        EXPECT_TRUE(told.contains(QAccessible::StateChanged));
    }
    M8Accessible::setChangeWatcher({});

    // Open, the list's keys step through its versions.
    QTest::keyClick(header, Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    turn();
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(press(Qt::Key_Home));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(model.selectedVersionID(), versionID("M8_A", 0));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(model.selectedVersionID(), versionID("M8_A", 1));
}

// A folder of this computer belongs to the card whether its set is open or closed: closing the
// set by its header keeps the FOLDERS heading, the folder's row (the shown one, still the list's
// current row) and ADD FOLDER… with its button; opening it again adds only the versions.
TEST_F(BrowseSidebarWidgetTest, ClosingTheBackupSetKeepsItsFolders)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const QString folderRow = sidebarEntryID(BrowseSidebarRow{BrowseSidebarRow::Mac{a, kits}});
    const QString add = a.id + QStringLiteral("#add");
    const QString heading = a.id + QStringLiteral("#folders");
    model.sidebar().toggleSetExpanded(true, a.id);
    model.openMacFolder(kits, a);
    sidebar->listView()->setFocus();
    turn();
    ASSERT_TRUE(model.macSelection());
    const auto folders = [&] {
        QStringList ids;
        for (const BrowseSidebarEntry &row : sidebar->entries()) {
            if (row.setID == a.id && row.kind != Kind::treeHeader && row.kind != Kind::version)
                ids.append(row.id);
        }
        return ids;
    };
    const QStringList open = folders();
    ASSERT_EQ(open, (QStringList{heading, folderRow, add}));
    M8PressableButton *header = sidebar->rowButton(a.id);
    ASSERT_NE(header, nullptr);
    header->setFocus(Qt::TabFocusReason);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        const bool wasOpen = entry(a.id)->isOpen;
        QTest::keyClick(header, key);
        turn();
        ASSERT_NE(entry(a.id)->isOpen, wasOpen);
        EXPECT_EQ(folders(), open);
        EXPECT_EQ(entry(heading)->text, QStringLiteral("FOLDERS"));
        EXPECT_TRUE(entry(folderRow)->isSelected);
        EXPECT_NE(sidebar->rowButton(add), nullptr);
        EXPECT_TRUE(model.macSelection()) << "the file list still shows the folder";
        EXPECT_EQ(std::count_if(sidebar->entries().cbegin(), sidebar->entries().cend(),
                                [](const BrowseSidebarEntry &row) {
                                    return row.kind == Kind::version && row.setID.endsWith("M8_A");
                                }),
                  entry(a.id)->isOpen ? 2 : 0);
    }
    // Closed, the list still reads the folder as its current row.
    QTest::keyClick(header, Qt::Key_Return);
    turn();
    ASSERT_FALSE(entry(a.id)->isOpen);
    sidebar->listView()->setFocus();
    turn();
    EXPECT_EQ(sidebar->listView()->currentIndex(), sidebar->indexOf(folderRow));
}

// The arrows on a row's button (a set's header, ADD FOLDER…) step from that row as on the
// list: the list takes the keys on the row reached, in one focus change, already current.
TEST_F(BrowseSidebarWidgetTest, TheArrowsOnARowsButtonStepFromItsRow)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    const BackupSet solo = set(QStringLiteral("Solo"));
    model.sidebar().toggleSetExpanded(true, a.id);
    turn();
    QListView *list = sidebar->listView();
    struct Step {
        const char *name;
        QString button;
        Qt::Key key;
        QString current;
        QString shown;
    };
    const QString add = a.id + QStringLiteral("#add");
    // Rows: M8_A's header, its versions, its ADD FOLDER…; Solo's header (closed), its
    // ADD FOLDER….
    const QList<Step> steps{
        {"Down on an open set's header", a.id, Qt::Key_Down, versionID("M8_A", 0),
         versionID("M8_A", 0)},
        {"Up on the first row stays on it", a.id, Qt::Key_Up, a.id, versionID("M8_A", 0)},
        {"Up on ADD FOLDER…", add, Qt::Key_Up, versionID("M8_A", 1), versionID("M8_A", 1)},
        {"Down on ADD FOLDER… to the closed set", add, Qt::Key_Down, solo.id, versionID("M8_A", 1)},
        {"Down on a closed set's header", solo.id, Qt::Key_Down, solo.id + QStringLiteral("#add"),
         versionID("M8_A", 1)},
        {"Home on a closed set's header", solo.id, Qt::Key_Home, a.id, versionID("M8_A", 1)},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        M8PressableButton *button = sidebar->rowButton(step.button);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        turn();
        ASSERT_TRUE(button->hasFocus());
        test::ToldFocus told;
        QTest::keyClick(button, step.key);
        EXPECT_EQ(told.widgets, QStringList{list->accessibleName()}) << "one focus change";
        EXPECT_EQ(list->currentIndex(), sidebar->indexOf(step.current))
            << "current as it takes the focus";
        turn();
        EXPECT_EQ(list->currentIndex(), sidebar->indexOf(step.current));
        EXPECT_EQ(model.selectedVersionID().value_or(QString()), step.shown);
        EXPECT_EQ(entry(a.id)->isOpen, true) << "an arrow opens or closes nothing";
    }
    // Return on the header the keys rest on in the list opens and closes it, as its button.
    ASSERT_EQ(list->currentIndex(), sidebar->indexOf(a.id));
    EXPECT_TRUE(press(Qt::Key_Return));
    turn();
    EXPECT_FALSE(entry(a.id)->isOpen);
    EXPECT_EQ(list->currentIndex(), sidebar->indexOf(a.id));
    EXPECT_TRUE(press(Qt::Key_Space));
    turn();
    EXPECT_TRUE(entry(a.id)->isOpen);
    EXPECT_TRUE(list->hasFocus());
}

TEST_F(BrowseSidebarWidgetTest, ASidebarBeingBuiltTellsNoStateAndAHeaderOpeningIsTold)
{
    // Made and shown while a reader listens: its headers are made closed, which is no change.
    QList<QObject *> told;
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::StateChanged)
            told.append(object);
    });
    QWidget other;
    auto *built = new BrowseSidebar(settings, model, lock, store, &other);
    (new QHBoxLayout(&other))->addWidget(built);
    other.resize(240, 900);
    other.show();
    turn();
    const BackupSet a = set(QStringLiteral("M8_A"));
    M8PressableButton *header = built->rowButton(a.id);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(std::any_of(told.begin(), told.end(), [built](QObject *object) {
        return built->isAncestorOf(qobject_cast<QWidget *>(object));
    }));
    QTest::keyClick(header, Qt::Key_Space);
    turn();
    ASSERT_TRUE(entry(a.id)->isOpen);
    EXPECT_EQ(told.count(built->rowButton(a.id)), 1);
    M8Accessible::setChangeWatcher({});
}

TEST_F(BrowseSidebarWidgetTest, FoldersAreAddedOpenedFoundMissingAndRemoved)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    model.sidebar().toggleSetExpanded(true, a.id);
    const QString kitsPath = tree.mkdir(QStringLiteral("Here/Kits"));
    std::optional<QString> chosen;
    model.sidebar().setFolderChooser([&] { return chosen; });
    QSignalSpy failures(sidebar, &BrowseSidebar::macFolderFailed);
    turn();
    const QString add = a.id + QStringLiteral("#add");
    const QString header = a.id + QStringLiteral("#folders");
    ASSERT_NE(entry(header), nullptr);
    EXPECT_TRUE(entry(header)->trailing.isEmpty());

    // Cancelled: nothing added, nothing said.
    click(add);
    EXPECT_TRUE(model.macFolders().folders().isEmpty());

    chosen = kitsPath;
    click(add);
    ASSERT_TRUE(test::waitUntil([&] { return model.sidebar().resolvedMacFolders().size() == 1; }));
    turn();
    ASSERT_EQ(model.macFolders().folders().size(), 1);
    const MacFolder kits = model.macFolders().folders().first();
    const QString row = a.id + QStringLiteral("#folder:") + kits.id.toString();
    ASSERT_NE(entry(row), nullptr);
    EXPECT_EQ(entry(row)->text, QStringLiteral("Kits"));
    EXPECT_TRUE(entry(row)->reachable);
    EXPECT_EQ(entry(header)->trailing, QStringLiteral("1"));
    EXPECT_TRUE(failures.isEmpty());

    // The same folder again: the store's refusal goes to the browse view's alert.
    click(add);
    ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures.first().first().toString(),
              MacFolderAddError(MacFolderAddError::Reason::alreadyAdded).text());

    click(row);
    ASSERT_TRUE(model.macSelection());
    EXPECT_EQ(model.macSelection()->folder.id, kits.id);
    EXPECT_TRUE(sidebar->listView()->hasFocus());
    EXPECT_TRUE(entry(row)->isSelected);

    // Gone from the disk: dimmed, NOT FOUND, drawn unselected, and a click opens nothing.
    ASSERT_TRUE(QDir(kitsPath).removeRecursively());
    model.sidebar().refreshResolvedMacFolders();
    ASSERT_TRUE(test::waitUntil([&] { return model.sidebar().resolvedMacFolders().isEmpty(); }));
    turn();
    ASSERT_NE(entry(row), nullptr);
    EXPECT_FALSE(entry(row)->reachable);
    EXPECT_EQ(entry(row)->trailing, QStringLiteral("NOT FOUND"));
    EXPECT_FALSE(entry(row)->isSelected);
    // Still what the pane shows: the list's current row stays on it, where the keys go on from.
    EXPECT_EQ(sidebar->listView()->currentIndex(), sidebar->indexOf(row));
    EXPECT_EQ(sidebar->entries().at(sidebar->listView()->currentIndex().row()).id, row);
    EXPECT_EQ(entry(row)->tooltip, kits.path);
    BackupBrowserViewModel *browser = model.browser();
    failures.clear();
    click(row);
    EXPECT_EQ(model.browser(), browser);
    // The click tells it again, where a gone folder used to answer nothing.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().first().toString(), MacFolderStore::notFoundText(kits.path));
    EXPECT_EQ(failures.first().at(1).value<QUuid>(), kits.id) << "the folder looked for";
    EXPECT_TRUE(model.isShownFolderGone());

    // Its menu still removes it; the folder itself is not touched.
    std::unique_ptr<QMenu> menu(sidebar->makeMenu(sidebar->indexOf(row)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu), (QStringList{QStringLiteral("REMOVE FOLDER"),
                                             QStringLiteral("The folder and its files stay on "
                                                            "this computer (off)")}));
    menu->actions().first()->trigger();
    turn();
    EXPECT_TRUE(model.macFolders().folders().isEmpty());
    EXPECT_FALSE(model.macSelection());
    EXPECT_EQ(entry(row), nullptr);
    EXPECT_TRUE(entry(header)->trailing.isEmpty());
}

// A row lights under the pointer and dims as it leaves with the 0.15 s ease-out; a backup set's
// disclosure mark turns in 0.12 s as its tree opens or closes. Each jumps while the desktop asks
// for reduced motion.
TEST_F(BrowseSidebarWidgetTest, RowsLightAndMarksTurnEasedOrAtOnceWhileMotionIsReduced)
{
    const BackupSet a = set(QStringLiteral("M8_A"));
    model.sidebar().toggleSetExpanded(true, a.id);
    turn();
    QWidget &viewport = *sidebar->listView()->viewport();
    const auto centre = [this](const QString &id) {
        return QPointF(sidebar->listView()->visualRect(sidebar->indexOf(id)).center());
    };
    const QString version = versionID("M8_A", 1);
    const auto pointAt = [&](std::optional<QString> id) {
        if (id)
            test::hoverMove(viewport, centre(*id));
        else
            test::hoverLeave(viewport);
    };
    const auto expand = [&](bool open) {
        model.sidebar().toggleSetExpanded(open, a.id);
        turn();
    };
    // A click on the tree's header, the rows rebuilt at once (the turn has only begun).
    const auto clickHeader = [&] {
        QTest::mouseClick(&viewport, Qt::LeftButton, {}, centre(a.id).toPoint());
        sidebar->refreshRows();
    };
    struct Case {
        const char *name;
        std::function<void()> before;
        std::function<void()> change;
        std::function<AnimatedValue &()> value;
        double from;
        double to;
        int durationMs;
    };
    const std::vector<Case> cases = {
        {"a row under the pointer", [&] { pointAt(std::nullopt); }, [&] { pointAt(version); },
         [this]() -> AnimatedValue & { return sidebar->hoverFade().fadeIn(); }, 0, 1, 150},
        {"the pointer leaves it", [&] { pointAt(version); }, [&] { pointAt(std::nullopt); },
         [this]() -> AnimatedValue & { return sidebar->hoverFade().fadeOut(); }, 1, 0, 150},
        {"the tree closes", [&] { expand(true); }, clickHeader,
         [&]() -> AnimatedValue & { return *sidebar->turnAnimation(a.id); }, 90, 0, 120},
        {"the tree opens", [&] { expand(false); }, clickHeader,
         [&]() -> AnimatedValue & { return *sidebar->turnAnimation(a.id); }, 0, 90, 120},
    };
    for (const bool reduced : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (reduced ? ", reduced motion" : ""));
            overrideReduceMotion(true);
            c.before();
            overrideReduceMotion(reduced);
            c.change();
            test::expectEasedChange(c.value(), c.from, c.to, c.durationMs);
        }
    }
    overrideReduceMotion(std::nullopt);

    // The row's look follows: half lit, its fill is bg2 at half strength.
    pointAt(std::nullopt);
    pointAt(version);
    sidebar->hoverFade().fadeIn().animation().setCurrentTime(75);
    const double level = sidebar->hoverLevel(version);
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 1);
    const QRect rect = sidebar->listView()->visualRect(sidebar->indexOf(version));
    const QPoint inFill = viewport.mapTo(sidebar, QPoint(rect.center().x(), rect.top() + 2));
    const QColor fill = sidebar->grab().toImage().pixelColor(inFill);
    const QColor bg1 = Theme::current().m8Palette().bg1;
    const QColor bg2 = Theme::current().m8Palette().bg2;
    EXPECT_TRUE(test::near(fill, Paint::mix(bg1, bg2, level), 3))
        << fill.name().toStdString() << " between " << bg1.name().toStdString() << " and "
        << bg2.name().toStdString();
}

} // namespace
} // namespace quillo
