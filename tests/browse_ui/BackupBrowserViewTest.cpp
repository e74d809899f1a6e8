#include "browse/ui/BackupBrowserView.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/FileExplorerView.h"
#include "browse/ui/FileOutlineDelegate.h"
#include "browse/ui/FileOutlineModel.h"
#include "browse/ui/ReadingBackupState.h"
#include "core/Clock.h"
#include "design/components/BusyIndicator.h"
#include "design/components/LineText.h"
#include "design/components/M8Label.h"
#include "platform/AudioStream.h"
#include "support/M8SongFixture.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

using test::M8SongFixture;
using test::TestTree;
using test::waitUntil;
using Model = BackupBrowserViewModel;

// Every text the widget shows: its lines and its section labels.
QStringList textsOf(const QWidget *widget)
{
    QStringList out;
    for (const LineText *line : widget->findChildren<LineText *>())
        out << line->text();
    for (const M8Label *label : widget->findChildren<M8Label *>())
        out << label->text();
    return out;
}

QStringList tooltipsOf(const QWidget *widget)
{
    QStringList out;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (!child->toolTip().isEmpty())
            out << child->toolTip();
    }
    return out;
}

// Saves a picture of `widget` when QUILLO_SCREENSHOT_DIR names a folder.
void screenshot(QWidget &widget, const char *name)
{
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

class BrowserSheetTest : public ::testing::Test
{
protected:
    TestTree tree;
    QString version = tree.mkdir(QStringLiteral("backup-2026-03-01-101500"));

    void makeVersion()
    {
        M8SongFixture song;
        song.setTempo(120);
        song.setInstrument(0, 2, "", "/Samples/kick.wav");
        song.setInstrument(1, 1, "BASS");
        song.setInstrument(2, 2, "SN", "/Samples/gone.wav");
        tree.mkdir(QStringLiteral("backup-2026-03-01-101500/Songs"));
        ASSERT_TRUE(song.writeSong(version + QStringLiteral("/Songs/Live.M8S")));
        tree.writeFile(QStringLiteral("backup-2026-03-01-101500/Songs/Broken.m8s"), "nope");
        tree.mkdir(QStringLiteral("backup-2026-03-01-101500/Samples"));
        ASSERT_TRUE(test::writeSoundFile(version + QStringLiteral("/Samples/kick.wav"),
                                         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 4410)));
        tree.writeFile(QStringLiteral("backup-2026-03-01-101500/Samples/Loops/pad.aif"), "x");
        tree.mkdir(QStringLiteral("backup-2026-03-01-101500/Instruments"));
        tree.writeFile(QStringLiteral("backup-2026-03-01-101500/System/STARTUP.m8s"));
    }

    std::unique_ptr<BackupBrowserView> open(std::optional<QString> volume = std::nullopt,
                                            std::optional<QString> cardID = std::nullopt,
                                            const QString &name = {})
    {
        auto sheet = std::make_unique<BackupBrowserView>(
            [this] {
                auto model = std::make_unique<Model>(
                    version, QStandardPaths::findExecutable(QStringLiteral("rsync")),
                    Model::RootKind::backupVersion);
                // A plain folder stands for the card: nothing to probe.
                model->setConfirmIdentity([](const SDCard &, std::stop_token) {});
                return model;
            },
            volume, cardID, name);
        sheet->show();
        return sheet;
    }

    FileNode nodeAt(BackupBrowserView &sheet, const QStringList &chain)
    {
        QStringList urls;
        for (const QString &part : chain)
            urls << (urls.isEmpty() ? version : urls.last()) + u'/' + part;
        return sheet.model().nodeAtPath(urls).value();
    }
};

