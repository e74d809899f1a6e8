#include "browse/ui/BrowseView.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/PendingEditActions.h"
#include "browse/ui/PendingEditPreview.h"
#include "browse/ui/PendingEditsPanel.h"
#include "browse/ui/ReadingBackupState.h"
#include "browse/ui/SetSheet.h"
#include "browse/ui/SetToast.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelSearch.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "cardui/SetNameSheet.h"
#include "core/AppNotifications.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8TextField.h"
#include "edits/EditFixtures.h"
#include "support/AnnouncedLines.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include "BrowseTabFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace browseview {
namespace {

using test::waitUntil;

class BrowseViewTest : public test::BrowseTabFixture
{
protected:
    BrowseView view{rig.settings, editStore, session, *rig.cards, *rig.versionTrash, rig.lock};

    // The view active with the newest version chosen in its opened set; `panel` is its pane.
    void showNewestVersion(VersionPanel *&panel)
    {
        makeSets();
        view.resize(1100, 700);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view, test::kEventWaitMs));
        ASSERT_TRUE(waitUntil([&] { return versionFolders().size() == 3; }));
        session.sidebar().toggleSetExpanded(true, set().id);
        session.selectVersion(version(kNewest), set());
        ASSERT_TRUE(
            waitUntil([&] { return (panel = view.detailPane()->versionPanel()) != nullptr; }));
    }
};

// MARK: loading

class BrowseViewLoadingTest : public BrowseViewTest
{
protected:
    QSignalSpy loads{&session, &BrowseSessionViewModel::isLoadingSetsChanged};

    void stageEdit(const QString &setName, int n)
    {
        EditEntry edit = test::trimEdit(
            QStringLiteral("%1-0000-0000-0000-000000000000").arg(n, 8, 10, QLatin1Char('0')),
            QStringLiteral("/Samples/kick.wav"), QStringLiteral("/Samples/kick-%1.wav").arg(n));
        edit.sourceVersionFolder = kNewest;
        editStore->addEdit(edit, rig.tree.writeFile("work/" + edit.stagedFileName, "wave"),
                           setName);
    }
    bool counted(const QHash<QString, int> &counts)
    {
        return waitUntil([&] { return session.pendingEdits().pendingEditCounts() == counts; });
    }
};

TEST_F(BrowseViewLoadingTest, ShowingLoadsTheSetsThenTheirPendingCounts)
{
    makeSets();
    stageEdit(kSet, 1);
    EXPECT_TRUE(session.availableSets().isEmpty());
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !session.availableSets().isEmpty(); }));
    EXPECT_TRUE(counted({{kSet, 1}})) << session.pendingEdits().pendingEditCounts().size();
}

TEST_F(BrowseViewLoadingTest, EditsReloadOnlyTheCountsAndBackupsTheSetsFirst)
{
    makeSets();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !session.availableSets().isEmpty(); }));
    settle();

    // Only the counts.
    loads.clear();
    stageEdit(kSet, 1);
    AppNotifications::postEditsDidChange({});
    EXPECT_TRUE(counted({{kSet, 1}}));
    EXPECT_EQ(loads.size(), 0) << "no set load";

    // A new set with an edit of its own counts only once the sets are read again.
    const QString other = QStringLiteral("M8_EEEE-5678");
    rig.makeSet(other, {kNewest});
    stageEdit(other, 2);
    AppNotifications::postBackupsDidChange(rig.settings.backupBaseURL());
    EXPECT_TRUE(counted({{kSet, 1}, {other, 1}}));
    EXPECT_GE(loads.size(), 2);
    EXPECT_EQ(session.availableSets().size(), 2);

    // Whoever reloads the sets: another list of sets is counted again.
    const QString third = QStringLiteral("M8_FFFF-9012");
    rig.makeSet(third, {kNewest});
    stageEdit(third, 3);
    session.reloadSets();
    EXPECT_TRUE(counted({{kSet, 1}, {other, 1}, {third, 1}}));
}

