/*
 * Runs the detail pane over a real browse session and files written to a temporary tree, and
 * checks that its header, search row, list and preview column both write to the session and follow
 * it. A test picks a place, a backup version or a folder of this computer, and show() reads that
 * place through the session before it builds the pane. The test then acts on one side, by a click,
 * a key or a session call, and reads the result on the other. Session, settings and edit store
 * outlive a single pane, so a test that calls show() twice carries their state over. Reads,
 * searches and sheets finish later, which is why many steps wait before they look.
 */
#include "browse/ui/VersionPanel.h"

#include "browse/AddToCardViewModel.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "browse/ui/AddToCardSheet.h"
#include "browse/ui/BrowseBreadcrumbs.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/PreviewWaveform.h"
#include "browse/ui/SamplePreview.h"
#include "browse/ui/SamplePreviewFacts.h"
#include "browse/ui/SongPreview.h"
#include "browse/ui/VersionPanelHeader.h"
#include "browse/ui/VersionPanelList.h"
#include "browse/ui/VersionPanelSearch.h"
#include "core/ModelWorkers.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8ScrollCatcher.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8Segmented.h"
#include "edits/EditManifestStore.h"
#include "support/FolderCardModel.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

using test::waitUntil;

// A backup set "MYCARD_ABCD1234" with one version that is an M8 card's (Samples, Drums, a song,
// a text file), and a folder of this computer "My Drums" with a subfolder. The session reads
// each through a real browser, as the detail pane makes them.
class VersionPanelTest : public ::testing::Test
{
protected:
    // Declared first because the members below are built from it: tree refers into it, and the
    // session and the edit store take its settings. Members go in reverse order, so it also
    // outlives them.
    test::FolderCardModel cards;
    test::TestTree &tree = cards.tree;
    MacFolderStore macFolders;
    // The lambda is called on the spot to fill in the one dependency these tests need. It hands
    // over the address of macFolders, so that member has to stay declared above the session.
    BrowseSessionViewModel session{cards.settings, BrowserCardAccess::of(*cards.cards), [this] {
                                       BrowseSessionViewModel::Dependencies deps;
                                       deps.macFolders = &macFolders;
                                       return deps;
                                   }()};
    // Shared with the pane by show(), or withheld there to make a pane that has no store. Tests
    // compare this pointer with the one an editor request carries.
    std::shared_ptr<EditManifestStore> editStore =
        std::make_shared<EditManifestStore>(cards.settings.backupBaseURL());
    BackupSet set;
    QString versionRoot;
    QString macRoot;
    // Declared last so that it goes before the session and settings it was built over.
    std::unique_ptr<VersionPanel> panel;

    // Writes the files before a browser is made, so show() finds the whole tree on its first read.
    // Paths given to the tree are relative; tree.path() turns them into the full paths that the
    // set and the roots hold.
    VersionPanelTest()
    {
        const QString setFolder = QStringLiteral("Backups/MYCARD_ABCD1234");
        const QString version = setFolder + QStringLiteral("/backup-2026-01-02-100000");
        tree.writeFile(version + QStringLiteral("/System/STARTUP.m8s"), "M8VERSION");
        wav(version + QStringLiteral("/Samples/kick.wav"));
        wav(version + QStringLiteral("/Samples/Drums/snare.wav"));
        tree.writeFile(version + QStringLiteral("/Songs/Demo.m8s"), "M8VERSION");
        tree.writeFile(version + QStringLiteral("/notes.txt"), "notes");
        versionRoot = tree.path(version);
        set.id = tree.path(setFolder);
        set.rootURL = set.id;
        set.folderName = QStringLiteral("MYCARD_ABCD1234");
        set.volumeName = QStringLiteral("MYCARD");
        // One version is enough: versionPlace() takes the first, so the list must not be empty.
        set.versions = {BackupVersion(versionRoot, true)};

        wav(QStringLiteral("Mac/My Drums/kick.wav"));
        wav(QStringLiteral("Mac/My Drums/Sub/hat.wav"));
        // A song file lying outside a card's folders, for the test that expects the plain file
        // preview for it.
        tree.writeFile(QStringLiteral("Mac/My Drums/track.m8s"), "M8VERSION");
        macRoot = tree.path(QStringLiteral("Mac/My Drums"));
    }
    // The pane goes first, so that work it still has running is counted in the wait. The wait is
    // in the body because the members, and the files a worker may be reading, are still there at
    // that point.
    ~VersionPanelTest() override
    {
        panel.reset();
        EXPECT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    }

    void wav(const QString &relative)
    {
        // The folder has to exist before the sound file is written: "Mac/My Drums/Sub/hat.wav"
        // first makes "Mac/My Drums/Sub".
        tree.mkdir(QFileInfo(relative).path());
        test::writeSoundFile(tree.path(relative), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                             test::toneFrames(1, 44100, 441));
    }
    BrowseMacSelection macSelection() const
    {
        MacFolder folder;
        // A new id on every call, so two selections made here differ even though their path is the
        // same. A test that compares a selection with the one the pane hands on must keep a single
        // Place and reuse it.
        folder.id = QUuid::createUuid();
        folder.path = macRoot;
        return {set, folder, macRoot};
    }
    // A place holds either a version or a folder selection, with the other left empty. show()
    // tells the two apart by whether macSelection is set.
    VersionPanel::Place versionPlace() const { return {set, set.versions.first(), std::nullopt}; }
    VersionPanel::Place macPlace() const { return {set, std::nullopt, macSelection()}; }

