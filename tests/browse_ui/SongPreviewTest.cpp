/*
 * Tests the song preview column against real files: a pattern and text check that need no window,
 * then a fixture that builds a backup version in a temporary tree and a card made from a folder. A
 * test writes a song and its samples and selects the song in the browser. The preview then takes
 * the browser's metadata or error and looks up the sample files. Moves through the sample list go
 * through the audition mark of the shared session, so many checks read that mark instead of the
 * widget. Reads, file lookups, focus and copies finish in the event loop, so the tests wait on a
 * condition before they check the result.
 */
#include "browse/ui/SongPreview.h"

#include "backup/BackupOperation.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "cards/CardIdentityCheck.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/FileSizeText.h"
#include "core/PathRules.h"
#include "design/M8Accessible.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"
#include "support/AnnouncedLines.h"
#include "support/FolderCardModel.h"
#include "support/M8SongFixture.h"
#include "support/ToldFocus.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using test::waitUntil;

// The preview column's size in the main window at its smallest.
constexpr QSize kColumnAtTheSmallestWindow{300, 556};

// The seed, row and column together decide whether a cell is filled: seed + 13r + 7c must be even.
// Both factors are odd, so one step along a row or a column flips the parity, which gives the
// checkerboard.
TEST(TrackerPattern, SeedZeroReadsTheKnownCellsAndEverySeedMakesACheckerboard)
{
    // With seed 0, cell (0,2) sums to 14 and is filled, while (0,1) sums to 7 and is empty. Row 1
    // starts at 13, so its filled cells are columns 1 (20) and 3 (34).
    const QStringList first{"5E", "--", "11", "--"};
    const QStringList second{"--", "73", "--", "A4"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(TrackerPattern::cellText(0, 0, c), first[c]);
        EXPECT_EQ(TrackerPattern::cellText(0, 1, c), second[c]);
    }
    // The largest seed makes the unsigned sum wrap. Wrapping takes away 2^64, an even number, so
    // the parity holds: at row 0, column 1 the sum wraps to 6 and the cell is filled, while column
    // 0 stays odd and empty.
    for (const quint64 seed : {quint64(0), quint64(1), quint64(0xFFFFFFFFFFFFFFFFULL),
                               TrackerPattern::seedFor(QStringLiteral("SONG.m8s"))}) {
        SCOPED_TRACE(seed);
        for (int r = 0; r < TrackerPattern::kRows; ++r) {
            for (int c = 0; c < TrackerPattern::kColumns; ++c) {
                const bool filled = TrackerPattern::cellText(seed, r, c) != u"--";
                EXPECT_EQ(filled, (seed + quint64(13 * r + 7 * c)) % 2 == 0) << r << "," << c;
            }
        }
    }
    // A song must get the same pattern each time it is shown, so the seed may depend on nothing
    // but the name. The second check keeps these two names from sharing a seed.
    EXPECT_EQ(TrackerPattern::seedFor(QStringLiteral("a.m8s")),
              TrackerPattern::seedFor(QStringLiteral("a.m8s")));
    EXPECT_NE(TrackerPattern::seedFor(QStringLiteral("a.m8s")),
              TrackerPattern::seedFor(QStringLiteral("b.m8s")));
}

// The button and the question treat the card differently. The button puts the name in capitals and
// has its own words for no card; the question keeps the name as written and falls back to "M8".
TEST(SongPreviewTexts, CountsFilesAndNamesTheCard)
{
    EXPECT_EQ(SongPreview::sampleCountText(0), "0 files");
    EXPECT_EQ(SongPreview::sampleCountText(1), "1 file");
    EXPECT_EQ(SongPreview::sampleCountText(12), "12 files");
    EXPECT_EQ(SongPreview::restoreTitle(QStringLiteral("myCard")), "↓ Restore to MYCARD");
    EXPECT_EQ(SongPreview::restoreTitle(std::nullopt), "NO M8 CONNECTED");
    EXPECT_EQ(SongPreview::confirmTitle("SONG.m8s", QStringLiteral("myCard")),
              "Restore SONG.m8s to myCard?");
    EXPECT_EQ(SongPreview::confirmTitle("SONG.m8s", std::nullopt), "Restore SONG.m8s to M8?");
}

