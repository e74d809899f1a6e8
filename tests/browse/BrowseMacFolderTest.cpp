/*
 * Drives the folders of this computer that the sidebar lists under backup sets, through adding,
 * opening, watching, refreshing and removing them. A folder passes from the store to the sidebar's
 * map of resolved folders, and from there an open makes it the session's selection with a tree of
 * its own. Checks and reads end later than the calls that start them, so the tests wait or settle
 * before they look at results. Real directories in the test tree are changed between the steps to
 * stand for a disk that changes under the app.
 */
#include "browse/BrowseSidebarRows.h"

#include <QDir>
#include <QFile>

#include "BrowseSidebarFixture.h"

namespace quillo {
namespace {

// Holds two card sets, M8_A and M8_B, with one version each, and a third set, Other. The folder
// chooser is replaced by one that answers with `chosen`, so no dialog opens.
class BrowseMacFolderTest : public BrowseSidebarFixture
{
protected:
    // What the chooser gives next; no value stands for a cancelled choice.
    std::optional<QString> chosen;

    void SetUp() override
    {
        cardVersion(QStringLiteral("M8_A"), QStringLiteral("backup-2024-01-01-100000"));
        cardVersion(QStringLiteral("M8_B"), QStringLiteral("backup-2024-01-01-100000"));
        // Made as a plain directory and not through cardVersion, so that one set is there which
        // lists no folders of this computer.
        tree.mkdir(QStringLiteral("Backups/Other/backup-2024-01-01-100000/Stuff"));
        load();
        model.sidebar().setFolderChooser([this] { return chosen; });
    }

    // Adds what the chooser gives and waits for the answer.
    std::optional<QString> add(std::optional<QString> path)
    {
        chosen = std::move(path);
        // The outer optional tells whether the callback ran, the inner one carries its text. Both
        // a cancelled choice and a successful add answer with no text, so one optional could not
        // tell them from a callback still to come.
        std::optional<std::optional<QString>> answer;
        model.sidebar().addMacFolder(
            [&](std::optional<QString> text) { answer = std::move(text); });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        settle();
        // The fallback text equals no expected answer, so a callback that did not come also fails
        // the caller's comparison.
        return answer.value_or(QStringLiteral("no answer"));
    }

