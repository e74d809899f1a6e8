/*
 * Drives the backup browser's sheet through its real widgets, with key presses, mouse clicks and
 * the accessibility tree, over a small backup folder built on disk. The fixture owns the folder
 * tree and the fake card mounts; a test fills the version folder or leaves it empty, opens a sheet
 * on it and waits for the content phase it needs. That wait matters because the backup is read
 * through the event loop, and the explorer's rows are looked up only after it. Tests that need a
 * failing sound output or a controlled clock put their own player or clock beside the sheet's
 * model. Checks compare what is shown, what is chosen in the model, where the focus stands and
 * what a screen reader is told.
 */
#include "browse/ui/BackupBrowserView.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/FileExplorerView.h"
#include "browse/ui/FileOutlineDelegate.h"
#include "browse/ui/FileOutlineModel.h"
#include "browse/ui/ReadingBackupState.h"
#include "core/Clock.h"
#include "core/FileSizeText.h"
#include "core/OperationLock.h"
#include "design/M8Accessible.h"
#include "design/components/BusyIndicator.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Label.h"
#include "design/components/SymbolView.h"
#include "platform/AudioStream.h"
#include "support/AnnouncedLines.h"
#include "support/BrowseCards.h"
#include "support/M8SongFixture.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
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
    // The list holds all the lines first and then all the labels, not the order on screen. Hidden
    // children are included too, since findChildren() does not look at visibility. The widget's
    // own text is not part of it.
    QStringList out;
    for (const LineText *line : widget->findChildren<LineText *>())
        out << line->text();
    for (const M8Label *label : widget->findChildren<M8Label *>())
        out << label->text();
    return out;
}

// Tooltips of the widget's descendants at any depth, without the widget's own. Empty ones are
// skipped, so a child without a tooltip leaves no blank entry.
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
    // An unset variable reads as an empty string and no picture is taken. The result of save() is
    // dropped, so a folder that cannot be written to does not fail a test.
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

// What a screen reader could not read in `element` and below among the shown elements: a
// focusable or operable element without a name, a picture without one.
QStringList namelessIn(QAccessibleInterface *element, const QString &path = {})
{
    // Walks the tree depth first and returns one line for each problem, so an empty list means
    // that everything shown can be read. An invisible element ends the walk there, and its
    // children are not looked at.
    QStringList out;
    if (!element || element->state().invisible)
        return out;
    const QString name = element->text(QAccessible::Name);
    const QObject *object = element->object();
    // The path is made of class names, for example "/Sheet/Pane", so that a failure says where the
    // element sits. Elements without a QObject of their own, such as the rows of a view, go in by
    // their role number.
    const QString here = path + u'/' +
                         (object ? QString::fromLatin1(object->metaObject()->className())
                                 : QString::number(int(element->role())));
    QAccessibleActionInterface *actions = element->actionInterface();
    // Offering an action counts as operable even when the element cannot take the focus, as with a
    // row or button that only a reader or the mouse would use.
    const bool operated =
        element->state().focusable || (actions && !actions->actionNames().isEmpty());
    if (name.trimmed().isEmpty() && operated)
        out << here + QStringLiteral(" operated");
    const QRect box = element->rect();
    // Only leaf pictures count, and only when both sides are over 2 pixels: a 300 by 1 rule has a
    // shorter side of 1 and is passed over, a 16 by 16 symbol without a name is reported.
    if (name.trimmed().isEmpty() && element->childCount() == 0 &&
        element->role() == QAccessible::Graphic && std::min(box.width(), box.height()) > 2)
        out << here + QStringLiteral(" picture");
    for (int i = 0; i < element->childCount(); ++i)
        out << namelessIn(element->child(i), here);
    return out;
}

// The shown row of the outline's element that holds the focus; none without one.
QAccessibleInterface *focusedRow(FileOutlineView *outline)
{
    // The role test leaves out children of the tree that are not rows, such as its header, so a
    // focused state on one of those is not taken for a row.
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(outline);
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface *row = tree->child(i);
        if (row && row->role() == QAccessible::TreeItem && row->state().focused)
            return row;
    }
    return nullptr;
}

// The widgets Tab stops on, once round from the one with the focus.
QList<QWidget *> tabStops()
{
    // Really presses Tab, so the focus moves as a side effect. The walk ends when the focus comes
    // back to a widget already in the list: from A with stops A and B, two presses give {A, B}.
    // The limit of 20 steps ends a walk that would otherwise go on through ever new widgets.
    QList<QWidget *> reached;
    for (int step = 0; step < 20 && !reached.contains(QApplication::focusWidget()); ++step) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return reached;
}

// The folders and helpers shared by the tests. GoogleTest builds a new fixture object for each
// test, so a version filled by one test is not seen by the next.
class BrowserSheetTest : public ::testing::Test
{
protected:
    // Streams that never open, as with no sound device: the machine's own stay out of it.
    static AudioStreamFactory withoutASoundDevice()
    {
        // Every call makes a new stream that is told beforehand to fail its next open. A player
        // that asks the factory again after a failure therefore fails again, and does not get a
        // working stream the second time.
        return [] {
            auto stream = std::make_unique<PullAudioStream>();
            stream->failNextOpen(QStringLiteral("no device"));
            return std::unique_ptr<AudioStream>(std::move(stream));
        };
    }

