/*
 * Drives the version panel's list by its keys and checks what the session, the view and assistive
 * technology each make of them. The fixture builds a small folder tree and shows it through a rig.
 * A test then puts the session's cursor on a row, presses a key and compares the cursor, the path,
 * the focus requests or the view's current row. A press returns whether the list took the key, and
 * overrides whether it would claim it ahead of a shortcut. Folders, searches and sounds arrive
 * later, so those steps wait. The sound tests inherit their server ahead of the fixture, so it is
 * destroyed after the rig.
 */
#include "audio/AudioPlayerService.h"
#include "browse/ui/BrowseFileRowDelegate.h"
#include "browse/ui/BrowseRowBadge.h"
#include "browse/ui/VersionPanelList.h"
#include "support/AnnouncedLines.h"
#include "support/HeldAudioProbe.h"
#include "support/PulseServer.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>

#include "VersionPanelListRig.h"
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace quillo {
namespace {

using test::waitUntil;

// A folder of this computer: two folders (one named like a module), two samples and a text.
class VersionPanelListKeysTest : public ::testing::Test
{
protected:
    // The samples hold just the four bytes RIFF, enough for tests that go by a row's name and
    // kind; the sound tests write real audio over kick.wav. The rows are compared with EXPECT_EQ
    // because a fatal ASSERT returns from its function, which a constructor does not allow.
    VersionPanelListKeysTest()
    {
        tree.mkdir(QStringLiteral("Music/Drums"));
        tree.writeFile(QStringLiteral("Music/Drums/snare.wav"), "RIFF");
        tree.mkdir(QStringLiteral("Music/Loops.mod"));
        tree.writeFile(QStringLiteral("Music/kick.wav"), "RIFF");
        tree.writeFile(QStringLiteral("Music/notes.txt"), "notes");
        rig.show(tree.path(QStringLiteral("Music")));
        EXPECT_EQ(rig.names(), (QStringList{"Drums", "Loops.mod", "kick.wav", "notes.txt"}));
    }

    // Looks the row up anew at each call, since the rows change as a test walks through folders.
    QString url(const QString &name) const { return rig.node(name).url; }
    std::optional<QString> cursor() const { return rig.session.cursorID(); }
    void cursorOn(const QString &name) { rig.session.moveCursor(rig.node(name)); }

    // Must stay ahead of tree, which refers to a part of it: members are built in the order they
    // are declared.
    test::VersionPanelListRig rig;
    test::TestTree &tree = rig.tree;
};

TEST_F(VersionPanelListKeysTest, ArrowsStepTheCursorAndStopAtTheEnds)
{
    const struct {
        const char *name;
        std::optional<QString> from; // the cursor's row before, by name
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        std::optional<QString> to;
    } cases[] = {
        {"down without a cursor: the first row", {}, Qt::Key_Down, {}, false, "Drums"},
        {"up without a cursor: the last row", {}, Qt::Key_Up, {}, false, "notes.txt"},
        {"down", "Drums", Qt::Key_Down, {}, false, "Loops.mod"},
        {"down held: repeats", "Loops.mod", Qt::Key_Down, {}, true, "kick.wav"},
        {"down with any modifiers", "Loops.mod", Qt::Key_Down,
         Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, false, "kick.wav"},
        {"down on the last row stays", "notes.txt", Qt::Key_Down, {}, false, "notes.txt"},
        {"up on the first row stays", "Drums", Qt::Key_Up, {}, false, "Drums"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the starting point outright, so a case does not depend on where the one before it
        // ended. An empty from means no cursor at all.
        rig.session.setCursorID(c.from ? std::optional(url(*c.from)) : std::nullopt);
        // The key counts as handled even at an end, where the cursor does not move. Otherwise Down
        // on the last row would travel on and act somewhere else.
        EXPECT_TRUE(rig.press(c.key, c.modifiers, {}, c.repeat)) << "handled";
        EXPECT_EQ(cursor(), url(*c.to));
    }
}

TEST_F(VersionPanelListKeysTest, ArrowsOnAnEmptyListTravelOn)
{
    tree.mkdir(QStringLiteral("Empty"));
    // Shown as the top of the list, the empty folder has no ".." row either, so the keys have
    // nothing to land on. An empty folder entered from above behaves differently, as a later test
    // shows.
    rig.show(tree.path(QStringLiteral("Empty")));
    for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Space, Qt::Key_Return}) {
        EXPECT_FALSE(rig.press(key));
        // Qt asks with a ShortcutOverride before it delivers a key. Claiming the key here and then
        // refusing the press would lose it for both the list and the shortcut.
        EXPECT_FALSE(rig.overrides(key)) << "a shortcut may have it";
    }
}

TEST_F(VersionPanelListKeysTest, RightAndLeftEnterAndLeaveFoldersAndReachTheSidebar)
{
    cursorOn(QStringLiteral("kick.wav"));
    // No opener has been given to the session in this test, so Right on a sample has nowhere to go
    // and the key is left alone.
    EXPECT_FALSE(rig.press(Qt::Key_Right)) << "no editor to open a sample in";
    rig.session.setCursorID(std::nullopt);
    EXPECT_FALSE(rig.press(Qt::Key_Right)) << "no cursor";

    cursorOn(QStringLiteral("Drums"));
    EXPECT_TRUE(rig.press(Qt::Key_Right, Qt::ShiftModifier));
    ASSERT_EQ(rig.session.path().size(), 1);
    // The path changes within the key press but the rows inside arrive later, so the names are
    // waited for before the cursor is looked at.
    ASSERT_TRUE(waitUntil([&] {
        return rig.names() == QStringList{"..", "snare.wav"};
    })) << rig.names().join(',').toStdString();
    // The first row here means the first file: ".." stands above it and is passed over.
    EXPECT_EQ(cursor(), url(QStringLiteral("snare.wav"))) << "on the first row inside";

    EXPECT_TRUE(rig.press(Qt::Key_Left));
    // Nothing is waited for on the way back: path and cursor are expected to be right as soon as
    // the press returns.
    EXPECT_TRUE(rig.session.path().isEmpty());
    EXPECT_EQ(cursor(), url(QStringLiteral("Drums"))) << "on the folder left";

    // The request itself reads sidebar after the first press and again after the second, so the
    // count is what tells a repeated request from an old one. It is compared with its value at
    // this point, not with zero.
    const int requests = rig.session.focusRequestCount();
    EXPECT_TRUE(rig.press(Qt::Key_Left)) << "at the top the sidebar takes the keys";
    EXPECT_EQ(rig.session.focusRequest(), BrowseFocusRequest::sidebar);
    EXPECT_EQ(rig.session.focusRequestCount(), requests + 1);
    EXPECT_TRUE(rig.press(Qt::Key_Left));
    EXPECT_EQ(rig.session.focusRequestCount(), requests + 2) << "each time";
}

// Up from the first row reaches the ".." row, which assistive technology reads as current;
// Return on it, Backspace anywhere and a click on it go up a folder with the cursor on the
// folder left. At the top Backspace travels on.
TEST_F(VersionPanelListKeysTest, TheUpRowIsARowOfTheKeysAndBackspaceGoesUp)
{
    rig.list->show();
    // Reads the view's current row, where cursor() reads the session's. The two part on "..": the
    // view has it as current while the session has no cursor.
    const auto current = [&] { return rig.list->listView()->currentIndex().data().toString(); };
    const struct {
        const char *name;
        std::function<void()> goUp;
    } cases[] = {
        {"Return on ..",
         [&] {
             // Starts on snare.wav, the first file inside, so one Up is enough to reach "..".
             EXPECT_TRUE(rig.press(Qt::Key_Up));
             EXPECT_EQ(current(), "..");
             EXPECT_FALSE(cursor());
             EXPECT_TRUE(rig.press(Qt::Key_Up)) << "the top row stays";
             EXPECT_EQ(current(), "..");
             // Down from ".." has to find the first file again although the session has no cursor
             // at that moment.
             EXPECT_TRUE(rig.press(Qt::Key_Down));
             EXPECT_EQ(cursor(), url(QStringLiteral("snare.wav")));
             EXPECT_TRUE(rig.press(Qt::Key_Up));
             EXPECT_TRUE(rig.press(Qt::Key_Return));
         }},
        {"Backspace", [&] { EXPECT_TRUE(rig.press(Qt::Key_Backspace)); }},
        {"a click on ..", [&] { rig.list->clickRow(0, 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings each case back to the same start, even when the one before failed to go up.
        rig.session.goToTop();
        cursorOn(QStringLiteral("Drums"));
        // Fatal, like the wait after it: going up from a folder that was not entered would say
        // nothing about the key.
        ASSERT_TRUE(rig.press(Qt::Key_Right));
        ASSERT_TRUE(waitUntil([&] {
            return rig.names() == QStringList{"..", "snare.wav"};
        })) << rig.names().join(',').toStdString();
        c.goUp();
        EXPECT_TRUE(rig.session.path().isEmpty());
        EXPECT_EQ(cursor(), url(QStringLiteral("Drums"))) << "on the folder left";
        // The view must follow the session's cursor back to the folder. Were ".." still current, a
        // reader would name a row that the top level does not have.
        EXPECT_EQ(current(), "Drums");
    }
    const int requests = rig.session.focusRequestCount();
    // Differs from Left, which asks for the sidebar at the top: Backspace is not taken and makes
    // no request.
    EXPECT_FALSE(rig.press(Qt::Key_Backspace)) << "at the top";
    EXPECT_EQ(rig.session.focusRequestCount(), requests);
}

// A level below the top with no rows but ".." (an empty folder here, an archive that failed to
// open alike) has ".." current when the keys come, and on Up and Down: never no row at all.
TEST_F(VersionPanelListKeysTest, ALevelWithOnlyItsUpRowRestsTheKeysOnIt)
{
    rig.list->show();
    const auto current = [&] { return rig.list->listView()->currentIndex().data().toString(); };
    // Loops.mod is a folder with nothing in it, so its name does not keep Right from entering it.
    cursorOn(QStringLiteral("Loops.mod"));
    ASSERT_TRUE(rig.press(Qt::Key_Right));
    ASSERT_TRUE(waitUntil([&] { return rig.names() == QStringList{".."}; }))
        << rig.names().join(',').toStdString();
    // Asks for the focus the way another pane would, without a key, so that the row is checked
    // before Up or Down can set it.
    rig.session.requestFocus(BrowseFocusRequest::list);
    EXPECT_EQ(current(), "..") << "on a focus request";
    for (const int key : {Qt::Key_Down, Qt::Key_Up}) {
        // Takes the current mark off ".." to make the state the key must recover from. Without
        // this the second key would pass on what the first one left. The cast is needed because
        // listView() gives the base type, which lacks this call.
        static_cast<BrowseRowListView *>(rig.list->listView())->setUpRowCurrent(false);
        ASSERT_TRUE(current().isEmpty());
        EXPECT_TRUE(rig.press(key));
        EXPECT_EQ(current(), "..") << key;
    }
    // The row is more than marked: Return acts on it and leaves the folder.
    EXPECT_TRUE(rig.press(Qt::Key_Return));
    EXPECT_TRUE(rig.session.path().isEmpty());
    EXPECT_EQ(cursor(), url(QStringLiteral("Loops.mod")));
}

// Return on a sample opens it in the editor, as its preview's Edit button does, and selects it.
TEST_F(VersionPanelListKeysTest, ReturnOnASampleOpensItInTheEditor)
{
    // Collects the urls handed to the opener, so both the file and the number of openings can be
    // checked.
    QStringList opened;
    rig.session.setSampleEditorOpener(
        [&](const SampleEditorRequest &request) { opened.append(request.url); });
    cursorOn(QStringLiteral("kick.wav"));
    EXPECT_TRUE(rig.press(Qt::Key_Return));
    EXPECT_EQ(opened, QStringList{url(QStringLiteral("kick.wav"))});
    ASSERT_TRUE(rig.session.selectedNode());
    EXPECT_EQ(rig.session.selectedNode()->name, "kick.wav");
    cursorOn(QStringLiteral("notes.txt"));
    // Return is still taken on a text file, but the opener is not called: the list of opened urls
    // stays at the one from kick.wav.
    EXPECT_TRUE(rig.press(Qt::Key_Return));
    EXPECT_EQ(opened.size(), 1) << "no sample";
}

TEST_F(VersionPanelListKeysTest, WhileSearchingRightOnAFolderAndLeftAreIgnored)
{
    // A filter alone counts as searching, with no text typed. Left is therefore ignored here,
    // though at the top it would otherwise ask for the sidebar.
    rig.session.search().setSearchFilter(BrowseSearchFilter::other);
    ASSERT_TRUE(waitUntil([&] { return rig.list->model().rowCount() > 0; }));
    const int requests = rig.session.focusRequestCount();
    EXPECT_FALSE(rig.press(Qt::Key_Left));
    EXPECT_EQ(rig.session.focusRequestCount(), requests);
    rig.session.search().setSearchFilter(BrowseSearchFilter::all);
    // snare.wav has the word in its folder's name and not in its own, so the folder and the file
    // inside it are both hits.
    rig.session.search().setSearchQuery(QStringLiteral("drums"));
    ASSERT_TRUE(waitUntil([&] {
        return rig.names() == QStringList{"Drums", "snare.wav"};
    })) << rig.names().join(',').toStdString()
        << " block " << int(rig.list->block());
    rig.session.setCursorID(url(QStringLiteral("Drums")));
    // Right would enter this folder in the plain list. During a search it is left alone and the
    // path stays empty, while Return on the same row ends the search and opens it.
    EXPECT_FALSE(rig.press(Qt::Key_Right));
    EXPECT_TRUE(rig.session.path().isEmpty());
    EXPECT_TRUE(rig.press(Qt::Key_Return)) << "return opens the hit's folder";
    EXPECT_FALSE(rig.session.search().isSearching());
}

// The search's count is told once as its rows settle after the typing, "No results" too.
TEST_F(VersionPanelListKeysTest, ASettledSearchTellsItsCountOnce)
{
    rig.list->show();
    // Set up before the query is typed, so that no line told on the way is missed.
    test::AnnouncedLines told;
    rig.session.search().setSearchQuery(QStringLiteral("kick"));
    ASSERT_TRUE(waitUntil([&] { return rig.names() == QStringList{"kick.wav"}; }))
        << rig.names().join(',').toStdString();
    // Taking the lines also clears them, so each check sees what was told since the one before. A
    // count told twice would show here as two entries.
    EXPECT_EQ(told.take(), QStringList{"1 result"});
    rig.session.search().setSearchQuery(QStringLiteral("zzz"));
    ASSERT_TRUE(waitUntil([&] { return rig.list->block() == VersionPanelList::Block::noResult; }));
    EXPECT_EQ(told.take(), QStringList{"No results"});
    // Describes the rows again and sends the results signal by hand, as if results had come in
    // with the query unchanged. The list has to notice that this search was told already.
    rig.list->model().redescribe();
    Q_EMIT rig.session.search().searchResultsChanged();
    EXPECT_EQ(told.take(), QStringList{}) << "the same search is not told again";
}

TEST_F(VersionPanelListKeysTest, SpaceAuditionsTheCursorOrTheFirstRowAndLeavesFoldersAlone)
{
    // The first row is a folder: nothing to audition without a cursor.
    EXPECT_FALSE(rig.press(Qt::Key_Space));
    // The folder's name ends like a module's, so the row's kind has to be asked before its suffix.
    cursorOn(QStringLiteral("Loops.mod"));
    EXPECT_FALSE(rig.press(Qt::Key_Space)) << "a folder named like a module";
    cursorOn(QStringLiteral("notes.txt"));
    EXPECT_FALSE(rig.press(Qt::Key_Space)) << "neither a sample nor a chip tune";
    cursorOn(QStringLiteral("kick.wav"));
    // Taken with Ctrl held and as a repeat too, so neither a modifier nor a held key turns Space
    // away.
    EXPECT_TRUE(rig.press(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "), true));
    EXPECT_EQ(rig.session.audition().auditionURL(), url(QStringLiteral("kick.wav")));

    // In a folder whose first row is a sample, Space without a cursor takes that row.
    rig.show(tree.path(QStringLiteral("Music/Drums")));
    rig.session.setCursorID(std::nullopt);
    EXPECT_TRUE(rig.press(Qt::Key_Space));
    // Space moves the cursor to the row it picked, so the next key goes on from the sample that is
    // heard.
    EXPECT_EQ(cursor(), rig.node(QStringLiteral("snare.wav")).url);
    EXPECT_EQ(rig.session.audition().auditionURL(), rig.node(QStringLiteral("snare.wav")).url);
}

// The list with a sound server of its own, which ends after the session's player.
class VersionPanelListSoundTest : public test::PulseServerFirst, public VersionPanelListKeysTest
{
};

// Space on the cursor's row decides from what the player does, as the preview's play button
// does: a row whose play ended (stopped by Space, or not started because the sound server did
// not answer) plays again, and a row the preview's button plays stops.
TEST_F(VersionPanelListSoundTest, SpacePlaysOrStopsTheRowByWhatThePlayerDoes)
{
    // Skips where no sound server could be started, with the reason it gives, as nothing below
    // could play.
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    // The count may already hold calls from an earlier test, so the waits below compare with this
    // value and not with zero.
    const int leftBefore = audioCallsLeftBehind();
    const QString kick = url(QStringLiteral("kick.wav"));
    // Replaces the four bytes with sound that can be played. Its 44100 * 30 frames last 30
    // seconds, long enough not to run out by itself between the checks.
    ASSERT_TRUE(test::writeSoundFile(kick, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    AudioPlayerService &player = rig.session.audition().player();
    // Both halves are needed: after a failed start the player still names the file though it is
    // not playing.
    const auto playsKick = [&] { return player.isPlaying() && player.currentURL() == kick; };
    cursorOn(QStringLiteral("kick.wav"));

    const struct {
        const char *name;
        std::function<void()> before;
        bool plays; // after Space
    } cases[] = {
        // First: the engine has opened no stream yet, so the play asks the stopped server.
        {"after a start the sound server did not answer",
         [&] {
             ::kill(static_cast<pid_t>(server.pid()), SIGSTOP);
             {
                 // Lives in a block of its own, so it is gone before the waits for the server's
                 // recovery begin.
                 test::HeldAudioProbe probe;
                 // The press counts as taken although the play cannot start: the failure comes
                 // later, as the player's error.
                 EXPECT_TRUE(rig.press(Qt::Key_Space));
                 EXPECT_TRUE(waitUntil([&] { return player.playError().has_value(); }));
                 EXPECT_FALSE(player.isPlaying());
                 EXPECT_EQ(player.currentURL(), kick) << "the failed file stays named";
                 ::kill(static_cast<pid_t>(server.pid()), SIGCONT);
             }
             // The server answers again once the calls given up on have returned, and the
             // message goes.
             EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
             EXPECT_TRUE(waitUntil([&] { return !player.playError(); }))
                 << player.playError().value_or(QString()).toStdString();
         },
         true},
        {"after a stop by Space",
         [&] {
             // The first press starts the sound and the second stops it. The press after before()
             // is then the third on the same row, and has to start it again.
             EXPECT_TRUE(rig.press(Qt::Key_Space));
             EXPECT_TRUE(playsKick());
             EXPECT_TRUE(rig.press(Qt::Key_Space));
             EXPECT_FALSE(player.isPlaying());
         },
         true},
        {"while the preview's play button plays it", [&] { player.toggle(kick); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends what the last case left on, so that each one sets up its own state.
        rig.session.audition().endAudition();
        c.before();
        // The same key in every case, with the outcome set by the player: in the last one the
        // sound was started through toggle, not by Space, and this press has to stop it.
        EXPECT_TRUE(rig.press(Qt::Key_Space));
        EXPECT_EQ(playsKick(), c.plays);
        // A playback time above zero shows that sound is really moving, which isPlaying alone does
        // not. The condition keeps a case that failed above from also waiting out its time here.
        if (c.plays && playsKick()) {
            EXPECT_TRUE(waitUntil([&] { return playsKick() && player.playbackTime() > 0; }))
                << "it sounds";
        }
    }
    // Stops the sound and lets the audio calls return while the server is still there to answer
    // them.
    player.stop();
    EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
}

// The sound device goes away under an audition: audition ends at that failure, whose message
// stays, so the next rows the keys land on do not fail each in turn.
TEST_F(VersionPanelListSoundTest, AuditionEndsWhenThereIsNoDeviceToPlayOn)
{
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    const int leftBefore = audioCallsLeftBehind();
    // Points ALSA at a configuration file of the test's own and JACK at a server name made up for
    // it. Without both, the player could move to another device of the machine when the sound
    // server goes, and the failure would not come.
    const QString noDevices = tree.writeFile(QStringLiteral("alsa.conf"));
    const test::ScopedEnv alsa("ALSA_CONFIG_PATH", QFile::encodeName(noDevices));
    const test::ScopedEnv jack("JACK_DEFAULT_SERVER", "quillo-test-no-server");
    const QString kick = url(QStringLiteral("kick.wav"));
    ASSERT_TRUE(test::writeSoundFile(kick, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    AudioPlayerService &player = rig.session.audition().player();
    cursorOn(QStringLiteral("kick.wav"));
    EXPECT_TRUE(rig.press(Qt::Key_Space));
    ASSERT_TRUE(player.isPlaying());
    // Checked before the server goes, so that audition found off later was ended by the failure.
    ASSERT_TRUE(rig.session.audition().isAuditionOn());

    // Ends the server for good, unlike the pause in the test above, so the player runs out of
    // devices and does not merely wait.
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return player.playError().has_value(); }));
    EXPECT_EQ(player.playError(), AudioPlayerService::kNoDevice);
    EXPECT_FALSE(rig.session.audition().isAuditionOn());
    // Moves off the sample and back, so that landing on it is a real change of cursor. With
    // audition still on, that would try to play again and fail again.
    cursorOn(QStringLiteral("notes.txt"));
    cursorOn(QStringLiteral("kick.wav"));
    EXPECT_FALSE(player.isPlaying()) << "landing on a sample plays nothing";
    player.stop();
    EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
}

TEST_F(VersionPanelListKeysTest, ReturnOpensTheCursorRow)
{
    EXPECT_FALSE(rig.press(Qt::Key_Return)) << "no cursor";
    cursorOn(QStringLiteral("notes.txt"));
    // Clears the selection first, so the node found below can have come from Return alone.
    rig.session.setSelectedNode(std::nullopt);
    EXPECT_TRUE(rig.press(Qt::Key_Return, Qt::AltModifier));
    ASSERT_TRUE(rig.session.selectedNode());
    EXPECT_EQ(rig.session.selectedNode()->name, "notes.txt");
    EXPECT_TRUE(rig.session.path().isEmpty());
    cursorOn(QStringLiteral("Drums"));
    // The keypad's Enter is a key code of its own in Qt, so it needs its own check beside Return.
    EXPECT_TRUE(rig.press(Qt::Key_Enter));
    EXPECT_EQ(rig.session.path().size(), 1);
}

// Assistive technology reads the cursor's row as the selected and current row, wherever the
// keys take it: into a folder by Return, then down, to the end and to the start.
TEST_F(VersionPanelListKeysTest, TheKeysMoveTheRowAssistiveTechnologyReadsAsSelected)
{
    // Two more samples, so that the folder has a middle row as well as two ends. They are written
    // before the folder is entered.
    tree.writeFile(QStringLiteral("Music/Drums/hat.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Music/Drums/tom.wav"), "RIFF");
    rig.show(tree.path(QStringLiteral("Music"))).show();
    // What the view's accessible rows read as selected comes from its selection model.
    const auto selected = [&] {
        QStringList names;
        for (const QModelIndex &index : rig.list->listView()->selectionModel()->selectedIndexes())
            names << index.data().toString();
        return names;
    };
    const auto current = [&] { return rig.list->listView()->currentIndex().data().toString(); };

    cursorOn(QStringLiteral("Drums"));
    EXPECT_EQ(selected(), QStringList{"Drums"});
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(rig.list->listView());
    ASSERT_TRUE(view);
    // The view's accessible children are counted by row, so the row number finds the child. The
    // cursor alone must mark it as both selected and focused, before any key is pressed.
    const QAccessible::State drums = view->child(rig.row(QStringLiteral("Drums")))->state();
    EXPECT_TRUE(drums.selected && drums.focused);
    EXPECT_TRUE(rig.press(Qt::Key_Return));
    // Four rows: ".." and the three samples hat, snare and tom.
    ASSERT_TRUE(waitUntil([&] { return rig.names().size() == 4; }));
    EXPECT_EQ(selected(), QStringList{"hat.wav"}) << "on the first row inside";
    const struct {
        int key;
        const char *to;
    } steps[] = {{Qt::Key_Down, "snare.wav"},
                 {Qt::Key_End, "tom.wav"},
                 {Qt::Key_Home, "hat.wav"},
                 {Qt::Key_End, "tom.wav"},
                 {Qt::Key_Up, "snare.wav"}};
    // The steps run on from hat.wav, each from where the last one ended. Home goes to the first
    // file and not to "..", and the last Up, from tom.wav, lands on snare.wav.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.to);
        EXPECT_TRUE(rig.press(step.key));
        EXPECT_EQ(cursor(), url(QString::fromUtf8(step.to)));
        // Compared as a whole list, so a row left selected behind the cursor fails the check too.
        EXPECT_EQ(selected(), QStringList{step.to});
        EXPECT_EQ(current(), step.to);
    }
    EXPECT_FALSE(rig.press(Qt::Key_End, Qt::ShiftModifier)) << "with modifiers it travels on";
}

TEST_F(VersionPanelListKeysTest, EscapeStopsAuditionOnlyWhenThereIsSomethingToStop)
{
    EXPECT_FALSE(rig.press(Qt::Key_Escape)) << "audition off, nothing playing";
    EXPECT_FALSE(rig.overrides(Qt::Key_Escape));
    // Audition being on is enough for Escape to have something to stop, even with no sound
    // playing.
    rig.session.audition().setAuditionOn(true);
    // The claim is asked before the press, because the press turns audition off and with it the
    // reason to claim the key.
    EXPECT_TRUE(rig.overrides(Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_TRUE(rig.press(Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_FALSE(rig.session.audition().isAuditionOn());
}

TEST_F(VersionPanelListKeysTest, TheAddToSetKeyTakesShiftButNoOtherModifier)
{
    cursorOn(QStringLiteral("kick.wav"));
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool taken;
    } cases[] = {{Qt::NoModifier, true},
                 {Qt::ShiftModifier, true},
                 {Qt::ControlModifier, false},
                 {Qt::AltModifier, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        // Claim and press are held to the same answer: a key claimed but not acted on would be
        // lost, and one acted on but not claimed could go to a shortcut first.
        EXPECT_EQ(rig.overrides(Qt::Key_F, c.modifiers, QStringLiteral("f")), c.taken);
        EXPECT_EQ(rig.press(Qt::Key_F, c.modifiers, QStringLiteral("f")), c.taken);
    }
}

TEST_F(VersionPanelListKeysTest, RevealIsCtrlShiftRExactlyOnAFileThatCanBeShown)
{
    cursorOn(QStringLiteral("notes.txt"));
    const struct {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool taken;
    } cases[] = {
        {"plain R", {}, false, false},
        {"Shift+R", Qt::ShiftModifier, false, false},
        {"Ctrl+R", Qt::ControlModifier, false, false},
        {"Ctrl+Shift+Alt+R", Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false,
         false},
        {"Ctrl+Shift+R held", Qt::ControlModifier | Qt::ShiftModifier, true, false},
        {"Ctrl+Shift+R", Qt::ControlModifier | Qt::ShiftModifier, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand and passed to keyAction, so the cases ask whether the key would be taken
        // without pressing it. A held key is refused here, unlike the arrows, so one long press
        // does not reveal the file over and over.
        QKeyEvent event(QEvent::ShortcutOverride, Qt::Key_R, c.modifiers, QStringLiteral("r"),
                        c.repeat);
        EXPECT_EQ(bool(rig.list->keyAction(event)), c.taken);
    }
    // The file is gone by the time the key is pressed: the session says so in a toast.
    QFile::remove(url(QStringLiteral("notes.txt")));
    // The row is still listed, so the key is taken and the missing file comes to light when the
    // reveal is tried.
    EXPECT_TRUE(rig.press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(
        waitUntil([&] { return rig.session.sets().setToast() == QStringLiteral("NOT FOUND"); }));
}

TEST_F(VersionPanelListKeysTest, RevealIgnoresAFileOnlyTheCachesHold)
{
    const QString cached = test::VersionPanelListRig::cachedFolder();
    // The rows of this folder can be listed and hold the cursor like others, though left.wav has
    // no file behind it to show.
    rig.show(cached);
    cursorOn(QStringLiteral("left.wav"));
    EXPECT_FALSE(rig.overrides(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(rig.press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier));
}

TEST_F(VersionPanelListKeysTest, FocusGivesTheListTheKeysAndAFocusRequestPutsTheCursorOnTop)
{
    rig.list->show();
    rig.list->activateWindow();
    // A widget has the keyboard focus just in an active window, so without this wait the hasFocus
    // checks below could fail for reasons outside the list.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.list.get(), test::kEventWaitMs));
    rig.list->listView()->clearFocus();
    EXPECT_FALSE(rig.session.keysIn());
    // Starts after clearFocus, so it counts the changes the requests bring and not the one that
    // set up the test.
    QSignalSpy focus(rig.list.get(), &VersionPanelList::listFocusChanged);

    rig.session.requestFocus(BrowseFocusRequest::sidebar);
    EXPECT_FALSE(rig.list->listView()->hasFocus()) << "a request for the sidebar";
    // The rows made current on the way, each with whether the list held the focus: a reader
    // hears each of those it held.
    QStringList current;
    // Connected before the request, and the focus is read inside the signal: what matters is
    // whether the list had it at the moment the row changed. An entry reads "Drums focused" or
    // just "Drums".
    QObject::connect(rig.list->listView()->selectionModel(), &QItemSelectionModel::currentChanged,
                     rig.list.get(), [&](const QModelIndex &index) {
                         current << (index.isValid() ? index.data().toString()
                                                     : QStringLiteral("none")) +
                                        (rig.list->listView()->hasFocus() ? " focused" : "");
                     });
    rig.session.requestFocus(BrowseFocusRequest::list);
    EXPECT_TRUE(rig.list->listView()->hasFocus());
    EXPECT_EQ(rig.session.keysIn(), BrowseFocusRequest::list);
    EXPECT_EQ(cursor(), url(QStringLiteral("Drums"))) << "no cursor: the first row";
    // Only the cursor's row, and heard once.
    EXPECT_LE(current.filter(" focused").size(), 1) << current.join(", ").toStdString();
    // No focused entry at all is fine as well: the row may be made current before the focus
    // arrives. A passing "none" or another row is not.
    for (const QString &row : std::as_const(current))
        EXPECT_TRUE(row.startsWith("Drums")) << current.join(", ").toStdString();
    ASSERT_EQ(focus.size(), 1);
    EXPECT_TRUE(focus.at(0).at(0).toBool());

    const auto *rows = qobject_cast<BrowseFileRowDelegate *>(rig.list->listView()->itemDelegate());
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->isPaneActive());
    // The rows are drawn as inactive while the sidebar has the keys. With the keys in neither pane
    // they stay active, so having no keys itself is not what dims the list.
    rig.session.setKeysIn(BrowseFocusRequest::sidebar, true);
    EXPECT_FALSE(rows->isPaneActive()) << "the sidebar has the keys";
    rig.session.setKeysIn(BrowseFocusRequest::sidebar, false);
    EXPECT_TRUE(rows->isPaneActive()) << "neither pane has them";

    cursorOn(QStringLiteral("kick.wav"));
    // Gives up the focus but not the cursor, so the request that follows meets a list with a row
    // already chosen and must not jump to the top.
    rig.list->listView()->clearFocus();
    EXPECT_FALSE(rig.session.keysIn());
    rig.session.requestFocus(BrowseFocusRequest::list);
    EXPECT_EQ(cursor(), url(QStringLiteral("kick.wav"))) << "a cursor stays where it is";
}

TEST(VersionPanelListScrollTest, TheCursorIsScrolledIntoViewAndRowsFitBesideTheScrollBar)
{
    // Uses a rig of its own, as the fixture's four rows would not need to scroll.
    test::VersionPanelListRig rig;
    // The numbers are padded to two digits, tone00 to tone39, so that order by name is also order
    // by number and tone30 stands well below the first screenful.
    for (int i = 0; i < 40; ++i)
        rig.tree.writeFile(QStringLiteral("Many/tone%1.wav").arg(i, 2, 10, QChar(u'0')), "RIFF");
    VersionPanelList &list = rig.show(rig.tree.path(QStringLiteral("Many")));
    list.resize(600, 200);
    list.show();
    // The view has its real sizes once the window is exposed; the rectangles measured below depend
    // on them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, test::kEventWaitMs));
    QListView &view = *list.listView();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    rig.session.moveCursor(rig.node(QStringLiteral("tone30.wav")));
    // A plain index holds as long as the rows do not change, and nothing after this point changes
    // them.
    const QModelIndex row = list.model().index(rig.row(QStringLiteral("tone30.wav")));
    // The rectangle is in the viewport's coordinates, so a negative top means the row is cut off
    // above. Both bottoms are the last pixel row inside, hence the comparison with equality
    // allowed.
    const auto inView = [&] {
        const QRect rect = view.visualRect(row);
        return rect.top() >= 0 && rect.bottom() <= view.viewport()->rect().bottom();
    };
    EXPECT_TRUE(waitUntil(inView)) << view.verticalScrollBar()->value();
    EXPECT_EQ(view.visualRect(row).width(), view.viewport()->width())
        << "the rows give the scroll bar its room";
    // The least scrolling brings the row in at the bottom edge.
    EXPECT_EQ(view.visualRect(row).bottom(), view.viewport()->rect().bottom());
    const int scrolled = view.verticalScrollBar()->value();
    // Losing the cursor must not move the list: with no row to show, the reader's place is kept.
    rig.session.setCursorID(std::nullopt);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
}

} // namespace
} // namespace quillo

namespace quillo {
namespace {

// The folder read again (a file copied in or removed, a file grown) keeps the rows that stay,
// and a new width lays them out again as they are: the cursor's row stays current and the list
// makes no row current on the way, which a reader would hear as the focus moving there again
// with no key pressed.
TEST_F(VersionPanelListKeysTest, AFolderReadAgainOrANewWidthKeepsTheCurrentRow)
{
    rig.list->show();
    // The list has to hold the real focus here, since a change of current row is heard just while
    // it does.
    rig.list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.list.get(), test::kEventWaitMs));
    cursorOn(QStringLiteral("kick.wav"));
    rig.session.requestFocus(BrowseFocusRequest::list);
    QListView *view = rig.list->listView();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    QAccessibleInterface *files = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(files);

    // The steps build on each other's files: hat.wav comes in with the first and goes with the
    // third, zap.wav stays to the end. Their order is part of the expected rows.
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList rows;
        // The size in bytes that shows the new reading has arrived: 4 for the text RIFF, 5000 once
        // the file has grown.
        qint64 kickSize;
        bool reread = true;
    } cases[] = {
        {"a file copied in above the cursor",
         [&] { tree.writeFile(QStringLiteral("Music/hat.wav"), "RIFF"); },
         {"Drums", "Loops.mod", "hat.wav", "kick.wav", "notes.txt"},
         4},
        {"a file copied in below it",
         [&] { tree.writeFile(QStringLiteral("Music/zap.wav"), "RIFF"); },
         {"Drums", "Loops.mod", "hat.wav", "kick.wav", "notes.txt", "zap.wav"},
         4},
        {"files removed above and below it",
         [&] {
             QFile::remove(tree.path(QStringLiteral("Music/hat.wav")));
             QFile::remove(tree.path(QStringLiteral("Music/notes.txt")));
         },
         {"Drums", "Loops.mod", "kick.wav", "zap.wav"},
         4},
        {"its own file grown",
         [&] { tree.writeFileOfSize(QStringLiteral("Music/kick.wav"), 5000); },
         {"Drums", "Loops.mod", "kick.wav", "zap.wav"},
         5000},
        {"the list narrowed",
         [&] { rig.list->resize(500, 400); },
         {"Drums", "Loops.mod", "kick.wav", "zap.wav"},
         5000,
         false},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        QAccessibleInterface *row = files->focusChild();
        ASSERT_TRUE(row);
        // Makes sure that the reader starts each step on kick.wav, so that the checks after the
        // change compare with a known row.
        ASSERT_EQ(row->text(QAccessible::Name), rig.list->model()
                                                    .index(rig.row(QStringLiteral("kick.wav")))
                                                    .data(Qt::AccessibleTextRole)
                                                    .toString());
        // A reset of the model would make the view forget its current row, so the rows must be
        // changed by inserting, removing and updating them. The count is compared after the
        // change.
        const int resets = rig.list->model().resetCount();
        // Made anew for each step, so its count starts at zero just before the change.
        QSignalSpy current(view->selectionModel(), &QItemSelectionModel::currentChanged);
        step.change();
        // The folder is read again on request, so the step does not depend on when a change on
        // disk is noticed. The narrowed list has nothing new to read.
        if (step.reread)
            rig.session.browser()->rereadFolders(rig.session.path());
        // All three conditions are needed to know that a step has settled. Growing the file leaves
        // the names as they were, so there the size tells; narrowing changes neither, so there the
        // row's width against the viewport tells.
        ASSERT_TRUE(waitUntil([&] {
            return rig.names() == step.rows &&
                   rig.node(QStringLiteral("kick.wav")).fileSize == step.kickSize &&
                   view->visualRect(view->currentIndex()).width() == view->viewport()->width();
        })) << rig.names().join(u',').toStdString();
        EXPECT_EQ(current.size(), 0) << "a row made current while the list has the keys";
        EXPECT_EQ(rig.list->model().resetCount(), resets);
        // The number of the row may change while the row stays current: kick.wav moves from 2 to 3
        // when hat.wav comes in above it, and back to 2 when that file is removed.
        EXPECT_EQ(view->currentIndex().row(), rig.row(QStringLiteral("kick.wav")));
        EXPECT_EQ(cursor(), url(QStringLiteral("kick.wav")));
        // Asked for again, not reused from before the change, to see what a reader would be given
        // now.
        QAccessibleInterface *now = files->focusChild();
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->isValid());
        EXPECT_EQ(now->text(QAccessible::Name),
                  view->currentIndex().data(Qt::AccessibleTextRole).toString());
    }
    // Keeping a row must not keep its old text: after the growth the size shown has to match the
    // node's 5000 bytes.
    EXPECT_EQ(rig.list->model()
                  .index(rig.row(QStringLiteral("kick.wav")))
                  .data(BrowseFileRowDelegate::SizeTextRole),
              browseSizeText(rig.node(QStringLiteral("kick.wav"))))
        << "a row kept is described as read now";
}

} // namespace
} // namespace quillo