    // Reads the place's tree through the session and shows a new pane over it.
    void show(const VersionPanel::Place &place, bool withStore = true)
    {
        // The browser is set and read before the pane is made, because the pane takes a reference
        // to it. The ASSERT below only leaves this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        const bool isMac = place.macSelection.has_value();
        session.setBrowser(
            session.makeBrowser(isMac ? macRoot : versionRoot, cards.settings.rsyncPath(),
                                isMac ? BrowseRootKind::macFolder : BrowseRootKind::backupVersion));
        // A folder of this computer is read level by level, as it is entered.
        ASSERT_TRUE(waitUntil([&] {
            return isMac ? session.browser()->isTopLevelRead()
                         : session.browser()->isTreeComplete();
        }));
        // On a second call in one test the new pane is built while the earlier one still exists;
        // the assignment then destroys the old one. Pointers and references taken from the earlier
        // pane must not be used after this.
        panel = std::make_unique<VersionPanel>(session, cards.settings, *session.browser(), place,
                                               withStore ? editStore : nullptr, *cards.cards);
        panel->resize(1100, 700);
        // Shown for real, since the tests read visibility, keyboard focus and laid-out widths.
        panel->show();
    }
    // Enters a folder of the current level and waits for its rows.
    void enter(const QString &name)
    {
        // Needed for a folder of this computer, whose rows arrive after openNode() returns. A
        // version's tree is complete once show() returns, so tests there often call openNode()
        // directly and look up rows at once.
        session.openNode(nodeAt(name));
        ASSERT_TRUE(waitUntil([&] { return !session.isReadingFolder(); }));
    }
    // Looks only in the level now open, by exact name. A missing name marks the test as failed but
    // does not stop it: the caller goes on with an empty node.
    FileNode nodeAt(const QString &name) const
    {
        for (const FileNode &node : session.currentNodes())
            if (node.name == name)
                return node;
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    VersionPanelHeader &header() const { return *panel->header(); }
    // Gives nullptr when the preview shown is of another type, so the same call checks which
    // preview was picked and gives access to it. Ask again after a selection changes, as the
    // column may have made a new preview.
    template <typename Preview> Preview *previewAs() const
    {
        return qobject_cast<Preview *>(panel->previewColumn()->preview());
    }
};

TEST_F(VersionPanelTest, PathBarRowOfAVersionAndOfAFolderOfThisComputer)
{
    // The second and third rows differ only in the store, and the first has a store but is a
    // version. Together they show that the button takes both a folder of this computer and a
    // store.
    const struct {
        const char *name;
        bool isMac;
        bool withStore;
        const char *root;
        bool addToCard;
        const char *noun;
    } cases[] = {
        {"version", false, true, "backup", false, "backup"},
        {"folder with a store", true, true, "My Drums", true, "folder"},
        {"folder without a store", true, false, "My Drums", false, "folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(show(c.isMac ? macPlace() : versionPlace(), c.withStore));
        BrowseBreadcrumbs &crumbs = *header().breadcrumbs();
        ASSERT_FALSE(crumbs.crumbs().isEmpty());
        EXPECT_EQ(crumbs.crumbs().first()->title(), c.root);
        // The plural can be fixed here because both roots hold more than one entry; the folder,
        // for instance, has kick.wav, Sub and track.m8s.
        EXPECT_EQ(crumbs.itemCount(),
                  QString::number(session.currentNodes().size()) + QStringLiteral(" items"));
        EXPECT_EQ(panel->scopeNoun(), c.noun);
        EXPECT_EQ(header().addToCardButton() != nullptr, c.addToCard);
        // The check above does not stop the test when it fails, so the button is tested again
        // before it is used.
        if (c.addToCard && header().addToCardButton()) {
            EXPECT_EQ(header().addToCardButton()->title(), "Add to Card…");
            EXPECT_EQ(header().addToCardButton()->toolTip(),
                      "Add the audio files in this folder to MYCARD as new files");
        }
        EXPECT_EQ(header().auditionToggle()->label(), "Audition");
        EXPECT_EQ(header().auditionToggle()->help(), "Play each sample the arrow keys land on");
        EXPECT_EQ(header().loopToggle()->label(), "Loop");
        EXPECT_EQ(header().loopToggle()->help(),
                  "Every sample you hear repeats until you stop it — the next one too");
        EXPECT_EQ(header().columnHeaders()->modifiedTitle(), "MODIFIED");
        EXPECT_EQ(panel->previewColumn()->width(), VersionPanelPreviewColumn::kWidth);
        EXPECT_EQ(knobWheel(panel->previewColumn()->preview()), M8KnobWheel::scrollViewFirst);
        EXPECT_EQ(knobWheel(panel->list()), M8KnobWheel::control);
    }
}

TEST_F(VersionPanelTest, CrumbsFollowTheFoldersEnteredAndJumpBack)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    // No wait between the two steps: the version's tree was read completely in show(), so Drums is
    // already among the rows of Samples.
    session.openNode(nodeAt(QStringLiteral("Samples")));
    session.openNode(nodeAt(QStringLiteral("Drums")));
    BrowseBreadcrumbs &crumbs = *header().breadcrumbs();
    EXPECT_EQ(crumbs.path(), (QStringList{"Samples", "Drums"}));
    // Drums holds just snare.wav, which gives the singular form.
    EXPECT_EQ(crumbs.itemCount(), "1 item");

    // The crumbs include the root while path() leaves it out, so the indexes are one apart: crumb
    // 0 is "backup" and crumb 1 is Samples, the first entry of the path.
    QTest::mouseClick(crumbs.crumbs()[1], Qt::LeftButton);
    EXPECT_EQ(session.path().size(), 1);
    EXPECT_EQ(crumbs.path(), QStringList{"Samples"});
    QTest::mouseClick(crumbs.crumbs()[0], Qt::LeftButton);
    EXPECT_TRUE(session.path().isEmpty());
}

// Return on a crumb goes there with the keys in the file list, on the folder come out of.
TEST_F(VersionPanelTest, ReturnOnACrumbKeepsTheKeysInTheListOnTheFolderLeft)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    // Focus changes are only reported in the active window, so the test stops here if the window
    // does not become active.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), test::kEventWaitMs));
    session.openNode(nodeAt(QStringLiteral("Samples")));
    session.openNode(nodeAt(QStringLiteral("Drums")));
    QListView *list = panel->list()->listView();
    // Looked up by title at the moment of use, since the crumbs change with the path. Gives
    // nullptr when no crumb has that title.
    const auto crumb = [&](const QString &title) -> BreadcrumbButton * {
        for (BreadcrumbButton *each : header().breadcrumbs()->crumbs())
            if (each->title() == title)
                return each;
        return nullptr;
    };
    // The steps build on each other. From Samples/Drums, Return on "Samples" leaves one folder
    // open with the cursor on Drums; from there "backup" leaves none open with the cursor on
    // Samples.
    const struct {
        const char *crumb;
        qsizetype depth;
        const char *cursor;
    } steps[] = {{"Samples", 1, "Drums"}, {"backup", 0, "Samples"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.crumb);
        BreadcrumbButton *pressed = crumb(QString::fromUtf8(step.crumb));
        ASSERT_TRUE(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QStringList moves;
        // Gives a widget other than these two its class name, so a failed comparison shows where
        // the focus went on its way.
        const auto name = [&](QWidget *widget) {
            if (widget == pressed)
                return QStringLiteral("crumb");
            if (widget == list)
                return QStringLiteral("list");
            return widget ? QString::fromLatin1(widget->metaObject()->className())
                          : QStringLiteral("nothing");
        };
        // Watches the whole application, so a stop at a widget outside the pane would be recorded
        // too.
        const QMetaObject::Connection watch =
            QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *from, QWidget *to) {
                moves << name(from) + " → " + name(to);
            });
        // A row made current while the list has the focus is read as focused.
        QStringList current;
        const QMetaObject::Connection rows =
            QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged,
                             [&](const QModelIndex &index) {
                                 if (index.isValid() && list->hasFocus())
                                     current << index.data().toString();
                             });
        QTest::keyClick(pressed, Qt::Key_Return);
        // Both lambdas write into lists that live for one pass of the loop. Left connected, they
        // would write into lists that are gone when the focus or the row next changes.
        QObject::disconnect(watch);
        QObject::disconnect(rows);
        // One move, straight there: a window holding no focus meanwhile has its other lists
        // read their rows as focused.
        EXPECT_EQ(moves, QStringList{"crumb → list"});
        // Rows made current before the list had the focus are left out, so a single entry means
        // the row was moved to once, with the focus already in the list.
        EXPECT_EQ(current, QStringList{step.cursor});
        EXPECT_EQ(session.path().size(), step.depth);
        EXPECT_TRUE(list->hasFocus())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        // Stops the test when there is no cursor, because the next line reads the value. The id is
        // a path, so its last part is compared with the row's name.
        ASSERT_TRUE(session.cursorID());
        EXPECT_EQ(QFileInfo(*session.cursorID()).fileName(), step.cursor);
        EXPECT_EQ(list->currentIndex().data().toString(), step.cursor);
    }
    // A click leaves the focus where it was.
    session.openNode(nodeAt(QStringLiteral("Samples")));
    // The loop ended at the root, so Samples could be opened again. The focus goes to a widget
    // that is neither crumb nor list, so a move to either by the click would show.
    header().auditionToggle()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(crumb(QStringLiteral("backup")), Qt::LeftButton);
    EXPECT_TRUE(session.path().isEmpty());
    EXPECT_TRUE(header().auditionToggle()->hasFocus());
}