// An M8 backup version (Songs and Instruments) with the samples a test writes, read by a real
// browser; the registry's cards are folders mounted through the injected mount list.
class SongPreviewTest : public ::testing::Test
{
protected:
    // The order of the members matters. The tree comes out of cards, version is made in the tree,
    // and session and browser are built from what stands above them. The preview holds on to
    // browser, session and cards, so it is declared last and destroyed first.
    test::FolderCardModel cards;
    test::TestTree &tree = cards.tree;
    QString version = tree.mkdir(QStringLiteral("v"));
    MacFolderStore macFolders;
    ManualClock clock; // the copy status's
    BrowseSessionViewModel session{cards.settings, BrowserCardAccess::of(*cards.cards),
                                   dependencies()};
    BackupBrowserViewModel browser{version, QStandardPaths::findExecutable(QStringLiteral("rsync")),
                                   BrowseRootKind::backupVersion,
                                   BrowserCardAccess::of(*cards.cards)};
    std::unique_ptr<SongPreview> preview;

    SongPreviewTest() { tree.mkdir(QStringLiteral("v/Instruments")); }

    // Runs while session is being initialized, so it may use just the members declared above
    // session. It hands over the address of macFolders, which has to live as long as the session
    // does.
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies deps;
        deps.macFolders = &macFolders;
        return deps;
    }
    // A song whose samplers name `samples`, in slots 0, 1, …
    FileNode writeSong(const QString &name, const QList<QByteArray> &samples, double tempo = 120)
    {
        // Slot numbers and sampler names follow the list: the second sample goes to slot 1 under
        // the name S1. An empty list writes a song without samplers.
        test::M8SongFixture fixture;
        fixture.setTempo(tempo);
        for (int slot = 0; slot < samples.size(); ++slot)
            fixture.setSampler(slot, "S" + QByteArray::number(slot), samples[slot]);
        tree.mkdir(QStringLiteral("v/Songs"));
        // An expectation and not an assertion, because a gtest ASSERT returns without a value and
        // this method returns a node.
        EXPECT_TRUE(fixture.writeSong(version + "/Songs/" + name));
        return songNode(name);
    }
    FileNode songNode(const QString &name) const
    {
        FileNode node;
        node.url = version + "/Songs/" + name;
        node.name = name;
        // The size is read from disk, so the song must be written before its node is made.
        // QFileInfo gives 0 for a file that does not exist.
        node.fileSize = QFileInfo(node.url).size();
        return node;
    }
    QString sample(const QString &name)
    {
        // The canonical path is what the preview reports for a file it found. Without it, a
        // temporary folder reached through a symbolic link would make equal files compare as
        // different. The four bytes written here are the size a later test expects.
        return PathRules::canonicalPath(tree.writeFile("v/Samples/" + name, "RIFF"));
    }
    // Selects the song in the browser, waits for its details and shows its preview once it has
    // found the samples' files.
    void show(const FileNode &node)
    {
        browser.selectNode(node);
        // A broken song ends in an error and not in metadata, so either one ends the wait. Waiting
        // for metadata alone would time out on such a song.
        ASSERT_TRUE(waitUntil([&] {
            return browser.songMetadata().has_value() || browser.metadataError().has_value();
        }));
        // On a second call the new preview is built before the old one is destroyed, so for a
        // moment both exist on the same browser and session.
        preview = std::make_unique<SongPreview>(node, browser, session, *cards.cards);
        preview->resize(300, 900);
        preview->show();
        // Metadata alone is not enough: the sample files are looked up afterwards, and the rows
        // and the count are missing until that lookup ends.
        ASSERT_TRUE(waitUntil([&] { return !preview->isResolvingSamples(); }));
    }
};

