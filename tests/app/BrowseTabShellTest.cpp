/*
 * Drives the BROWSE tab of a real main window over card folders that are first backed up into
 * versions. Both tests follow the same path: write card files, mount and back up, show the tab,
 * then wait until the model lists the versions. Selections go through the session model, while the
 * trash and edit steps end in real button clicks, so the link from model to widgets and back is
 * covered. Results arrive through the event loop, so most steps wait for a condition before the
 * next one relies on it.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupVersionsInUse.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/SamplePreview.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelPreviewColumn.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/RsyncLocations.h"
#include "design/components/LineText.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8TitleBar.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "support/SoundFiles.h"

#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include "BrowseTabWindow.h"
#include "Clicks.h"
#include <gtest/gtest.h>

#include <memory>
#include <sndfile.h>

namespace quillo {
namespace {

using test::waitUntil;

// From the tab bar to a version pane and the Trash.
class BrowseTabShellTest : public test::BrowseTabWindowTest
{
protected:
    // The base constructor has already set the rsync path and the BACKUP start tab, so both
    // settings are in place before the window exists.
    void SetUp() override { window = std::make_unique<MainWindow>(*shell.services); }
    void TearDown() override
    {
        // An editor opened from a version, closed or not, is gone (with the events posted to it)
        // before the shell whose settings it reads.
        SampleEditorWindowController::shared().closeEditorWindow();
        // Deferred deletes wait for an event loop to take them up, and the test body runs none of
        // its own. The null receiver delivers those pending for all objects at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Destroys the window, so it comes after the editor has been closed.
        BrowseTabWindowTest::TearDown();
    }
};

TEST_F(BrowseTabShellTest, FromTheTabBarToAVersionPaneAndTheTrash)
{
    // The first backup holds a.m8s and kick.wav. The second, made after b.m8s is added, gives the
    // set its second version.
    shell.tree.writeFile("M8/Songs/a.m8s", "song a");
    shell.tree.writeFile("M8/Samples/kick.wav", "kick");
    const SDCard card = shell.mountCard("M8", "BBBB-0001");
    shell.backUp(card);
    // A version made in the same second as the newest is named one second past it.
    shell.tree.writeFile("M8/Songs/b.m8s", "song b");
    shell.backUp(card);

    BrowseView *browse = nullptr;
    // A fatal assertion inside a helper returns from that helper only. The wrapper ends the test
    // as well, so `browse` is not null below.
    ASSERT_NO_FATAL_FAILURE(showBrowseTab(browse));
    ASSERT_TRUE(waitUntil([&] { return browse->isVisible(); }));
    EXPECT_TRUE(browse->sidebar()->isVisible());
    EXPECT_EQ(browse->sidebar()->width(), browse->split().sidebarWidth);
    ASSERT_EQ(browse->detailPane()->content(), BrowseDetailPane::Content::empty);
    QStringList texts;
    // findChildren also returns hidden labels, so the visibility test keeps text that is present
    // but not shown from satisfying the check.
    for (const LineText *text : browse->detailPane()->findChildren<LineText *>())
        if (text->isVisible())
            texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("SELECT A VERSION")))
        << texts.join(u'|').toStdString();

    // versions() reads the first set alone, so a size of 2 also shows that both backups landed in
    // the same set.
    ASSERT_TRUE(waitUntil([&] { return versions().size() == 2; }));
    const BackupSet set = shell.browse->availableSets().first();
    // Versions are listed newest first, so with two of them last() is the one from the first
    // backup.
    const BackupVersion older = set.versions.last();

    // What a click on the older version's row does.
    shell.browse->selectVersion(older, set);
    // The panel pointer may still be null while the pane switches over, so it is checked before
    // isVisible().
    ASSERT_TRUE(waitUntil([&] {
        const VersionPanel *panel = browse->detailPane()->versionPanel();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(browse->detailPane()->choice().identity, older.url);

    // Its "MOVE TO TRASH…".
    Q_EMIT browse->sidebar()->trashRequested(VersionTrashRequest{older, set});
    // The QPointer turns null when the sheet is destroyed, which is how the wait after the click
    // sees it close. A plain pointer would dangle there.
    QPointer<MoveVersionToTrashSheet> sheet = browse->trashSheet();
    ASSERT_NE(sheet, nullptr);
    // A click on a disabled button does nothing, so the test waits until the sheet allows the
    // move.
    ASSERT_TRUE(waitUntil([&] { return sheet->moveButton()->isEnabled(); }));
    test::click(sheet->moveButton());
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return versions().size() == 1; }));
    // A count of one would also fit if the wrong version had gone. The URL shows that the newer
    // one remains.
    EXPECT_NE(versions().first().url, older.url);
    // The version shown went with it.
    EXPECT_TRUE(waitUntil(
        [&] { return browse->detailPane()->content() == BrowseDetailPane::Content::empty; }));
}

TEST_F(BrowseTabShellTest, EditOnASampleOfAVersionOpensTheEditorAndClaimsTheVersion)
{
    shell.tree.mkdir("M8/Samples");
    // A real 16-bit mono WAV rather than placeholder text, because this sample has to be previewed
    // and opened in the editor.
    ASSERT_TRUE(test::writeSoundFile(shell.tree.path("M8/Samples/kick.wav"),
                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 4410)));
    const SDCard card = shell.mountCard("M8", "BBBB-0002");
    shell.backUp(card);
    BrowseView *browse = nullptr;
    ASSERT_NO_FATAL_FAILURE(showBrowseTab(browse));
    ASSERT_TRUE(waitUntil([&] { return versions().size() == 1; }));
    const BackupSet set = shell.browse->availableSets().first();
    shell.browse->selectVersion(set.versions.first(), set);
    // The panel can be visible before the version's tree has been read. Waiting for the complete
    // tree keeps the lookup of "Samples" below from running on a partial listing.
    ASSERT_TRUE(waitUntil([&] {
        const VersionPanel *panel = browse->detailPane()->versionPanel();
        return panel && panel->isVisible() && shell.browse->browser() &&
               shell.browse->browser()->isTreeComplete();
    }));
    // Searches only the folder that is currently open and returns a copy, so the result stays
    // valid after openNode() changes the listing.
    const auto nodeNamed = [&](const QString &name) -> std::optional<FileNode> {
        for (const FileNode &node : shell.browse->currentNodes())
            if (node.name == name)
                return node;
        return std::nullopt;
    };
    ASSERT_TRUE(nodeNamed(QStringLiteral("Samples")));
    shell.browse->openNode(*nodeNamed(QStringLiteral("Samples")));
    // The listing follows openNode() with a delay, so kick.wav is waited for before its optional
    // is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return nodeNamed(QStringLiteral("kick.wav")).has_value(); }));
    shell.browse->setSelectedNode(*nodeNamed(QStringLiteral("kick.wav")));
    SamplePreview *preview = nullptr;
    // The cast gives null while the column has no preview or one of another type. The lambda
    // stores the pointer it accepts in `preview` for the click below.
    ASSERT_TRUE(waitUntil([&] {
        preview = qobject_cast<SamplePreview *>(
            browse->detailPane()->versionPanel()->previewColumn()->preview());
        return preview && preview->editButton();
    }));

    SampleEditorWindowController &editor = SampleEditorWindowController::shared();
    // Claims are looked up by canonical path, so a temporary folder reached through a symbolic
    // link still matches. canonicalFilePath() is empty for a path that does not exist, so it is
    // taken while the version is on disk.
    const QString version = QFileInfo(set.versions.first().url).canonicalFilePath();
    test::click(preview->editButton());
    ASSERT_TRUE(waitUntil([&] { return editor.openFile().has_value(); }));
    EXPECT_EQ(editor.openFile()->displayName, QStringLiteral("kick.wav"));
    // The claim lasts as long as the editor has the file open: present here, gone once the close
    // below has finished.
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().contains(version));
    EXPECT_EQ(window->contentView()->titleBar()->editorFile(), QStringLiteral("kick.wav"));

    editor.closeEditorWindow();
    ASSERT_TRUE(waitUntil([&] { return !editor.openFile(); }));
    EXPECT_FALSE(BackupVersionsInUse::shared().snapshot().contains(version));
}

} // namespace
} // namespace quillo
