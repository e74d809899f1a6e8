/*
 * Drives a VersionPanelList through clicks, keys, searches and row menus and checks the rows, the
 * blocks shown in their place, the menus and the signals that follow. Tests that need files write
 * them first and then call show(), which points the session at the folder, waits for its top level
 * and builds a new list. Later reads and searches end in the event loop, so rows that depend on
 * them are waited for, while checks right after a call see what the call itself left. List and
 * test share the session: either may move its cursor or path, and the other has to follow.
 */
#include "browse/ui/VersionPanelList.h"

#include "browse/AddToCardViewModel.h"
#include "browse/ui/BrowseEmptyState.h"
#include "browse/ui/BrowseFileRowDelegate.h"
#include "browse/ui/ReadingBackupState.h"
#include "core/AppNotifications.h"
#include "core/ModelWorkers.h"
#include "samples/SampleEditStore.h"
#include "support/AnnouncedLines.h"
#include "support/LibzipArchives.h"
#include "support/M8SongFixture.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>

#include "VersionPanelListRig.h"
#include <gtest/gtest.h>

#include <set>

namespace quillo {
namespace {

using test::waitUntil;

// Takes ownership of the menu and deletes it, so a caller must finish everything else with it
// first. Separators become "—" and disabled entries gain " (off)", so one list comparison covers
// order, grouping and enabled state. A null menu yields an empty list.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    if (!menu)
        return texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—")
                                        : action->text() + (action->isEnabled() ? "" : " (off)"));
    delete menu;
    return texts;
}

// Counts which rows the list paints.
class CountingDelegate : public BrowseFileRowDelegate
{
public:
    using BrowseFileRowDelegate::BrowseFileRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painted.insert(index.row());
        BrowseFileRowDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const. A multiset keeps repeats: a row painted twice in one step
    // gives {2, 2, 3}, which differs from an expected {2, 3}, where a plain set would hide it.
    mutable std::multiset<int> painted;
};

// Lets the list's own reads end, then runs the event loop until a few turns paint no row: every
// repaint asked for by then has been made.
void settlePaints(const CountingDelegate &counting)
{
    // A read still on its way could ask for a repaint after the counting stops. The ASSERT returns
    // from this helper alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    // Nothing is erased here, so an equal size means that three turns painted nothing. Twenty
    // rounds bound the wait: a list that repaints itself without end reaches the FAIL below
    // instead of hanging the test.
    for (int round = 0; round < 20; ++round) {
        const std::size_t before = counting.painted.size();
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        if (counting.painted.size() == before)
            return;
    }
    FAIL() << "the list keeps painting";
}

// GoogleTest builds a new fixture for each test, so no session or list is carried over. `tree`
// refers into `rig`; members are initialised in the order declared, so `rig` has to stay first.
class VersionPanelListTest : public ::testing::Test
{
protected:
    test::VersionPanelListRig rig;
    test::TestTree &tree = rig.tree;
};