    // Opens `kits` under `set` and goes down into its one folder, which holds one file.
    void openDrums(const MacFolder &kits, const BackupSet &set)
    {
        // A failed ASSERT leaves just this helper, which is why its callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. The first wait is needed because first() on the rows requires
        // that they have been read.
        model.openMacFolder(kits, set);
        ASSERT_TRUE(test::waitUntil([&] { return !model.isReadingFolder(); }));
        model.openNode(model.currentNodes().first());
        ASSERT_TRUE(test::waitUntil([&] { return model.currentNodes().size() == 1; }));
    }
};

TEST_F(BrowseMacFolderTest, AnotherCardsSetListsNoFoldersAndAnyOtherListsThemAll)
{
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const MacFolder gone = addFolder(QStringLiteral("Gone"), false);
    // Both folders are expected, in the order in which they were added.
    EXPECT_EQ(model.sidebar().listedMacFolders(set(QStringLiteral("M8_A"))),
              (QList<MacFolder>{kits, gone}));
    EXPECT_TRUE(model.sidebar().listedMacFolders(set(QStringLiteral("Other"))).isEmpty());
}

TEST_F(BrowseMacFolderTest, OpeningAFolderBuildsItsTreeOncePerSet)
{
    tree.writeFile(QStringLiteral("Here/Kits/Drums/kick.wav"), "RIFF");
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const BackupSet &a = set(QStringLiteral("M8_A"));
    const BackupSet &b = set(QStringLiteral("M8_B"));
    // A version is selected first so that opening the folder has a selection to replace; a version
    // and a folder of this computer are not selected together.
    model.selectVersion(a.versions[0], a);

    model.openMacFolder(kits, a);
    EXPECT_FALSE(model.selection() || model.selectedVersionID());
    ASSERT_TRUE(model.macSelection());
    EXPECT_EQ(*model.macSelection(), (BrowseMacSelection{a, kits, kits.path}));
    // A folder is selected under one set. The same folder is listed under M8_B too, and that row
    // must stay unmarked.
    EXPECT_TRUE(model.sidebar().isMacFolderSelected(kits, a));
    EXPECT_FALSE(model.sidebar().isMacFolderSelected(kits, b));
    ASSERT_TRUE(test::waitUntil([&] { return !model.isReadingFolder(); }));
    model.openNode(model.currentNodes().first());
    ASSERT_EQ(model.path().size(), 1);
    // Kept to compare identity: the same pointer later means that the tree was kept and not built
    // again.
    BackupBrowserViewModel *shown = model.browser();
    model.setPreviewOverride(model.path().first());

    // Again under the same set: the tree and path stay; the preview goes.
    model.openMacFolder(kits, a);
    EXPECT_EQ(model.browser(), shown);
    EXPECT_EQ(model.path().size(), 1);
    EXPECT_FALSE(model.previewOverride());

    // Under another set: a new tree from the top.
    model.openMacFolder(kits, b);
    EXPECT_NE(model.browser(), shown);
    EXPECT_TRUE(model.path().isEmpty());
    EXPECT_TRUE(model.sidebar().isMacFolderSelected(kits, b));
}

// Opened again, the shown folder keeps its tree and path and reads them from disk anew: files
// added since, at the top and down the path, show without another folder opened in between.
TEST_F(BrowseMacFolderTest, OpeningTheShownFolderAgainShowsWhatChangedOnDisk)
{
    tree.writeFile(QStringLiteral("Here/Kits/Drums/kick.wav"), "RIFF");
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const BackupSet &a = set(QStringLiteral("M8_A"));
    ASSERT_NO_FATAL_FAILURE(openDrums(kits, a));
    BackupBrowserViewModel *shown = model.browser();
    // Sorts the names, so that the comparisons below do not depend on the order of the rows.
    const auto names = [](const QList<FileNode> &nodes) {
        QStringList list;
        for (const FileNode &node : nodes)
            list << node.name;
        list.sort();
        return list;
    };

    tree.writeFile(QStringLiteral("Here/Kits/Drums/snare.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Here/Kits/top.wav"), "RIFF");
    model.openMacFolder(kits, a);
    EXPECT_EQ(model.browser(), shown);
    ASSERT_EQ(model.path().size(), 1);
    // The path is kept at once, but its rows are read after the call returns, hence the wait. The
    // root rows are then checked without one, so they must be up to date by the time those of
    // Drums are.
    EXPECT_TRUE(test::waitUntil([&] {
        return names(model.currentNodes()) == QStringList{"kick.wav", "snare.wav"};
    }));
    EXPECT_EQ(names(shown->rootNodes()), (QStringList{"Drums", "top.wav"}));
    EXPECT_EQ(model.path().first().name, QStringLiteral("Drums"));
}

// Shown, a folder is watched: a file added down the path shows with no call, and the folder
// renamed away is told as gone at once, with no rows and nothing to add from, until it is back.
TEST_F(BrowseMacFolderTest, TheShownFolderFollowsItsDiskAndIsToldGoneWhenRenamedAway)
{
    tree.writeFile(QStringLiteral("Here/Kits/Drums/kick.wav"), "RIFF");
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const BackupSet &a = set(QStringLiteral("M8_A"));
    ASSERT_NO_FATAL_FAILURE(openDrums(kits, a));
    // Puts a cursor and a selected file in place, so that the check after the rename shows that
    // both are dropped.
    model.moveCursor(model.currentNodes().first());

    tree.writeFile(QStringLiteral("Here/Kits/Drums/snare.wav"), "RIFF");
    EXPECT_TRUE(test::waitUntil([&] { return model.currentNodes().size() == 2; }));
    EXPECT_FALSE(model.isShownFolderGone());

    // Made after the added file has shown, so that it counts the signals of the rename alone.
    // Exactly one is expected, with the whole state already changed when it is looked at.
    QSignalSpy told(&model, &BrowseSessionViewModel::openStateChanged);
    ASSERT_TRUE(QDir().rename(kits.path, tree.path(QStringLiteral("Here/Kits moved"))));
    ASSERT_TRUE(test::waitUntil([&] { return model.isShownFolderGone(); }));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(model.currentNodes().isEmpty());
    EXPECT_FALSE(model.isReadingFolder());
    EXPECT_EQ(model.currentOpenFailure(), MacFolderStore::notFoundText(kits.path));
    EXPECT_FALSE(model.sidebar().resolvedMacFolders().contains(kits.id));
    EXPECT_FALSE(model.hasListContent());
    EXPECT_FALSE(model.cursorID() || model.selectedNode());
    // The selection outlives the folder. It says which folder to show once the path is there
    // again.
    ASSERT_TRUE(model.macSelection());

    // Back in place: shown anew from its top.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("Here/Kits moved")), kits.path));
    // The folder being found again is not enough, since its rows are read after that. One row
    // means the top with Drums in it: inside Drums there would be two files.
    ASSERT_TRUE(test::waitUntil([&] {
        return !model.isShownFolderGone() && !model.isReadingFolder() &&
               model.currentNodes().size() == 1;
    }));
    EXPECT_FALSE(model.currentOpenFailure());
    EXPECT_TRUE(model.path().isEmpty());
    EXPECT_EQ(model.currentNodes().first().name, QStringLiteral("Drums"));
}

// Refresh reads the shown folder again: a file added and one grown in place (which no watch
// tells) both show.
TEST_F(BrowseMacFolderTest, RefreshShowsWhatChangedInTheShownFolder)
{
    tree.writeFile(QStringLiteral("Here/Kits/kick.wav"), "RIFF");
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    model.openMacFolder(kits, set(QStringLiteral("M8_A")));
    ASSERT_TRUE(test::waitUntil([&] { return model.currentNodes().size() == 1; }));

    tree.writeFile(QStringLiteral("Here/Kits/snare.wav"), "RIFF");
    // The file starts with the 4 bytes of RIFF and gets 10 more, so the refreshed row must say 14.
    // Its name and place stay the same, so a refresh that compared names alone would miss it.
    QFile grown(tree.path(QStringLiteral("Here/Kits/kick.wav")));
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(grown.write("0123456789"), 10);
    // Closing writes out the buffered bytes; before that the refresh could still read the old
    // size.
    grown.close();
    model.refreshShownFolder();
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<FileNode> rows = model.currentNodes();
        return rows.size() == 2 && std::any_of(rows.cbegin(), rows.cend(), [](const FileNode &n) {
                   return n.name == u"kick.wav" && n.fileSize == 14;
               });
    }));
}