TEST_F(VersionPanelTest, AFolderOpenedIsToldBeforeItsRows)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    // Told as it appears: a notification named by the folder and its count, shown only while
    // the folder it tells of is the one open.
    const auto told = [&]() -> QString {
        // Searches the list's child widgets for a visible announcement that a screen reader is
        // given as a notification, and returns its name. An empty answer means nothing is being
        // told.
        for (QWidget *shown : panel->list()->findChildren<QWidget *>()) {
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(shown);
            if (dynamic_cast<M8Announcement *>(shown) && shown->isVisible() &&
                read->role() == QAccessible::Notification)
                return read->text(QAccessible::Name);
        }
        return {};
    };
    // The level the pane starts on is not announced, only folders opened afterwards.
    EXPECT_EQ(told(), "");
    session.openNode(nodeAt(QStringLiteral("Samples")));
    // Samples holds kick.wav and Drums, so this reads "Opened Samples, 2 items".
    EXPECT_EQ(told(),
              QStringLiteral("Opened Samples, %1 items").arg(session.currentNodes().size()));
    session.openNode(nodeAt(QStringLiteral("Drums")));
    EXPECT_EQ(told(), "Opened Drums, 1 item");
    // Going back up takes the announcement away and does not tell of Samples again.
    session.popPath();
    EXPECT_EQ(told(), "");
}