// resetCount() tells a rebuilt model from one left alone, which names() can't do, since both show
// the same text. Entering a folder must raise the count; signals that bring no new list must not.
TEST_F(VersionPanelListTest, FolderRowsAreMadeAnewOnlyWhenTheSessionsListChanges)
{
    tree.writeFileOfSize(QStringLiteral("Music/Drums/snare.wav"), 2048);
    tree.writeFileOfSize(QStringLiteral("Music/kick.wav"), 1000);
    tree.setModified(QStringLiteral("Music/kick.wav"), QDateTime(QDate(2026, 2, 3), QTime(4, 5)));
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    const BrowseFileListModel &model = list.model();
    EXPECT_EQ(rig.names(), (QStringList{"Drums", "kick.wav"})) << "no \"..\" at the top";
    const QModelIndex folder = model.index(rig.row(QStringLiteral("Drums")));
    const QModelIndex kick = model.index(rig.row(QStringLiteral("kick.wav")));
    EXPECT_EQ(folder.data(BrowseFileRowDelegate::SizeTextRole), browseSizeText(rig.node("Drums")));
    EXPECT_EQ(folder.data(BrowseFileRowDelegate::ModifiedTextRole), QString());
    EXPECT_EQ(kick.data(BrowseFileRowDelegate::SizeTextRole), browseSizeText(rig.node("kick.wav")));
    EXPECT_EQ(kick.data(BrowseFileRowDelegate::ModifiedTextRole),
              browseNumericDateText(QDate(2026, 2, 3)));
    EXPECT_TRUE(kick.data(BrowseFileRowDelegate::HasAuditionRole).toBool());
    EXPECT_FALSE(folder.data(BrowseFileRowDelegate::HasAuditionRole).toBool());
    EXPECT_TRUE(kick.data(Qt::AccessibleTextRole).toString().startsWith("kick.wav, "));

    // Both signals are sent by hand with nothing changed behind them, so a rebuild here could come
    // only from the signal itself.
    const int resets = model.resetCount();
    Q_EMIT rig.session.pathChanged();
    Q_EMIT rig.session.openStateChanged();
    EXPECT_EQ(model.resetCount(), resets) << "the same list, the same rows";

    list.clickRow(rig.row(QStringLiteral("Drums")), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.names() == QStringList{"..", "snare.wav"}; }));
    EXPECT_GT(model.resetCount(), resets);
    EXPECT_EQ(model.index(0).data(BrowseFileRowDelegate::KindRole).value<BrowseFileKind>().kind,
              BrowseFileKind::Case::up);
    EXPECT_FALSE(model.index(0).data(BrowseFileRowDelegate::SelectedRole).toBool());
    EXPECT_EQ(list.visibleRows().size(), 1) << "the keys never land on \"..\"";
    // Row 0 is now "..", so the click goes up. The rows are compared without a wait: the parent's
    // listing has to be back by the time clickRow() returns.
    list.clickRow(0, 1);
    EXPECT_TRUE(rig.session.path().isEmpty());
    EXPECT_EQ(rig.names(), (QStringList{"Drums", "kick.wav"}));
}

// The same row is reached in three ways, by mouse, by accessible action and by the session's
// cursor. The selection model must mirror that cursor and never gain a row from the view's own
// handling.
TEST_F(VersionPanelListTest, ARowIsOneAccessibleElementWhoseActionClicksIt)
{
    tree.writeFile(QStringLiteral("Music/Drums/snare.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, test::kEventWaitMs));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list.listView());
    ASSERT_TRUE(view);
    const int kick = rig.row(QStringLiteral("kick.wav"));
    QAccessibleInterface *row = view->child(kick);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Name),
              BrowseFileRowDelegate::accessibleText(list.model().index(kick)));

    // The selection model holds the marked rows alone: the view selects nothing of its own.
    const auto selectedRows = [&] {
        QList<int> rows;
        for (const QModelIndex &index : list.listView()->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    };
    // A Qt item view without a current index may pick one when it gains focus; here that would
    // show a cursor the session doesn't have.
    list.listView()->setFocus(); // a click's own focus
    EXPECT_TRUE(selectedRows().isEmpty()) << "no cursor, no selection";
    EXPECT_FALSE(list.listView()->currentIndex().isValid()) << "the focus makes no row current";
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so the centre of the row needs no mapping.
    QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {},
                      list.listView()->visualRect(list.model().index(kick)).center());
    EXPECT_EQ(rig.session.selectedNode()->name, "kick.wav") << "the pointer clicks once";
    EXPECT_EQ(selectedRows(), QList<int>{kick}) << "and selects only the clicked row";
    EXPECT_TRUE(view->child(kick)->state().selected);
    EXPECT_EQ(list.listView()->currentIndex().row(), kick);

    QAccessibleInterface *drums = view->child(rig.row(QStringLiteral("Drums")));
    ASSERT_TRUE(drums && drums->actionInterface());
    const QStringList actions = drums->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    drums->actionInterface()->doAction(actions.first());
    EXPECT_EQ(rig.session.path().size(), 1) << "the folder was clicked, so entered";
    ASSERT_TRUE(waitUntil([&] { return rig.names() == QStringList{"..", "snare.wav"}; }));
    // ".." holds row 0, so snare.wav is row 1. The move comes from the session, not the view, so
    // the selection has to follow it and drop whatever the action may have selected.
    rig.session.moveCursor(rig.node(QStringLiteral("snare.wav")));
    EXPECT_EQ(selectedRows(), QList<int>{1}) << "the cursor's row, nothing the action chose";
}

