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
    tree.writeFile("Samples/Twins/snare.wav");
    tree.writeFile("Samples/Twins/Snare.wav");
    tree.writeFile("Samples/Twins/SNARE.wav");
    tree.writeFile("Songs/file");

    const std::pair<QString, std::optional<QString>> cases[] = {
        {"Samples/Drums/Kick.wav", "Samples/Drums/Kick.wav"},
        {"samples/DRUMS/kick.WAV", "Samples/Drums/Kick.wav"},
        {"Samples//Drums/Kick.wav/", "Samples/Drums/Kick.wav"},
        {"SAMPLES/" + nfc, "Samples/" + nfd},
        {"Samples/" + nfd.toUpper(), "Samples/" + nfd},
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

} // namespace quillo