TEST_F(VersionPanelTest, AuditionAndLoopWriteTheSessionAndFollowIt)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    M8LEDToggle &audition = *header().auditionToggle();
    M8LEDToggle &loop = *header().loopToggle();
    EXPECT_FALSE(audition.isOn());
    // The click is checked on both sides: the session's value changes and the toggle shows it.
    QTest::mouseClick(&audition, Qt::LeftButton, {}, audition.rect().center());
    EXPECT_TRUE(session.audition().isAuditionOn());
    EXPECT_TRUE(audition.isOn());
    QTest::mouseClick(&loop, Qt::LeftButton, {}, loop.rect().center());
    EXPECT_TRUE(session.audition().isLoopOn());

    // The other direction: the session is changed without a click, and the toggles have to follow.
    session.audition().setAuditionOn(false);
    session.audition().setLoopOn(false);
    EXPECT_FALSE(audition.isOn());
    EXPECT_FALSE(loop.isOn());
}

TEST_F(VersionPanelTest, SearchRowWritesTheSessionAndFollowsThePlace)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    VersionPanelSearch &search = *panel->searchRow();
    EXPECT_EQ(search.field()->prompt(), "SEARCH THIS BACKUP");
    // The choice between this folder and the whole backup exists only inside a folder, so the
    // pointer is null here and has to be fetched again after a folder is opened.
    EXPECT_EQ(search.scope(), nullptr) << "no scope at the root";
    EXPECT_EQ(search.kindsDropdown()->options().size(), 11);
    EXPECT_EQ(search.kindsDropdown()->accessibilityLabel(), "Show");
    EXPECT_EQ(search.kindsDropdown()->options()[8].label, "UNUSED");
    // A screen reader names the field, and the list below it.
    const auto accessibleName = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    EXPECT_EQ(accessibleName(search.field()->input()), "SEARCH THIS BACKUP");
    EXPECT_EQ(accessibleName(panel->list()->listView()), "Files");
    // The field reads once: the frame around its input, its clear button and its scope is a
    // group with no name, which a reader passes by (named, it was read as a panel before each).
    const auto expectFrameUnnamed = [&] {
        QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(search.field());
        EXPECT_EQ(frame->role(), QAccessible::Grouping);
        EXPECT_EQ(frame->text(QAccessible::Name), "");
        // Nor a stop: the input takes the focus.
        EXPECT_FALSE(frame->state().focusable);
        EXPECT_EQ(frame->actionInterface()->actionNames(), QStringList());
    };
    // Checked here without the scope control and again below with it, because the control sits
    // inside the same frame and must not change how the frame is read.
    expectFrameUnnamed();

    session.openNode(nodeAt(QStringLiteral("Samples")));
    // Set outright so that the words below do not depend on which scope the session starts with.
    session.search().setSearchScope(BrowseSearchScope::thisFolder);
    ASSERT_NE(search.scope(), nullptr);
    EXPECT_EQ(search.field()->prompt(), "SEARCH THIS FOLDER");
    EXPECT_EQ(accessibleName(search.field()->input()), "SEARCH THIS FOLDER");
    expectFrameUnnamed();
    EXPECT_EQ(accessibleName(search.scope()), "Search in, THIS FOLDER");
    EXPECT_EQ(search.scope()->options()[0].label, "THIS FOLDER");
    EXPECT_EQ(search.scope()->options()[1].label, "WHOLE BACKUP");
    EXPECT_EQ(search.scope()->toolTip(), "");
    // Option 1 is the whole backup. The choice goes to the session, and the prompt returns to the
    // words used at the root although Samples is still open.
    search.scope()->clickOption(1);
    EXPECT_EQ(session.search().searchScope(), BrowseSearchScope::wholeBackup);
    EXPECT_EQ(search.field()->prompt(), "SEARCH THIS BACKUP");

    // Narrow: any optional column dropped from the layout the pane gets.
    BrowseListLayout narrow = BrowseListLayout::defaultLayout();
    narrow.columns.kind = false;
    panel->setListLayout(narrow);
    // The labels shorten and the tooltip, empty while wide, now says in full what they mean.
    EXPECT_FALSE(search.isWide());
    EXPECT_EQ(search.scope()->options()[0].label, "FOLDER");
    EXPECT_EQ(search.scope()->options()[1].label, "BACKUP");
    EXPECT_EQ(search.scope()->toolTip(), "Search this folder, or the whole backup");
    EXPECT_EQ(search.kindsDropdown()->width(), VersionPanelSearch::kNarrowKindsWidth);

    QTest::keyClicks(search.field()->input(), "kick");
    EXPECT_EQ(session.search().searchQuery(), "kick");
    // Escape in the field empties the query in the session as well as the text.
    QTest::keyClick(search.field()->input(), Qt::Key_Escape);
    EXPECT_EQ(session.search().searchQuery(), "");
    // A query set on the session has to appear in the field without typing.
    session.search().setSearchQuery(QStringLiteral("snare"));
    EXPECT_EQ(search.field()->text(), "snare");
    session.search().setSearchFilter(BrowseSearchFilter::history);
    EXPECT_EQ(search.field()->prompt(), "SEARCH HISTORY");
    // The scope goes away although a folder is open: with the history filter on there is no choice
    // between folder and whole backup.
    EXPECT_EQ(search.scope(), nullptr);
    // The dropdown's selection holds the number of the filter's enum value, hence the cast for the
    // comparison.
    EXPECT_EQ(search.kindsDropdown()->selection().toInt(), int(BrowseSearchFilter::history));
}