// Each step states the exact rows it paints, so a missed repaint and a needless one both fail. The
// steps build on each other: the cursor goes 2, 3, 2, so the second and third each touch {2, 3},
// and the playing mark then touches row 5 alone, as no row was marked before.
TEST_F(VersionPanelListTest, ACursorStepRepaintsOnlyTheRowsItLeavesAndReaches)
{
    for (int i = 0; i < 6; ++i)
        tree.writeFile(QStringLiteral("Music/tone%1.wav").arg(i), "RIFF");
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    auto *counting = new CountingDelegate(list.listView());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, test::kEventWaitMs));
    ASSERT_TRUE(waitUntil([&] { return counting->painted.size() >= 6; })) << "the first paint";
    ASSERT_NO_FATAL_FAILURE(settlePaints(*counting)); // the view's own first layout and paints

    const auto cursorTo = [&](int row) { rig.session.moveCursor(*list.model().node(row)); };
    const auto playing = [&](int row) {
        rig.session.rowMarks().setPlayingURL(list.model().node(row)->url);
    };
    const struct {
        const char *name;
        std::function<void()> change;
        std::multiset<int> painted;
    } steps[] = {
        {"the cursor arrives", [&] { cursorTo(2); }, {2}},
        {"one step down", [&] { cursorTo(3); }, {2, 3}},
        {"one step up", [&] { cursorTo(2); }, {2, 3}},
        {"a row starts playing", [&] { playing(5); }, {5}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        counting->painted.clear();
        const int resets = list.model().resetCount();
        step.change();
        EXPECT_EQ(list.model().resetCount(), resets);
        // Waits for a first paint before settling: settlePaints() takes a few quiet turns as the
        // end and could return before the repaint has been made.
        ASSERT_TRUE(waitUntil([&] { return !counting->painted.empty(); }));
        ASSERT_NO_FATAL_FAILURE(settlePaints(*counting));
        EXPECT_EQ(counting->painted, step.painted);
    }
}

TEST_F(VersionPanelListTest, TheSearchShowsItsBlocksInTheListsPlace)
{
    tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    EXPECT_EQ(list.block(), VersionPanelList::Block::none);

    // The blanks are trimmed, so the sentence below quotes "zzz" alone. No event loop runs before
    // the next check, which therefore sees the reading block as this call leaves it.
    rig.session.search().setSearchQuery(QStringLiteral("  zzz "));
    EXPECT_EQ(list.block(), VersionPanelList::Block::reading) << "hits wait for the whole tree";
    EXPECT_EQ(list.readingState()->title(), "READING FOLDER…");
    ASSERT_TRUE(waitUntil([&] { return list.block() == VersionPanelList::Block::noResult; }));
    EXPECT_EQ(list.noResult()->sentence(), "Nothing in this folder matches \"zzz\".");
    EXPECT_EQ(list.model().rowCount(), 0);

    rig.session.search().setSearchQuery(QStringLiteral("kick"));
    ASSERT_TRUE(waitUntil([&] { return list.block() == VersionPanelList::Block::none; }));
    EXPECT_EQ(rig.names(), QStringList{"kick.wav"});
    const QModelIndex hit = list.model().index(0);
    EXPECT_EQ(hit.data(BrowseFileRowDelegate::ModifiedTextRole), "/") << "in the folder itself";
    EXPECT_EQ(hit.data(Qt::ToolTipRole),
              "MAC · Music — " + rig.node(QStringLiteral("kick.wav")).url);
    EXPECT_FALSE(hit.data(BrowseFileRowDelegate::BadgeRole).isValid())
        << "a folder of this computer is no M8 card";

    // With an empty query the history filter alone still makes a search. The block is checked once
    // the search task is gone, when its result is final.
    rig.session.search().setSearchQuery(QString());
    rig.session.search().setSearchFilter(BrowseSearchFilter::history);
    ASSERT_TRUE(waitUntil([&] { return !rig.session.search().hasSearchTask(); }));
    EXPECT_EQ(list.block(), VersionPanelList::Block::noResult);
    EXPECT_EQ(list.noResult()->sentence(), "No edited samples yet.");
}