    // Has to stay above `version`, whose initializer makes its folder in this tree; members are
    // initialized in the order they are declared.
    TestTree tree;
    // Empty until makeVersion() is called. A sheet opened before that ends in the empty phase.
    QString version = tree.mkdir(QStringLiteral("backup-2026-03-01-101500"));
    test::BrowseCards cards;

    // A card folder the registry's mount list reports as the card "CARD-UUID".
    QString mountedCard()
    {
        // The UUID given to the mount has to be the one a test passes to open() and uses to ask
        // the lock. The volume's own label "card" differs from the "BLANK" that tests pass as the
        // name, which shows which of the two the texts use.
        const QString card = tree.mkdir(QStringLiteral("card"));
        cards.volumes.mount(
            card, QStringLiteral("/dev/fake-card"),
            test::InjectedVolumes::fatCard(QStringLiteral("CARD-UUID"), QStringLiteral("card")));
        return card;
    }

    // Much of what the tests expect counts on this exact content: four top-level folders,
    // Instruments empty, Samples with the folder Loops and kick.wav, one file in Loops and two
    // songs. Adding an entry changes item counts, row numbers and key paths further down. An
    // ASSERT that fails in here leaves only this helper, not the test that called it.
    void makeVersion()
    {
        M8SongFixture song;
        song.setTempo(120);
        // Three instruments, two of them with a sample, give "INSTRUMENTS (3)" and "SAMPLES (2)"
        // in the details. kick.wav is written below while gone.wav is not, which gives one found
        // sample and one missing one.
        song.setInstrument(0, 2, "", "/Samples/kick.wav");
        song.setInstrument(1, 1, "BASS");
        song.setInstrument(2, 2, "SN", "/Samples/gone.wav");
        tree.mkdir(QStringLiteral("backup-2026-03-01-101500/Songs"));
        ASSERT_TRUE(song.writeSong(version + QStringLiteral("/Songs/Live.M8S")));
        // Four bytes that are no song. The row still appears as a song by its file name, and only
        // choosing it brings up the read error.
        tree.writeFile(QStringLiteral("backup-2026-03-01-101500/Songs/Broken.m8s"), "nope");
        tree.mkdir(QStringLiteral("backup-2026-03-01-101500/Samples"));
        ASSERT_TRUE(test::writeSoundFile(version + QStringLiteral("/Samples/kick.wav"),
                                         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 4410)));
        // One byte that is no audio, which is enough here: the details and the spoken row take the
        // kind from the name. kick.wav is a real sound file because tests play it.
        tree.writeFile(QStringLiteral("backup-2026-03-01-101500/Samples/Loops/pad.aif"), "x");
        tree.mkdir(QStringLiteral("backup-2026-03-01-101500/Instruments"));
        tree.writeFile(QStringLiteral("backup-2026-03-01-101500/System/STARTUP.m8s"));
    }

    // Returns the sheet as soon as it is shown, with the read still to come; the caller waits for
    // the phase it expects. Without a volume and card ID the sheet has no copy target, and its
    // rows offer only the reveal button.
    std::unique_ptr<BackupBrowserView> open(std::optional<QString> volume = std::nullopt,
                                            std::optional<QString> cardID = std::nullopt,
                                            const QString &name = {})
    {
        // The sheet gets a function that makes its model, not a finished model. The function
        // captures the fixture, so the sheet must not outlive the test it was opened in.
        auto sheet = std::make_unique<BackupBrowserView>(
            [this] {
                return std::make_unique<Model>(
                    version, QStandardPaths::findExecutable(QStringLiteral("rsync")),
                    Model::RootKind::backupVersion, cards.access());
            },
            volume, cardID, name);
        sheet->show();
        return sheet;
    }

    // The sheet's outline once the tree is read and the sheet is the active window, with the
    // keyboard focus in it; null when either does not come.
    FileOutlineView *filesWithTheKeys(BackupBrowserView &sheet)
    {
        // The outline is asked for only after the loaded phase, because a version still being read
        // has no rows to give the focus to.
        if (!waitUntil([&] { return sheet.contentPhase() == BackupBrowserView::Phase::loaded; }))
            return nullptr;
        FileOutlineView *outline = sheet.explorer()->outline();
        // The helper activates the window but never focuses the outline itself. The sheet has to
        // hand the focus over, and a null result also means that it did not.
        QApplication::setActiveWindow(&sheet);
        return waitUntil([&] { return outline->hasFocus(); }) ? outline : nullptr;
    }

    // Builds the path of every step on the way and not just the last: {"Samples", "Loops"} becomes
    // version/Samples and version/Samples/Loops. The chain has to name entries that exist, and an
    // empty chain names no node, so callers leave the call out in that case.
    FileNode nodeAt(BackupBrowserView &sheet, const QStringList &chain)
    {
        QStringList urls;
        for (const QString &part : chain)
            urls << (urls.isEmpty() ? version : urls.last()) + u'/' + part;
        return sheet.model().nodeAtPath(urls).value();
    }
};

