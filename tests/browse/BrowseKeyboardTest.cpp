/*
 * Drives the browse session the way the keyboard does: moving the cursor, opening what it is on,
 * leaving folders and passing the key focus between panes. The folder is real and read
 * asynchronously, so the tests wait for it to settle before they look at rows or the cursor.
 * Archives and modules go through fakes that lead to a prepared folder and sample.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;
using Focus = BrowseSessionViewModel::FocusRequest;

// A folder of this computer with a WAV, a subfolder, an archive, a module, a SID tune and a
// folder named like an archive; the chip services are fakes that unpack at once.
class BrowseKeyboardTest : public ::testing::Test
{
protected:
    BrowseKeyboardTest()
    {
        // Extracted lies beside Shown, not in it, so one.wav can only be reached through the
        // archive or the module. Kit.zip is a real directory despite its name.
        for (const char *file :
             {"Shown/a.wav", "Shown/Sub/b.wav", "Shown/Sub/c.wav", "Shown/pack.zip",
              "Shown/song.mod", "Shown/tune.sid", "Shown/Kit.zip/d.wav", "Extracted/one.wav"})
            tree.writeFile(QLatin1String(file), "RIFF");
        // The fake module service reads this member when it is called, so it may be filled in
        // after the model has been built, but before a module is opened.
        sample.path = tree.path(QStringLiteral("Extracted/one.wav"));
        model.setBrowser(model.makeBrowser(tree.path(QStringLiteral("Shown")), {},
                                           BackupBrowserViewModel::RootKind::macFolder));
    }

    BrowseSessionViewModel::Dependencies dependencies()
    {
        // Runs while the model is being initialised, so whatever it reads right away must be
        // declared before the model. The closures keep a pointer to the fixture.
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        BrowseSessionViewModel::ChipServices chip;
        chip.openArchive = [this](const QString &, const QStringList &) {
            return BrowseSessionViewModel::ChipServices::OpenedArchive{
                tree.path(QStringLiteral("Extracted")), {}};
        };
        chip.extractModuleSamples = [this](const QString &) {
            return std::vector<ExtractedSample>{sample};
        };
        made.chip = std::move(chip);
        return made;
    }

    bool settled()
    {
        // Both conditions are needed: the rows may be there while the cursor still waits to be
        // placed on arrival.
        return waitUntil([&] { return !model.isReadingFolder() && !model.cursorOnArrival(); });
    }

    FileNode row(const QString &name) const
    {
        for (const FileNode &node : model.currentNodes()) {
            if (node.name == name)
                return node;
        }
        // A function that returns a value cannot use the ASSERT macros, so a missing row is
        // recorded as a failure and the test goes on with an empty node.
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }

    QStringList pathNames() const
    {
        QStringList names;
        for (const FileNode &node : model.path())
            names << node.name;
        return names;
    }

    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    ExtractedSample sample;
    // Must stay last: it is built from the members above and is destroyed before them.
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
};

TEST_F(BrowseKeyboardTest, OpenSelectsAPlainFileAndEntersEverythingElse)
{
    // An empty path means the session stayed at the top, as for a.wav and tune.sid, which are only
    // selected. The others are entered and the cursor lands on their first file: b.wav, not c.wav,
    // in Sub.
    const struct {
        const char *row;
        QStringList path;
        const char *cursorName; // after the opening has settled
    } cases[] = {
        {"a.wav", {}, "a.wav"},
        {"tune.sid", {}, "tune.sid"},
        {"Sub", {"Sub"}, "b.wav"},
        {"Kit.zip", {"Kit.zip"}, "d.wav"},
        {"pack.zip", {"pack.zip"}, "one.wav"},
        {"song.mod", {"song.mod"}, "one.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // The previous case may have ended inside a folder, where the next row would not be found.
        model.goToTop();
        ASSERT_TRUE(settled());
        model.moveCursor(row(QLatin1String(c.row)));
        EXPECT_TRUE(model.openCursorItem(model.currentNodes()));
        ASSERT_TRUE(settled());
        EXPECT_EQ(pathNames(), c.path);
        ASSERT_TRUE(model.cursorID());
        EXPECT_EQ(QFileInfo(*model.cursorID()).fileName(), QLatin1String(c.cursorName));
        ASSERT_TRUE(model.selectedNode()) << "the cursor's file is selected";
        EXPECT_EQ(model.selectedNode()->url, model.cursorID());
        EXPECT_EQ(model.rowMarks().cursorID(), model.cursorID());
    }

    model.goToTop();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.openCursorItem(model.currentNodes())) << "no cursor";
    // Opening works only on a row in the list it is given: the cursor is on a.wav but just Sub is
    // passed, so nothing opens and the path stays empty.
    model.moveCursor(row(QStringLiteral("a.wav")));
    EXPECT_FALSE(model.openCursorItem({row(QStringLiteral("Sub"))}))
        << "the cursor row is not listed";
    EXPECT_TRUE(pathNames().isEmpty());
}

TEST_F(BrowseKeyboardTest, LeavingPutsTheCursorOnTheFolderLeft)
{
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.leaveFolder()) << "at the top";

    model.moveCursor(row(QStringLiteral("Sub")));
    ASSERT_TRUE(model.openCursorItem(model.currentNodes()));
    ASSERT_TRUE(settled());
    // Moves off b.wav, where arrival put the cursor, so that leaving starts from a row chosen by
    // hand.
    model.moveCursor(row(QStringLiteral("c.wav")));
    // The second round shows that the cursor left on Sub is good enough to enter it again without
    // moving.
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        EXPECT_TRUE(model.leaveFolder());
        EXPECT_TRUE(pathNames().isEmpty());
        EXPECT_EQ(model.cursorID(), tree.path(QStringLiteral("Shown/Sub")));
        EXPECT_FALSE(model.selectedNode()) << "a folder is never selected";
        ASSERT_TRUE(model.openCursorItem(model.currentNodes()));
        ASSERT_TRUE(settled());
        EXPECT_EQ(pathNames(), QStringList{QStringLiteral("Sub")});
    }

    // A container its parent does not list leaves the cursor on nothing.
    FileNode stray;
    stray.url = tree.path(QStringLiteral("Elsewhere"));
    stray.name = QStringLiteral("Elsewhere");
    stray.isDirectory = true;
    stray.children = QList<FileNode>{};
    // The path is now Sub, Elsewhere. Leaving drops the last step and returns to Sub, whose rows
    // hold no Elsewhere.
    model.setPath(model.path() + QList<FileNode>{stray});
    EXPECT_TRUE(model.leaveFolder());
    EXPECT_EQ(pathNames(), QStringList{QStringLiteral("Sub")});
    EXPECT_FALSE(model.cursorID());
}

TEST_F(BrowseKeyboardTest, APaneLosingFocusNeverClearsTheOthersClaim)
{
    struct Case {
        std::optional<Focus> before;
        Focus pane;
        bool active;
        std::optional<Focus> after;
    };
    // The third case is the one that matters: the list reports its loss while the sidebar holds
    // the claim, and the claim stays. A pane gaining focus takes over from the other at once.
    const QList<Case> cases{
        {std::nullopt, Focus::list, true, Focus::list},
        {Focus::sidebar, Focus::list, true, Focus::list},
        {Focus::sidebar, Focus::list, false, Focus::sidebar},
        {Focus::sidebar, Focus::sidebar, false, std::nullopt},
        {std::nullopt, Focus::sidebar, false, std::nullopt},
    };
    for (const Case &c : cases) {
        // Claiming and then releasing the sidebar clears the state left by the previous case.
        // Releasing alone would not do, as it leaves a claim of the list in place.
        model.setKeysIn(Focus::sidebar, true);
        model.setKeysIn(Focus::sidebar, false);
        if (c.before)
            model.setKeysIn(*c.before, true);
        model.setKeysIn(c.pane, c.active);
        EXPECT_EQ(model.keysIn(), c.after);
    }
}

} // namespace
} // namespace quillo
