/*
 * Lays out a small backup and a local folder in the test shell's tree, then photographs a panel
 * over each, once per colour scheme. A single browse session serves the whole test: every round
 * gives it a browser, waits for the listing, builds a panel on that browser, drives the session
 * and saves the picture. The panel is gone before the location is cleared, and the search is
 * reset, so each picture starts from a known state.
 */
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/FilePreview.h"
#include "browse/ui/VersionPanel.h"
#include "core/BackupSet.h"
#include "design/Theme.h"
#include "support/M8SongFixture.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

#include <sndfile.h>

// The version pane of a backup version (inside a folder, then searching) and of a folder of
// this computer with an archive chosen (the plain file preview), dark and light, into
// $QUILLO_SHOTS_DIR as pane-*.png.
namespace quillo {
namespace {

void writeTone(const QString &path)
{
    // One channel of 16-bit samples; 22050 frames at 44100 per second last half a second.
    test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                         test::toneFrames(1, 44100, 22050));
}

TEST(VersionPanelScreenshots, VersionAndFolderPanes)
{
    test::ShotShell shell;
    BrowseSessionViewModel &session = *shell.browse;
    // As in the application: the sample preview offers its Edit button.
    session.setSampleEditorOpener([](const SampleEditorRequest &) {});
    const QString version = shell.tree.mkdir("Backups/LIVE_ABCD1234/backup-2026-01-02-100000");
    shell.tree.mkdir("Backups/LIVE_ABCD1234/backup-2026-01-02-100000/System");
    ASSERT_TRUE(test::M8SongFixture().writeSong(version + "/System/STARTUP.m8s"));
    shell.tree.mkdir("Backups/LIVE_ABCD1234/backup-2026-01-02-100000/Samples/drums");
    writeTone(version + "/Samples/drums/kick.wav");
    // Shares "kick" with drums/kick.wav one folder down, and no other name here contains it. The
    // search step counts on exactly these two matches.
    writeTone(version + "/Samples/kick long tail.wav");
    shell.tree.writeFile("Backups/LIVE_ABCD1234/backup-2026-01-02-100000/notes.txt", "notes");
    const QString mac = shell.tree.mkdir("Mac/My Drums");
    shell.tree.writeFile("Mac/My Drums/read me.txt", "read me");
    // Holds just the two letters PK, which is no complete archive; the picture needs only an entry
    // with this name to select.
    shell.tree.writeFile("Mac/My Drums/Demo.ZIP", "PK");
    writeTone(mac + "/hat.wav");

    BackupSet set;
    set.id = shell.tree.path("Backups/LIVE_ABCD1234");
    set.rootURL = set.id;
    set.folderName = "LIVE_ABCD1234";
    set.volumeName = "LIVE";
    set.versions = {BackupVersion(version, true)};
    MacFolder folder;
    folder.id = QUuid::createUuid();
    folder.path = mac;

    // Looks only through the nodes the session lists at that moment, so the right folder must be
    // open first. A missing name records a failure without ending the test and yields an empty
    // node.
    const auto nodeAt = [&](const QString &name) {
        for (const FileNode &node : session.currentNodes())
            if (node.name == name)
                return node;
        ADD_FAILURE() << name.toStdString();
        return FileNode();
    };

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        // Installed before the panels are built, so they are created under the scheme being
        // photographed.
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";

        session.setBrowser(session.makeBrowser(version, shell.settings.rsyncPath(),
                                               BrowseRootKind::backupVersion));
        // The search must also find the file inside drums, so this round waits for the whole tree
        // and not just its top level.
        ASSERT_TRUE(test::waitUntil([&] { return session.browser()->isTreeComplete(); }));
        {
            // Takes the browser by reference, so it is built after setBrowser(). The enclosing
            // block destroys the pane before clearLocation() runs.
            VersionPanel pane(session, shell.settings, *session.browser(),
                              {set, set.versions.first(), std::nullopt}, shell.editStore,
                              *shell.cards);
            pane.resize(1040, 640);
            pane.show();
            // Must come before the selection below: "kick long tail.wav" is listed only once
            // Samples is the current folder.
            session.openNode(nodeAt("Samples"));
            session.search().setSearchScope(BrowseSearchScope::thisFolder);
            session.setSelectedNode(nodeAt("kick long tail.wav"));
            test::saveShot(&pane, "pane-version-folder" + s);

            session.search().setSearchQuery("kick");
            ASSERT_TRUE(test::waitUntil([&] { return session.search().searchHits().size() == 2; }));
            test::saveShot(&pane, "pane-version-search" + s);
            // The session outlives this pane, so a query left in place would carry over to the
            // next one.
            session.search().resetSearch();
        }
        session.clearLocation();

        session.setBrowser(
            session.makeBrowser(mac, shell.settings.rsyncPath(), BrowseRootKind::macFolder));
        // Reading the top level is enough, as Demo.ZIP lies directly in the folder.
        ASSERT_TRUE(test::waitUntil([&] { return session.browser()->isTopLevelRead(); }));
        {
            // The reverse of the first pane's selection: no version, but a folder paired with the
            // same set.
            VersionPanel pane(session, shell.settings, *session.browser(),
                              {set, std::nullopt, BrowseMacSelection{set, folder, mac}},
                              shell.editStore, *shell.cards);
            pane.resize(1040, 640);
            pane.show();
            session.setSelectedNode(nodeAt("Demo.ZIP"));
            test::saveShot(&pane, "pane-folder-file" + s);
        }
        session.clearLocation();
    }
}

} // namespace
} // namespace quillo