TEST_F(SongPreviewTest, ShowsTheFactsAndChecksEachSampleWhenTheVersionChanges)
{
    const QString kick = sample("kick.wav");
    const QString snare = sample("snare.wav");
    // The tempo has a fraction to show that the BPM fact cuts it off: 120.9 reads "120", where
    // rounding would give "121".
    const FileNode song = writeSong(
        "SONG.m8s", {"/Samples/kick.wav", "/Samples/gone.wav", "/Samples/snare.wav"}, 120.9);
    const QDateTime when(QDate(2025, 12, 13), QTime(10, 30));
    tree.setModified(QStringLiteral("v/Songs/SONG.m8s"), when);
    show(song);

    EXPECT_EQ(preview->fact("BPM"), "120");
    EXPECT_EQ(preview->fact("INSTRUMENTS"), "3");
    EXPECT_EQ(preview->fact("SAMPLES"), "3");
    EXPECT_EQ(preview->fact("SIZE"), fileSizeText(song.fileSize));
    EXPECT_EQ(preview->fact("MODIFIED"), abbreviatedDateText(when.date()));
    EXPECT_EQ(preview->metadataError(), QString());
    EXPECT_EQ(preview->sampleCount(), "3 files");
    EXPECT_FALSE(preview->scrollsSamples());

    // Paths come sorted: gone, kick, snare.
    ASSERT_EQ(preview->samples().size(), 3);
    // One row of expectations covers a sample's path, presence, file and mark. A missing sample
    // has no file, a disabled row and no audition button, yet it stays in the list and counts
    // towards "3 files".
    const struct {
        const char *path;
        bool present;
        std::optional<QString> file;
        const char *mark;
    } rows[] = {{"/Samples/gone.wav", false, std::nullopt, "✗"},
                {"/Samples/kick.wav", true, kick, "✓"},
                {"/Samples/snare.wav", true, snare, "✓"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(preview->samples()[i],
                  (SongPreview::Sample{rows[i].path, rows[i].present, rows[i].file}));
        EXPECT_EQ(preview->rowMark(i), QString::fromUtf8(rows[i].mark));
        EXPECT_EQ(preview->rowButton(i)->isEnabled(), rows[i].present);
        EXPECT_EQ(preview->rowAuditionButton(i) != nullptr, rows[i].file.has_value());
    }
    EXPECT_EQ(preview->rowButton(0)->toolTip(),
              "/Samples/gone.wav — file not found in this version");
    EXPECT_EQ(preview->rowButton(1)->toolTip(), "/Samples/kick.wav");
    EXPECT_EQ(preview->playableSampleURLs(), QStringList({kick, snare}));

    // Existence is checked again when the browser reads the song again, not kept from before.
    ASSERT_TRUE(QFile::remove(snare));
    browser.selectNode(song);
    // The same preview is kept, so its list may still be the old one or be empty for a while. The
    // size is tested first, which keeps the index in range until the new answer is in.
    ASSERT_TRUE(waitUntil(
        [&] { return preview->samples().size() == 3 && !preview->samples()[2].isPresent; }));
    EXPECT_EQ(preview->rowMark(2), "✗");
    EXPECT_EQ(preview->playableSampleURLs(), QStringList({kick}));
}

// The preview probes no file itself: its samples arrive once their files have been found.
TEST_F(SongPreviewTest, ShowsTheSamplesOnceTheirFilesAreFound)
{
    const QString kick = sample("kick.wav");
    const FileNode song = writeSong("SONG.m8s", {"/Samples/kick.wav"});
    browser.selectNode(song);
    ASSERT_TRUE(waitUntil([&] { return browser.songMetadata().has_value(); }));
    SongPreview shown(song, browser, session, *cards.cards);
    shown.show();
    // Neither the constructor nor show() brings the samples. No count is shown either, so a lookup
    // still under way is not mistaken for a song with "0 files".
    EXPECT_TRUE(shown.samples().isEmpty());
    EXPECT_EQ(shown.sampleCount(), QString());
    ASSERT_TRUE(waitUntil([&] { return shown.samples().size() == 1; }));
    EXPECT_EQ(shown.samples().first().file, kick);
    EXPECT_EQ(shown.sampleCount(), "1 file");
    ASSERT_NE(shown.rowAuditionButton(0), nullptr);
    EXPECT_TRUE(shown.sampleList()->isVisible()); // at once, with the answer
}

// The limit lies between 10 and 11. None of these samples is written to disk, so the count and the
// scrolling depend on the samples the song names and not on the files found.
TEST_F(SongPreviewTest, ScrollsTheSampleListFromElevenSamples)
{
    const struct {
        int count;
        const char *text;
        bool scrolls;
    } cases[] = {{1, "1 file", false},
                 {10, "10 files", false},
                 {11, "11 files", true},
                 {12, "12 files", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        QList<QByteArray> samples;
        for (int i = 0; i < c.count; ++i)
            samples << "/Samples/s" + QByteArray::number(i) + ".wav";
        show(writeSong("S" + QString::number(c.count) + ".m8s", samples));
        EXPECT_EQ(preview->sampleCount(), QString::fromLatin1(c.text));
        EXPECT_EQ(preview->scrollsSamples(), c.scrolls);
        if (c.scrolls) {
            // The height is measured two parents up from the list. In a QScrollArea the content's
            // parent is the viewport, and the viewport's parent is the area itself, the part that
            // must stay within the limit.
            EXPECT_LE(preview->sampleList()->parentWidget()->parentWidget()->height(),
                      SongPreview::kSampleListHeight);
        }
    }
}

TEST_F(SongPreviewTest, WithoutMetadataShowsDashesTheErrorAndNoSamples)
{
    // A name longer than the preview is wide: the error shows whole, on as many lines as it
    // needs, and is told as the preview shows it.
    const QString name = QStringLiteral("a song whose name is longer than the preview.m8s");
    tree.writeFile("v/Songs/" + name, "not a song");
    // The listener must exist before the preview does, since the error is told while the preview
    // comes up.
    test::AnnouncedLines told;
    show(songNode(name));
    EXPECT_EQ(told.take(), QStringList{preview->metadataError()});
    const WrappedText *line = preview->metadataErrorLine()->line();
    EXPECT_TRUE(line->text().endsWith(name)) << line->text().toStdString();
    // The right edge is mapped into the preview's coordinates, so margins and nesting count too.
    // The height check after it makes sure that no wrapped line is cut off at the bottom.
    EXPECT_LE(line->mapTo(preview.get(), QPoint(line->width(), 0)).x(), preview->width());
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_GT(line->heightForWidth(line->width()),
              line->heightForWidth(WrappedText::kUnboundedWidth))
        << "one line would not hold it";
    for (const char *label : {"BPM", "INSTRUMENTS", "SAMPLES"})
        EXPECT_EQ(preview->fact(QString::fromLatin1(label)), "—") << label;
    // The date comes from the file and not from the song's content, so it is known even when the
    // song can't be read.
    EXPECT_NE(preview->fact("MODIFIED"), "—");
    EXPECT_EQ(preview->metadataError(), browser.metadataError().value_or("missing"));
    EXPECT_FALSE(preview->metadataError().isEmpty());
    EXPECT_EQ(preview->sampleCount(), QString());

    // The preview made anew for the same read, as the tab comes back, does not tell it again;
    // the song read again tells it anew.
    preview = std::make_unique<SongPreview>(songNode(name), browser, session, *cards.cards);
    // The turn of the event loop gives a queued telling the chance to arrive. Without it the empty
    // list would prove little.
    preview->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.take(), QStringList());
    show(songNode(name));
    EXPECT_EQ(told.take(), QStringList{preview->metadataError()});
}

TEST_F(SongPreviewTest, SongWithoutSamplesHasNoSampleSection)
{
    // The fact says "0" because the song was read, unlike the dash for an unreadable one. The
    // section's count stays empty and does not say "0 files".
    show(writeSong("EMPTY.m8s", {}));
    EXPECT_EQ(preview->fact("SAMPLES"), "0");
    EXPECT_EQ(preview->sampleCount(), QString());
}

TEST_F(SongPreviewTest, ArrowsStepThroughPlayableSamplesAndIdleKeysGoOn)
{
    const QString kick = sample("kick.wav");
    const QString snare = sample("snare.wav");
    show(writeSong("SONG.m8s", {"/Samples/kick.wav", "/Samples/gone.wav", "/Samples/snare.wav"}));
    QWidget *list = preview->sampleList();
    list->setFocus();
    // The mark cleared under the keys (entered, the list makes the first playable current).
    session.audition().setAuditionURL(std::nullopt);

    // The playable rows are 1 (kick) and 2 (snare). Up from no mark enters at the end, the next Up
    // goes to kick, and a third stays there, since row 0 has no file.
    QTest::keyClick(list, Qt::Key_Up); // from no mark: the last playable
    EXPECT_EQ(session.audition().auditionURL(), snare);
    EXPECT_TRUE(preview->isRowAtCursor(2));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(session.audition().auditionURL(), kick);
    EXPECT_TRUE(preview->isRowAtCursor(1));
    EXPECT_FALSE(preview->isRowAtCursor(2));
    EXPECT_FALSE(preview->isRowAtCursor(0)); // the missing sample is skipped
    QTest::keyClick(list, Qt::Key_Up);       // clamped at the first
    EXPECT_EQ(session.audition().auditionURL(), kick);

    // Space acts on the audition mark even when it names a file of another folder.
    const QString outside = sample("other/hat.wav");
    // Kick is marked but is not in the list passed here, so the step lands on that list's one
    // entry. The mark then names a file that no row of the preview shows.
    session.audition().stepAudition(1, {outside});
    EXPECT_TRUE(preview->handleSpace());
    EXPECT_EQ(session.audition().auditionURL(), outside);
}

TEST_F(SongPreviewTest, AReaderHearsTheRowTheArrowsMoveToAndEachSampleFoundPlays)
{
    const QString kick = sample("kick.wav");
    const QString snare = sample("snare.wav");
    // The card matches names in any letter case: SNARE.WAV is the version's snare.wav. The rows
    // are gone.wav, kick.wav and SNARE.WAV.
    show(writeSong("SONG.m8s", {"/Samples/kick.wav", "/Samples/gone.wav", "/samples/SNARE.WAV"}));
    ASSERT_EQ(preview->samples().at(2).path, "/samples/SNARE.WAV");
    EXPECT_EQ(preview->rowMark(2), "✓");
    EXPECT_NE(preview->rowAuditionButton(2), nullptr);
    EXPECT_EQ(preview->playableSampleURLs(), (QStringList{kick, snare}));

    QWidget *list = preview->sampleList();
    QAccessibleInterface *readList = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(readList, nullptr);
    EXPECT_EQ(readList->role(), QAccessible::List);
    EXPECT_EQ(readList->text(QAccessible::Name), "Samples");
    // A widget has focus only in an active window, and the rows' focused state depends on the list
    // having the keys.
    QApplication::setActiveWindow(preview.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get(), test::kEventWaitMs));
    list->setFocus();
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    // The mark cleared under the keys: Down goes from nothing to the first.
    session.audition().setAuditionURL(std::nullopt);

    // The watcher writes into this local list by reference, so it must be taken off before the
    // list goes away. The guard is declared later and is therefore destroyed first, also when an
    // assertion leaves the test early. A unique_ptr calls its deleter only for a non-null pointer;
    // "this" serves as one and is not deleted.
    QList<QObject *> stateTold;
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::StateChanged)
            stateTold.append(object);
    });
    const std::unique_ptr<void, void (*)(void *)> stopWatching(
        this, [](void *) { M8Accessible::setChangeWatcher({}); });
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.row);
        // Cleared before each key, so that a change told for an earlier step can't satisfy the
        // check for this one.
        stateTold.clear();
        QTest::keyClick(list, step.key);
        ASSERT_TRUE(preview->isRowAtCursor(step.row))
            << session.audition().auditionURL().value_or("none").toStdString();
        QAbstractButton *current = preview->rowButton(step.row);
        EXPECT_TRUE(stateTold.contains(current));
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            QAccessibleInterface *read =
                QAccessible::queryAccessibleInterface(preview->rowButton(row));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->role(), QAccessible::ListItem);
            EXPECT_EQ(read->text(QAccessible::Name), preview->samples().at(row).path);
            // Selected and focused must hold for exactly the row at the cursor, so all three rows
            // are read after each step. This also catches an old row that keeps its state.
            EXPECT_EQ(read->state().selected, row == step.row);
            EXPECT_EQ(read->state().focused, row == step.row);
            EXPECT_GE(readList->indexOfChild(read), 0);
        }
    }

    // Without the keys the row stays selected but is not focused.
    list->clearFocus();
    ASSERT_TRUE(waitUntil([&] { return !list->hasFocus(); }));
    const QAccessible::State state =
        QAccessible::queryAccessibleInterface(preview->rowButton(1))->state();
    EXPECT_TRUE(state.selected);
    EXPECT_FALSE(state.focused);
}