TEST_F(VersionPanelListTest, AnM8VersionChecksReferencesBeforeItsHitsGetTheirBadges)
{
    tree.makeM8Card();
    ASSERT_TRUE(test::M8SongFixture().writeSong(tree.path(QStringLiteral("System/STARTUP.m8s"))));
    tree.writeFile(QStringLiteral("Samples/kick.wav"), "RIFF");
    rig.settings.setBackupSetLabels({{rig.set.folderName, QStringLiteral("Live rig")}});
    // False opens the root as a backup version, and show() then waits for the whole tree, so the
    // block that follows is about references and not about reading.
    VersionPanelList &list = rig.show(tree.root(), false);
    EXPECT_EQ(list.locationLabel(), "Live rig · 2026-03-01 09:30");

    rig.session.search().setSearchFilter(BrowseSearchFilter::unused);
    EXPECT_EQ(list.block(), VersionPanelList::Block::referenceCheck);
    EXPECT_EQ(list.referenceCheck()->title(), "INDEXING REFERENCES…");
    ASSERT_TRUE(waitUntil([&] { return rig.names() == QStringList{"kick.wav"}; }))
        << list.referenceCheck()->failure().toStdString();
    const QModelIndex hit = list.model().index(0);
    const BrowseBadge badge = hit.data(BrowseFileRowDelegate::BadgeRole).value<BrowseBadge>();
    EXPECT_EQ(badge.forms, QStringList{"UNUSED"});
    EXPECT_EQ(hit.data(BrowseFileRowDelegate::ModifiedTextRole), "Samples");
    EXPECT_EQ(hit.data(Qt::ToolTipRole).toString(),
              "Live rig · 2026-03-01 09:30 — UNUSED — " + rig.list->model().node(0)->url);
    EXPECT_TRUE(rig.list->model().node(0)->url.endsWith(QStringLiteral("Samples/kick.wav")));

    // One click on a hit ends the search and goes to its folder: the path gets one entry, for
    // Samples, and the file is selected there.
    list.clickRow(0, 1);
    EXPECT_FALSE(rig.session.search().isSearching()) << "a hit opens its folder";
    ASSERT_EQ(rig.session.path().size(), 1);
    EXPECT_EQ(rig.session.selectedNode()->name, "kick.wav");
}

// The block must not give way to an empty result when the check fails: "no match" would claim that
// no sample is unused, while in truth nothing is known about them.
TEST_F(VersionPanelListTest, AFailedReferenceCheckStaysWithItsReason)
{
    tree.makeM8Card(); // its song is not one the index can read
    tree.writeFile(QStringLiteral("Samples/kick.wav"), "RIFF");
    VersionPanelList &list = rig.show(tree.root(), false);
    rig.session.search().setSearchFilter(BrowseSearchFilter::unused);
    ASSERT_TRUE(waitUntil([&] { return !list.referenceCheck()->failure().isEmpty(); }));
    EXPECT_EQ(list.block(), VersionPanelList::Block::referenceCheck);
    EXPECT_TRUE(list.referenceCheck()->failure().startsWith("Reference check failed: "));
    EXPECT_EQ(list.model().rowCount(), 0);
}