TEST_F(VersionPanelTest, AFolderOfThisComputerOffersFourKindsAndItsOwnScopeWords)
{
    ASSERT_NO_FATAL_FAILURE(show(macPlace()));
    VersionPanelSearch &search = *panel->searchRow();
    EXPECT_EQ(search.field()->prompt(), "SEARCH THIS FOLDER");
    QStringList kinds;
    for (const M8MenuOption &option : search.kindsDropdown()->options())
        kinds.append(option.label);
    // Four kinds here against the eleven of a version; the list is compared whole, so the order
    // counts too.
    EXPECT_EQ(kinds, (QStringList{"ALL", "SAMPLES", "OTHER", "HISTORY"}));

    // A level of a folder of this computer is read as it is entered: no partial count meanwhile.
    // The read runs on a worker and may be done already on a quiet machine.
    session.openNode(nodeAt(QStringLiteral("Sub")));
    if (session.isReadingFolder()) {
        EXPECT_EQ(header().breadcrumbs()->itemCount(), "… items");
    }
    // The count below is only final once the read has ended, whether or not the partial state was
    // seen above.
    ASSERT_TRUE(waitUntil([&] { return !session.isReadingFolder(); }));
    EXPECT_EQ(header().breadcrumbs()->itemCount(), "1 item");
    ASSERT_NE(search.scope(), nullptr);
    EXPECT_EQ(search.scope()->options()[1].label, "WHOLE FOLDER");
    BrowseListLayout narrow = BrowseListLayout::defaultLayout();
    narrow.columns = {false, true, false};
    panel->setListLayout(narrow);
    EXPECT_EQ(search.scope()->options()[0].label, "FOLDER");
    // A whole folder shortens to "ALL", where a version has "BACKUP"; "FOLDER" twice would not
    // tell the options apart.
    EXPECT_EQ(search.scope()->options()[1].label, "ALL");
    EXPECT_EQ(search.scope()->toolTip(), "Search this folder, or the whole folder");
}

TEST_F(VersionPanelTest, ASearchShowsItsSummaryRetitlesTheDateColumnAndRefitsTheList)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    // The widths are set by hand so that the fit does not depend on the fonts of the machine.
    BrowseListMetrics metrics;
    metrics.nameMinimum = 200;
    metrics.kind = 60;
    metrics.size = 70;
    metrics.modified = 90;
    metrics.badgeCharacter = 7;
    // Exactly the width that all three columns need, with nothing to spare. Room kept for a badge
    // must then cost a column.
    const double width = metrics.rowWidth({true, true, true});
    const BrowseListLayout incoming{metrics, width, {true, true, true}};
    panel->setListLayout(incoming);
    const BrowseListLayout refit = VersionPanel::listColumnLayout(incoming, true);
    // The premise of the checks below: if the refit kept the same columns, they could not tell
    // whether the pane had refitted at all.
    ASSERT_NE(refit.columns, incoming.columns);
    EXPECT_EQ(panel->list()->listLayout(), incoming);

    session.search().setSearchQuery(QStringLiteral("kick"));
    // The refit follows the query at once, so no wait is needed here; only the hits further down
    // come later.
    EXPECT_EQ(panel->list()->listLayout(), refit) << "an M8 tree keeps room for a badge";
    EXPECT_EQ(header().columnHeaders()->list(), refit);
    // The refit has dropped a column, which alone would make the row narrow. It stays wide because
    // it goes by the layout the pane was given.
    EXPECT_TRUE(panel->searchRow()->isWide()) << "judged before the refit";
    EXPECT_EQ(header().columnHeaders()->modifiedTitle(), "FOLDER");
    ASSERT_TRUE(waitUntil([&] { return !session.search().searchHits().isEmpty(); }));
    // Samples/kick.wav is the one file in the version that matches, hence the singular.
    EXPECT_EQ(header().breadcrumbs()->shownSummary(), "1 RESULT");

    session.search().setSearchQuery(QString());
    EXPECT_EQ(header().breadcrumbs()->shownSummary(), QString());
    // Clearing the query brings back the layout given to the pane, so the refit must not overwrite
    // it.
    EXPECT_EQ(panel->list()->listLayout(), incoming);
    EXPECT_EQ(header().columnHeaders()->modifiedTitle(), "MODIFIED");

    // The history filter counts as a search even with an empty query: the list is refitted and the
    // date column renamed again, this time to "EDITED".
    session.search().setSearchFilter(BrowseSearchFilter::history);
    EXPECT_EQ(header().columnHeaders()->modifiedTitle(), "EDITED");
    EXPECT_EQ(panel->list()->listLayout(), refit);
    // Waits for the search to end and not for hits: nothing was edited, so the hits stay empty and
    // a wait for them would run out.
    ASSERT_TRUE(waitUntil([&] { return !session.search().hasSearchTask(); }));
    EXPECT_EQ(header().breadcrumbs()->shownSummary(), "0 EDITED");
}

