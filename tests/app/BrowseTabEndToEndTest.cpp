/*
 * Drives the BROWSE tab of the main window with key presses, clicks and hand-emitted signals, then
 * checks what the sidebar, file list, preview and session report. A test opens the tab first and
 * then, as a rule, a version or a set, since the list and preview are reached through that choice.
 * Results that arrive after the event that asked for them are awaited with waitUntil, while direct
 * effects are checked at once. Two fixtures put a sound server or a private message bus in place
 * before the shell is built, and their tests skip when that service can't start.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseFileListModel.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/ChipPreview.h"
#include "browse/ui/PendingEditsPanel.h"
#include "browse/ui/SaveACopyRow.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelHeader.h"
#include "browse/ui/VersionPanelList.h"
#include "browse/ui/VersionPanelPreviewColumn.h"
#include "browse/ui/VersionPanelSearch.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/RsyncLocations.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8TabBar.h"
#include "design/components/M8TitleBar.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "keys/KeyMapStore.h"
#include "support/FakeFileManager.h"
#include "support/M8SongFixture.h"
#include "support/PrivateDBus.h"
#include "support/PulseServer.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include "BrowseTabWindow.h"
#include "Clicks.h"
#include <gtest/gtest.h>

#include <memory>
#include <sndfile.h>

namespace quillo {
namespace {

using test::waitUntil;

// The BROWSE tab of the real main window over a card backed up twice.
class BrowseTabEndToEndTest : public test::BrowseTabWalkTest
{
protected:
    // Leaves two versions in the set: index 0 is the newer and index 1 the older, which the trash
    // and staged-edit tests rely on.
    void SetUp() override { backUpTwice(); }
};

TEST_F(BrowseTabEndToEndTest, KeysWalkAVersionFromTheSidebarAndBack)
{
    openTab();
    EXPECT_EQ(tab()->detailPane()->content(), BrowseDetailPane::Content::empty);
    openVersion(0);
    // Focus is checked before any key is pressed, because the Right that follows has to start from
    // the sidebar to prove the hand-over.
    EXPECT_TRUE(sidebar()->listView()->hasFocus()) << "a clicked version keeps the sidebar's keys";

    // Right hands the keys to the list; Down puts the cursor on its first row.
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return list()->listView()->hasFocus(); }));
    EXPECT_EQ(session().keysIn(), BrowseFocusRequest::list);
    // The list takes the keys with its cursor on the first row; Down steps on.
    ASSERT_TRUE(waitUntil([&] { return cursorName() == names().value(0); }));
    press(Qt::Key_Down);
    EXPECT_EQ(cursorName(), names().value(1));

    // Right enters Samples with the cursor on its first row.
    cursorTo(QStringLiteral("Samples"));
    press(Qt::Key_Right);
    ASSERT_EQ(session().path().size(), 1);
    // The path changes with the key press itself, but the folder's rows may come later, so the
    // cursor is read after a known name has appeared.
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("snare.wav")); }));
    EXPECT_EQ(cursorName(), QStringLiteral("kick-spare.wav")) << names().join(',').toStdString();

    // Return on a sample selects it for the preview, keeps the cursor and opens it in the
    // editor, as the preview's Edit does.
    cursorTo(QStringLiteral("snare.wav"));
    press(Qt::Key_Return);
    ASSERT_TRUE(session().selectedNode());
    EXPECT_EQ(session().selectedNode()->name, QStringLiteral("snare.wav"));
    // The selection is set by the time the key press returns; the preview column follows in its
    // own time and is awaited.
    ASSERT_TRUE(waitUntil([&] {
        return panel()->previewColumn()->choice() == VersionPanelPreviewColumn::Choice::sample;
    }));
    EXPECT_EQ(cursorName(), QStringLiteral("snare.wav"));
    // The editor controller is shared by the whole program rather than owned by this window, so
    // the test has to close what it opened.
    SampleEditorWindowController &editor = SampleEditorWindowController::shared();
    EXPECT_TRUE(waitUntil([&] {
        return editor.openFile() && QFileInfo(editor.openFile()->url).fileName() == "snare.wav";
    }));
    editor.closeEditorWindow();
    // A widget has focus in Qt's sense only while its window is active. The list's window is
    // therefore activated again before focus is set, or the Left presses below would start from
    // the wrong place.
    list()->window()->activateWindow();
    list()->listView()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list()->listView()->hasFocus(); }));

    // Left leaves with the cursor on the folder left; at the top the sidebar takes the keys.
    press(Qt::Key_Left);
    EXPECT_TRUE(session().path().isEmpty());
    EXPECT_EQ(cursorName(), QStringLiteral("Samples"));
    press(Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return sidebar()->listView()->hasFocus(); }));
    EXPECT_EQ(session().keysIn(), BrowseFocusRequest::sidebar);
    // Moving the keys back to the sidebar must not drop the selection: the version opened at the
    // start is still the selected one.
    EXPECT_EQ(session().selectedVersionID(), versions().at(0).id()) << "still shown";
}

TEST_F(BrowseTabEndToEndTest, SearchFindsUnusedKicksOnceIndexedAndReturnOpensAHit)
{
    openTab();
    openVersion(0);
    VersionPanelSearch *search = panel()->searchRow();
    search->field()->input()->setFocus();
    QTest::keyClicks(search->field()->input(), QStringLiteral("kick"));
    // Sorts a copy of the hits, so the comparison doesn't depend on the order in which the search
    // lists them.
    const auto sortedNames = [&] {
        QStringList sorted = names();
        sorted.sort();
        return sorted;
    };
    ASSERT_TRUE(waitUntil([&] {
        return sortedNames() == QStringList{"kick-spare.wav", "kick.wav"};
    })) << names().join(',').toStdString();

    // The Show dropdown's UNUSED kind: hits wait for the index, then carry their badge.
    M8Dropdown *kinds = search->kindsDropdown();
    // The dropdown identifies its options by a QVariant holding the filter as an int, so the value
    // has to be built the same way to match.
    const QVariant unused = QVariant::fromValue(int(BrowseSearchFilter::unused));
    // Emitting selectionPicked bypasses the dropdown's menu and would work for a value the user
    // can't choose. Finding a label for it first proves that UNUSED is really on offer.
    ASSERT_FALSE(M8Dropdown::selectedLabel(kinds->options(), unused).isEmpty());
    Q_EMIT kinds->selectionPicked(unused);
    // Both conditions are needed: the index may finish before the list is filtered, and a count of
    // one says little while indexing still runs. With two kicks on the card and one of them used
    // by a song, one hit remains.
    ASSERT_TRUE(waitUntil([&] { return !session().search().isIndexing() && names().size() == 1; }))
        << names().join(',').toStdString() << " | " << rowTexts().join('|').toStdString()
        << " indexing " << session().search().isIndexing() << " building "
        << session().browser()->isBuildingSampleIndex() << " error "
        << session().browser()->sampleIndexError().value_or("none").toStdString();
    EXPECT_EQ(names(), QStringList{"kick-spare.wav"});
    EXPECT_TRUE(rowTexts().value(0).contains(QStringLiteral("UNUSED")))
        << rowTexts().join('|').toStdString();
    // Going back to the unfiltered kind brings the second hit back without typing the query again.
    Q_EMIT kinds->selectionPicked(QVariant::fromValue(int(BrowseSearchFilter::all)));
    ASSERT_TRUE(waitUntil([&] { return names().size() == 2; }));
    // Each hit says whether a song uses it.
    const QStringList texts = rowTexts();
    ASSERT_EQ(texts.size(), 2);
    for (int row = 0; row < 2; ++row) {
        const bool used = names().at(row) == QStringLiteral("kick.wav");
        // UNUSED contains the letters USED, so the second check passes for either badge and shows
        // that some badge is there; this one tells them apart. For kick.wav, used is true and
        // UNUSED must be absent; for kick-spare.wav it must be present.
        EXPECT_EQ(texts[row].contains(QStringLiteral("UNUSED")), !used) << texts[row].toStdString();
        EXPECT_TRUE(texts[row].contains(QStringLiteral("USED"))) << texts[row].toStdString();
    }

    // Return on a hit opens its folder with the hit selected and ends the search.
    list()->listView()->setFocus();
    turn();
    cursorTo(QStringLiteral("kick.wav"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !session().search().isSearching(); }));
    ASSERT_EQ(session().path().size(), 1);
    EXPECT_EQ(session().path().first().name, QStringLiteral("Samples"));
    ASSERT_TRUE(session().selectedNode());
    EXPECT_EQ(session().selectedNode()->name, QStringLiteral("kick.wav"));
    // Ending the search also clears the typed text, so the field agrees with the folder now on
    // show.
    EXPECT_TRUE(search->field()->input()->text().isEmpty());
}

TEST_F(BrowseTabEndToEndTest, SaveACopyWritesTheFileWhereTheChooserSays)
{
    openTab();
    openVersion(0);
    const QString target = shell.tree.path("Desktop/copy of kick.wav");
    shell.tree.mkdir("Desktop");
    QStringList asked;
    // Stands in for the save dialog, which would otherwise wait for a user. It records the
    // suggested name and answers with the target path; the name is checked later to show that the
    // chooser was asked exactly once.
    session().saveACopy().setSaveChooser([&](const QString &name) -> std::optional<QString> {
        asked << name;
        return target;
    });
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("Samples"));
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("kick.wav"));
    press(Qt::Key_Return);
    SaveACopyRow *row = nullptr;
    // The preview is built after the selection, so the row is looked up on every try and is null
    // until it exists. The assertion guarantees a visible save button before row is used below.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *preview = panel()->previewColumn()->preview();
        row = preview ? preview->findChild<SaveACopyRow *>() : nullptr;
        return row && row->saveButton()->isVisible();
    }));
    test::click(row->saveButton());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }));
    turn();
    EXPECT_EQ(asked, QStringList{"kick.wav"});
    // The copy was taken from the backed-up version but is compared with the file under M8, so
    // equal bytes cover both the backup and the copy.
    QFile original(shell.tree.path("M8/Samples/kick.wav"));
    QFile copy(target);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    // The file's existence says nothing about the row having heard of it, so the reveal button
    // gets a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return row->revealButton()->isVisible(); }));
}

// A cut module previewed, then BACKUP, RESTORE and BROWSE again (the tab made afresh): the
// preview shows the failure as it was, without telling it again. (Its read is kept once:
// ChipPreviewTest counts the reads.)
TEST_F(BrowseTabEndToEndTest, ACutModuleComeBackToIsNotToldAgain)
{
    openTab();
    // Written straight into the newer version's folder before that version is opened, so the
    // listing picks it up like any other file there.
    QFile cut(versions().at(0).url + QStringLiteral("/Samples/cut.mod"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 15 bytes of text and 100 zero bytes make 115 in all, while the header of a 31-sample
    // ProTracker module alone takes 1084. Loading has to fail.
    cut.write(QByteArray("ProTracker, cut") + QByteArray(100, '\0'));
    cut.close();
    // Looks the preview up anew on every call, because changing tabs replaces the widgets and a
    // kept pointer would dangle. It gives null while there is no panel or when the preview is of
    // another type.
    const auto shownPreview = [&]() -> ChipPreview * {
        QWidget *preview = panel() ? panel()->previewColumn()->preview() : nullptr;
        return qobject_cast<ChipPreview *>(preview);
    };
    // The role of the error line tells whether the failure is being announced: Notification the
    // first time, Grouping when it is merely shown. It needs a preview to be there, so call it
    // after a wait on shownPreview.
    const auto role = [&] {
        return QAccessible::queryAccessibleInterface(shownPreview()->errorLine())->role();
    };
    openVersion(0);
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("Samples"));
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("cut.mod")); }));
    cursorTo(QStringLiteral("cut.mod"));
    ASSERT_TRUE(waitUntil([&] { return shownPreview() && shownPreview()->loadError(); }));
    turn();
    // Kept as a copy, since the preview that holds the message is gone by the time the two are
    // compared.
    const QString failure = *shownPreview()->loadError();
    EXPECT_EQ(role(), QAccessible::Notification);

    // The signal comes from the title bar, which belongs to the window's content view and so can
    // be reached whichever tab is showing.
    for (const MainTab away : {MainTab::backup, MainTab::restore, MainTab::browse}) {
        Q_EMIT window->contentView()->titleBar()->tabSelected(away);
        turn();
    }
    // tab() is tested before it is used, because there may be none while the new one is being
    // made.
    ASSERT_TRUE(waitUntil([&] { return tab() && tab()->isVisible() && shownPreview(); }));
    turn();
    EXPECT_EQ(shownPreview()->loadError(), failure);
    EXPECT_TRUE(shownPreview()->errorLine()->isVisible());
    EXPECT_EQ(role(), QAccessible::Grouping) << "told again";
}

TEST_F(BrowseTabEndToEndTest, TheOlderVersionGoesToTheTrashFromItsMenu)
{
    openTab();
    // Copied by value: the version leaves the list during the test, yet its id and url are still
    // needed afterwards.
    const BackupVersion older = versions().at(1);
    openVersion(1);
    // The caller owns the menu that makeMenu returns, so it is held in a unique_ptr and destroyed
    // with the test.
    std::unique_ptr<QMenu> menu(sidebar()->makeMenu(sidebar()->indexOf(older.id())));
    ASSERT_NE(menu, nullptr);
    // Checking the whole menu first makes sure that the first action, triggered next, is the one
    // that moves to the trash.
    ASSERT_EQ(menuTexts(*menu), QStringList{"MOVE TO TRASH…"});
    menu->actions().first()->trigger();
    // QPointer turns null when the sheet is destroyed, which is how the test sees it close; a raw
    // pointer would dangle.
    QPointer<MoveVersionToTrashSheet> sheet = tab()->trashSheet();
    ASSERT_NE(sheet, nullptr);
    // A click on a disabled button does nothing, so the test waits until the sheet allows the
    // move.
    ASSERT_TRUE(waitUntil([&] { return sheet->moveButton()->isEnabled(); }));
    test::click(sheet->moveButton());
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return versions().size() == 1; }));
    turn();
    EXPECT_EQ(entry(older.id()), nullptr) << "gone from the tree";
    EXPECT_NE(entry(versions().first().id()), nullptr);
    EXPECT_FALSE(QFileInfo::exists(older.url));
    // The trashed version was the one on show, so the detail pane has to fall back to empty
    // instead of keeping a folder that no longer exists.
    EXPECT_TRUE(waitUntil(
        [&] { return tab()->detailPane()->content() == BrowseDetailPane::Content::empty; }));
}

TEST_F(BrowseTabEndToEndTest, AStagedEditMarksItsVersionAndOpensThePendingPanel)
{
    openTab();
    clickRow(set().id);
    const BackupVersion older = versions().at(1);
    EditEntry edit = test::trimEdit(QStringLiteral("00000001-0000-0000-0000-000000000000"),
                                    QStringLiteral("/Samples/kick.wav"));
    // Ties the edit to the older version by folder name. This decides which version row gets the
    // mark; the set's folder name passed to addEdit decides which set does.
    edit.sourceVersionFolder = older.folderName;
    shell.editStore->addEdit(edit, shell.tree.writeFile("work/" + edit.stagedFileName, "wave"),
                             set().folderName);
    // The mark is a dot followed by the number of pending edits, so one edit gives ●1. The row may
    // be rebuilt meanwhile, so it is looked up on every try and checked for null before its mark
    // is read.
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return entry(older.id()) && entry(older.id())->mark == QStringLiteral("●1");
    }));
    EXPECT_EQ(entry(set().id)->mark, QStringLiteral("●1"));
    // The newer version has no edit of its own and must stay unmarked, although its set counts
    // one.
    EXPECT_TRUE(entry(versions().at(0).id())->mark.isEmpty());

    // Rows that belong to a set are addressed by the set's id plus a suffix: #pending here, #add
    // and #folder: followed by the folder's id in the folder test.
    const QString pending = set().id + QStringLiteral("#pending");
    ASSERT_NE(entry(pending), nullptr);
    EXPECT_EQ(entry(pending)->text, QStringLiteral("PENDING (1)"));
    clickRow(pending);
    ASSERT_TRUE(waitUntil([&] {
        // The order of the conditions matters: the panel is asked for its lines only once the pane
        // shows pending edits and the panel exists.
        return tab()->detailPane()->content() == BrowseDetailPane::Content::pendingEdits &&
               tab()->detailPane()->pendingEditsPanel() &&
               tab()->detailPane()->pendingEditsPanel()->lineTexts().size() == 1;
    }));
    EXPECT_FALSE(tab()->detailPane()->pendingEditsPanel()->countText().isEmpty());
}

TEST_F(BrowseTabEndToEndTest, AFolderIsAddedOpenedFoundMissingAndRemoved)
{
    openTab();
    clickRow(set().id);
    const QString kits = shell.tree.mkdir("Here/Kits");
    // Four bytes are enough, since the test looks at the file's name and never plays it.
    shell.tree.writeFile("Here/Kits/clap.wav", "RIFF");
    // Answers in place of the folder dialog. The #add row asks this chooser when clicked, so it
    // has to be set before the click.
    session().sidebar().setFolderChooser([&] { return std::optional<QString>(kits); });
    clickRow(set().id + QStringLiteral("#add"));
    ASSERT_TRUE(waitUntil([&] { return session().sidebar().resolvedMacFolders().size() == 1; }));
    turn();
    // value(0) gives a default folder if the list is empty, so a failure shows up at the row
    // lookup below instead of as an out-of-range access.
    const MacFolder added = session().macFolders().folders().value(0);
    const QString row = set().id + QStringLiteral("#folder:") + added.id.toString();
    ASSERT_NE(entry(row), nullptr);
    EXPECT_EQ(entry(row)->text, QStringLiteral("Kits"));

    clickRow(row);
    // There may be no list until the pane has changed to the folder, so list() is tested before
    // names() is read, here and in the failure message.
    ASSERT_TRUE(waitUntil([&] { return list() && names() == QStringList{"clap.wav"}; }))
        << (list() ? names().join(',').toStdString() : std::string("no list"));
    EXPECT_EQ(tab()->detailPane()->content(), BrowseDetailPane::Content::macFolder);

    // Deleted: NOT FOUND once the folders are checked again.
    ASSERT_TRUE(QDir(kits).removeRecursively());
    // The folder is deleted behind the session's back, so the check is asked for explicitly and
    // its result awaited in the row's trailing text.
    session().sidebar().refreshResolvedMacFolders();
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return entry(row) && entry(row)->trailing == QStringLiteral("NOT FOUND");
    }));

    std::unique_ptr<QMenu> menu(sidebar()->makeMenu(sidebar()->indexOf(row)));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().first()->text(), QStringLiteral("REMOVE FOLDER"));
    menu->actions().first()->trigger();
    turn();
    EXPECT_TRUE(session().macFolders().folders().isEmpty());
    EXPECT_EQ(entry(row), nullptr);
}

// The list reads the key set in effect at each press. The browse keys are fixed: an override
// stored for one of them is dropped when the keys are read, so Down keeps stepping.
TEST_F(BrowseTabEndToEndTest, TheListFollowsTheStoredKeySetWhoseBrowseKeysStayFixed)
{
    openTab();
    openVersion(0);
    // Starts from the quillo preset and overrides a single action, binding browseDown to J.
    CustomKeys custom{KeyPreset::quillo, {}};
    custom.overrides.insert(AppAction::browseDown,
                            KeyBinding(KeyBinding::Key::character(QStringLiteral("j")), {}));
    shell.keyMap->setKeySet(KeySet::custom());
    shell.keyMap->setCustom(custom);
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return cursorName() == names().value(0); }));
    press(Qt::Key_J);
    EXPECT_EQ(cursorName(), names().value(0)) << "J means nothing to the list";
    // Also proves that J did nothing: had it moved the cursor to row 1, this press would end on
    // row 2.
    press(Qt::Key_Down);
    EXPECT_EQ(cursorName(), names().value(1));
}

// What a screen reader finds in the tab: the search field, the Show dropdown, the scope, the
// Audition and Loop toggles with their checked state, the buttons and a row's text.
TEST_F(BrowseTabEndToEndTest, AScreenReaderFindsTheTabsControls)
{
    openTab();
    openVersion(0);
    // Searching in a folder shows the scope and the field's clear button.
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("Samples"));
    press(Qt::Key_Right);
    ASSERT_EQ(session().path().size(), 1);
    // Typed while Samples is open, because the FOLDER and BACKUP scope buttons and the Clear
    // button looked for below appear in that state.
    QTest::keyClicks(panel()->searchRow()->field()->input(), QStringLiteral("kick"));
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("kick.wav")); }));
    // Turned on once the cursor has stopped: a row it lands on would play, and with no sound
    // device here that play ends audition.
    session().audition().setAuditionOn(true);
    turn();

    // Values copied out of one accessible node, so nothing here refers to an interface once the
    // walk is over.
    struct Found {
        QAccessible::Role role;
        QString name;
        QAccessible::State state;
    };
    QList<Found> found;
    // A std::function because the lambda calls itself. It goes depth first and parent before
    // child, skips an invisible node with everything below it, and stops past depth 40 so that a
    // loop in the tree can't hang the test.
    const std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node,
                                                                      int depth) {
        if (!node || depth > 40 || node->state().invisible)
            return;
        found.append({node->role(), node->text(QAccessible::Name), node->state()});
        for (int child = 0; child < node->childCount(); ++child)
            walk(node->child(child), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(tab()), 0);
    // Returns the first node in walk order with this role whose name contains the text, ignoring
    // case, or null. The pointer goes into found, so nothing may be appended to that list while it
    // is in use.
    const auto find = [&](QAccessible::Role role, const QString &name) -> const Found * {
        for (const Found &item : found)
            if (item.role == role && item.name.contains(name, Qt::CaseInsensitive))
                return &item;
        return nullptr;
    };
    QStringList all;
    for (const Found &item : found)
        all << QStringLiteral("%1:%2").arg(int(item.role)).arg(item.name);
    // Every node found, as role number and name, printed on failure to show what the tree really
    // held.
    const std::string dump = all.join(u'|').toStdString();

    const Found *field = find(QAccessible::EditableText, QStringLiteral("SEARCH THIS"));
    EXPECT_NE(field, nullptr) << dump;
    EXPECT_NE(find(QAccessible::ComboBox, QStringLiteral("Show")), nullptr) << dump;
    EXPECT_NE(find(QAccessible::RadioButton, QStringLiteral("FOLDER")), nullptr) << dump;
    EXPECT_NE(find(QAccessible::RadioButton, QStringLiteral("BACKUP")), nullptr) << dump;
    const Found *audition = find(QAccessible::CheckBox, QStringLiteral("Audition"));
    ASSERT_NE(audition, nullptr) << dump;
    EXPECT_TRUE(audition->state.checked);
    const Found *loop = find(QAccessible::CheckBox, QStringLiteral("Loop"));
    ASSERT_NE(loop, nullptr) << dump;
    // Only audition was switched on, so an unchecked Loop shows that the two toggles report their
    // own states.
    EXPECT_FALSE(loop->state.checked);
    EXPECT_NE(find(QAccessible::Button, QStringLiteral("Clear")), nullptr) << dump;
    // A row reads as its combined text.
    EXPECT_NE(find(QAccessible::ListItem, QStringLiteral("kick.wav")), nullptr) << dump;
}

// Audition through that server, so the sample is really played.
class BrowseTabAuditionTest : private test::SoundServerFirst, public BrowseTabEndToEndTest
{
protected:
    using test::SoundServerFirst::server;
    using test::SoundServerFirst::toneReached;
};

TEST_F(BrowseTabAuditionTest, SpacePlaysTheSampleUnderTheCursor)
{
    // A reason means the server didn't start. The test then skips, so a machine without sound
    // support doesn't count as a failure.
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    openTab();
    openVersion(0);
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("Samples"));
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("kick.wav"));
    // Recording starts before Space is pressed, so the beginning of a short sample isn't lost.
    ASSERT_TRUE(server.startRecording());
    press(Qt::Key_Space);
    // The URL to be played is set during the key press and equals the cursor's id; the playing
    // state comes later and is awaited.
    EXPECT_EQ(session().audition().auditionURL(), session().cursorID());
    EXPECT_TRUE(waitUntil([&] { return session().audition().player().isPlaying(); }));
    EXPECT_TRUE(toneReached()) << "the tone reached the sink";
    server.stopRecording();
}

// A message bus of the program's own with a file manager on it, made the session bus before the
// first shell exists (nothing in this program connected to the session bus before). Qt connects
// to the session bus once, so the bus stays until the application ends: a repeated test finds it.
struct FileManagerBus {
    // If the bus doesn't start, whyNot holds the reason, registered stays false and the
    // environment is left alone. Callers test bus before they use the rest.
    FileManagerBus()
    {
        bus = test::PrivateDBus::start(&whyNot);
        if (!bus)
            return;
        QDBusConnection service = bus->connect();
        // The object is exported before the name is claimed, so whoever finds the name on the bus
        // also finds the object. If the export fails, && leaves the name unclaimed and registered
        // false.
        registered = service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                            &manager, QDBusConnection::ExportAllSlots) &&
                     service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
        // Has to happen before anything calls QDBusConnection::sessionBus(), which reads the
        // address when it first connects and keeps that connection.
        sessionBus =
            std::make_unique<test::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    }

    // Made on first use and then kept for later tests. The post routine destroys it when the
    // application object goes, so the bus and its objects don't linger until static destruction,
    // when Qt may already be gone.
    static FileManagerBus &shared()
    {
        static std::unique_ptr<FileManagerBus> made;
        if (!made) {
            made = std::make_unique<FileManagerBus>();
            qAddPostRoutine([] { made.reset(); });
        }
        return *made;
    }

    QString whyNot;
    std::unique_ptr<test::PrivateDBus> bus;
    test::FakeFileManager manager;
    bool registered = false;
    // Declared last and so destroyed first: the environment override ends before the manager and
    // the bus it points to.
    std::unique_ptr<test::ScopedEnv> sessionBus;
};

// The program's file manager bus, its record of what it showed cleared; before the shell.
struct FileManagerBusFirst {
    // Clearing the record lets a test count exactly what it caused, even if an earlier one used
    // the same manager. As the first base of its fixture this runs before the shell's base is
    // built, so reordering the bases would let the shell start without the bus.
    FileManagerBusFirst() : shared(FileManagerBus::shared()) { shared.manager.shown.clear(); }

    FileManagerBus &shared;
};

// Ctrl+Shift+R asks the desktop's file manager to show the cursor's file.
class BrowseTabRevealTest : private FileManagerBusFirst, public BrowseTabEndToEndTest
{
protected:
    // The base is private, so the test body, which gtest puts in a derived class, can't reach
    // shared. These references expose its parts, and they see later changes because nothing is
    // copied.
    const std::unique_ptr<test::PrivateDBus> &bus = shared.bus;
    test::FakeFileManager &manager = shared.manager;
    const bool &registered = shared.registered;
    const QString &whyNot = shared.whyNot;
};

TEST_F(BrowseTabRevealTest, CtrlShiftRShowsTheCursorsFileInTheFileManager)
{
    if (!bus)
        GTEST_SKIP() << "no message bus: " << whyNot.toStdString();
    // Having no bus is a reason to skip, but a bus on which the file manager couldn't register is
    // a failure.
    ASSERT_TRUE(registered);
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    openTab();
    openVersion(0);
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("Samples"));
    press(Qt::Key_Right);
    cursorTo(QStringLiteral("snare.wav"));
    // The cursor's id is the file's path. It is copied before the shortcut, so the comparison uses
    // the file that was under the cursor at that moment.
    const QString file = *session().cursorID();
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    ASSERT_EQ(manager.shown.size(), 1);
    // The file manager is given a URL, not a path; toLocalFile undoes the escaping, so a space
    // sent as %20 compares equal to the one on disk.
    EXPECT_EQ(QUrl(manager.shown.first()).toLocalFile(), file);
}

} // namespace
} // namespace quillo