TEST_F(VersionPanelListTest, HistoryRowsTellWhereEditsCameFromAndDimTheGoneOnes)
{
    const QString kick = tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
    const QString gone = tree.writeFile(QStringLiteral("Music/gone.wav"), "RIFF");
    // 600 seconds are 10 minutes, the "10 min ago" expected below. The time is taken from the
    // clock because the text is relative to now.
    const QDateTime savedAt = QDateTime::currentDateTime().addSecs(-600);
    for (const QString &path : {kick, gone}) {
        SavedSampleEdit edit;
        // Edits are stored under the standardized path, while the tooltip, url and cursor ID are
        // later compared with `kick` itself, so both forms have to agree for files of this tree.
        edit.sourcePath = SampleEditStore::standardized(path);
        edit.savedAt = savedAt;
        rig.session.sampleEdits().save(edit);
    }
    // Removed only after its edit is saved, so the history keeps a row whose source is missing.
    QFile::remove(gone);
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    rig.session.search().setSearchFilter(BrowseSearchFilter::history);
    AppNotifications::postSavedEditsDidChange(&rig.session.sampleEdits());
    ASSERT_TRUE(waitUntil([&] { return list.model().rowCount() == 2; }));
    EXPECT_EQ(list.block(), VersionPanelList::Block::none);

    using D = BrowseFileRowDelegate;
    const int present = rig.row(QStringLiteral("kick.wav"));
    const int missing = rig.row(QStringLiteral("gone.wav"));
    const QModelIndex here = list.model().index(present);
    const QModelIndex away = list.model().index(missing);
    const auto badge = [](const QModelIndex &index) {
        return index.data(D::BadgeRole).value<BrowseBadge>();
    };
    EXPECT_EQ(here.data(D::ModifiedTextRole), "10 min ago");
    EXPECT_EQ(here.data(D::SizeTextRole), browseSizeText(*list.model().node(present)));
    // A present file gives no opacity at all, rather than 1.0; of the two rows, only the missing
    // one carries a number.
    EXPECT_FALSE(here.data(D::OpacityRole).isValid());
    EXPECT_TRUE(here.data(D::HasAuditionRole).toBool());
    EXPECT_EQ(badge(here).tone, M8Tone::neutral);
    EXPECT_EQ(here.data(Qt::ToolTipRole), badge(here).tooltip + " — " + kick);

    EXPECT_EQ(away.data(D::SizeTextRole), "—");
    EXPECT_EQ(away.data(D::OpacityRole).toDouble(), 0.4);
    EXPECT_FALSE(away.data(D::HasAuditionRole).toBool());
    EXPECT_EQ(badge(away).tone, M8Tone::warn);

    EXPECT_EQ(menuTexts(list.contextMenu(present)),
              (QStringList{"ADD TO SET", "—", "SHOW IN FILE MANAGER"}))
        << "a file of no backup or listed folder has no folder to show";
    EXPECT_EQ(menuTexts(list.contextMenu(missing)),
              (QStringList{"ADD TO SET", "—", "SHOW IN FILE MANAGER (off)"}));

    // The tooltip ends in " — " and the path, so its last section is the gone file's path, which
    // also serves as the cursor ID.
    rig.session.setCursorID(away.data(Qt::ToolTipRole).toString().section(" — ", -1));
    EXPECT_FALSE(rig.press(Qt::Key_Return)) << "its source is gone";
    // One click moves both selection and cursor to the present file. Return is then taken, which
    // shows that the press before was refused because of the row and not the key.
    list.clickRow(present, 1);
    ASSERT_TRUE(rig.session.selectedNode());
    EXPECT_EQ(rig.session.selectedNode()->url, kick);
    EXPECT_EQ(rig.session.cursorID(), kick);
    EXPECT_TRUE(rig.press(Qt::Key_Return));
}

// Text in a .zip file is listed like an archive but can't be read as one. The path gains its entry
// at once, before the failure is known, and the failed folder stays entered so that ".." leads
// back.
TEST_F(VersionPanelListTest, ADoubleClickOpensAnArchiveAndItsFailureShowsInTheListsPlace)
{
    tree.writeFile(QStringLiteral("Music/broken.zip"), "not a zip at all");
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    list.clickRow(rig.row(QStringLiteral("broken.zip")), 1);
    EXPECT_TRUE(rig.session.path().isEmpty()) << "one click only selects it";
    EXPECT_EQ(rig.session.selectedNode()->name, "broken.zip");
    list.clickRow(rig.row(QStringLiteral("broken.zip")), 2);
    ASSERT_EQ(rig.session.path().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !list.openErrorText().isEmpty(); }));
    EXPECT_EQ(list.openErrorText(), rig.session.currentOpenFailure());
    EXPECT_EQ(list.block(), VersionPanelList::Block::none);
    EXPECT_EQ(rig.names(), QStringList{".."}) << "the way back stays";
}