// makeVersion() is not called, so the sheet goes from reading to empty without passing through
// loaded.
TEST_F(BrowserSheetTest, ReadingThenEmpty)
{
    auto sheet = open();
    // The reading texts are checked only while that phase can still be seen; the wait for the
    // empty phase below is the part that must hold.
    if (sheet->contentPhase() == BackupBrowserView::Phase::reading) {
        EXPECT_EQ(sheet->readingState()->title(), QStringLiteral("READING BACKUP…"));
        // With no count known yet the line holds one space, not an empty string.
        EXPECT_EQ(sheet->readingState()->counts(), QStringLiteral(" "));
        screenshot(*sheet, "sheet-reading");
    }
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::empty; }));
    EXPECT_TRUE(textsOf(sheet.get()).contains(QStringLiteral("EMPTY BACKUP")));
    EXPECT_TRUE(textsOf(sheet.get()).contains(QStringLiteral("This version holds no files.")));
    EXPECT_FALSE(sheet->statusBar()->isVisible());
    screenshot(*sheet, "sheet-empty");

    // An empty version gives no counts to look at, so the text and the bar are checked on a state
    // made by hand: 3 of 12 folders is a fraction of 3 / 12 = 0.25.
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
    // Top-level rows are in name order, which puts Samples at row 1 after Instruments at row 0.
    // The click lands 60 pixels left of the row's middle to keep off the buttons drawn in the row.
    const QModelIndex samplesRow = explorer->outlineModel()->index(1, 0);
    const QRect rect = outline->visualRect(samplesRow);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(60, 0));
    const QString samples = version + QStringLiteral("/Samples");
    EXPECT_EQ(explorer->selectedNodeID(), samples);
    ASSERT_TRUE(sheet->model().selectedNode());
    EXPECT_EQ(sheet->model().selectedNode()->url, samples);
    // Loops and kick.wav. Only direct children count, so pad.aif inside Loops does not make it
    // three.
    EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QStringLiteral("2 items")));
    // No target card: no copy button, the reveal button everywhere.
    EXPECT_FALSE(explorer->delegate()->copyRect(rect).isValid());
    // The buttons are painted by the delegate and are no widgets, so the test asks the delegate
    // what the middle of the button's rectangle would hit.
    EXPECT_EQ(explorer->delegate()->hitTest(rect, explorer->delegate()->revealRect(rect).center()),
              FileOutlineDelegate::Hit::reveal);
    screenshot(*sheet, "details-folder");

    // A row to choose, as a chain of names below the version, and the texts that must all be in
    // the details once it is chosen.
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
        // Polls because a file's details may need a read first, as with the error for Broken.m8s.
        // On a timeout the message lists the texts that were shown instead.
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
    // No events are handled between the click and this check, so the loading line has to be set
    // within clickRow() itself.
    EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QStringLiteral("Loading metadata…")));
    screenshot(*sheet, "details-song-loading");
    ASSERT_TRUE(waitUntil([&] { return sheet->model().songMetadata().has_value(); }));
    const QStringList texts = textsOf(explorer->detailsPane());
    // contains() on a list matches whole texts, not parts of them. "Samples/kick.wav" is therefore
    // a line of its own beside "kick.wav", shown without the leading slash that the song stores.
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
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play kick.wav")) << "named by its sample";
    // The tooltip is the same for each missing sample, while the accessible name says which one is
    // missing. The exact list also proves that kick.wav, which is there, carries no such mark.
    QStringList missingNames;
    for (const SymbolView *mark : explorer->detailsPane()->findChildren<SymbolView *>())
        if (mark->toolTip() == u"File not found in backup")
            missingNames << mark->accessibleName();
    EXPECT_EQ(missingNames, QStringList{"gone.wav not found in backup"});
    play->click();
    // Read straight after the click with no wait: the player takes the file as current within the
    // click, and the explorer follows it at once.
    EXPECT_EQ(sheet->audioPlayer().currentURL(), version + QStringLiteral("/Samples/kick.wav"));
    EXPECT_EQ(explorer->sounding(), version + QStringLiteral("/Samples/kick.wav"));
    // A widget dropped with deleteLater() stays a child until this event is delivered. Delivering
    // it here means that the search below finds only buttons that are really still in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *stop =
        explorer->detailsPane()->findChild<QAbstractButton *>(QStringLiteral("samplePlay"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->toolTip(), QStringLiteral("Stop"));
    EXPECT_EQ(stop->accessibleName(), QStringLiteral("Stop kick.wav"));
    EXPECT_EQ(stop, play); // the same button, told it sounds
    screenshot(*sheet, "details-song-playing");

    // Escape stops the preview and closes the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    // Closing only hides the sheet, which the test still owns, so its player can be asked
    // afterwards. Not playing is not enough: the current file has to be let go as well.
    EXPECT_FALSE(sheet->audioPlayer().isPlaying());
    EXPECT_FALSE(sheet->audioPlayer().currentURL().has_value());
    EXPECT_FALSE(sheet->isVisible());
}

// Choosing another entry of the same kind must fill the existing widgets anew instead of building
// new ones.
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
    // A folder after a folder, and an audio file after an audio file, the second one a level
    // deeper. A pair of different kinds would need other widgets and does not belong here.
    const QList<Case> cases = {
        {{"Instruments"}, {"Samples"}, "2 items"},
        {{"Samples", "kick.wav"}, {"Samples", "Loops", "pad.aif"}, "pad.aif"},
    };
    for (const Case &c : cases) {
        explorer->clickRow(nodeAt(*sheet, c.from));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both lists are taken after deferred deletions are done, so leftovers of an earlier
        // selection are in neither. They are compared by pointer and order, which means the very
        // same widgets have to be there.
        const QList<QWidget *> before = explorer->detailsPane()->findChildren<QWidget *>();
        explorer->clickRow(nodeAt(*sheet, c.to));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(explorer->detailsPane()->findChildren<QWidget *>(), before) << c.shows;
        // The widgets being the same would also hold if nothing had been updated; the new text
        // shows that the selection did reach them.
        EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QString::fromUtf8(c.shows)))
            << c.shows;
    }
}

