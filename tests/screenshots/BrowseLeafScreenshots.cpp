/*
 * Lays out one small backup with a song, loads the song's metadata once through a browser model,
 * and then photographs two things per colour scheme. The first is a column of path bars and
 * message blocks filled with fixed values, which needs no model. The second is a song preview that
 * reads the shared browser model and looks up the song's samples. Both are built anew after the
 * theme is installed, while the backup and the model serve both passes.
 */
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseBreadcrumbs.h"
#include "browse/ui/BrowseEmptyState.h"
#include "browse/ui/SongPreview.h"
#include "design/Theme.h"
#include "support/M8SongFixture.h"
#include "support/Wait.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStandardPaths>

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

// The path bar (wide and folded), the reference check, the no-result block and a song preview,
// dark and light, into $QUILLO_SHOTS_DIR as leaf-*.png.
namespace quillo {
namespace {

// A themed ground for the pieces that draw no background of their own.
class ShotGround : public QWidget
{
protected:
    // The palette is read at each paint, so the ground follows whichever theme is installed at
    // that moment.
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
    }
};

TEST(BrowseLeafScreenshots, PathBarEmptyStatesAndSongPreview)
{
    test::ShotShell shell;
    const QString version = shell.tree.mkdir("v");
    shell.tree.mkdir("v/Instruments");
    shell.tree.mkdir("v/Songs");
    shell.tree.writeFile("v/Samples/drums/kick.wav", "RIFF");
    shell.tree.writeFile("v/Samples/drums/snare.wav", "RIFF");
    test::M8SongFixture fixture;
    fixture.setTempo(128);
    fixture.setSampler(0, "KICK", "/Samples/drums/kick.wav");
    fixture.setSampler(1, "SNARE", "/Samples/drums/snare.wav");
    // Sample paths in the song start at the version's root, so "/Samples/drums/kick.wav" is the
    // file made under "v" above. No file is made for this third one, which gives the preview two
    // samples that exist and one that is missing.
    fixture.setSampler(2, "PAD", "/Samples/pads/lost pad.wav");
    ASSERT_TRUE(fixture.writeSong(version + "/Songs/NIGHT DRIVE.m8s"));
    shell.mountCard("Live M8", "ABCD-1234");
    FileNode song;
    song.url = version + "/Songs/NIGHT DRIVE.m8s";
    song.name = "NIGHT DRIVE.m8s";
    // The size is read from disk, so the song must already be written; QFileInfo reports 0 for a
    // file that isn't there.
    song.fileSize = QFileInfo(song.url).size();
    BackupBrowserViewModel browser(version, QStandardPaths::findExecutable("rsync"),
                                   BrowseRootKind::backupVersion,
                                   BrowserCardAccess::of(*shell.cards));
    browser.selectNode(song);
    // The metadata arrives some time after the selection, and the previews below are built on a
    // model that already has it.
    ASSERT_TRUE(test::waitUntil([&] { return browser.songMetadata().has_value(); }));

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";

        ShotGround bars;
        // The layout belongs to the ground widget, so each widget added to it becomes that
        // widget's child and is deleted with it at the end of the pass.
        auto *column = new QVBoxLayout(&bars);
        column->setContentsMargins(0, 0, 0, 0);
        const QStringList path{"Samples", "drums", "acoustic", "vintage kits"};
        // The same four-part path is shown at three widths, so the only reason for a bar to fold
        // is lack of room. The narrowest also goes without an item count.
        for (const int width : {720, 420, 300}) {
            auto *bar = new BrowseBreadcrumbs;
            bar->setRootTitle("BACKUP 01-02 03:04");
            bar->setPath(path);
            // The explicit optional is needed because a plain 12 and std::nullopt have no common
            // type for the conditional.
            bar->setItemCount(width == 300 ? std::nullopt : std::optional<int>(12));
            bar->setFixedWidth(width);
            column->addWidget(bar);
        }
        auto *summary = new BrowseBreadcrumbs;
        summary->setSummary(QString("3 RESULTS FOR \"KICK\""));
        column->addWidget(summary);
        auto *check = new ReferenceCheckBlock;
        check->setError(QString("Could not read song or instrument: STARTUP.m8s"));
        column->addWidget(check);
        auto *none = new NoResultBlock;
        none->setSentence(
            BrowseEmptyState::noResultSentence(BrowseSearchFilter::songs, "kick", "backup"));
        column->addWidget(none);
        // As wide as the widest bar, 720, so none is cut off at the right.
        bars.resize(720, 420);
        bars.show();
        test::saveShot(&bars, "leaf-pathbar-empty" + s);

        SongPreview preview(song, browser, *shell.browse, *shell.cards);
        preview.resize(300, 760);
        preview.show();
        // Without this wait the picture could catch the preview while it is still looking for the
        // samples.
        ASSERT_TRUE(test::waitUntil([&] { return !preview.isResolvingSamples(); }));
        test::saveShot(&preview, "leaf-song" + s);
    }
}

} // namespace
} // namespace quillo