// A reader lands on the current row as the list takes the keys and as the arrows move them; the
// list's own focus is not told beside it.
TEST_F(SongPreviewTest, AReaderIsToldTheCurrentRowOnEntryAndOnEachStep)
{
    sample("kick.wav");
    sample("snare.wav");
    show(writeSong("SONG.m8s", {"/Samples/kick.wav", "/Samples/gone.wav", "/Samples/snare.wav"}));
    QWidget *list = preview->sampleList();
    QAccessibleInterface *readList = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(readList, nullptr);
    QApplication::setActiveWindow(preview.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get(), test::kEventWaitMs));
    QTest::keyClick(list, Qt::Key_Down); // a current row before the list has the keys
    ASSERT_TRUE(preview->isRowAtCursor(1));

    // Made after the first Down, so that step is not recorded and the list starts with what
    // entering tells.
    test::ToldFocus told;
    const auto readRow = [&](int row) {
        return QAccessible::queryAccessibleInterface(preview->rowButton(row));
    };
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !told.rows.isEmpty(); }));
    QCoreApplication::processEvents(); // a turn for a second telling to come in
    EXPECT_EQ(told.rows, QStringList{"/Samples/kick.wav"});
    EXPECT_EQ(readList->focusChild(), readRow(1));

    told.clear();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(preview->isRowAtCursor(2));
    // There is no wait here: the row must have been told by the time the key press returns. The
    // exact list also rules out a second telling for the same step.
    EXPECT_EQ(told.rows, QStringList{"/Samples/snare.wav"});
    EXPECT_EQ(readList->focusChild(), readRow(2));
}

