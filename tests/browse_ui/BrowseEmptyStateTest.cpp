/*
 * Checks what the browse view says when a search finds nothing, and the badge that tells whether a
 * sample is in use. The sentence is a plain function of filter, query and place. Badges need a
 * browser whose sample index has been built, so their fixture writes a small M8 version to disk,
 * builds the index and then asks file by file. The last two tests look at the widgets that show
 * the index failure and the sentence, the latter cut to fit.
 */
#include "browse/ui/BrowseEmptyState.h"

#include "browse/BackupBrowserViewModel.h"
#include "design/components/WrappedText.h"
#include "support/BrowseCards.h"
#include "support/M8SongFixture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Filter = BrowseSearchFilter;

TEST(NoResultSentence, NamesWhatWasSoughtAndWhere)
{
    // The query is trimmed first, and what is left picks the form. " \t\n " leaves nothing and
    // gives "No songs in this backup."; "snare\n" leaves "snare" and gives a sentence with the
    // quoted query. The history filter has sentences of its own that do not mention the place.
    const struct {
        const char *name;
        Filter filter;
        const char *query;
        const char *place;
        const char *sentence;
    } cases[] = {
        {"no edits", Filter::history, "", "backup", "No edited samples yet."},
        {"no edit matches", Filter::history, " kick ", "backup",
         "No edited sample matches \"kick\"."},
        {"no samples in a folder", Filter::samples, "", "folder", "No samples in this folder."},
        {"nothing at all", Filter::all, "", "backup", "No files in this backup."},
        {"unused noun", Filter::unused, "", "backup", "No unused samples in this backup."},
        {"other noun", Filter::other, "", "folder", "No other files in this folder."},
        {"spaces only count as empty", Filter::songs, " \t\n ", "backup",
         "No songs in this backup."},
        {"all filter ends at the quote", Filter::all, "kick", "backup",
         "Nothing in this backup matches \"kick\"."},
        {"a kind names itself", Filter::songs, "kick", "backup",
         "Nothing in this backup matches \"kick\" in SONGS."},
        {"unused by its name", Filter::unused, "snare\n", "folder",
         "Nothing in this folder matches \"snare\" in UNUSED."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseEmptyState::noResultSentence(c.filter, QString::fromUtf8(c.query),
                                                     QString::fromUtf8(c.place)),
                  QString::fromUtf8(c.sentence));
    }
}

// An M8 version where two songs and an instrument use kick.wav and nothing uses lonely.WAV.
class ReferenceBadgeTest : public ::testing::Test
{
protected:
    test::TestTree tree;
    // Calls tree while the members are being built, so tree must stay declared above it.
    QString version = tree.mkdir(QStringLiteral("v"));

    void SetUp() override
    {
        test::M8SongFixture fixture;
        // Both songs and the instrument file are written from this one slot, which is where the
        // badge's 2 songs and 1 instrument come from.
        fixture.setSampler(0, "KICK", "/Samples/kick.wav");
        // The Songs folder is made inside this call's argument; the second song relies on it being
        // there.
        ASSERT_TRUE(fixture.writeSong(tree.mkdir(QStringLiteral("v/Songs")) + "/one.m8s"));
        ASSERT_TRUE(fixture.writeSong(version + "/Songs/two.m8s"));
        tree.writeFile(QStringLiteral("v/Instruments/K.m8i"), fixture.instrument(0));
        // Four letters are enough content: the badge goes by the file's name and its users, not by
        // readable audio.
        tree.writeFile(QStringLiteral("v/Samples/kick.wav"), "RIFF");
        tree.writeFile(QStringLiteral("v/Samples/lonely.WAV"), "RIFF");
        tree.writeFile(QStringLiteral("v/Samples/notes.txt"), "text");
        tree.mkdir(QStringLiteral("v/Samples/folder.wav"));
    }
    // Nothing is read from disk. The caller states whether the node is a folder, so folder.wav has
    // to be passed with true.
    FileNode node(const QString &relative, bool isDirectory = false) const
    {
        FileNode made;
        made.url = version + u'/' + relative;
        made.name = relative.section(u'/', -1);
        made.isDirectory = isDirectory;
        return made;
    }
    // Builds the index (a folder of this computer gets none) and waits for the answer.
    static void build(BackupBrowserViewModel &browser)
    {
        bool answered = false;
        // The error is ignored here, so a failed build counts as an answer too. A failed ASSERT
        // leaves this helper but not the test that called it. A test that needs the index must
        // therefore ask sampleIndexBuilt() itself.
        browser.buildSampleIndex([&](std::exception_ptr) { answered = true; });
        ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    }
};

