/*
 * Tests how a browsing session moves: the cursor over rows, the path into folders, archives and
 * modules, and the audition that follows the cursor. Most tests drive one session whose archive
 * and module services are fakes that count their calls and can be held at a gate, so the state
 * during a read can be checked. A result comes back from a worker, so a test closes the gate,
 * starts an opening, looks at the state, opens the gate and waits. One test uses the installed
 * services with a real ZIP, and one plays real sound.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/LibzipArchives.h"
#include "support/PulseServer.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include "FileNodes.h"
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quillo {
namespace {

using test::entry;
using test::Gate;
using test::TestTree;
using test::waitUntil;

// Member order matters here: each member uses ones declared before it, and the model comes last
// because its initializer calls dependencies(), which hands out the store and captures this
// object. Destruction runs the other way, so the model goes while the things it uses are still
// there.
class BrowseNavigationTest : public ::testing::Test
{
protected:
    // First, so that a test's server ends after the model's player.
    std::optional<test::PulseServer> sound;
    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    Gate gate;
    // Atomic because the fakes may count on a worker thread while the test reads the number.
    std::atomic<int> archiveOpenings{0};
    std::atomic<int> moduleExtractions{0};
    // What the fake archive opening answers: the folder it "extracted" into, or a failure.
    QString archiveFolder;
    // Set or cleared while no opening is running, since the fake reads it after the gate without a
    // lock.
    std::optional<QString> archiveFailure;
    std::vector<ExtractedSample> moduleSamples;
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};

    // A test that ends early at an ASSERT may leave a worker held at the gate. Opening it lets
    // that work end before the members are destroyed.
    void TearDown() override { gate.open(); }

    // Builds a new set on each call, but all of them share this fixture's store, gate, counters
    // and prepared answers. A second session made in a test is therefore counted together with the
    // model.
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        BrowseSessionViewModel::ChipServices chip;
        chip.openArchive = [this](const QString &, const QStringList &) {
            // The gate comes before the count, so a raised count means that the opening has got
            // through.
            gate.pass();
            ++archiveOpenings;
            if (archiveFailure)
                throw ChipTuneService::Failure(*archiveFailure);
            // A successful opening carries a notice about a skipped file as well, so tests can
            // check that the notice reaches the session.
            return BrowseSessionViewModel::ChipServices::OpenedArchive{
                archiveFolder, QStringLiteral("1 FILE SKIPPED: LINK")};
        };
        chip.extractModuleSamples = [this](const QString &) {
            gate.pass();
            ++moduleExtractions;
            return moduleSamples;
        };
        made.chip = std::move(chip);
        return made;
    }

    // Adds the folder "Shown" of this computer to the store and shows it once it is found.
    void showIn(BrowseSessionViewModel &session)
    {
        const MacFolder folder{QUuid::createUuid(), tree.path(QStringLiteral("Shown")), {}};
        macFolders.append(folder);
        ASSERT_TRUE(
            waitUntil([&] { return session.sidebar().resolvedMacFolders().contains(folder.id); }));
        session.openMacFolder(folder, BackupSet{});
    }

    // Shows the folder "Shown" of this computer, with a WAV, an archive and a module in it.
    void showFolder()
    {
        tree.writeFile(QStringLiteral("Shown/a.wav"), "RIFF");
        tree.writeFile(QStringLiteral("Shown/pack.zip"), "PK");
        tree.writeFile(QStringLiteral("Shown/more.lha"), "-lh5-");
        tree.writeFile(QStringLiteral("Shown/song.mod"), "M.K.");
        showIn(model);
        ASSERT_TRUE(waitUntil([&] { return !model.isReadingFolder(); }));
    }

    // Reports a missing row as a failure and returns an empty node, so the test goes on to its
    // later checks. It looks at the current level, so the session must be at the level that holds
    // the name.
    FileNode shown(const QString &name) const
    {
        for (const FileNode &node : model.currentNodes()) {
            if (node.name == name)
                return node;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }

    // Keeps the order of the rows, which the tests compare as well.
    QStringList currentNames() const
    {
        QStringList names;
        for (const FileNode &node : model.currentNodes())
            names << node.name;
        return names;
    }
};

// Three fixed rows for tests of the cursor alone. stepCursor takes its rows as an argument, so
// they need not be the ones the session shows.
const QList<FileNode> &rows()
{
    static const QList<FileNode> list{entry(QStringLiteral("/v/a.wav")),
                                      entry(QStringLiteral("/v/b.wav")),
                                      entry(QStringLiteral("/v/c.wav"))};
    return list;
}

TEST_F(BrowseNavigationTest, StepsTheCursorWithoutWrapping)
{
    // Without a cursor, a step down enters at the first row and a step up at the last. A step too
    // far stops at the end: from row 2, a delta of 3 aims at 5 and lands on 2, and still counts as
    // moved. A delta of 0 or an empty list answers false and leaves the cursor alone.
    const struct {
        const char *name;
        std::optional<int> from;
        int delta;
        QList<FileNode> nodes;
        bool moved;
        std::optional<QString> cursor;
    } cases[] = {
        {"down without a cursor", {}, 1, rows(), true, QStringLiteral("/v/a.wav")},
        {"up without a cursor", {}, -1, rows(), true, QStringLiteral("/v/c.wav")},
        {"down past the end", 2, 3, rows(), true, QStringLiteral("/v/c.wav")},
        {"up past the start", 1, -5, rows(), true, QStringLiteral("/v/a.wav")},
        {"one down", 0, 1, rows(), true, QStringLiteral("/v/b.wav")},
        {"no step", 1, 0, rows(), false, QStringLiteral("/v/b.wav")},
        {"no rows", 1, 1, {}, false, QStringLiteral("/v/b.wav")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.moveCursor(c.from ? std::optional<FileNode>(rows()[*c.from]) : std::nullopt);
        EXPECT_EQ(model.stepCursor(c.delta, c.nodes), c.moved);
        EXPECT_EQ(model.cursorID(), c.cursor);
        // The row marks hold the cursor a second time, and the two must agree after each step.
        EXPECT_EQ(model.rowMarks().cursorID(), c.cursor);
    }
}

TEST_F(BrowseNavigationTest, FindsTheCursorRowByURLWhenTheHintIsStale)
{
    // Two steps go from no cursor to row 0 and then to row 1, b.wav, which leaves the hint at 1.
    ASSERT_TRUE(model.stepCursor(1, rows()));
    ASSERT_TRUE(model.stepCursor(1, rows()));
    EXPECT_EQ(model.cursorIndexHint(), 1);
    // In the new order b.wav is at 2, and the hint of 1 points to a.wav. The step up must start
    // from 2 and reach a.wav; started from the stale hint it would reach c.wav.
    const QList<FileNode> reordered{rows()[2], rows()[0], rows()[1]};
    EXPECT_EQ(model.cursorIndex(reordered), 2);
    // A cursor whose row is not in the list has no index, even though the list has rows.
    EXPECT_FALSE(model.cursorIndex({rows()[0]}));
    ASSERT_TRUE(model.stepCursor(-1, reordered));
    EXPECT_EQ(model.cursorID(), QStringLiteral("/v/a.wav"));
}

TEST_F(BrowseNavigationTest, TheCursorSelectsFilesOnceAndLeavesFoldersUnselected)
{
    QSignalSpy selections(&model, &BrowseSessionViewModel::selectedNodeChanged);
    const FileNode file = rows()[0];
    const FileNode folder = entry(QStringLiteral("/v/Drums"), true);
    // Gives the cursor move a preview to drop.
    model.setPreviewOverride(rows()[2]);
    model.moveCursor(file);
    model.moveCursor(file);
    EXPECT_EQ(selections.size(), 1) << "the selected file is not selected again";
    EXPECT_EQ(model.rowMarks().selectedID(), file.url);
    EXPECT_FALSE(model.previewOverride());

    // Losing the cursor ends the audition mark but keeps the selected file; moving to a folder, as
    // below, clears the selection.
    model.moveCursor(std::nullopt);
    EXPECT_FALSE(model.cursorID());
    EXPECT_FALSE(model.audition().auditionURL());
    EXPECT_EQ(model.selectedNode(), file) << "no cursor keeps the selection";

    model.moveCursor(folder);
    EXPECT_FALSE(model.selectedNode());
    EXPECT_FALSE(model.rowMarks().selectedID());
    EXPECT_EQ(model.cursorID(), folder.url);
}

TEST_F(BrowseNavigationTest, PathEditsAndTheScopeThatFollowsThem)
{
    const FileNode songs = entry(QStringLiteral("/v/Songs"), true);
    const FileNode drums = entry(QStringLiteral("/v/Songs/Drums"), true);
    const FileNode kicks = entry(QStringLiteral("/v/Songs/Drums/Kicks"), true);
    // The level counts breadcrumbs from 0, so level 1 keeps two folders. A level beyond the end
    // keeps the whole path: 7 still gives 3.
    const struct {
        int level;
        qsizetype kept;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        model.goToTop();
        // The scope is set by the path: the whole backup at the top, this folder once one is open.
        EXPECT_EQ(model.search().searchScope(), BrowseSearchScope::wholeBackup);
        for (const FileNode &folder : {songs, drums, kicks})
            model.openNode(folder);
        EXPECT_EQ(model.search().searchScope(), BrowseSearchScope::thisFolder);
        // Places a cursor so that the jump has one to clear. It goes even when the level keeps all
        // three folders.
        model.stepCursor(1, rows());
        model.jumpToBreadcrumb(c.level);
        EXPECT_EQ(model.path().size(), c.kept);
        EXPECT_FALSE(model.cursorID()) << "a new level starts without a cursor";
    }
    // The last case left all three folders open, so the deepest is taken off first. At the top
    // there is nothing to take, and popPath gives no value.
    EXPECT_EQ(model.popPath(), kicks);
    EXPECT_EQ(model.path(), (QList<FileNode>{songs, drums}));
    model.goToTop();
    EXPECT_FALSE(model.popPath());
}

TEST_F(BrowseNavigationTest, ADoubleClickOpensAnArchiveAndTheCursorWaitsForItsRows)
{
    showFolder();
    archiveFolder = tree.mkdir(QStringLiteral("Extracted/pack"));
    tree.writeFile(QStringLiteral("Extracted/pack/one.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Extracted/pack/two.wav"), "RIFF");
    const FileNode pack = shown(QStringLiteral("pack.zip"));

    // The second argument is the number of clicks: one selects the row, two open it.
    model.openRow(pack, 1);
    EXPECT_EQ(model.selectedNode(), pack) << "a single click selects";
    EXPECT_TRUE(model.path().isEmpty());

    // Held at the gate, the opening cannot end before the checks below, which need the time when
    // the path has changed but the rows have not come.
    gate.close();
    model.openRow(pack, 2);
    EXPECT_EQ(model.path(), QList<FileNode>{pack});
    EXPECT_TRUE(model.isReadingFolder());
    EXPECT_FALSE(model.cursorID());
    // The request for a cursor is remembered and met when the rows arrive, on the first of them.
    EXPECT_TRUE(model.cursorOnArrival());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return model.cursorID().has_value(); }));
    EXPECT_EQ(currentNames(), QStringList({QStringLiteral("one.wav"), QStringLiteral("two.wav")}));
    EXPECT_EQ(model.cursorID(), model.currentNodes().first().url);
    EXPECT_EQ(model.currentOpenNotice(), QStringLiteral("1 FILE SKIPPED: LINK"));
    EXPECT_EQ(archiveOpenings.load(), 1);

    // A cursor the user placed while the rows were read stays.
    model.goToTop();
    gate.close();
    model.openRow(shown(QStringLiteral("more.lha")), 2);
    EXPECT_TRUE(model.cursorOnArrival());
    // Moving the cursor during the read withdraws that request. The row used is not one of the
    // archive's, so a cursor set on arrival would show as a different path.
    model.moveCursor(rows()[1]);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return archiveOpenings == 2 && !model.cursorOnArrival(); }));
    EXPECT_EQ(model.cursorID(), rows()[1].url);
}

// A click on the shown folder or version in the sidebar leaves an archive opened in it for the
// top of the place; inside plain folders the path stays.
TEST_F(BrowseNavigationTest, AClickOnThePlaceInTheSidebarLeavesAnOpenedArchive)
{
    archiveFolder = tree.mkdir(QStringLiteral("Extracted/pack"));
    tree.writeFile(QStringLiteral("Extracted/pack/one.wav"), "RIFF");
    // Made before the folder is shown, so that it is among its rows.
    tree.mkdir(QStringLiteral("Shown/Kits"));
    showFolder();
    const QStringList top = currentNames();
    const MacFolder folder = macFolders.folders().first();
    const BackupVersion version(tree.mkdir(QStringLiteral("Set/backup-2024-01-01-100000")), true);
    tree.writeFile(QStringLiteral("Set/backup-2024-01-01-100000/pack.zip"), "PK");
    // The two kinds of place are opened by different calls but have to treat a second click alike.
    const struct {
        const char *name;
        std::function<void()> open;
    } places[] = {
        {"a folder of this computer", [&] { model.openMacFolder(folder, BackupSet{}); }},
        {"a backup version", [&] { model.selectVersion(version, BackupSet{}); }},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        place.open();
        ASSERT_TRUE(waitUntil([&] { return !model.isReadingFolder(); }));
        // The rows of the place before the archive is opened; the second click has to bring back
        // the same ones.
        const QStringList names = currentNames();
        model.openRow(shown(QStringLiteral("pack.zip")), 2);
        ASSERT_TRUE(waitUntil([&] { return currentNames() == QStringList{"one.wav"}; }));

        place.open();
        // The path is cleared within the call; the rows of the place may need a read, which the
        // next line waits for.
        EXPECT_TRUE(model.path().isEmpty()) << "the archive is left";
        ASSERT_TRUE(waitUntil([&] { return !model.isReadingFolder(); }));
        EXPECT_EQ(currentNames(), names);
    }

    // In a plain folder of the place the path stays.
    model.openMacFolder(folder, BackupSet{});
    ASSERT_TRUE(waitUntil([&] { return !model.isReadingFolder(); }));
    // Kits is a folder on the disk and not an extracted archive, so opening the place again must
    // keep the path of one.
    model.openNode(shown(QStringLiteral("Kits")));
    model.openMacFolder(folder, BackupSet{});
    EXPECT_EQ(model.path().size(), 1);
    EXPECT_TRUE(top.contains(QStringLiteral("Kits")));
}

// The app's own services: a real ZIP is extracted once into the archive cache and its rows are
// its files; opened again, the same folder serves.
TEST(BrowseChipServicesTest, TheInstalledServicesOpenARealZipOnceIntoTheCache)
{
    TestTree tree;
    // Must be set before the archive is opened, as the cache folder is found through it. It also
    // keeps the test out of the user's own cache.
    const test::ScopedEnv cache("XDG_CACHE_HOME", tree.mkdir(QStringLiteral("cache")).toUtf8());
    const QString zip = tree.path(QStringLiteral("pack.zip"));
    // Two plain files, one of them in a subfolder, and a link, which is there to be skipped and to
    // give the summary checked below.
    test::writeLibzipArchive(zip, {{"kit/kick.wav", "RIFF"},
                                   {"snare.wav", "RIFF"},
                                   {"loop", "kick.wav", test::LibzipMember::Kind::link}});
    const auto chip = BrowseSessionViewModel::ChipServices::installed();
    const auto opened = chip.openArchive(zip, {});
    EXPECT_TRUE(opened.folder.startsWith(tree.path(QStringLiteral("cache/Quillo/Archives/"))));
    QFile kick(opened.folder + QStringLiteral("/kit/kick.wav"));
    ASSERT_TRUE(kick.open(QIODevice::ReadOnly));
    EXPECT_EQ(kick.readAll(), "RIFF");
    EXPECT_TRUE(QFileInfo(opened.folder + QStringLiteral("/snare.wav")).isFile());
    EXPECT_FALSE(QFileInfo::exists(opened.folder + QStringLiteral("/loop")));
    EXPECT_TRUE(opened.skippedSummary.has_value());

    // A mark left in the folder shows that the second opening did not extract again.
    QFile mark(opened.folder + QStringLiteral("/mark"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    const auto again = chip.openArchive(zip, {});
    EXPECT_EQ(again.folder, opened.folder);
    // The summary has to come back too, though nothing is extracted this time, so a cached archive
    // still tells what it lacks.
    EXPECT_EQ(again.skippedSummary, opened.skippedSummary);
    EXPECT_TRUE(mark.exists());
}

TEST_F(BrowseNavigationTest, AnArchiveThatFailsShowsWhyAndIsNotBeingRead)
{
    showFolder();
    // Makes the fake throw, and the session must turn that into a text for the level and not into
    // rows.
    archiveFailure = QStringLiteral("THIS ARCHIVE IS DAMAGED");
    const FileNode pack = shown(QStringLiteral("pack.zip"));
    model.openRow(pack, 2);
    ASSERT_TRUE(waitUntil([&] { return model.currentOpenFailure().has_value(); }));
    EXPECT_EQ(model.currentOpenFailure(), QStringLiteral("THIS ARCHIVE IS DAMAGED"));
    // A failure ends the read as well; otherwise the level would go on looking as if it were
    // loading.
    EXPECT_FALSE(model.isReadingFolder());
    EXPECT_FALSE(model.cursorID());

    // Opened again, the old failure goes at once; an empty archive leaves no cursor.
    archiveFailure.reset();
    archiveFolder = tree.mkdir(QStringLiteral("Extracted/empty"));
    model.goToTop();
    // Holds the second opening, so that the cleared failure and the running read can be seen
    // before any result.
    gate.close();
    model.openRow(pack, 2);
    EXPECT_FALSE(model.currentOpenFailure());
    EXPECT_TRUE(model.isReadingFolder());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model.isReadingFolder(); }));
    EXPECT_TRUE(model.currentNodes().isEmpty());
    EXPECT_FALSE(model.cursorID());
}

TEST_F(BrowseNavigationTest, AModuleIsUnpackedAgainOnlyWhenItsSamplesAreGone)
{
    showFolder();
    // Both samples lie in one folder, and it is this folder that openedModules gives for the
    // module.
    for (const char *name : {"01 kick.wav", "02 snare.wav"}) {
        ExtractedSample sample;
        sample.path =
            tree.writeFile(QStringLiteral("ModuleSamples/0123/") + QLatin1String(name), "RIFF");
        moduleSamples.push_back(sample);
    }
    // Goes to the top first, because song.mod is looked up among the current rows. The wait asks
    // for a cursor too, as it is placed once the rows have come.
    const auto open = [&] {
        model.goToTop();
        model.openRow(shown(QStringLiteral("song.mod")), 2);
        return waitUntil([&] { return !model.isReadingFolder() && model.cursorID(); });
    };
    ASSERT_TRUE(open());
    EXPECT_EQ(currentNames(),
              QStringList({QStringLiteral("01 kick.wav"), QStringLiteral("02 snare.wav")}));
    EXPECT_EQ(model.openedModules().value(tree.path(QStringLiteral("Shown/song.mod"))),
              tree.path(QStringLiteral("ModuleSamples/0123")));
    ASSERT_TRUE(open());
    EXPECT_EQ(moduleExtractions.load(), 1) << "the rows of the first opening are shown again";

    // One missing sample out of two is enough to make the kept result unusable.
    ASSERT_TRUE(QFile::remove(moduleSamples[1].path));
    ASSERT_TRUE(open());
    // The fake does not write the file again, so the test looks at the count of extractions and
    // not at the rows.
    EXPECT_TRUE(waitUntil([&] { return moduleExtractions == 2; }));
}

TEST_F(BrowseNavigationTest, ASessionGoneBeforeItsOpeningEndsTakesNothing)
{
    archiveFolder = tree.mkdir(QStringLiteral("Extracted/pack"));
    tree.writeFile(QStringLiteral("Extracted/pack/one.wav"), "RIFF");
    tree.writeFile(QStringLiteral("Shown/pack.zip"), "PK");
    // On the heap, so that the test can end this session at a chosen moment while the fixture's
    // own model lives on.
    auto session =
        std::make_unique<BrowseSessionViewModel>(settings, browseCards.access(), dependencies());
    showIn(*session);
    ASSERT_TRUE(waitUntil([&] { return !session->isReadingFolder(); }));
    gate.close();
    session->openRow(session->currentNodes().first(), 2);
    gate.open();
    // The count rises inside the worker before its result is handed over, so the session can be
    // destroyed while that result is still on its way.
    ASSERT_TRUE(waitUntil([&] { return archiveOpenings == 1; }));
    session.reset();
    // First the workers have to finish, then the events they queued are run. A late result meant
    // for the destroyed session would thus arrive inside this test.
    EXPECT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
}

TEST_F(BrowseNavigationTest, TheCursorAuditionsWhatItLandsOn)
{
    // Placed in the fixture member and not in a local, because the model's player must be gone
    // before its server. Without a usable server the test is skipped.
    test::PulseServer &server = sound.emplace();
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    const QString tone = tree.path(QStringLiteral("Tone.WAV"));
    // Thirty seconds, 1,323,000 frames, so that the tone does not run out by itself while the test
    // checks that it is playing.
    ASSERT_TRUE(test::writeSoundFile(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    // A sound, a file that cannot be played and a chip tune, at rows 0, 1 and 2; the steps below
    // count on this order.
    const QList<FileNode> nodes{entry(tone), entry(tree.writeFile(QStringLiteral("notes.txt"))),
                                entry(tree.writeFile(QStringLiteral("tune.SID")))};

    model.stepCursor(1, nodes);
    EXPECT_FALSE(model.audition().player().isPlaying()) << "audition is off";
    // Clears the cursor, so that the next step down enters at the tone again and does not go on to
    // notes.txt.
    model.goToTop();
    model.audition().setAuditionOn(true);
    model.stepCursor(1, nodes);
    EXPECT_TRUE(model.audition().player().isPlaying());
    EXPECT_EQ(model.audition().auditionURL(), tone);
    // The player is started at once, while the address of what is playing is reported later, hence
    // the wait.
    EXPECT_TRUE(waitUntil([&] { return model.audition().playingURL() == tone; }));
    model.stepCursor(1, nodes);
    EXPECT_FALSE(model.audition().player().isPlaying());
    EXPECT_FALSE(model.audition().auditionURL());
    EXPECT_TRUE(waitUntil([&] { return !model.audition().playingURL(); }));

    // Back to the tone at row 0, then two rows down to the chip tune, passing over the text file.
    model.stepCursor(-1, nodes);
    model.stepCursor(2, nodes);
    EXPECT_FALSE(model.audition().player().isPlaying())
        << "a chip tune stops the file for its preview";
    EXPECT_EQ(model.audition().auditionURL(), tone) << "the preview sets the mark when it starts";

    model.stepCursor(-2, nodes);
    // Playing has to be confirmed here, or the check that turning audition off stops it would
    // prove nothing.
    ASSERT_TRUE(model.audition().player().isPlaying());
    model.audition().setAuditionOn(false);
    EXPECT_FALSE(model.audition().player().isPlaying());
}

} // namespace
} // namespace quillo