// The list entered without a row at the cursor makes one current, as a list does, and a reader
// lands on it: the first sample that plays (nothing plays), or the first row when none does.
TEST_F(SongPreviewTest, TheListEnteredWithoutACurrentRowMakesOne)
{
    const QString kick = sample("kick.wav");
    const QString snare = sample("snare.wav");
    const struct {
        const char *name;
        const char *song;
        QList<QByteArray> samples;
        int row;
        // The mark expected after entry. It is empty when no sample plays: row 0 is then current
        // for the list and the reader, although no file is marked.
        std::optional<QString> cursor;
    } cases[] = {
        {"playable",
         "SONG.m8s",
         {"/Samples/gone.wav", "/Samples/kick.wav", "/Samples/snare.wav"},
         1,
         kick},
        {"none playable", "NONE.m8s", {"/Samples/gone.wav", "/Samples/lost.wav"}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The session outlives each preview, so a mark left by the first case would otherwise
        // carry over into the second.
        session.audition().setAuditionURL(std::nullopt);
        show(writeSong(c.song, c.samples));
        QWidget *list = preview->sampleList();
        QApplication::setActiveWindow(preview.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get(), test::kEventWaitMs));
        test::ToldFocus told;
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return !told.rows.isEmpty(); }));
        QCoreApplication::processEvents(); // a turn for a second telling to come in
        EXPECT_EQ(told.rows, QStringList{QString::fromLatin1(c.samples.at(c.row))});
        EXPECT_EQ(session.audition().auditionURL(), c.cursor);
        EXPECT_EQ(session.audition().playingURL(), std::nullopt);
        for (int row = 0; row < c.samples.size(); ++row) {
            SCOPED_TRACE(row);
            const QAccessible::State state =
                QAccessible::queryAccessibleInterface(preview->rowButton(row))->state();
            EXPECT_EQ(state.selected, row == c.row);
            EXPECT_EQ(state.focused, row == c.row);
        }
        // Down must reach snare. Had entry shown kick as current without marking it, Down would
        // start from nothing and land on kick again.
        if (c.cursor) {
            // Down goes on from the row read, not to it.
            QTest::keyClick(list, Qt::Key_Down);
            EXPECT_EQ(session.audition().auditionURL(), snare);
        }
    }
}