TEST_F(BrowserSheetTest, CopyButtonsAndStatusBar)
{
    makeVersion();
    const QString card = mountedCard();
    auto sheet = open(card, QStringLiteral("CARD-UUID"), QStringLiteral("BLANK"));
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    FileExplorerView *explorer = sheet->explorer();
    // The row of Instruments, while the copy further down is of kick.wav. Its button is the one
    // clicked while that copy runs.
    const QRect rect = explorer->outline()->visualRect(explorer->outlineModel()->index(0, 0));
    const QRect copy = explorer->delegate()->copyRect(rect);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(explorer->delegate()->copyTooltip(), QStringLiteral("Copy to BLANK"));

    const FileNode kick = nodeAt(*sheet, {"Samples", "kick.wav"});
    // Made before the copy starts, so that a line told too early would be caught as well. take()
    // hands over the lines so far and starts anew, which is why the failure below is compared
    // alone.
    test::AnnouncedLines told;
    explorer->copyRow(kick);
    // The copy counts as running as soon as copyRow() returns. These checks come before any event
    // is handled, so they see the running state however quick the copy is.
    EXPECT_TRUE(sheet->model().isCopying());
    EXPECT_TRUE(sheet->statusBar()->isVisible());
    EXPECT_TRUE(sheet->statusSpinner()->isVisible());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copying kick.wav…"));
    // While it runs the copy buttons do nothing.
    QTest::mouseClick(explorer->outline()->viewport(), Qt::LeftButton, {}, copy.center());
    // This text would mean that the click got as far as asking for a second copy. The button has
    // to ignore it, leaving the status line about the running copy alone.
    EXPECT_NE(sheet->statusText(), QStringLiteral("A copy is already in progress."));
    screenshot(*sheet, "sheet-copying");
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().isCopying(); }));
    // The bar stays up to show the outcome, and only the spinner goes.
    EXPECT_TRUE(sheet->statusBar()->isVisible());
    EXPECT_FALSE(sheet->statusSpinner()->isVisible());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copied kick.wav to BLANK"));
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/Samples/kick.wav")));
    screenshot(*sheet, "sheet-copied");
    // The outcome is told as it appears, where the focus is not; the running copy's lines are
    // not.
    EXPECT_EQ(told.take(), QStringList{QStringLiteral("Copied kick.wav to BLANK")});

    // A copy that fails (a file stands where its folder goes) tells its failure. The card's
    // lease comes back in an event of its own, after the copy's end.
    ASSERT_TRUE(
        waitUntil([&] { return !cards.lock.isBusy(VolumeUUID{QStringLiteral("CARD-UUID")}); }));
    tree.writeFile(QStringLiteral("card/Songs"), "a file");
    explorer->copyRow(nodeAt(*sheet, {"Songs", "Live.M8S"}));
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().isCopying(); }));
    // Only the start is fixed, since the rest depends on what the failed copy reported. What is
    // announced is then compared with the whole line as shown.
    EXPECT_TRUE(sheet->statusText().startsWith(QStringLiteral("Copy failed: ")))
        << sheet->statusText().toStdString();
    EXPECT_EQ(told.take(), QStringList{sheet->statusText()});
}

TEST_F(BrowserSheetTest, APlayWithoutASoundDeviceSaysSo)
{
    makeVersion();
    auto sheet = open();
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    // The machine's sound devices stay out of it: this output never opens.
    ManualClock clock;
    // The clock is declared first because the player uses it by reference and must be destroyed
    // before it.
    AudioPlayerService player(withoutASoundDevice(), clock);
    // A second explorer over the sheet's model, tied to the failing player in place of the sheet's
    // own. It is never shown, which matters for how its lines are looked up below.
    FileExplorerView explorer(sheet->model(), player, std::nullopt, std::nullopt, QString());
    const FileNode kick = nodeAt(*sheet, {"Samples", "kick.wav"});
    sheet->model().selectNode(kick);
    player.toggle(kick.url);
    // The player runs on the manual clock, so each poll moves that clock on by 40 ms before
    // looking; real waiting alone would not advance it.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(40));
        return !player.isPlaying();
    }));
    EXPECT_TRUE(textsOf(explorer.detailsPane())
                    .contains(QStringLiteral("Cannot play: no sound device could be opened.")))
        << textsOf(explorer.detailsPane()).join(u'|').toStdString();

    // The line is told as it appears, without the focus going to it: a notification named by
    // the error. The same error on the next file's details is not told again.
    const auto errorLine = [&]() -> QAccessibleInterface * {
        for (QWidget *shown : explorer.detailsPane()->findChildren<QWidget *>()) {
            const auto *line = dynamic_cast<const M8Announcement *>(shown);
            // isVisibleTo() asks whether the line would show if the pane did. isVisible() would be
            // false for every line, because this explorer is never put on screen. The line is
            // looked up anew for each check, as a new selection may change what is shown.
            if (line && shown->isVisibleTo(explorer.detailsPane()) &&
                line->text() == u"Cannot play: no sound device could be opened.")
                return QAccessible::queryAccessibleInterface(shown);
        }
        return nullptr;
    };
    ASSERT_NE(errorLine(), nullptr);
    EXPECT_EQ(errorLine()->role(), QAccessible::Notification);
    EXPECT_EQ(errorLine()->text(QAccessible::Name),
              "Cannot play: no sound device could be opened.");
    // The error belongs to the player and not to the file, so it is still shown in the folder's
    // details. Its role is then no longer that of a notification, which keeps a reader from
    // hearing it twice.
    sheet->model().selectNode(nodeAt(*sheet, {"Samples"}));
    QCoreApplication::processEvents();
    ASSERT_NE(errorLine(), nullptr);
    EXPECT_NE(errorLine()->role(), QAccessible::Notification);
    sheet->model().selectNode(kick);
}