TEST_F(BrowserSheetTest, ReadingThenEmpty)
{
    auto sheet = open();
    if (sheet->contentPhase() == BackupBrowserView::Phase::reading) {
        EXPECT_EQ(sheet->readingState()->title(), QStringLiteral("READING BACKUP…"));
        EXPECT_EQ(sheet->readingState()->counts(), QStringLiteral(" "));
        screenshot(*sheet, "sheet-reading");
    }
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::empty; }));
    EXPECT_TRUE(textsOf(sheet.get()).contains(QStringLiteral("EMPTY BACKUP")));
    EXPECT_TRUE(textsOf(sheet.get()).contains(QStringLiteral("This version holds no files.")));
    EXPECT_FALSE(sheet->statusBar()->isVisible());
    screenshot(*sheet, "sheet-empty");

    EXPECT_EQ(ReadingBackupState::countsText(3, 12), QStringLiteral("3 OF 12 FOLDERS"));
    ReadingBackupState reading(QStringLiteral("READING BACKUP…"));
    reading.setCounts(3, 12);
    EXPECT_DOUBLE_EQ(reading.fraction(), 0.25);
    reading.resize(400, 120);
    screenshot(reading, "reading-counts");
}

TEST_F(BrowserSheetTest, OutlineClicksAndDetailsVariants)
{
    makeVersion();
    auto sheet = open();
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    FileExplorerView *explorer = sheet->explorer();
    ASSERT_TRUE(explorer);
    EXPECT_EQ(explorer->outlineModel()->rowCount(), 4); // Instruments, Samples, Songs, System
    EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QStringLiteral("SELECT A FILE")));
    screenshot(*sheet, "sheet-loaded");

    // A click on a row selects it and highlights it.
    FileOutlineView *outline = explorer->outline();
    const QModelIndex samplesRow = explorer->outlineModel()->index(1, 0);
    const QRect rect = outline->visualRect(samplesRow);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(60, 0));
    const QString samples = version + QStringLiteral("/Samples");
    EXPECT_EQ(explorer->selectedNodeID(), samples);
    ASSERT_TRUE(sheet->model().selectedNode());
    EXPECT_EQ(sheet->model().selectedNode()->url, samples);
    EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QStringLiteral("2 items")));
    // No target card: no copy button, the reveal button everywhere.
    EXPECT_FALSE(explorer->delegate()->copyRect(rect).isValid());
    EXPECT_EQ(explorer->delegate()->hitTest(rect, explorer->delegate()->revealRect(rect).center()),
              FileOutlineDelegate::Hit::reveal);
    screenshot(*sheet, "details-folder");

    struct Case {
        QStringList chain;
        QStringList shows;
    };
    const QList<Case> cases = {
        {{"Instruments"}, {"0 items"}},
        {{"Samples", "Loops"}, {"1 item"}},
        {{"Samples", "Loops", "pad.aif"}, {"AUDIO FILE"}},
        {{"Songs", "Broken.m8s"}, {"Could not read song or instrument: Broken.m8s"}},
    };
    for (const Case &c : cases) {
        explorer->clickRow(nodeAt(*sheet, c.chain));
        ASSERT_TRUE(waitUntil([&] {
            const QStringList texts = textsOf(explorer->detailsPane());
            return std::all_of(c.shows.begin(), c.shows.end(),
                               [&](const QString &text) { return texts.contains(text); });
        })) << c.chain.join(u'/').toStdString()
            << ": " << textsOf(explorer->detailsPane()).join(u'|').toStdString();
        screenshot(*sheet, qPrintable(QStringLiteral("details-") + c.chain.last()));
    }

    // A song: the loading line at once, then its details with each sample marked.
    explorer->clickRow(nodeAt(*sheet, {"Songs", "Live.M8S"}));
    EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QStringLiteral("Loading metadata…")));
    screenshot(*sheet, "details-song-loading");
    ASSERT_TRUE(waitUntil([&] { return sheet->model().songMetadata().has_value(); }));
    const QStringList texts = textsOf(explorer->detailsPane());
    for (const char *expected :
         {"120.0 BPM", "00:", "SAMPLER", "01:", "BASS", "FM", "── INSTRUMENTS (3)",
          "── SAMPLES (2)", "kick.wav", "Samples/kick.wav", "gone.wav"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(u'|').toStdString();
    EXPECT_TRUE(
        tooltipsOf(explorer->detailsPane()).contains(QStringLiteral("File not found in backup")));
    screenshot(*sheet, "details-song");

    // Play and Stop follow the sheet's player.
    auto *play =
        explorer->detailsPane()->findChild<QAbstractButton *>(QStringLiteral("samplePlay"));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->toolTip(), QStringLiteral("Play"));
    play->click();
    EXPECT_EQ(sheet->audioPlayer().currentURL(), version + QStringLiteral("/Samples/kick.wav"));
    EXPECT_EQ(explorer->sounding(), version + QStringLiteral("/Samples/kick.wav"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *stop =
        explorer->detailsPane()->findChild<QAbstractButton *>(QStringLiteral("samplePlay"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->toolTip(), QStringLiteral("Stop"));
    EXPECT_EQ(stop, play); // the same button, told it sounds
    screenshot(*sheet, "details-song-playing");

    // Escape stops the preview and closes the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->audioPlayer().isPlaying());
    EXPECT_FALSE(sheet->audioPlayer().currentURL().has_value());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(BrowserSheetTest, ASelectionOfTheSameShapeKeepsTheDetailsWidgets)
{
    makeVersion();
    auto sheet = open();
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    FileExplorerView *explorer = sheet->explorer();
    struct Case {
        QStringList from;
        QStringList to;
        const char *shows;
    };
    const QList<Case> cases = {
        {{"Instruments"}, {"Samples"}, "2 items"},
        {{"Samples", "kick.wav"}, {"Samples", "Loops", "pad.aif"}, "pad.aif"},
    };
    for (const Case &c : cases) {
        explorer->clickRow(nodeAt(*sheet, c.from));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget *> before = explorer->detailsPane()->findChildren<QWidget *>();
        explorer->clickRow(nodeAt(*sheet, c.to));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(explorer->detailsPane()->findChildren<QWidget *>(), before) << c.shows;
        EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QString::fromUtf8(c.shows)))
            << c.shows;
    }
}

TEST_F(BrowserSheetTest, CopyButtonsAndStatusBar)
{
    makeVersion();
    const QString card = tree.mkdir(QStringLiteral("card"));
    auto sheet = open(card, QStringLiteral("CARD-UUID"), QStringLiteral("BLANK"));
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    FileExplorerView *explorer = sheet->explorer();
    const QRect rect = explorer->outline()->visualRect(explorer->outlineModel()->index(0, 0));
    const QRect copy = explorer->delegate()->copyRect(rect);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(explorer->delegate()->copyTooltip(), QStringLiteral("Copy to BLANK"));

    const FileNode kick = nodeAt(*sheet, {"Samples", "kick.wav"});
    explorer->copyRow(kick);
    EXPECT_TRUE(sheet->model().isCopying());
    EXPECT_TRUE(sheet->statusBar()->isVisible());
    EXPECT_TRUE(sheet->statusSpinner()->isVisible());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copying kick.wav…"));
    // While it runs the copy buttons do nothing.
    QTest::mouseClick(explorer->outline()->viewport(), Qt::LeftButton, {}, copy.center());
    EXPECT_NE(sheet->statusText(), QStringLiteral("A copy is already in progress."));
    screenshot(*sheet, "sheet-copying");
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().isCopying(); }));
    EXPECT_TRUE(sheet->statusBar()->isVisible());
    EXPECT_FALSE(sheet->statusSpinner()->isVisible());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copied kick.wav to BLANK"));
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/Samples/kick.wav")));
    screenshot(*sheet, "sheet-copied");
}

TEST_F(BrowserSheetTest, APlayWithoutASoundDeviceSaysSo)
{
    makeVersion();
    auto sheet = open();
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    // The machine's sound devices stay out of it: this output never opens.
    ManualClock clock;
    AudioPlayerService player(
        [] {
            auto stream = std::make_unique<PullAudioStream>();
            stream->failNextOpen(QStringLiteral("no device"));
            return std::unique_ptr<AudioStream>(std::move(stream));
        },
        clock);
    FileExplorerView explorer(sheet->model(), player, std::nullopt, std::nullopt, QString());
    const FileNode kick = nodeAt(*sheet, {"Samples", "kick.wav"});
    sheet->model().selectNode(kick);
    player.toggle(kick.url);
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(40));
        return !player.isPlaying();
    }));
    EXPECT_TRUE(textsOf(explorer.detailsPane())
                    .contains(QStringLiteral("Cannot play: no sound device could be opened.")))
        << textsOf(explorer.detailsPane()).join(u'|').toStdString();
}

} // namespace
} // namespace quillo