TEST_F(SongPreviewTest, DownFromNothingGoesToTheFirstAndKeysWithoutPlayableSamplesAreIgnored)
{
    const QString kick = sample("kick.wav");
    show(writeSong("SONG.m8s", {"/Samples/kick.wav", "/Samples/zz.wav"}));
    QTest::keyClick(preview->sampleList(), Qt::Key_Down);
    EXPECT_EQ(session.audition().auditionURL(), kick);

    show(writeSong("NONE.m8s", {"/Samples/gone.wav"}));
    // Read after the new preview is up, so the comparison covers the two key calls alone. False
    // tells the caller that the key was not used and may go on to others.
    const std::optional<QString> before = session.audition().auditionURL();
    EXPECT_FALSE(preview->handleKeyPress(1));
    EXPECT_FALSE(preview->handleKeyPress(-1));
    EXPECT_EQ(session.audition().auditionURL(), before);
}

TEST_F(SongPreviewTest, SpaceWithoutMarkOrPlayableSampleIsIgnored)
{
    show(writeSong("NONE.m8s", {"/Samples/gone.wav"}));
    ASSERT_FALSE(session.audition().auditionURL().has_value());
    // False for Space as well as for Escape: there is no mark, no sample to start with and nothing
    // playing to stop.
    EXPECT_FALSE(preview->handleSpace());
    EXPECT_FALSE(preview->handleEscape());
}

