#include "browse/SongSampleResolver.h"

#include "core/PathRules.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// A backup version "v" of a card with a song in Songs/sub, and the card itself beside it, each
// holding samples of its own.
class SongSampleResolverTest : public ::testing::Test
{
protected:
    test::TestTree tree;
    QString version = tree.mkdir(QStringLiteral("v"));
    QString song = tree.writeFile(QStringLiteral("v/Songs/sub/SONG.m8s"), "M8VERSION");
    QString kick = file(QStringLiteral("v/Samples/kick.wav"));
    QString nearSong = file(QStringLiteral("v/Songs/sub/near.wav"));
    QString onCard = file(QStringLiteral("card/Samples/hat.wav"));

    QString file(const QString &relative)
    {
        return PathRules::canonicalPath(tree.writeFile(relative, "RIFF"));
    }
};

TEST_F(SongSampleResolverTest, FindsEachPresentSampleInsideTheVersionOnly)
{
    const struct {
        const char *path;
        bool present;
        std::optional<QString> file;
    } cases[] = {
        {"/Samples/kick.wav", true, kick},
        {"Samples\\kick.wav", true, kick}, // relative: beside the song, then at the root
        {"near.wav", true, nearSong},
        // The card matches names in any letter case; the file keeps its own spelling.
        {"/SAMPLES/Kick.WAV", true, kick},
        {"samples/KICK.wav", true, kick},
        {"/Samples/kick.wav", false, std::nullopt}, // not in the version: not looked for
        {"/Samples/gone.wav", true, std::nullopt},
        {"../../card/Samples/hat.wav", true, std::nullopt}, // the card's file is outside
        {"", true, std::nullopt},
    };
    QList<SongSampleResolver::Reference> references;
    QList<SongSampleResolver::Sample> expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SongSampleResolver::resolvedSampleURL(c.path, c.present, song, version), c.file);
        references.append({c.path, c.present});
        expected.append({c.path, c.present, c.file});
    }

    SongSampleResolver resolver;
    QSignalSpy published(&resolver, &SongSampleResolver::samplesChanged);
    resolver.resolve(references, song, version);
    EXPECT_TRUE(resolver.isResolving());
    EXPECT_TRUE(resolver.samples().isEmpty()); // nothing probed on the caller's thread
    ASSERT_TRUE(waitUntil([&] { return !resolver.isResolving(); }));
    EXPECT_EQ(resolver.samples(), expected);
    EXPECT_EQ(published.count(), 1);
}

TEST_F(SongSampleResolverTest, ANewerRequestReplacesTheRunningOne)
{
    SongSampleResolver resolver;
    QSignalSpy published(&resolver, &SongSampleResolver::samplesChanged);
    resolver.resolve({{QStringLiteral("/Samples/gone.wav"), true}}, song, version);
    resolver.resolve({{QStringLiteral("/Samples/kick.wav"), true}}, song, version);
    ASSERT_TRUE(waitUntil([&] { return !resolver.isResolving(); }));
    EXPECT_EQ(resolver.samples(), (QList<SongSampleResolver::Sample>{
                                      {QStringLiteral("/Samples/kick.wav"), true, kick}}));
    EXPECT_EQ(published.count(), 1); // the first answer is dropped

    // A later request keeps the last answer until its own arrives.
    resolver.resolve({}, song, version);
    EXPECT_EQ(resolver.samples().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !resolver.isResolving(); }));
    EXPECT_TRUE(resolver.samples().isEmpty());
    EXPECT_EQ(published.count(), 2);
}

} // namespace
} // namespace quillo