TEST_F(VersionPanelTest, SearchingAFolderThatIsNoCardKeepsTheColumnsButHistoryRefits)
{
    ASSERT_NO_FATAL_FAILURE(show(macPlace()));
    BrowseListMetrics metrics;
    metrics.nameMinimum = 200;
    metrics.badgeCharacter = 7;
    // The width is again just what the three columns need under these metrics, so keeping room for
    // a badge shows as a changed layout.
    const BrowseListLayout incoming{
        metrics, metrics.rowWidth({true, true, true}), {true, true, true}};
    panel->setListLayout(incoming);
    // A filter is a search too, but in a folder that is not a card's tree it leaves the layout as
    // given. History, below, refits here as well.
    session.search().setSearchFilter(BrowseSearchFilter::samples);
    EXPECT_EQ(panel->list()->listLayout(), incoming);
    session.search().setSearchFilter(BrowseSearchFilter::history);
    EXPECT_EQ(panel->list()->listLayout(), VersionPanel::listColumnLayout(incoming, true));
}

TEST_F(VersionPanelTest, ControlFPutsTheKeyboardIntoTheSearchField)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    // Shortcuts are matched in the active window, so the pane has to be active before the key is
    // sent.
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), test::kEventWaitMs));
    QWidget *list = panel->list();
    // Lets the list widget itself take the focus, so the key starts somewhere other than the
    // search field.
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFocus();
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    EXPECT_EQ(panel->searchShortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // Sent to the list and not to the field, so the focus can only arrive in the field through the
    // shortcut.
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return panel->searchRow()->field()->isFocused(); }));
}

TEST_F(VersionPanelTest, AddToCardTakesTheFolderShownOrEnteredAndTheSheetNamesTheCard)
{
    ASSERT_NO_FATAL_FAILURE(show(macPlace()));
    M8GhostButton *add = header().addToCardButton();
    ASSERT_NE(add, nullptr);
    add->accessiblePress();
    ASSERT_TRUE(panel->addRequest().has_value());
    // A copy, because the pane drops its own request when the sheet closes and the id is compared
    // further down.
    const AddToCardRequest first = *panel->addRequest();
    // At the root of the folder the request names the root itself, not the files in it.
    EXPECT_EQ(first.urls, QStringList{macRoot});
    EXPECT_EQ(first.selection.url, macRoot);
    ASSERT_NE(panel->addToCardSheet(), nullptr);
    EXPECT_EQ(panel->addToCardSheet()->setLabel(), "MYCARD");
    EXPECT_EQ(panel->addToCardSheet()->windowModality(), Qt::WindowModal);

    panel->addToCardSheet()->reject();
    // The request is cleared some time after the sheet is rejected, so the test waits before it
    // makes the next one.
    ASSERT_TRUE(waitUntil([&] { return !panel->addRequest().has_value(); }));

    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("Sub")));
    // The same button serves the folder entered: the path is taken when it is pressed, not when
    // the pane is made.
    add->accessiblePress();
    ASSERT_TRUE(panel->addRequest().has_value());
    EXPECT_EQ(panel->addRequest()->urls, QStringList{macRoot + QStringLiteral("/Sub")});
    // A second press makes a request with an id of its own, which tells it apart from the first.
    EXPECT_NE(panel->addRequest()->id, first.id);

    // A request of the list's rows and menus takes the place of the sheet up.
    const AddToCardRequest fromRow{
        QUuid::createUuid(), {macRoot + QStringLiteral("/kick.wav")}, macSelection(), {}};
    // Sends the list's signal directly, as a row or a menu would, while the sheet for Sub is still
    // open. The id and paths kept afterwards must be those of the new request.
    Q_EMIT panel->list()->addToCardRequested(fromRow);
    ASSERT_TRUE(panel->addRequest().has_value());
    EXPECT_EQ(panel->addRequest()->id, fromRow.id);
    EXPECT_EQ(panel->addRequest()->urls, fromRow.urls);
}

// The folder's "Add to Card…" and its sheet name the card as everywhere else: by the name the
// user gave it, else its volume name.
TEST_F(VersionPanelTest, AddToCardNamesTheCardByTheNameTheUserGaveIt)
{
    const struct {
        std::optional<QString> label;
        QString name;
    } cases[] = {{std::nullopt, "MYCARD"}, {QStringLiteral("Live Rig"), "Live Rig"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QMap<QString, QString> labels;
        if (c.label)
            labels.insert(set.folderName, *c.label);
        // Set before the pane is made, and in the first case to an empty map, so both cases state
        // their labels outright.
        cards.settings.setBackupSetLabels(labels);
        ASSERT_NO_FATAL_FAILURE(show(macPlace()));
        M8GhostButton *add = header().addToCardButton();
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->toolTip(),
                  "Add the audio files in this folder to " + c.name + " as new files");
        add->accessiblePress();
        AddToCardSheet *sheet = panel->addToCardSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->setLabel(), c.name);
        QStringList shown;
        for (const LineText *line : sheet->findChildren<LineText *>())
            shown.append(line->text());
        // The sheet draws the name in capitals, so "Live Rig" is looked for as "LIVE RIG". A
        // failure lists every line of text that was found.
        EXPECT_TRUE(shown.contains(c.name.toUpper())) << shown.join(" | ").toStdString();
        // Closes the sheet and waits for the request to go before the next pass replaces the pane.
        sheet->reject();
        ASSERT_TRUE(waitUntil([&] { return !panel->addRequest().has_value(); }));
    }
}