TEST_F(SongPreviewTest, PressingASampleShowsItsFileInThePreviewPane)
{
    const QString kick = sample("kick.wav");
    show(writeSong("SONG.m8s", {"/Samples/gone.wav", "/Samples/kick.wav"}));
    QTest::mouseClick(preview->rowButton(0), Qt::LeftButton); // disabled: nothing
    EXPECT_FALSE(session.previewOverride().has_value());
    QTest::mouseClick(preview->rowButton(1), Qt::LeftButton);
    ASSERT_TRUE(session.previewOverride().has_value());
    // The override is a full file node made from the sample found on disk: its resolved path, its
    // name and its size, the four bytes the fixture wrote.
    EXPECT_EQ(session.previewOverride()->url, kick);
    EXPECT_EQ(session.previewOverride()->name, "kick.wav");
    EXPECT_EQ(session.previewOverride()->fileSize, 4);
    EXPECT_FALSE(session.previewOverride()->isDirectory);

    // A row's audition button hands the keys to the sample list and auditions its file.
    preview->activateWindow();
    // The click below is meant to move the focus to the list, and hasFocus() stays false while the
    // window is inactive.
    ASSERT_TRUE(waitUntil([&] { return preview->isActiveWindow(); }));
    EXPECT_EQ(preview->rowAuditionButton(0), nullptr);
    QTest::mouseClick(preview->rowAuditionButton(1), Qt::LeftButton);
    EXPECT_TRUE(preview->sampleList()->hasFocus());
    EXPECT_EQ(session.audition().auditionURL(), kick);
    EXPECT_TRUE(preview->isRowAtCursor(1));
}