// A file opened as a folder is told once it is read: as opened with its count, or by its
// failure, told as it appears, once for each try; never as opened.
TEST_F(VersionPanelListTest, AnArchiveOpenedIsToldByWhatCameOfIt)
{
    tree.writeFile(QStringLiteral("Music/broken.zip"), "not a zip at all");
    test::writeLibzipArchive(tree.path(QStringLiteral("Music/pack.zip")),
                             {{"a.wav", "RIFF"}, {"b.wav", "RIFF"}});
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    list.show();
    test::AnnouncedLines told;
    // broken.zip comes twice because a second try must be told again, even if its text is the same
    // as before.
    const struct {
        const char *name;
        bool fails;
    } cases[] = {{"pack.zip", false}, {"broken.zip", true}, {"broken.zip", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before left the session inside an archive, where the next one is not listed.
        rig.session.goToTop();
        const int row = rig.row(QString::fromLatin1(c.name));
        ASSERT_GE(row, 0);
        list.clickRow(row, 2);
        ASSERT_TRUE(waitUntil([&] { return !rig.session.isReadingFolder(); }));
        QCoreApplication::processEvents();
        const std::optional<QString> failure = rig.session.currentOpenFailure();
        ASSERT_EQ(failure.has_value(), c.fails);
        // One line is allowed for each try: the failure if there is one, or else the opened text
        // with its count, 2 for a.wav and b.wav. An "Opened" line beside a failure would break the
        // comparison.
        EXPECT_EQ(told.take(),
                  QStringList{failure.value_or(QStringLiteral("Opened pack.zip, 2 items"))});
        EXPECT_EQ(list.openErrorText(), failure.value_or(QString()));
    }
}

TEST_F(VersionPanelListTest, HitFolderTextsAreRelativeToTheSearchedFolder)
{
    // In thisFolder scope the searched path is cut from the front: Samples/Drums/Kicks under
    // Samples/Drums leaves Kicks. The cut must follow whole folder names; by plain prefix,
    // Samples/DrumsOld would read Old. An empty path cuts nothing, and an empty result is shown as
    // "/".
    const struct {
        const char *name;
        const char *folder;
        BrowseSearchScope scope;
        const char *path;
        const char *text;
    } cases[] = {
        {"this folder, the folder itself", "Samples/Drums", BrowseSearchScope::thisFolder,
         "Samples/Drums", "/"},
        {"this folder, below it", "Samples/Drums/Kicks", BrowseSearchScope::thisFolder,
         "Samples/Drums", "Kicks"},
        {"this folder at the root", "Samples", BrowseSearchScope::thisFolder, "", "Samples"},
        {"a folder that only starts alike", "Samples/DrumsOld", BrowseSearchScope::thisFolder,
         "Samples/Drums", "Samples/DrumsOld"},
        {"the whole backup", "Samples/Drums", BrowseSearchScope::wholeBackup, "Samples/Drums",
         "Samples/Drums"},
        {"the whole backup, at the root", "", BrowseSearchScope::wholeBackup, "Samples", "/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BrowseSearchHit hit{FileNode{}, QString::fromUtf8(c.folder)};
        EXPECT_EQ(VersionPanelList::hitFolderText(hit, c.scope, QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.text));
    }
}

TEST_F(VersionPanelListTest, RowMenusOfferWhatTheRowAllows)
{
    tree.writeFile(QStringLiteral("Music/Drums/snare.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
    const auto store = std::make_shared<EditManifestStore>(tree.mkdir(QStringLiteral("Edits")));
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")), true, store);
    QSignalSpy requests(&list, &VersionPanelList::addToCardRequested);

    EXPECT_EQ(menuTexts(list.contextMenu(rig.row(QStringLiteral("Drums")))),
              QStringList{"SHOW IN FILE MANAGER"});
    // Kept for two triggers and read last, since menuTexts() deletes it.
    QMenu *menu = list.contextMenu(rig.row(QStringLiteral("kick.wav")));
    ASSERT_TRUE(menu);
    menu->actions().at(0)->trigger();
    menu->actions().at(0)->trigger();
    EXPECT_EQ(menuTexts(menu),
              (QStringList{"ADD TO CARD…", "ADD TO SET", "—", "SHOW IN FILE MANAGER"}));
    ASSERT_EQ(requests.size(), 2);
    const auto first = requests.at(0).at(0).value<AddToCardRequest>();
    const auto second = requests.at(1).at(0).value<AddToCardRequest>();
    EXPECT_EQ(first.urls, QStringList{rig.node(QStringLiteral("kick.wav")).url});
    EXPECT_EQ(first.selection.url, tree.path(QStringLiteral("Music")));
    EXPECT_EQ(first.selection.backupSet.volumeName, "MYCARD");
    EXPECT_NE(first.id, second.id) << "each request is a new one";

    list.clickRow(rig.row(QStringLiteral("Drums")), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.names().size() == 2; }));
    EXPECT_EQ(list.contextMenu(0), nullptr) << "the \"..\" row has none";

    // Without a pending-edits store, or for a backup version, nothing is added to a card.
    rig.show(tree.path(QStringLiteral("Music")));
    // show() has destroyed the list that `list` refers to, so from here on only rig.list may be
    // used.
    EXPECT_EQ(menuTexts(rig.list->contextMenu(rig.row(QStringLiteral("kick.wav")))),
              (QStringList{"ADD TO SET", "—", "SHOW IN FILE MANAGER"}));
    QSignalSpy none(rig.list.get(), &VersionPanelList::addToCardRequested);
    // This call goes past the menu: without a store, addFileToCard() itself must emit nothing.
    rig.list->addFileToCard(rig.node(QStringLiteral("kick.wav")));
    EXPECT_TRUE(none.isEmpty());
}

// The folder is browsed like any other, yet it lies under the chip cache, so the file manager
// entry is listed but disabled. Row 0 is left.wav, as the top of a browsed folder has no ".." row.
TEST_F(VersionPanelListTest, AFileOnlyTheCachesHoldCannotBeShown)
{
    const QString cached = test::VersionPanelListRig::cachedFolder();
    VersionPanelList &list = rig.show(cached);
    EXPECT_FALSE(list.canShowInFileManager(rig.node(QStringLiteral("left.wav"))));
    EXPECT_EQ(menuTexts(list.contextMenu(0)),
              (QStringList{"ADD TO SET", "—", "SHOW IN FILE MANAGER (off)"}));
}

// auditionAction() returns an empty std::function, which tests as false, for a row that can't be
// played. Tunes.mod is a directory with a tune's name, so the name alone must not decide.
TEST_F(VersionPanelListTest, ThePlayButtonAuditionsARowAndTakesTheKeys)
{
    tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Music/notes.txt"), "notes");
    tree.mkdir(QStringLiteral("Music/Tunes.mod"));
    VersionPanelList &list = rig.show(tree.path(QStringLiteral("Music")));
    EXPECT_FALSE(list.auditionAction(rig.node(QStringLiteral("notes.txt"))));
    EXPECT_FALSE(list.auditionAction(rig.node(QStringLiteral("Tunes.mod")))) << "a folder";
    const std::function<void()> play = list.auditionAction(rig.node(QStringLiteral("kick.wav")));
    ASSERT_TRUE(play);
    // Playing also moves the cursor to the row, so keys pressed next act on the file being heard.
    play();
    EXPECT_EQ(rig.session.cursorID(), rig.node(QStringLiteral("kick.wav")).url);
    EXPECT_EQ(rig.session.audition().auditionURL(), rig.node(QStringLiteral("kick.wav")).url);
}

} // namespace
} // namespace quillo