// Play pressed by a key, the play failing: the focus stays on Play while the error shows.
TEST_F(BrowserSheetTest, AFailedPlayKeepsTheFocusOnPlay)
{
    // Unlike the test before, the explorer is shown and made active here, since a widget can hold
    // the keyboard focus only in an active window.
    makeVersion();
    auto sheet = open();
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    ManualClock clock;
    AudioPlayerService player(withoutASoundDevice(), clock);
    FileExplorerView explorer(sheet->model(), player, std::nullopt, std::nullopt, QString());
    explorer.show();
    QApplication::setActiveWindow(&explorer);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&explorer));
    sheet->model().selectNode(nodeAt(*sheet, {"Samples", "kick.wav"}));
    QCoreApplication::processEvents();
    // A QPointer turns null if the button is deleted, so the later comparison never works with a
    // dangling pointer. An audio file's button is named "playButton"; those in a song's sample
    // list are named "samplePlay".
    const QPointer<QWidget> play =
        explorer.detailsPane()->findChild<QWidget *>(QStringLiteral("playButton"));
    ASSERT_TRUE(play);
    play->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), play);
    QStringList moves;
    // Connected after the button got the focus, so that only moves caused by the play itself are
    // recorded. Each entry gives the class and object name of the widget the focus went to, which
    // makes a failure readable.
    const QMetaObject::Connection watch =
        QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
            moves << (now ? now->metaObject()->className() + (" " + now->objectName())
                          : QStringLiteral("nothing"));
        });
    QTest::keyClick(play, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(40));
        return player.playError().has_value() && !player.isPlaying();
    }));
    // A button waiting for deletion would still hold the focus. Carrying out the deletions first
    // makes a replaced button show up as a lost focus.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The connection has no context object and its function refers to a local list, while the
    // application outlives the test. It has to be cut before that list goes away.
    QObject::disconnect(watch);
    EXPECT_TRUE(textsOf(explorer.detailsPane())
                    .contains(QStringLiteral("Cannot play: no sound device could be opened.")));
    EXPECT_EQ(QApplication::focusWidget(), play);
    // Catches what the check above cannot: a focus that left Play and was put back afterwards,
    // which a reader would speak twice.
    EXPECT_EQ(moves, QStringList());
}

