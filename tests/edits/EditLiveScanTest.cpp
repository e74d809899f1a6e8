/*
 * Runs the live scan over a small card and checks its three results: the visible samples by
 * lower-case key, the songs that use each key, and the references that could not be resolved. The
 * fixture's constructor builds the card once per test, with one song whose samplers each take a
 * different way through the resolution. A second test checks that a walk which cannot finish
 * throws and gives no partial result.
 */
#include "edits/apply/EditLiveScan.h"

#include "core/Cancellation.h"
#include "support/M8SongFixture.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Unresolved = EditLiveScan::UnresolvedReference;

// A card with songs, samples in both letter cases, hidden entries, links and 120 filler files.
class EditLiveScanTest : public ::testing::Test
{
protected:
    EditLiveScanTest()
    {
        card.makeM8Card();
        card.writeFile("Samples/Kick.wav");
        card.writeFile("Samples/kick.WAV"); // a twin only a case-sensitive disk can hold
        card.writeFile("Samples/drums/Snare.wav");
        card.writeFile(".Trashes/old.wav");
        card.writeFile("Samples/.hidden.wav");
        elsewhere.writeFile("linked.wav");
        // One link leads to a folder off the card, the next to a file on it; the scan has to treat
        // references through them differently.
        card.symlink(elsewhere.root(), "Samples/linked-folder");
        card.symlink(card.path("Samples/Kick.wav"), "Samples/linked.wav");
        for (int i = 0; i < 120; ++i)
            card.writeFile(QStringLiteral("Samples/fill/%1.wav").arg(i));
        // In order: a rooted path, a relative one, a missing file, a link that stays on the card,
        // a path through the link that leaves it, and one that climbs out with '..'.
        test::M8SongFixture()
            .setSampler(0, "KICK", "/Samples/drums/Snare.wav")
            .setSampler(1, "REL", "Samples/Kick.wav")
            .setSampler(2, "GONE", "/Samples/none.wav")
            .setSampler(3, "LINK", "/Samples/linked.wav")
            .setSampler(5, "OUT", "/Samples/linked-folder/linked.wav")
            .setSampler(4, "UP", "/../../etc/passwd")
            .writeSong(card.path("Songs/song.m8s"));
        card.writeFile("Songs/broken.m8s", "not a song");
    }

    // Declared before the card, so it is destroyed after the card whose link points into it.
    test::TestTree elsewhere; // off the card
    test::TestTree card;
};

TEST_F(EditLiveScanTest, ListsVisibleFilesAndWhoUsesThem)
{
    QList<int> progress;
    const EditLiveScan scan =
        EditLiveScan::scan(card.root(), [&](int count) { progress.append(count); });

    EXPECT_EQ(scan.samplePathsByKey.value("/samples/drums/snare.wav"), "/Samples/drums/Snare.wav");
    // Kick.wav and kick.WAV share this key, so only its presence is checked, not which of the two
    // spellings it holds.
    EXPECT_TRUE(scan.samplePathsByKey.contains("/samples/kick.wav"));
    for (const char *left : {"/.trashes/old.wav", "/samples/.hidden.wav", "/samples/linked.wav",
                             "/samples/linked-folder/linked.wav"})
        EXPECT_FALSE(scan.samplePathsByKey.contains(left)) << left;
    // More than 120 files are visited but fewer than 200, and the count is reported at 100 alone,
    // with no closing call for the rest.
    EXPECT_EQ(progress, QList<int>{100});

    EXPECT_EQ(scan.songReferencesBySampleKey.value("/samples/drums/snare.wav"),
              QSet<QString>{"/Songs/song.m8s"});
    // Reached by a relative reference and through a link on the card.
    EXPECT_EQ(scan.songReferencesBySampleKey.value("/samples/kick.wav"),
              QSet<QString>{"/Songs/song.m8s"});
    // The song is filed under the file the link leads to, /Samples/Kick.wav, and not under the
    // link's own path.
    EXPECT_FALSE(scan.songReferencesBySampleKey.contains("/samples/linked.wav"));
    // Not on the card, yet the song still uses that path.
    EXPECT_EQ(scan.songReferencesBySampleKey.value("/samples/none.wav"),
              QSet<QString>{"/Songs/song.m8s"});

    const QList<Unresolved> unresolved = scan.unresolvedReferences;
    // Without a path the entry stands for the whole song: its references could not be read at all.
    EXPECT_TRUE(unresolved.contains(Unresolved{"/Songs/broken.m8s", std::nullopt}));
    EXPECT_TRUE(unresolved.contains(Unresolved{"/System/STARTUP.m8s", std::nullopt}));
    // A link that leads off the card, and a path the reader refused as climbing out.
    EXPECT_TRUE(
        unresolved.contains(Unresolved{"/Songs/song.m8s", "/Samples/linked-folder/linked.wav"}));
    EXPECT_TRUE(unresolved.contains(Unresolved{"/Songs/song.m8s", "/../../etc/passwd"}));
    // Two unreadable songs and two paths of song.m8s. The missing none.wav is not among them,
    // because its path is still a place on the card.
    EXPECT_EQ(unresolved.size(), 4);
}

TEST_F(EditLiveScanTest, FailuresOfTheWalk)
{
    // A root that is missing or is a file must throw; an empty scan would look like a card where
    // no song uses anything.
    EXPECT_THROW(EditLiveScan::scan(card.path("missing")), std::system_error);
    EXPECT_THROW(EditLiveScan::scan(card.path("Songs/song.m8s")), std::system_error);
    std::stop_source stop;
    // Requested before the scan starts, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(EditLiveScan::scan(card.root(), {}, stop.get_token()), Cancelled);
    int visited = 0;
    EXPECT_THROW(EditLiveScan::walkFiles(card.root(),
                                         [&](const QString &) {
                                             // The count of 3 below shows that the visitor's
                                             // exception ends the walk at once and reaches the
                                             // caller unchanged.
                                             if (++visited == 3)
                                                 throw std::runtime_error("visitor");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(visited, 3);
}

} // namespace
} // namespace quillo