// Another backup folder: its store, handed over as the shell does once the session has turned
// to that folder, is the one counted.
TEST_F(BrowseViewLoadingTest, AnotherFoldersStoreIsCounted)
{
    makeSets();
    stageEdit(kSet, 1);
    view.show();
    ASSERT_TRUE(counted({{kSet, 1}}));

    rig.tree.mkdir("Other/" + kSet + "/" + kNewest);
    rig.settings.setBackupBaseDirPath(rig.tree.path("Other"));
    editStore = std::make_shared<EditManifestStore>(rig.settings.backupBaseURL());
    stageEdit(kSet, 2);
    stageEdit(kSet, 3);
    view.setEditStore(editStore);
    EXPECT_TRUE(counted({{kSet, 2}})) << session.pendingEdits().pendingEditCounts().size();
}

// The pane shown is made again over another store: the pending edits it shows are read from it.
TEST_F(BrowseViewLoadingTest, ThePaneShownFollowsAnotherStore)
{
    makeSets();
    stageEdit(kSet, 1);
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(counted({{kSet, 1}}));
    bool read = false;
    session.pendingEdits().showPendingEdits(set(), editStore, [&] { read = true; });
    ASSERT_TRUE(waitUntil([&] { return read; }));
    const auto shown = [&] { return view.detailPane()->pendingEditsPanel(); };
    ASSERT_TRUE(waitUntil([&] { return shown() && shown()->lineTexts().size() == 1; }));

    editStore = std::make_shared<EditManifestStore>(rig.tree.mkdir("Other"));
    stageEdit(kSet, 2);
    stageEdit(kSet, 3);
    view.setEditStore(editStore);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->editStore().get(), editStore.get());
    EXPECT_TRUE(waitUntil([&] { return shown()->lineTexts().size() == 2; }));
}

TEST_F(BrowseViewLoadingTest, TheRsyncSettingReloadsTheSetsWhileTheTabShows)
{
    view.show();
    settle();
    loads.clear();
    rig.settings.setRsyncPath(QStringLiteral("/opt/rsync/bin/rsync"));
    EXPECT_FALSE(loads.isEmpty());
    settle();

    view.hide();
    loads.clear();
    rig.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
    AppNotifications::postEditsDidChange({});
    EXPECT_TRUE(loads.isEmpty()) << "a hidden tab loads when it shows again";
}

// A backup made while the tab is hidden is read as it is made: the tab comes back to the sets as
// they are, and its showing reads the same rows again, which the sidebar keeps.
TEST_F(BrowseViewLoadingTest, BackupsChangedWhileTheTabIsHiddenAreReadAtOnce)
{
    makeSets();
    view.show();
    ASSERT_TRUE(waitUntil([&] { return session.availableSets().size() == 1; }));
    settle();
    view.hide();
    loads.clear();
    const QString other = QStringLiteral("M8_EEEE-5678");
    rig.makeSet(other, {kNewest});
    AppNotifications::postBackupsDidChange(rig.settings.backupBaseURL());
    EXPECT_TRUE(waitUntil([&] { return session.availableSets().size() == 2; }));
    EXPECT_FALSE(view.isVisible());
}

// MARK: sheets, alert and toast