TEST_F(BrowserSheetTest, TheFilesTakeTheFocusAndTabGoesTopToBottomLeftToRight)
{
    makeVersion();
    auto sheet = open();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Browse Backup"));
    FileOutlineView *outline = filesWithTheKeys(*sheet);
    ASSERT_TRUE(outline);
    FileExplorerView *explorer = sheet->explorer();
    // Taking the focus makes a row current without choosing it.
    EXPECT_FALSE(explorer->selectedNodeID().has_value());
    EXPECT_TRUE(textsOf(explorer->detailsPane()).contains(QStringLiteral("SELECT A FILE")));

    auto *close = sheet->findChild<QWidget *>(QStringLiteral("closeButton"));
    struct Case {
        QStringList chosen; // none: nothing chosen
        QString play;       // the object name of the details' play button, if any
    };
    // The cases run on one sheet and a choice stays, so the case with nothing chosen has to come
    // first. Folders add no stop, while an audio file and a song each add one play button.
    const QList<Case> cases = {
        {{}, {}},
        {{"Samples"}, {}},
        {{"Samples", "kick.wav"}, QStringLiteral("playButton")},
        {{"Songs", "Live.M8S"}, QStringLiteral("samplePlay")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.join(u'/').toStdString());
        if (!c.chosen.isEmpty())
            explorer->clickRow(nodeAt(*sheet, c.chosen));
        // A song's play button belongs to its sample list, which is there only once the metadata
        // has been read.
        if (c.play == u"samplePlay") {
            ASSERT_TRUE(waitUntil([&] { return sheet->model().songMetadata().has_value(); }));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // tabStops() starts from the widget with the focus, so every case is put on CLOSE first to
        // give the lists the same beginning.
        close->setFocus(Qt::TabFocusReason);
        QList<QWidget *> expected{close, outline};
        if (!c.play.isEmpty())
            expected << explorer->detailsPane()->findChild<QWidget *>(c.play);
        // An exact list: a further widget that takes Tab, such as a scroll area in the details,
        // would fail here as much as a wrong order.
        EXPECT_EQ(tabStops(), expected);
        EXPECT_EQ(namelessIn(QAccessible::queryAccessibleInterface(sheet.get())), QStringList());
    }
}

// A window given the keys while its files are read: the focus goes once, to the files, or to
// CLOSE when the version holds none; never to CLOSE on the way.
TEST_F(BrowserSheetTest, TheKeysGivenWhileReadingLandOnceWhereTheyStay)
{
    // The empty pass has to come first, since both passes share one version folder and
    // makeVersion() fills it for good.
    for (const bool holdsFiles : {false, true}) {
        SCOPED_TRACE(holdsFiles);
        if (holdsFiles)
            makeVersion();
        QWidgetList focused;
        // Ends the connection when the pass ends. It is declared after the list and so destroyed
        // before it, and the recording function never sees a dead list.
        QObject context;
        QObject::connect(qApp, &QApplication::focusChanged, &context, [&](QWidget *, QWidget *now) {
            // The focus going to nothing, as when a window is deactivated, is no landing and is
            // left out.
            if (now)
                focused << now;
        });
        auto sheet = open();
        // The read's results come through the event loop: none has come yet.
        ASSERT_EQ(sheet->contentPhase(), BackupBrowserView::Phase::reading);
        // Activated while still reading, before it is known whether there will be files to focus.
        // This is the moment at which a sheet could wrongly settle on CLOSE.
        QApplication::setActiveWindow(sheet.get());
        const BackupBrowserView::Phase read =
            holdsFiles ? BackupBrowserView::Phase::loaded : BackupBrowserView::Phase::empty;
        ASSERT_TRUE(waitUntil([&] { return sheet->contentPhase() == read; }));
        // Looked up only after the read has ended, since what the focus should land on depends on
        // its result.
        QWidget *landing = holdsFiles ? static_cast<QWidget *>(sheet->explorer()->outline())
                                      : sheet->findChild<QWidget *>(QStringLiteral("closeButton"));
        ASSERT_TRUE(waitUntil([&] { return landing->hasFocus(); }));
        // One entry means that the focus went straight there. A stop elsewhere on the way would
        // add a second entry even though the end result looks the same.
        EXPECT_EQ(focused, QWidgetList{landing});
    }
}

TEST_F(BrowserSheetTest, ArrowsMoveAndChooseRightAndLeftOpenAndCloseFolders)
{
    makeVersion();
    auto sheet = open();
    FileOutlineView *outline = filesWithTheKeys(*sheet);
    ASSERT_TRUE(outline);
    FileExplorerView *explorer = sheet->explorer();
    // A plain index kept through all the steps, which works because opening and closing folders
    // changes the view and not the model's rows.
    const QModelIndex samples = explorer->outlineModel()->index(1, 0);
    const QString firstInSamples = explorer->outlineModel()->index(0, 0, samples).data().toString();

    // One key press and the state expected after it. The steps build on each other, so none can be
    // moved or left out alone.
    struct Step {
        Qt::Key key;
        QStringList chosen;
        bool samplesOpen;
        QString heard; // the focused row's name
    };
    const QString folderOfSamples = firstInSamples + QStringLiteral(", folder, 1 item");
    // Space chooses the row that merely had the focus. Right opens Samples without moving, Down
    // then enters it, the first Left goes back up to the still open folder and the second closes
    // it. Up and End then move over the closed tree.
    const QList<Step> steps = {
        {Qt::Key_Space, {"Instruments"}, false, "Instruments, folder, 0 items"},
        {Qt::Key_Down, {"Samples"}, false, "Samples, folder, 2 items"},
        {Qt::Key_Right, {"Samples"}, true, "Samples, folder, 2 items"},
        {Qt::Key_Down, {"Samples", firstInSamples}, true, folderOfSamples},
        {Qt::Key_Left, {"Samples"}, true, "Samples, folder, 2 items"},
        {Qt::Key_Left, {"Samples"}, false, "Samples, folder, 2 items"},
        {Qt::Key_Up, {"Instruments"}, false, "Instruments, folder, 0 items"},
        {Qt::Key_End, {"System"}, false, "System, folder, 1 item"},
    };
    ASSERT_EQ(firstInSamples, QStringLiteral("Loops")) << "folders first";
    // What the outline tells of its rows' states: an opening or closing is told once.
    int statesTold = 0;
    // The watcher is global and its function refers to locals of this test. The guard below takes
    // it out again even when an ASSERT leaves the test early.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::StateChanged && object == outline)
            ++statesTold;
    });
    const auto unwatch = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    QAccessibleInterface *files = QAccessible::queryAccessibleInterface(outline);
    ASSERT_EQ(files->role(), QAccessible::Tree);
    EXPECT_EQ(files->text(QAccessible::Name), QStringLiteral("Files"));
    bool wasOpen = false;
    for (const Step &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        statesTold = 0;
        QTest::keyClick(outline, step.key);
        // Only a change against the step before is told: Right opens Samples and gives 1, the
        // first Left merely moves up and gives 0, the second closes it and gives 1.
        EXPECT_EQ(statesTold, step.samplesOpen != wasOpen ? 1 : 0) << "opened or closed, told";
        wasOpen = step.samplesOpen;
        const QString url = nodeAt(*sheet, step.chosen).url;
        EXPECT_EQ(explorer->selectedNodeID(), url);
        ASSERT_TRUE(sheet->model().selectedNode());
        EXPECT_EQ(sheet->model().selectedNode()->url, url);
        EXPECT_EQ(outline->isExpanded(samples), step.samplesOpen);

        // The reader's tree: the header, then every shown row in order, the chosen one
        // focused and selected, Samples read as open or closed.
        ASSERT_EQ(files->childCount(), 1 + outline->shownRows().size());
        // Child 0 is the header, so child i is shown row i - 1. With Samples closed there are 4
        // rows and 5 children; open, Loops and kick.wav are added, which makes 6 rows and 7
        // children.
        for (int i = 1; i < files->childCount(); ++i) {
            QAccessibleInterface *row = files->child(i);
            // Position and element have to agree both ways, as a reader may go from a row back to
            // its place in the tree.
            EXPECT_EQ(files->indexOfChild(row), i);
            EXPECT_TRUE(row->text(QAccessible::Name)
                            .startsWith(outline->shownRows().at(i - 1).data().toString() +
                                        QStringLiteral(", ")))
                << row->text(QAccessible::Name).toStdString();
            EXPECT_EQ(row->childCount(), 0) << "nothing but the row to read";
        }
        QAccessibleInterface *focused = focusedRow(outline);
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->text(QAccessible::Name), step.heard);
        EXPECT_TRUE(focused->state().selected);
        EXPECT_EQ(files->focusChild(), focused);
        // Header, Instruments, Samples: the number stays 2 when Samples is open, because its own
        // children come after it.
        QAccessibleInterface *samplesRow = files->child(2);
        EXPECT_TRUE(samplesRow->state().expandable);
        EXPECT_EQ(samplesRow->state().expanded, step.samplesOpen);
        // Closed reads as expandable and not expanded, without a collapsed state a reader
        // would keep past the opening.
        EXPECT_FALSE(samplesRow->state().collapsed);
    }
    // Escape still closes the sheet from the files.
    QTest::keyClick(outline, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

// A reader hears a row by its name and kind, with a file's size or a folder's item count; a
// folder not read yet has no count.
TEST_F(BrowserSheetTest, ARowReadsItsNameKindAndSizeOrItemCount)
{
    makeVersion();
    auto sheet = open();
    ASSERT_TRUE(
        waitUntil([&] { return sheet->contentPhase() == BackupBrowserView::Phase::loaded; }));
    FileExplorerView *explorer = sheet->explorer();
    // Takes the size from the file on disk and words it with the shared formatter, so the expected
    // texts do not depend on how large a written song or sound file turns out.
    const auto sizeOf = [&](const QString &path) {
        return fileSizeText(QFileInfo(version + u'/' + path).size());
    };
    // Each row number is looked up below the one before: {"1", "0", "0"} is Samples, then Loops,
    // then pad.aif. Loops comes before kick.wav because folders are listed first.
    const struct {
        QStringList rows; // row numbers down the model
        QString heard;
    } cases[] = {
        {{"0"}, QStringLiteral("Instruments, folder, 0 items")},
        {{"1", "0"}, QStringLiteral("Loops, folder, 1 item")},
        {{"1", "0", "0"}, QStringLiteral("pad.aif, audio, ") + sizeOf("Samples/Loops/pad.aif")},
        {{"1", "1"}, QStringLiteral("kick.wav, audio, ") + sizeOf("Samples/kick.wav")},
        {{"2", "0"}, QStringLiteral("Broken.m8s, song, ") + sizeOf("Songs/Broken.m8s")},
        {{"2", "1"}, QStringLiteral("Live.M8S, song, ") + sizeOf("Songs/Live.M8S")},
    };
    FileOutlineModel *model = explorer->outlineModel();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heard.toStdString());
        QModelIndex index;
        // Starts from an invalid index, which stands for the root, and makes each found row the
        // parent of the next lookup.
        for (const QString &row : c.rows)
            index = model->index(row.toInt(), 0, index);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), c.heard);
    }

    // A folder whose children have not been set, unlike Instruments, which was read and found
    // empty. The first is heard without a count and the second as "0 items".
    FileNode unread;
    unread.name = QStringLiteral("Later");
    unread.url = version + QStringLiteral("/Later");
    unread.isDirectory = true;
    FileOutlineModel alone;
    alone.setNodes({unread});
    EXPECT_EQ(alone.index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Later, folder"));
}