TEST_F(ReferenceBadgeTest, BadgesAudioHitsOnceTheIndexIsBuilt)
{
    test::BrowseCards cards;
    BackupBrowserViewModel browser(version, QStringLiteral("rsync"), BrowseRootKind::backupVersion,
                                   cards.access());
    ASSERT_TRUE(browser.isM8Version());
    // Before the index is built the answer is no badge, not "UNUSED": a file nobody has looked up
    // yet must not be called unused.
    EXPECT_EQ(BrowseEmptyState::referenceBadge(browser, node("Samples/kick.wav")), std::nullopt);
    build(browser);
    ASSERT_TRUE(browser.sampleIndexBuilt())
        << browser.sampleIndexError().value_or(QString()).toStdString();
    // The badge in use carries a full text and the short "USED"; the unused one has a single text.
    // No badge at all means that the question does not apply, as for a text file or a folder.
    const struct {
        const char *name;
        FileNode node;
        std::optional<BrowseBadge> badge;
    } cases[] = {
        {"used by two songs and an instrument", node("Samples/kick.wav"),
         BrowseBadge{{"USED IN 2 SONGS, 1 INSTRUMENT", "USED"},
                     M8Tone::accent,
                     "USED IN 2 SONGS, 1 INSTRUMENT"}},
        {"capital extension, no users", node("Samples/lonely.WAV"),
         BrowseBadge{{"UNUSED"}, M8Tone::neutral, "UNUSED"}},
        {"not audio", node("Samples/notes.txt"), std::nullopt},
        {"a folder named like audio", node("Samples/folder.wav", true), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseEmptyState::referenceBadge(browser, c.node), c.badge);
    }
}

TEST_F(ReferenceBadgeTest, AFolderOfThisComputerNeverGetsBadges)
{
    test::BrowseCards cards;
    BackupBrowserViewModel browser(version, QStringLiteral("rsync"), BrowseRootKind::macFolder,
                                   cards.access());
    // The build still calls back for this kind of root, or the wait in build() would fail. The
    // file asked for next is the one that is "UNUSED" in a version, so the missing badge comes
    // from the root kind.
    build(browser);
    EXPECT_EQ(BrowseEmptyState::referenceBadge(browser, node("Samples/lonely.WAV")), std::nullopt);
}

TEST(ReferenceCheckBlock, KeepsIndexingAboveTheFailure)
{
    ReferenceCheckBlock block;
    EXPECT_EQ(block.title(), "INDEXING REFERENCES…");
    EXPECT_EQ(block.failure(), QString());
    block.setError(QStringLiteral("Songs unreadable"));
    EXPECT_EQ(block.title(), "INDEXING REFERENCES…");
    EXPECT_EQ(block.failure(), "Reference check failed: Songs unreadable");
    // Clearing the error must empty the whole line, its "Reference check failed:" prefix included.
    block.setError(std::nullopt);
    EXPECT_EQ(block.failure(), QString());
}

TEST(NoResultBlock, KeepsTheSentenceToTwoLinesCutInTheMiddle)
{
    NoResultBlock block;
    block.resize(300, 200);
    block.show();
    const QString shortOne = QStringLiteral("No samples in this folder.");
    block.setSentence(shortOne);
    EXPECT_EQ(block.shownSentence(), shortOne);

    // 400 letters without a space cannot fit on two lines at this width, so the block has to cut
    // the sentence.
    const QString longOne = BrowseEmptyState::noResultSentence(
        BrowseSearchFilter::songs, QString(400, u'k'), QStringLiteral("backup"));
    block.setSentence(longOne);
    // sentence() keeps the full text and shownSentence() gives the cut one. The start and the
    // filter's name at the end both survive, so the dots replace part of the query.
    EXPECT_EQ(block.sentence(), longOne);
    const QString shown = block.shownSentence();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Nothing in this backup"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\" in SONGS."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Measures with the font and width of the block's own text, so the count matches what is laid
    // out.
    const QFont font = block.findChild<WrappedText *>()->style().font();
    EXPECT_LE(NoResultBlock::lineCount(shown, font, block.contentsRect().width()), 2);
    // Wider, more of it shows.
    block.resize(600, 200);
    // The cut is made anew from the full sentence on a resize; cutting the shown text again could
    // not make it longer.
    EXPECT_GT(block.shownSentence().size(), shown.size());
}

} // namespace
} // namespace quillo