// The sidebar's keys open a set's pending edits: Down rests on its row, Return opens it, and
// the controls of the edit shown are Tab stops after the list of edits, in screen order, named.
TEST_F(BrowseViewLoadingTest, ThePendingEditsOpenedByKeysOfferTheirControlsToTab)
{
    makeSets();
    stageEdit(kSet, 1);
    session.setSampleEditorOpener([](const SampleEditorRequest &) {});
    view.resize(1100, 700);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, test::kEventWaitMs));
    ASSERT_TRUE(counted({{kSet, 1}}));
    session.sidebar().toggleSetExpanded(true, set().id);
    settle();
    QListView *sidebar = view.sidebar()->listView();
    sidebar->setFocus();
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }));
    QTest::keyClick(sidebar, Qt::Key_Down);
    EXPECT_EQ(session.sidebar().pendingKeyRow(), kSet);
    QTest::keyClick(sidebar, Qt::Key_Return);
    PendingEditsPanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = view.detailPane()->pendingEditsPanel();
        return panel && panel->preview()->shown() && panel->preview()->actionButtons().size() == 3;
    }));
    ASSERT_TRUE(waitUntil([&] { return !panel->isBusy(); }));
    settle();

    QStringList names;
    QList<QWidget *> stops = KeyboardFocus::tabStops(*view.detailPane());
    for (QWidget *stop : stops)
        names << QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Pending edits"), QStringLiteral("Play"),
                           PendingEditActions::kChangeTarget, PendingEditActions::kOpenInEditor,
                           PendingEditActions::kDiscard}));
    // The edit's controls stand one under the other beside the list.
    for (qsizetype i = 2; i < stops.size(); ++i)
        EXPECT_GT(stops[i]->mapToGlobal(QPoint()).y(), stops[i - 1]->mapToGlobal(QPoint()).y())
            << names[i].toStdString();
    // Return hands the keys to the pane's list, on its edit, as Return on a version does.
    EXPECT_TRUE(waitUntil([&] { return panel->list()->hasFocus(); }))
        << "opening by keys takes the keys to the edits";
    EXPECT_EQ(panel->list()->currentIndex().row(), 0);
}

TEST_F(BrowseViewTest, TheTrashSheetMovesAVersionThatThenLeavesTheSets)
{
    makeSets();
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return versionFolders().size() == 3; }));

    const VersionTrashRequest middle{version(kMiddle), set()};
    Q_EMIT view.sidebar()->trashRequested(middle);
    QPointer<MoveVersionToTrashSheet> sheet = view.trashSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->request(), middle);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // The same version keeps its sheet; another replaces it.
    Q_EMIT view.sidebar()->trashRequested(middle);
    EXPECT_EQ(view.trashSheet(), sheet.data());
    const VersionTrashRequest oldest{version(kOldest), set()};
    Q_EMIT view.sidebar()->trashRequested(oldest);
    ASSERT_NE(view.trashSheet(), nullptr);
    EXPECT_EQ(view.trashSheet()->request(), oldest);
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull(); })) << "the first sheet went";

    sheet = view.trashSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->moveButton()->isEnabled(); }));
    sheet->moveToTrash();
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(view.trashSheet(), nullptr);
    EXPECT_TRUE(waitUntil([&] {
        return versionFolders() == QStringList{kNewest, kMiddle};
    })) << versionFolders().join(u' ').toStdString();
}

TEST_F(BrowseViewTest, ControlFFromTheSidebarPutsTheKeyboardIntoTheSearchField)
{
    VersionPanel *panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(showNewestVersion(panel));
    ASSERT_TRUE(waitUntil([&] { return view.sidebar()->rowButton(set().id) != nullptr; }));

    // From the list and from a button over its rows.
    QWidget *const starts[] = {view.sidebar()->listView(), view.sidebar()->rowButton(set().id)};
    for (QWidget *start : starts) {
        SCOPED_TRACE(start->metaObject()->className());
        session.search().setSearchQuery(QString());
        ASSERT_TRUE(waitUntil([&] { return panel->searchRow()->field()->text().isEmpty(); }));
        start->setFocus();
        ASSERT_TRUE(waitUntil([&] { return start->hasFocus(); }));
        QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return panel->searchRow()->field()->isFocused(); }));
        // What is typed next is searched for.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kick"));
        EXPECT_EQ(session.search().searchQuery(), QStringLiteral("kick"));
    }
}

// The elements of `root`'s accessibility tree that read as focused.
QStringList focusedElements(QAccessibleInterface *root)
{
    QStringList focused;
    if (!root)
        return focused;
    if (root->state().focused)
        focused << root->text(QAccessible::Name);
    for (int i = 0; i < root->childCount(); ++i)
        focused << focusedElements(root->child(i));
    return focused;
}

// The focus events told to assistive technology, by the name of the element they name.
QStringList &toldFocus()
{
    static QStringList told;
    return told;
}