TEST_F(BrowserSheetTest, ARowsButtonsAreTakenByKeysAndAreItsActionsNotItsText)
{
    makeVersion();
    const QString card = mountedCard();
    auto sheet = open(card, QStringLiteral("CARD-UUID"), QStringLiteral("BLANK"));
    FileOutlineView *outline = filesWithTheKeys(*sheet);
    ASSERT_TRUE(outline);
    FileExplorerView *explorer = sheet->explorer();
    // To Samples/kick.wav by the keys.
    QTest::keyClick(outline, Qt::Key_Down);
    QTest::keyClick(outline, Qt::Key_Right);
    // From the opened Samples it takes two presses, over Loops to kick.wav. The limit of 5 keeps a
    // broken key from looping forever, and the check below then fails with the row that was
    // reached.
    for (int i = 0; i < 5 && !explorer->selectedNodeID().value_or(QString()).endsWith(u"kick.wav");
         ++i)
        QTest::keyClick(outline, Qt::Key_Down);
    ASSERT_EQ(explorer->selectedNodeID(), version + QStringLiteral("/Samples/kick.wav"));

    // The order matters: the checks below take the first for the copy and the last for the reveal,
    // in the reader's actions as well as in the menu.
    const QStringList buttons{QStringLiteral("Copy to BLANK"),
                              QStringLiteral("Reveal in File Manager")};
    // The buttons are no elements of the row: a reader would read them as its text.
    QAccessibleInterface *row = focusedRow(outline);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Name),
              QStringLiteral("kick.wav, audio, ") +
                  fileSizeText(QFileInfo(version + QStringLiteral("/Samples/kick.wav")).size()));
    EXPECT_EQ(row->childCount(), 0);
    // Looking up by position has to find nothing inside the row either, or a reader following the
    // pointer would come upon parts that the child count denies.
    EXPECT_EQ(row->childAt(row->rect().center().x(), row->rect().center().y()), nullptr);
    EXPECT_EQ(row->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()} + buttons);

    // The menu key lists the row's buttons, opening on the first, which Return takes.
    QTest::keyClick(outline, Qt::Key_Menu);
    QMenu *menu = outline->rowMenu();
    ASSERT_TRUE(menu);
    // The menu has to be on screen before it is sent a key.
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QStringList items;
    for (const QAction *action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, buttons);
    ASSERT_TRUE(menu->activeAction());
    EXPECT_EQ(menu->activeAction()->text(), buttons.first());
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copying kick.wav…"));

    // While it runs, the copy is offered nowhere: not to the reader, not in the menu.
    EXPECT_EQ(row->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), buttons.last()}));
    // Shift+F10 is the other usual key for a context menu and has to open the same one.
    QTest::keyClick(outline, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(outline->rowMenu());
    // The copy stays in the menu but is disabled, whereas the reader's list above leaves it out
    // altogether.
    EXPECT_FALSE(outline->rowMenu()->actions().first()->isEnabled());
    ASSERT_TRUE(outline->rowMenu()->activeAction()) << "on the first it may take";
    EXPECT_EQ(outline->rowMenu()->activeAction()->text(), buttons.last());
    // Closed without a choice, so that the open menu does not hold the keys for the rest of the
    // test.
    outline->rowMenu()->close();
    // The card's lease comes back in an event of its own, after the copy's end.
    ASSERT_TRUE(waitUntil([&] {
        return !sheet->model().isCopying() &&
               !cards.lock.isBusy(VolumeUUID{QStringLiteral("CARD-UUID")});
    }));
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copied kick.wav to BLANK"));
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/Samples/kick.wav")));

    // A reader takes another row's copy by its name.
    QAccessibleInterface *files = QAccessible::queryAccessibleInterface(outline);
    // Child 1 is the first row, after the header. It is not the chosen row, which shows that the
    // action works on the row it is asked of and not on the selection.
    QAccessibleInterface *instruments = files->child(1);
    ASSERT_EQ(instruments->text(QAccessible::Name), QStringLiteral("Instruments, folder, 0 items"));
    instruments->actionInterface()->doAction(buttons.first());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Copying Instruments…"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().isCopying(); }));
    // An empty folder is copied as a folder, although there is no file in it to carry over.
    EXPECT_TRUE(QFileInfo(card + QStringLiteral("/Instruments")).isDir());
    // Its press chooses it, as a click does.
    instruments->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(explorer->selectedNodeID(), version + QStringLiteral("/Instruments"));
    EXPECT_TRUE(instruments->state().selected);
}