TEST_F(BrowseMacFolderTest, AFolderThatVanishedIsNotFoundAfterACheckAndDoesNotOpen)
{
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const BackupSet &a = set(QStringLiteral("M8_A"));
    model.sidebar().toggleSetExpanded(true, a.id);
    // Something else has to be on show, so that the refused open further down can be seen to leave
    // it alone.
    model.selectVersion(a.versions[0], a);
    BackupBrowserViewModel *shown = model.browser();
    ASSERT_TRUE(model.sidebar().resolvedMacFolders().contains(kits.id));
    // Each set's header; M8_A's version; the folder and ADD FOLDER… under M8_A and M8_B.
    ASSERT_EQ(model.sidebar().sidebarRows().size(), 8);

    ASSERT_TRUE(QDir(kits.path).removeRecursively());
    // Deleting the directory does not by itself change the map for a folder that is not shown. The
    // refresh starts a new check, and its result is there after settling.
    model.sidebar().refreshResolvedMacFolders();
    settle();
    EXPECT_FALSE(model.sidebar().resolvedMacFolders().contains(kits.id));
    // The keys still reach the folder not found, which only takes them.
    EXPECT_EQ(model.sidebar().sidebarRows().size(), 8);
    // One step down from the selected version of M8_A lands on the folder's row below it. The row
    // takes the rest position, but the version stays the thing shown.
    EXPECT_TRUE(model.sidebar().moveSidebarSelection(1));
    EXPECT_EQ(model.sidebar().restingRowID(),
              sidebarEntryID(BrowseSidebarRow{BrowseSidebarRow::Mac{a, kits}}));
    model.openMacFolder(kits, a);
    // An open of an unresolved folder changes nothing: same tree, same version selected, no folder
    // selection.
    EXPECT_EQ(model.browser(), shown);
    EXPECT_TRUE(model.selection());
    EXPECT_FALSE(model.macSelection());

    // Back in place: the open's own check finds it, and the next open shows it.
    tree.mkdir(QStringLiteral("Here/Kits"));
    // The map still lacks the folder at this call, so it shows nothing yet and starts a check.
    // That is why a second open follows after settling.
    model.openMacFolder(kits, a);
    settle();
    EXPECT_TRUE(model.sidebar().resolvedMacFolders().contains(kits.id));
    model.openMacFolder(kits, a);
    EXPECT_TRUE(model.macSelection());
}

TEST_F(BrowseMacFolderTest, RemovingTheShownFolderEmptiesThePane)
{
    const MacFolder kits = addFolder(QStringLiteral("Kits"));
    const MacFolder loops = addFolder(QStringLiteral("Loops"));
    const BackupSet &a = set(QStringLiteral("M8_A"));
    model.openMacFolder(kits, a);

    // Removing a folder that is not on show must not touch the pane, even though it changes the
    // same store.
    model.sidebar().removeMacFolder(loops.id);
    EXPECT_TRUE(model.macSelection() && model.browser());
    model.sidebar().removeMacFolder(kits.id);
    // Selection and tree go within the call, while the map of resolved folders is looked at after
    // settling.
    EXPECT_FALSE(model.macSelection() || model.browser());
    EXPECT_TRUE(macFolders.folders().isEmpty());
    settle();
    EXPECT_TRUE(model.sidebar().resolvedMacFolders().isEmpty());
}