// The question opens on Cancel. The outcome shows in the column's visible part at the size the
// column has in the main window at its smallest, with more above it than fits, and is told once.
TEST_F(SongPreviewTest, RestoresTheSongToAFolderCardAfterAQuestionOpenedOnCancel)
{
    // The rows fill the column, so the outcome line has to compete for space. The samples do not
    // exist on disk, and the restore still succeeds, since it copies the song file.
    QList<QByteArray> samples;
    for (int i = 0; i < SongPreview::kShownSamples; ++i)
        samples << "/Samples/s" + QByteArray::number(i) + ".wav";
    const FileNode song = writeSong("SONG.m8s", samples);
    show(song);
    preview->resize(kColumnAtTheSmallestWindow);
    QApplication::setActiveWindow(preview.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview.get(), test::kEventWaitMs));
    // The copy status is timed by the manual clock, which this test does not advance, so a slow
    // run can't make the status time out before it is checked.
    browser.setClock(clock);
    EXPECT_EQ(preview->restoreButton()->title(), "NO M8 CONNECTED");
    EXPECT_FALSE(preview->restoreButton()->isEnabled());

    // The folder card is proven by the registry's own check, as in the app.
    const QString card = cards.makeCard(QStringLiteral("myCard"));
    cards.mount(card, QStringLiteral("ABCD-1234"));
    cards.rescan();
    // Mounting and rescanning only start the check of the card. The button becomes enabled once
    // the card is accepted, which happens in the event loop.
    ASSERT_TRUE(waitUntil([&] { return preview->restoreButton()->isEnabled(); }));
    EXPECT_EQ(preview->restoreButton()->title(), "↓ Restore to MYCARD");

    // Opens the question, checks its words and its focus, then presses one of the two buttons. The
    // buttons have different types, so the cast gives both arms of the choice a common one. An
    // assertion in here leaves the lambda and not the test.
    const auto answer = [&](bool restore) {
        QTest::mouseClick(preview->restoreButton(), Qt::LeftButton);
        M8ConfirmDialog *confirm = preview->restoreConfirm();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->title(), "Restore SONG.m8s to myCard?");
        EXPECT_EQ(confirm->message(),
                  "This will copy the song file to the M8's SD card. Existing files with the "
                  "same name will be overwritten.");
        EXPECT_EQ(confirm->cancelButton()->title(), "Cancel");
        EXPECT_EQ(confirm->confirmButton()->title(), "Restore");
        EXPECT_TRUE(waitUntil([&] {
            return QApplication::focusWidget() == confirm->cancelButton();
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        (restore ? static_cast<M8TextButton *>(confirm->confirmButton()) : confirm->cancelButton())
            ->accessiblePress();
    };
    answer(false);
    EXPECT_FALSE(browser.isCopying());
    EXPECT_FALSE(QFileInfo::exists(card + "/Songs/SONG.m8s"));

    // Each appearance of the status lines: the words told, and the progress lines shown.
    struct Shows : QObject {
        // Both lines report to this one filter, which sorts them by accessible role: a
        // notification is spoken, anything else counts as progress. It is installed after the
        // refused question, so the lists hold just the real restore, and a repeated appearance
        // would add a second entry.
        QStringList told;
        QStringList progress;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show) {
                QAccessibleInterface *read = QAccessible::queryAccessibleInterface(watched);
                (read->role() == QAccessible::Notification ? told : progress)
                    << read->text(QAccessible::Name);
            }
            // False lets the event go on to the widget; true would swallow it.
            return false;
        }
    } shows;
    preview->copyOutcomeLine()->installEventFilter(&shows);
    preview->copyProgressLine()->installEventFilter(&shows);
    // Started from the keys.
    preview->restoreButton()->setFocus(Qt::TabFocusReason);
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return !browser.isCopying(); }));
    EXPECT_EQ(preview->copyStatus(), "Copied SONG.m8s to myCard");
    // The keys stay where the restore was started, through the copy.
    EXPECT_EQ(QApplication::focusWidget(), preview->restoreButton())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    EXPECT_EQ(shows.told, QStringList{"Copied SONG.m8s to myCard"});
    EXPECT_EQ(shows.progress, QStringList{"Copying SONG.m8s…"});
    EXPECT_FALSE(preview->copyProgressLine()->isVisible());
    auto *column = preview->findChild<QScrollArea *>();
    // Proves that the content is taller than the column. If everything fitted, the check that the
    // outcome is visible would pass without showing anything.
    ASSERT_GT(column->verticalScrollBar()->maximum(), 0);
    const QWidget *outcome = preview->copyOutcomeLine();
    // The line is mapped into the viewport's coordinates, which include the current scroll
    // position. The whole line must lie inside, not just its top.
    const QRect line(outcome->mapTo(column->viewport(), QPoint()), outcome->size());
    EXPECT_TRUE(column->viewport()->rect().contains(line))
        << line.y() << "+" << line.height() << " in " << column->viewport()->height();
    QFile copied(card + "/Songs/SONG.m8s");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.size(), song.fileSize);
}

// The card goes by the name the user gave it, as BACKUP names it.
TEST_F(SongPreviewTest, TheRestoreNamesTheCardByTheNameTheUserGaveIt)
{
    show(writeSong("SONG.m8s", {}));
    // The label's key joins the card's name and the end of its ID: myCard mounted as ABCD-1234 is
    // found under myCard_BCD-1234. With another key the button would go on showing MYCARD.
    cards.settings.setBackupSetLabels(
        {{QStringLiteral("myCard_BCD-1234"), QStringLiteral("Live Rig")}});
    cards.mount(cards.makeCard(QStringLiteral("myCard")), QStringLiteral("ABCD-1234"));
    cards.rescan();
    ASSERT_TRUE(waitUntil([&] { return preview->restoreButton()->isEnabled(); }));
    EXPECT_EQ(preview->restoreButton()->title(), "↓ Restore to LIVE RIG");
    QTest::mouseClick(preview->restoreButton(), Qt::LeftButton);
    ASSERT_NE(preview->restoreConfirm(), nullptr);
    EXPECT_EQ(preview->restoreConfirm()->title(), "Restore SONG.m8s to Live Rig?");
    preview->restoreConfirm()->reject();

    // Named anew while shown.
    cards.settings.setBackupSetLabels(
        {{QStringLiteral("myCard_BCD-1234"), QStringLiteral("Stage")}});
    // Read straight after the setting changes, without a wait or a rescan, so the preview must
    // follow the labels as they are set.
    EXPECT_EQ(preview->restoreButton()->title(), "↓ Restore to STAGE");
}

} // namespace
} // namespace quillo
