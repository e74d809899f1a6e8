// The browser sheet's preview player sounding for real, through a sound server of the test's own.
#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/BackupBrowserView.h"
#include "browse/ui/FileExplorerView.h"
#include "core/RsyncLocations.h"
#include "support/BrowseCards.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <iostream>
#include <sndfile.h>

namespace quillo {
namespace {

using test::PulseServer;
using test::TestTree;
using test::waitUntil;
using Model = BackupBrowserViewModel;

// A short and a long tone in a version; the sheet over it with its own player, the explorer's
// Play button pressed as a user presses it. The null sink's monitor hears what plays.
TEST(BrowserPlayerTest, PlayToggleAndTheEndFollowTheSoundingFile)
{
    PulseServer server;
    if (!server.whyNot().isEmpty()) {
        std::cout << "No sound output for the test: " << server.whyNot().toStdString() << '\n';
        GTEST_SKIP() << server.whyNot().toStdString();
    }
    TestTree tree;
    const QString version = tree.mkdir("backup-2026-03-01-101500");
    const QString shortTone = version + "/Samples/short.wav";
    const QString longTone = version + "/Samples/long.wav";
    tree.mkdir("backup-2026-03-01-101500/Samples");
    ASSERT_TRUE(test::writeSoundFile(shortTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 8820)));
    ASSERT_TRUE(test::writeSoundFile(longTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    const test::BrowseCards cards;
    BackupBrowserView sheet(
        [&] {
            return std::make_unique<Model>(version, QString::fromLatin1(kSystemRsyncPath),
                                           Model::RootKind::backupVersion, cards.access());
        },
        std::nullopt, std::nullopt, QString());
    sheet.show();
    ASSERT_TRUE(
        waitUntil([&] { return sheet.contentPhase() == BackupBrowserView::Phase::loaded; }));
    FileExplorerView &explorer = *sheet.explorer();
    AudioPlayerService &player = sheet.audioPlayer();
    const auto select = [&](const QString &file) {
        explorer.clickRow(sheet.model().nodeAtPath({version + "/Samples", file}).value());
    };
    // The details are rebuilt as the player changes: the button on screen now.
    const auto playButton = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return explorer.detailsPane()->findChild<QAbstractButton *>("playButton");
    };
    ASSERT_TRUE(server.startRecording());

    select(longTone);
    ASSERT_NE(playButton(), nullptr);
    EXPECT_EQ(playButton()->text(), "Play");
    playButton()->click();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentURL(), longTone);
    EXPECT_EQ(explorer.sounding(), longTone);
    EXPECT_EQ(playButton()->text(), "Stop");
    ASSERT_TRUE(waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                   .soundingFrames > PulseServer::recordRate / 10;
    })) << "nothing reached the sound server";

    // Toggled on the sounding file: it stops.
    playButton()->click();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentURL().has_value());
    EXPECT_EQ(explorer.sounding(), std::nullopt);
    EXPECT_EQ(playButton()->text(), "Play");

    // Played to its end: the player and the button come back by themselves.
    select(shortTone);
    playButton()->click();
    EXPECT_EQ(player.currentURL(), shortTone);
    EXPECT_EQ(playButton()->text(), "Stop");
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_FALSE(player.currentURL().has_value());
    EXPECT_EQ(explorer.sounding(), std::nullopt);
    EXPECT_EQ(playButton()->text(), "Play");
    server.stopRecording();
}

} // namespace
} // namespace quillo