// Reveal in File Manager by the menu key: where nothing could open the file, the status bar
// says so, told as it appears, where the focus stays; told again for a new try that fails anew,
// gone 3 s later. A reveal the file manager takes says nothing.
TEST_F(BrowserSheetTest, ARevealNothingCouldOpenIsToldOnTheStatusBar)
{
    makeVersion();
    auto sheet = open();
    FileOutlineView *outline = filesWithTheKeys(*sheet);
    ASSERT_TRUE(outline);
    ManualClock clock;
    // Set before any failure is shown, so that the time the message stays up is measured on the
    // clock the test moves.
    sheet->model().setClock(clock);
    bool fileManager = true;
    QStringList revealed;
    // Stands in for the real reveal, so no file manager is started. It records each path and, when
    // the flag is off, reports at once that nothing could open it. The flag is captured by
    // reference, which lets each case switch the behaviour.
    sheet->model().transfer().setReveal(
        [&](const QString &path, const std::function<void()> &unavailable) {
            revealed << path;
            if (!fileManager)
                unavailable();
        });
    QTest::keyClick(outline, Qt::Key_Down);
    const std::optional<QString> row = sheet->explorer()->selectedNodeID();
    ASSERT_TRUE(row);
    const QString failure = "No file manager could open " + *row + ".";
    // Goes the whole way by keys: the menu key, the wait for the menu, then Return on the active
    // entry. With no card open the reveal is the entry the menu opens on. It gives false if the
    // menu does not come, and the caller's ASSERT then ends the test.
    const auto reveal = [&] {
        QTest::keyClick(outline, Qt::Key_Menu);
        QMenu *menu = outline->rowMenu();
        if (!menu || !waitUntil([&] { return menu->isVisible(); }) || !menu->activeAction())
            return false;
        EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("Reveal in File Manager"));
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    };
    // The third case repeats the second on purpose: the text is the same and already on the bar,
    // yet the new failure has to be told again.
    const struct {
        const char *name;
        bool fileManager;
        QStringList told;
    } cases[] = {
        {"a file manager shows it", true, {}},
        {"none could", false, {failure}},
        {"none could, again", false, {failure}},
    };
    test::AnnouncedLines told;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fileManager = c.fileManager;
        revealed.clear();
        ASSERT_TRUE(reveal());
        EXPECT_EQ(revealed, QStringList{*row});
        EXPECT_EQ(told.take(), c.told);
        // value(0) of an empty list is an empty string, so the case that tells nothing also
        // expects no failure text.
        EXPECT_EQ(sheet->revealFailureText(), c.told.value(0));
        EXPECT_EQ(sheet->statusBar()->isVisible(), !c.fileManager);
        EXPECT_TRUE(outline->hasFocus());
    }
    // The clock has not moved since the last failure, so exactly 3 s have passed for it and the
    // text has to be gone. Its going is not announced.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(sheet->revealFailureText(), QString());
    EXPECT_FALSE(sheet->statusBar()->isVisible());
    EXPECT_EQ(told.take(), QStringList{});
}

} // namespace
} // namespace quillo