TEST_F(VersionPanelTest, AddToCardIsRefusedForAVersionAndWithoutAStore)
{
    // Each case lacks one of the two things needed: the version has a store but is no folder of
    // this computer, and the folder has no store.
    for (const bool isMac : {false, true}) {
        SCOPED_TRACE(isMac);
        ASSERT_NO_FATAL_FAILURE(
            show(isMac ? macPlace() : versionPlace(), /*withStore=*/isMac ? false : true));
        panel->requestAddToCard({isMac ? macRoot : versionRoot});
        EXPECT_FALSE(panel->addRequest().has_value());
        // The list's signal is the second way in and has to be refused as well, even though this
        // request carries a complete folder selection.
        Q_EMIT panel->list()->addToCardRequested(
            {QUuid::createUuid(), {macRoot}, macSelection(), {}});
        EXPECT_FALSE(panel->addRequest().has_value());
        EXPECT_EQ(panel->addToCardSheet(), nullptr);
    }
}

TEST_F(VersionPanelTest, PreviewColumnPicksThePreviewAndMakesANewOneForEachFile)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    EXPECT_NE(previewAs<EmptyPreview>(), nullptr);
    session.openNode(nodeAt(QStringLiteral("Samples")));
    // Opening a folder leaves nothing to preview, so the empty preview stays.
    EXPECT_NE(previewAs<EmptyPreview>(), nullptr) << "a folder is no file";

    const FileNode kick = nodeAt(QStringLiteral("kick.wav"));
    session.setSelectedNode(kick);
    SamplePreview *first = previewAs<SamplePreview>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->node().url, kick.url);
    EXPECT_EQ(first->actions()->addToCardButton(), nullptr) << "no add to card in a version";
    EXPECT_EQ(first->backLink(), nullptr);
    session.setSelectedNode(kick);
    // Compares the pointers: selecting the same file again must not build a new preview.
    EXPECT_EQ(previewAs<SamplePreview>(), first) << "the same file keeps its preview";

    session.openNode(nodeAt(QStringLiteral("Drums")));
    session.setSelectedNode(nodeAt(QStringLiteral("snare.wav")));
    SamplePreview *second = previewAs<SamplePreview>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->node().name, "snare.wav");

    // notes.txt lies at the root, and nodeAt() only sees the level that is open.
    session.goToTop();
    session.setSelectedNode(nodeAt(QStringLiteral("notes.txt")));
    ASSERT_NE(previewAs<FilePreview>(), nullptr);
    // The kind comes from the file's ending, in capitals.
    EXPECT_EQ(previewAs<FilePreview>()->fact(QStringLiteral("KIND")), "TXT");
}

TEST_F(VersionPanelTest, ASampleOpenedFromASongShowsTheWayBackToIt)
{
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    session.openNode(nodeAt(QStringLiteral("Songs")));
    const FileNode song = nodeAt(QStringLiteral("Demo.m8s"));
    session.setSelectedNode(song);
    ASSERT_NE(previewAs<SongPreview>(), nullptr);
    EXPECT_EQ(panel->previewColumn()->contextNode()->url, song.url);

    // Built by hand because the open level is Songs, where nodeAt() would not find the sample.
    // Only the path and the name are filled in.
    FileNode kick;
    kick.url = versionRoot + QStringLiteral("/Samples/kick.wav");
    kick.name = QStringLiteral("kick.wav");
    // The override is shown in place of the selected song but leaves the selection alone, which is
    // what the way back relies on.
    session.setPreviewOverride(kick);
    SamplePreview *sample = previewAs<SamplePreview>();
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample->backLink(), nullptr);
    EXPECT_EQ(sample->backLink()->text(), "← BACK TO DEMO.M8S");
    EXPECT_EQ(panel->previewColumn()->contextNode()->url, kick.url)
        << "the menu acts on the sample shown";

    // The click only clears the override. The song is still selected, so its preview comes back
    // without a new selection.
    QTest::mouseClick(sample->backLink(), Qt::LeftButton);
    EXPECT_FALSE(session.previewOverride().has_value());
    EXPECT_NE(previewAs<SongPreview>(), nullptr);
}