// While typing a search or choosing its scope the keys and the focus stay in the search row: the
// results change without a focus event, one element reads as focused, and the field tells the
// count in its description. Down from the field takes the keys into the results.
TEST_F(BrowseViewTest, TheFocusStaysInTheSearchRowWhileTheResultsChange)
{
    // The sidebar shows the version's row selected.
    VersionPanel *panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(showNewestVersion(panel));
    ASSERT_TRUE(waitUntil([&] { return !session.currentNodes().isEmpty(); }));
    for (const FileNode &node : session.currentNodes())
        if (node.name == QStringLiteral("Samples"))
            session.openItem(node);
    ASSERT_TRUE(waitUntil([&] { return panel->searchRow()->scope() != nullptr; }));
    // The list held the keys before, with its cursor on a row.
    session.requestFocus(BrowseFocusRequest::list);
    ASSERT_TRUE(waitUntil([&] { return panel->list()->listView()->hasFocus(); }));

    QAccessible::setActive(true);
    toldFocus().clear();
    const QAccessible::UpdateHandler before =
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (event->type() == QAccessible::Focus && event->accessibleInterface())
                toldFocus() << event->accessibleInterface()->text(QAccessible::Name);
        });
    const auto restore = qScopeGuard([before] {
        QAccessible::installUpdateHandler(before);
        QAccessible::setActive(false);
    });
    M8SearchField *field = panel->searchRow()->field();
    field->setFocused(true);
    ASSERT_TRUE(waitUntil([&] { return field->input()->hasFocus(); }));
    const QString prompt = QStringLiteral("SEARCH THIS FOLDER");
    toldFocus().clear();
    QTest::keyClicks(field->input(), QStringLiteral("ki"));
    ASSERT_TRUE(waitUntil([&] { return panel->list()->model().rowCount() == 1; }));
    settle();
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
    EXPECT_EQ(QApplication::focusWidget(), field->input());
    EXPECT_EQ(focusedElements(root), QStringList{prompt});
    EXPECT_EQ(toldFocus(), QStringList{}) << "the field had the focus before";
    QAccessibleInterface *input = QAccessible::queryAccessibleInterface(field->input());
    EXPECT_EQ(input->text(QAccessible::Description), QStringLiteral("1 RESULT"));

    // The scope's Right searches the whole backup: the keys stay on the row.
    M8Segmented *scope = panel->searchRow()->scope();
    scope->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return scope->hasFocus(); }));
    toldFocus().clear();
    QTest::keyClick(scope, Qt::Key_Right);
    ASSERT_EQ(session.search().searchScope(), BrowseSearchScope::wholeBackup);
    ASSERT_TRUE(waitUntil([&] { return !session.search().searchHits().isEmpty(); }));
    settle();
    EXPECT_TRUE(panel->searchRow()->scope()->hasFocus());
    // The option the row has chosen reads focused, the row itself not beside it.
    EXPECT_EQ(focusedElements(root), QStringList{QStringLiteral("WHOLE BACKUP")});
    EXPECT_EQ(toldFocus(), QStringList{}) << toldFocus().join(u',').toStdString();

    // Down from the field steps into the results.
    field->setFocused(true);
    ASSERT_TRUE(waitUntil([&] { return field->input()->hasFocus(); }));
    QTest::keyClick(field->input(), Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return panel->list()->listView()->hasFocus(); }));
    EXPECT_EQ(session.cursorID(), session.search().searchHits().first().node.url);
}

