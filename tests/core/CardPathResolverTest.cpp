/*
 * Checks how relative paths are matched to the entries of a temporary tree when case or accent
 * composition differs, how a song's references are sorted on that basis, and how skipped ones are
 * put into one line. The files are written first and the resolver is built on the tree's root
 * afterwards, because its answers rest on a listing taken once. A path that is found is expected
 * back in the tree's spelling, not in that of the request.
 */
#include "core/CardPathResolver.h"

#include "support/TestTree.h"

#include <gtest/gtest.h>

namespace quillo {

TEST(CardPathResolverTest, FindsTheTreesOwnSpellingComponentByComponent)
{
    test::TestTree tree;
    const QString nfd = QString::fromUtf8("Caf\x65\xCC\x81.wav"); // e + combining acute
    const QString nfc = QString::fromUtf8("Caf\xC3\xA9.wav");
    tree.writeFile("Samples/Drums/Kick.wav");
    tree.writeFile("Samples/" + nfd);
    tree.writeFile("Samples/Cr" + nfc); // the reverse: composed on the tree
    tree.writeFile("Samples/Twins/snare.wav");
    tree.writeFile("Samples/Twins/Snare.wav");
    tree.writeFile("Samples/Twins/SNARE.wav");
    tree.writeFile("Songs/file");

    // Extra slashes between or after components are ignored, while an empty path or a "." or ".."
    // component gives nothing, even where the path would lead to a real file. In Twins,
    // "sNaRe.wav" has no exact match, so the lowest name by character code wins: SNARE.wav, as N
    // sorts before n.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"Samples/Drums/Kick.wav", "Samples/Drums/Kick.wav"},
        {"samples/DRUMS/kick.WAV", "Samples/Drums/Kick.wav"},
        {"Samples//Drums/Kick.wav/", "Samples/Drums/Kick.wav"},
        {"SAMPLES/" + nfc, "Samples/" + nfd},
        {"Samples/" + nfd.toUpper(), "Samples/" + nfd},
        {"samples/cr" + nfd, "Samples/Cr" + nfc},
        {"Samples/Cr" + nfd.toUpper(), "Samples/Cr" + nfc},
        {"samples/drums", "Samples/Drums"},
        // Several spellings on a case-sensitive tree: the exact one, else the lowest.
        {"Samples/Twins/Snare.wav", "Samples/Twins/Snare.wav"},
        {"Samples/Twins/sNaRe.wav", "Samples/Twins/SNARE.wav"},
        {"Samples/Drums/Hat.wav", std::nullopt},
        {"Samples/Kick.wav", std::nullopt},
        {"Songs/file/x", std::nullopt}, // a file is no folder
        {"Samples/../Songs/file", std::nullopt},
        {"./Samples", std::nullopt},
        {"", std::nullopt},
    };
    CardPathResolver resolver(tree.root());
    for (const auto &[relative, expected] : cases) {
        SCOPED_TRACE(relative.toStdString());
        EXPECT_EQ(resolver.resolve(relative), expected);
    }

    // The listing is taken once: later changes are not seen by the same resolver.
    tree.writeFile("Samples/Drums/Hat.wav");
    EXPECT_EQ(resolver.resolve(u"Samples/Drums/Hat.wav"), std::nullopt);
    EXPECT_EQ(CardPathResolver(tree.root()).resolve(u"samples/drums/hat.wav"),
              "Samples/Drums/Hat.wav");
}

TEST(CardPathResolverTest, SortsSongReferencesIntoFoundMissingAndUnsafe)
{
    test::TestTree tree;
    // The literal is split because a hex escape takes in every hex digit that follows: joined up,
    // \x81e would be read as one escape.
    const QString nfd = QString::fromUtf8("cre\xCC\x80me bru\xCC\x82le\xCC\x81"
                                          "e.wav");
    const QString nfc = QString::fromUtf8("cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65.wav");
    tree.writeFile("SAMPLES/SYNTH/HAT_002.WAV");
    tree.writeFile("SAMPLES/" + nfc);
    // This file exists, so a lookup that merged the two slashes of "//outside.wav" would find it;
    // the reference has to end up as unsafe instead.
    tree.writeFile("outside.wav");

    CardPathResolver resolver(tree.root());
    const ResolvedReferences references = resolver.resolveReferences(
        {
            "Samples/synth/hat_002.wav",
            "/SAMPLES/SYNTH/HAT_002.WAV", // the same file once
            "/Samples/" + nfd,
            "Samples/gone.wav",
            "/Samples/gone.wav", // the same reference once
            "../outside.wav",
            "//outside.wav",
            "Samples/./" + nfc,
        },
        {"..\\outside.wav"});
    EXPECT_EQ(references.found, (QStringList{"SAMPLES/SYNTH/HAT_002.WAV", "SAMPLES/" + nfc}));
    // The single leading slash is dropped before comparing, so both spellings of the missing file
    // become one entry.
    EXPECT_EQ(references.missing, QStringList{"Samples/gone.wav"});
    // Unsafe references keep their own spelling, and those from both arguments are merged in
    // sorted order: slash sorts before backslash.
    EXPECT_EQ(references.unsafe, (QStringList{"../outside.wav", "..\\outside.wav", "//outside.wav",
                                              "Samples/./" + nfc}));
}

TEST(CardPathResolverTest, SkippedLineNamesTheFirstFive)
{
    EXPECT_EQ(skippedReferencesLine("unsafe sample reference(s)", {"../a"}),
              "Skipped 1 unsafe sample reference(s): ../a");
    // Five names still fit without an ellipsis; a sixth is counted but not named.
    EXPECT_EQ(skippedReferencesLine("x", {"a", "b", "c", "d", "e"}), "Skipped 5 x: a, b, c, d, e");
    EXPECT_EQ(skippedReferencesLine("x", {"a", "b", "c", "d", "e", "f"}),
              "Skipped 6 x: a, b, c, d, e…");
}

} // namespace quillo