TEST_F(BrowseMacFolderTest, AddingAFolderRefusesWithTheStoresTexts)
{
    const QString kits = tree.mkdir(QStringLiteral("Here/Kits"));
    // The link lies outside the backups and points into them, so the refusal has to come from the
    // resolved target and not from the path as chosen.
    tree.symlink(tree.path(QStringLiteral("Backups/M8_A")), QStringLiteral("Here/Linked"));
    struct Case {
        std::optional<QString> chosen;
        std::optional<QString> answer;
        // The number of folders in the store after the case. The cases share one store and run in
        // order: the second adds Kits, which is what makes the third, the same path with a slash
        // at its end, a duplicate.
        qsizetype folders;
    };
    const QList<Case> cases{
        {std::nullopt, std::nullopt, 0},
        {kits, std::nullopt, 1},
        {kits + QStringLiteral("/"), QStringLiteral("THAT FOLDER IS ALREADY ADDED"), 1},
        {tree.path(QStringLiteral("Backups")), QStringLiteral("THAT FOLDER IS INSIDE THE BACKUPS"),
         1},
        {tree.path(QStringLiteral("Here/Linked")),
         QStringLiteral("THAT FOLDER IS INSIDE THE BACKUPS"), 1},
        {tree.writeFile(QStringLiteral("Here/a.wav")), QStringLiteral("THAT IS NOT A FOLDER"), 1},
        {tree.path(QStringLiteral("Here/Missing")), QStringLiteral("THAT IS NOT A FOLDER"), 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(add(c.chosen), c.answer)
            << c.chosen.value_or(QStringLiteral("cancel")).toStdString();
        EXPECT_EQ(macFolders.folders().size(), c.folders);
    }
    // Added, checked and listed, but not shown.
    ASSERT_EQ(macFolders.folders().size(), 1);
    // Adding also resolves the folder, so it can be opened without a further check; opening it is
    // left to the user.
    EXPECT_EQ(model.sidebar().resolvedMacFolders().value(macFolders.folders().first().id), kits);
    EXPECT_FALSE(model.macSelection());
}

TEST_F(BrowseMacFolderTest, OnlyTheNewestAddIsAnswered)
{
    const QString kits = tree.mkdir(QStringLiteral("Here/Kits"));
    const QString loops = tree.mkdir(QStringLiteral("Here/Loops"));
    QStringList answered;
    // Both adds are started before anything settles, so the second overtakes the first. The first
    // must then neither answer nor leave its folder in the store.
    chosen = kits;
    model.sidebar().addMacFolder(
        [&](std::optional<QString>) { answered.append(QStringLiteral("first")); });
    chosen = loops;
    model.sidebar().addMacFolder(
        [&](std::optional<QString>) { answered.append(QStringLiteral("second")); });
    settle();
    EXPECT_EQ(answered, QStringList{QStringLiteral("second")});
    ASSERT_EQ(macFolders.folders().size(), 1);
    EXPECT_EQ(macFolders.folders().first().path, loops);
}

TEST_F(BrowseMacFolderTest, FoldersOfThisComputerResolveOffTheGUIThread)
{
    const MacFolder here{QUuid::createUuid(), tree.mkdir(QStringLiteral("Here")), {}};
    // Just a path, with no directory made for it, so this folder is in the store but cannot
    // resolve.
    const MacFolder gone{QUuid::createUuid(), tree.path(QStringLiteral("Gone")), {}};
    MacFolderStore store({here, gone});
    BrowseSessionViewModel::Dependencies given = dependencies();
    given.macFolders = &store;
    // A session of its own, because its store has to hold the folders before the session is built.
    // The spy is connected after that and still sees the first result, since that comes through
    // the event loop.
    BrowseSessionViewModel session(settings, browseCards.access(), std::move(given));
    QSignalSpy resolved(&session.sidebar(), &BrowseSidebarModel::resolvedMacFoldersChanged);
    ASSERT_TRUE(resolved.wait(test::kEventWaitMs));
    EXPECT_EQ(session.sidebar().resolvedMacFolders(),
              (QHash<QUuid, QString>{{here.id, here.path}}));

    // Dropping the folder that did not resolve leaves the map as it was: nothing published.
    store.remove(gone.id);
    settle();
    EXPECT_EQ(resolved.size(), 1);
    // This removal takes away the one resolved entry, so the map does change and a signal is due.
    store.remove(here.id);
    ASSERT_TRUE(resolved.wait(test::kEventWaitMs));
    EXPECT_TRUE(session.sidebar().resolvedMacFolders().isEmpty());
}

} // namespace
} // namespace quillo