TEST_F(BrowseViewTest, AFailedFolderShowsItsTextInAnAlertThatOKClears)
{
    view.show();
    for (const QString &error :
         {QStringLiteral("THE FOLDER IS ALREADY LISTED"), QStringLiteral("")}) {
        SCOPED_TRACE(error.toStdString());
        Q_EMIT view.sidebar()->macFolderFailed(error);
        QPointer<M8ConfirmDialog> alert = view.folderErrorAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->title(), error);
        EXPECT_EQ(alert->message(), std::nullopt);
        EXPECT_EQ(view.macFolderError(), error);
        EXPECT_FALSE(alert->cancelButton()->isVisible()) << "one answer";
        EXPECT_EQ(alert->confirmButton()->title(), QStringLiteral("OK"));
        QTest::mouseClick(alert->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return alert.isNull(); }));
        EXPECT_EQ(view.macFolderError(), std::nullopt);
    }
    // Escape dismisses it too.
    Q_EMIT view.sidebar()->macFolderFailed(QStringLiteral("NOT A FOLDER"));
    QPointer<M8ConfirmDialog> alert = view.folderErrorAlert();
    ASSERT_NE(alert, nullptr);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return alert.isNull(); }));
    EXPECT_EQ(view.macFolderError(), std::nullopt);
}

// A folder added by ADD FOLDER… is told once, as it is added. The alert of a folder not found
// closes by itself once the folder is back in place, its answer no longer true.
TEST_F(BrowseViewTest, AnAddedFolderIsToldAndItsNotFoundAlertClosesWhenItIsBack)
{
    makeSets();
    // The card's own set, whose folders of this computer show.
    ASSERT_TRUE(QDir().mkpath(rig.settings.backupBaseURL() + u'/' + kSet + u'/' + kNewest +
                              QStringLiteral("/Instruments")));
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !session.availableSets().isEmpty(); }));
    const QString kits = rig.tree.mkdir(QStringLiteral("home/Kits"));
    session.sidebar().setFolderChooser([&] { return std::optional<QString>(kits); });
    ASSERT_TRUE(waitUntil([&] { return view.sidebar()->rowButton(set().id + "#add"); }));
    test::AnnouncedLines told;
    QTest::keyClick(view.sidebar()->rowButton(set().id + "#add"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return session.macFolders().folders().size() == 1; }));
    const MacFolder folder = session.macFolders().folders().first();
    ASSERT_TRUE(waitUntil([&] { return session.sidebar().resolvedMacFolders().size() == 1; }));
    QTest::qWait(0);
    EXPECT_EQ(told.take(), QStringList{"Added folder Kits"});

    const QString moved = kits + QStringLiteral(" moved");
    ASSERT_TRUE(QDir().rename(kits, moved));
    session.sidebar().refreshResolvedMacFolders();
    ASSERT_TRUE(waitUntil([&] { return session.sidebar().resolvedMacFolders().isEmpty(); }));
    Q_EMIT view.sidebar()->macFolderFailed(MacFolderStore::notFoundText(folder.path), folder.id);
    QPointer<M8ConfirmDialog> alert = view.folderErrorAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QDir().rename(moved, kits));
    EXPECT_TRUE(waitUntil([&] { return alert.isNull(); })) << "the folder is back";
    EXPECT_EQ(view.macFolderError(), std::nullopt);
    EXPECT_TRUE(session.sidebar().resolvedMacFolders().contains(folder.id));
    EXPECT_EQ(told.take(), QStringList{}) << "the addition is told once";

    // Another failure's alert stays until it is answered.
    Q_EMIT view.sidebar()->macFolderFailed(QStringLiteral("THE FOLDER IS ALREADY LISTED"));
    alert = view.folderErrorAlert();
    session.sidebar().refreshResolvedMacFolders();
    QTest::qWait(0);
    settle();
    EXPECT_FALSE(alert.isNull());
}

TEST_F(BrowseViewTest, TheToastShowsTheSessionsMessageAtTheBottomCentre)
{
    view.resize(1000, 600);
    view.show();
    SetToast *toast = view.setToast();
    EXPECT_FALSE(toast->isVisible());
    session.sets().showSetToast(QStringLiteral("NOT FOUND"));
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->message(), QStringLiteral("NOT FOUND"));
    EXPECT_FALSE(toast->undoButton()->isVisible()) << "nothing to undo";
    EXPECT_EQ(toast->geometry().bottom(), view.height() - 1);
    EXPECT_NEAR(toast->geometry().center().x(), view.width() / 2.0, 1);
    QWidget *top = view.childAt(toast->geometry().center());
    EXPECT_TRUE(top == toast || toast->isAncestorOf(top)) << "over the panes";
}