TEST_F(VersionPanelTest, ASampleOpensInTheEditorFromEditTheWaveformAndRight)
{
    // Without an editor to open in, nothing offers it.
    ASSERT_NO_FATAL_FAILURE(show(versionPlace()));
    enter(QStringLiteral("Samples"));
    session.setSelectedNode(nodeAt(QStringLiteral("kick.wav")));
    ASSERT_NE(previewAs<SamplePreview>(), nullptr);
    // The button depends on an opener being set on the session, so there is none yet.
    EXPECT_EQ(previewAs<SamplePreview>()->editButton(), nullptr);

    QList<SampleEditorRequest> requests;
    // The opener is set once on the session and serves both panes below. It records requests in
    // this list, which is emptied at the start of each pass.
    session.setSampleEditorOpener(
        [&requests](const SampleEditorRequest &request) { requests.append(request); });
    // The places are kept so that the selection given to the pane is the very one compared below;
    // a second macPlace() would carry another id.
    const VersionPanel::Place places[] = {versionPlace(), macPlace()};
    for (const VersionPanel::Place &place : places) {
        const bool isMac = place.macSelection.has_value();
        SCOPED_TRACE(isMac ? "folder" : "version");
        requests.clear();
        session.goToTop();
        ASSERT_NO_FATAL_FAILURE(show(place));
        // kick.wav lies in Samples in the version but at the top of the folder.
        if (!isMac)
            enter(QStringLiteral("Samples"));
        const FileNode kick = nodeAt(QStringLiteral("kick.wav"));
        session.setSelectedNode(kick);
        SamplePreview *preview = previewAs<SamplePreview>();
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->editButton(), nullptr);
        EXPECT_EQ(preview->editButton()->title(), QStringLiteral("Edit"));
        QTest::mouseClick(preview->editButton(), Qt::LeftButton);
        QTest::mouseClick(preview->waveform(), Qt::LeftButton);
        // Right acts on the row under the cursor, so the cursor is put on the sample first.
        session.moveCursor(kick);
        // Made by hand, as the test reads from the event afterwards whether the list accepted it.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(panel->list()->listView(), &right);
        EXPECT_TRUE(right.isAccepted());

        // One request for each of the three ways in. The loop below would pass on an empty list,
        // so the count is checked first.
        ASSERT_EQ(requests.size(), 3) << "Edit, the waveform and Right";
        for (const SampleEditorRequest &request : std::as_const(requests)) {
            EXPECT_EQ(request.url, kick.url);
            EXPECT_EQ(request.browser, session.browser());
            EXPECT_EQ(request.backupSet, set);
            EXPECT_EQ(request.selectedVersion, place.version);
            EXPECT_EQ(request.macSelection, place.macSelection);
            EXPECT_EQ(request.editStore, editStore);
            // None of the three ways sets an option on the request: they open the sample plainly.
            EXPECT_FALSE(request.prepared);
            EXPECT_FALSE(request.skipOpenCheck);
            EXPECT_FALSE(request.rework);
        }
    }
}

TEST_F(VersionPanelTest, ChipTunesComeFromTheFactoryElseThePlainPreview)
{
    // Written before show(), which reads this level once; files added later would not be among its
    // rows.
    tree.writeFile(QStringLiteral("Mac/My Drums/tune.sid"), "PSID");
    tree.writeFile(QStringLiteral("Mac/My Drums/x.mod"), "M.K.");
    ASSERT_NO_FATAL_FAILURE(show(macPlace()));
    std::optional<BackupSet> askedSet;
    // Returns a widget for .sid and nullptr for anything else, which leaves the pane to use its
    // plain file preview. The set it is asked with is kept for the check below.
    panel->setChipPreviewFactory(
        [&](const FileNode &node, std::optional<BackupSet> backupSet) -> QWidget * {
            askedSet = std::move(backupSet);
            if (node.name.endsWith(QStringLiteral(".sid")))
                return new QLabel(QStringLiteral("chip ") + node.name);
            return nullptr;
        });
    session.setSelectedNode(nodeAt(QStringLiteral("tune.sid")));
    auto *chip = previewAs<QLabel>();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), "chip tune.sid");
    // Also shows that the factory was called with a set, before the value is read.
    ASSERT_TRUE(askedSet.has_value());
    EXPECT_EQ(askedSet->volumeName, "MYCARD");

    session.setSelectedNode(nodeAt(QStringLiteral("x.mod")));
    EXPECT_NE(previewAs<FilePreview>(), nullptr);
    // A song outside an M8 card's tree is a plain file.
    session.setSelectedNode(nodeAt(QStringLiteral("track.m8s")));
    EXPECT_NE(previewAs<FilePreview>(), nullptr);
    EXPECT_FALSE(panel->previewColumn()->contextNode()->isDirectory);
    session.setSelectedNode(nodeAt(QStringLiteral("Sub")));
    EXPECT_FALSE(panel->previewColumn()->contextNode().has_value()) << "no menu for a folder";
}

TEST_F(VersionPanelTest, ASampleOfAFolderOfThisComputerOffersAddToCardForItself)
{
    ASSERT_NO_FATAL_FAILURE(show(macPlace()));
    const FileNode kick = nodeAt(QStringLiteral("kick.wav"));
    session.setSelectedNode(kick);
    SamplePreview *sample = previewAs<SamplePreview>();
    ASSERT_NE(sample, nullptr);
    // In a version the same preview has no such button.
    ASSERT_NE(sample->actions()->addToCardButton(), nullptr);
    sample->actions()->addToCardButton()->accessiblePress();
    ASSERT_TRUE(panel->addRequest().has_value());
    // The request names the one file shown, whereas the header's button names the folder.
    EXPECT_EQ(panel->addRequest()->urls, QStringList{kick.url});
    EXPECT_EQ(panel->addToCardSheet()->setLabel(), "MYCARD");
}

} // namespace
} // namespace quillo