// What a set sheet or a set change did is told where the focus is: each toast's message as it
// comes, and a set made by Create, which has no toast.
TEST_F(BrowseViewTest, TheToastAndACreatedSetAreTold)
{
    view.resize(1000, 600);
    view.show();
    test::AnnouncedLines told;
    session.sets().showSetToast(QStringLiteral("NOT FOUND"));
    session.sets().showSetToast(QStringLiteral("ADDED TO KICKS"));
    EXPECT_EQ(told.take(), (QStringList{"NOT FOUND", "ADDED TO KICKS"}));

    view.requestSetSheet(SetSheetRequest::newSet());
    ASSERT_TRUE(view.setSheet() && view.setSheet()->nameSheet());
    QLineEdit *input = view.setSheet()->nameSheet()->field()->field()->input();
    QTest::keyClicks(input, QStringLiteral("Drums"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_FALSE(view.setSheet());
    EXPECT_EQ(told.take(), QStringList{"Created set Drums"});
}

// A removal from a set offers Undo beside its toast; Undo puts the member back and says so.
TEST_F(BrowseViewTest, TheToastOffersUndoAfterARemovalFromASet)
{
    view.show();
    const std::optional<QUuid> kit = sampleSets.createSet(QStringLiteral("Kit"), std::nullopt);
    ASSERT_TRUE(kit);
    SetItem item;
    item.id = QUuid::createUuid();
    item.kind = SetItem::Kind::mac;
    item.path = QStringLiteral("/x/a.wav");
    item.addedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ASSERT_TRUE(sampleSets.update(*kit, [&](SampleSet &set) { set.items.append(item); }));
    session.selectSampleSet(*kit);
    settle();
    EXPECT_EQ(view.detailPane()->content(), BrowseDetailPane::Content::sampleSet);
    EXPECT_EQ(view.detailPane()->versionPanel(), nullptr);
    EXPECT_EQ(view.detailPane()->currentPane()->objectName(), QStringLiteral("setPanel"));

    const std::optional<BrowseSetRow> row = session.sets().setRow(QStringLiteral("/x/a.wav"));
    ASSERT_TRUE(row);
    session.sets().removeSetRow(*row);
    settle();
    SetToast *toast = view.setToast();
    EXPECT_EQ(toast->message(), QStringLiteral("REMOVED A.WAV"));
    ASSERT_TRUE(toast->undoButton()->isVisible());
    QTest::mouseClick(toast->undoButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(toast->message(), QStringLiteral("BACK IN KIT"));
    EXPECT_FALSE(toast->undoButton()->isVisible());
    EXPECT_EQ(sampleSets.findSet(*kit)->items.size(), 1);
}

// MARK: reading state

TEST(ReadingBackupStateTest, CountsAndBarFollowTheFoldersRead)
{
    const struct {
        int read;
        int count;
        const char *counts;
        int lit;
    } cases[] = {
        {0, 0, " ", 0},  // not counted yet: the line keeps its height
        {5, -1, " ", 0}, // nor while the count is unknown
        {3, 12, "3 OF 12 FOLDERS", 4},
        {12, 12, "12 OF 12 FOLDERS", 16},
        {15, 12, "15 OF 12 FOLDERS", 16}, // more read than counted: a full bar
    };
    ReadingBackupState reading(QStringLiteral("READING FOLDER…"));
    EXPECT_EQ(reading.title(), QStringLiteral("READING FOLDER…"));
    EXPECT_EQ(reading.cellBar()->cells(), 16);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.counts);
        reading.setCounts(c.read, c.count);
        EXPECT_EQ(reading.counts(), QString::fromUtf8(c.counts));
        EXPECT_EQ(M8CellBar::litCount(reading.fraction(), reading.cellBar()->cells()), c.lit);
    }
}

} // namespace
} // namespace browseview
} // namespace quillo
