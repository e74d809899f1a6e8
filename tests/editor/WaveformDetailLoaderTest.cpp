/*
 * Compares waveform tiles with extremes worked out independently from the same file, then checks
 * how the loader schedules, caches and drops reads. readTile() is called directly for the content
 * checks. The other tests go through detail(), which returns a cached tile or null and, on null,
 * may start or queue a read. Finished reads reach the loader through the event loop, so tests can
 * hold them back by not running it, and settle() waits for them. reset() sets the file and begins
 * a new generation.
 */
#include "editor/WaveformDetailLoader.h"

#include "core/ModelWorkers.h"
#include "platform/AudioFile.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sndfile.h>
#include <vector>

namespace quillo::waveform_detail_loader {
namespace {

using Key = WaveformDetailLoader::Key;
namespace vm = EditorViewportMath;

// Together with the frame count this makes a file of 0.125 s.
constexpr int kRate = 48000;
constexpr int kFileFrames = 6000;

// Audio whose channels cross often, so the per-frame extremes mix them; `gain` above 1.4 takes
// the first channel past full scale.
std::vector<float> testFrames(int channels = 2, double gain = 1)
{
    std::vector<float> frames;
    // A fixed seed gives the same audio on every run. The multiplication wraps modulo 2^32, which
    // is well defined for unsigned values.
    std::uint32_t state = 7;
    for (int i = 0; i < kFileFrames; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 lie in 0 to just under 2, so the noise lies in -1 to
        // just under 1. The first state is 1025555898, which gives about -0.522.
        const double noise = static_cast<double>(state >> 8) / (1u << 23) - 1;
        const double tone = 0.7 * std::sin(i * 0.013) * std::sin(i * 0.0007);
        // One value for each possible channel, so channels must not exceed 3.
        const double values[] = {tone, 0.3 * noise, -0.5 * tone + 0.2 * noise};
        for (int c = 0; c < channels; ++c)
            frames.push_back(static_cast<float>(gain * values[c]));
    }
    return frames;
}

class WaveformDetailLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("tile.wav"));
        ASSERT_TRUE(
            test::writeSoundFile(m_path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kRate, 2, testFrames()));
    }

    // The file read straight through libsndfile: per frame the smallest and largest sample,
    // clamped to ±1.
    static void readDirect(const QString &path, std::vector<float> &lows, std::vector<float> &highs)
    {
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        // A fatal assertion needs a void function, hence the output parameters. It ends only this
        // helper, so callers check the sizes afterwards.
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        for (sf_count_t i = 0; i < info.frames; ++i) {
            const auto frame = samples.begin() + i * info.channels;
            const auto [low, high] = std::minmax_element(frame, frame + info.channels);
            // Float files keep values past full scale: at gain 1.6 the tone can reach about 1.12,
            // which counts as 1 here.
            lows.push_back(std::clamp(*low, -1.0f, 1.0f));
            highs.push_back(std::clamp(*high, -1.0f, 1.0f));
        }
    }

    static Key key(std::int64_t tile, std::int64_t frames = kFileFrames)
    {
        // 3000 points for 6000 frames with a slot of 3 points puts six frames in a slot. The
        // mapping is in plain order, without slices.
        return {tile, 3000, 3, {frames, false, {}, {}}};
    }

    // Waits until the loader has nothing reading or waiting.
    static bool settle(const WaveformDetailLoader &loader)
    {
        return test::waitUntil(
            [&] { return loader.runningCount() == 0 && loader.queued().empty(); });
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(WaveformDetailLoaderTest, TilesEqualADirectReadOfTheSameFrames)
{
    // The times are binary fractions, so they fall on whole frames: the trim runs from 750 to 4500
    // and the second slice starts at 1500. The first slice is reversed inside a sample that is
    // itself reversed.
    SampleProcessing mirrored = SampleProcessing::defaultRecipe({0.015625, 0.09375});
    mirrored.reverse = true;
    mirrored.slices = {SampleSlice{0.015625, 0, true}, SampleSlice{0.03125}};
    struct Case {
        const char *name;
        SampleProcessing recipe;
        std::int64_t frames; // the mapping's frame count
        double rungWidth, slot;
        std::int64_t tile;
        // True when entries are single frames, false when each entry covers a slot.
        bool points;
        std::int64_t first, count;
    };
    const SampleProcessing plain = SampleProcessing::defaultRecipe({0, 0.125});
    // The expected ranges follow from tiles 1024 points wide. With a slot of 3, tile 1 starts at
    // 1024 / 3, entry 341, and tile 2 covers 682 up to 1024, which is 342 entries. With four
    // points a frame, tile 2 spans frames 512 to 767; one more on each side gives 511 to 768, or
    // 258. Tile 0 has no frame before it, hence 257.
    const Case cases[] = {
        // Half a point a frame: six frames a slot.
        {"first tile", plain, kFileFrames, 3000, 3, 0, false, 0, 341},
        {"second tile", plain, kFileFrames, 3000, 3, 1, false, 341, 341},
        {"past the end", plain, kFileFrames, 3000, 3, 2, false, 682, 342},
        {"reversed sample and slice", mirrored, kFileFrames, 3000, 3, 0, false, 0, 341},
        {"reversed, later tile", mirrored, kFileFrames, 3000, 3, 1, false, 341, 341},
        {"uneven slots", plain, kFileFrames, 7000, 2, 3, false, 1536, 512},
        // Four points a frame: single frames, one beyond each edge.
        {"frames", plain, kFileFrames, 24000, 2, 2, true, 511, 258},
        {"frames reversed", mirrored, kFileFrames, 24000, 2, 3, true, 767, 258},
        {"frames at the start", plain, kFileFrames, 24000, 2, 0, true, 0, 257},
        // The mapping claims more frames than the file holds: those read as 0.
        {"file shorter than the mapping", plain, 8000, 4000, 3, 2, false, 682, 342},
    };
    struct File {
        const char *name;
        int format;
        int channels;
        double gain;
    };
    const File files[] = {
        {"24-bit stereo", SF_FORMAT_PCM_24, 2, 1},
        {"float stereo past full scale", SF_FORMAT_FLOAT, 2, 1.6},
        {"float, three channels past full scale", SF_FORMAT_FLOAT, 3, 1.6},
        {"16-bit mono", SF_FORMAT_PCM_16, 1, 1},
    };
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        // Channels and format code together keep the names apart: the two float files become 206
        // and 306.
        const QString path =
            m_dir.filePath(QStringLiteral("direct-%1.wav").arg(f.channels * 100 + f.format));
        ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | f.format, kRate, f.channels,
                                         testFrames(f.channels, f.gain)));
        std::vector<float> frameLows;
        std::vector<float> frameHighs;
        readDirect(path, frameLows, frameHighs);
        // Also stops the test if readDirect() gave up early.
        ASSERT_EQ(frameLows.size(), static_cast<std::size_t>(kFileFrames));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const vm::FrameMapping mapping = vm::frameMapping(c.recipe, c.frames, kRate);
            const Key k{c.tile, c.rungWidth, c.slot, mapping};
            AudioFile file = openAudioFileForReading(path);
            const WaveformTileDetail tile =
                WaveformDetailLoader::readTile(file, k, WaveformDetailLoader::kTileWidth);
            EXPECT_EQ(tile.points, c.points);
            EXPECT_EQ(tile.first, c.first);
            EXPECT_EQ(tile.frameCount, c.frames);
            ASSERT_EQ(tile.lows.size(), static_cast<std::size_t>(c.count));

            // Every display frame of the file folded into the entry it belongs to.
            const double perFrame = c.rungWidth / static_cast<double>(c.frames);
            // Gives the source frame shown at each display position, so the expected values do not
            // go through the mapping under test. The trim bounds are passed as frames, 0.015625 s
            // being 750.
            const std::vector<int> order = vm::displayOrder(
                static_cast<int>(c.frames), static_cast<int>(c.recipe.trim.lower * kRate),
                static_cast<int>(c.recipe.trim.upper * kRate), c.recipe);
            // Both start values lie outside the clamped range of ±1, so the first frame folded in
            // replaces them, and an entry that receives none keeps its high below its low.
            std::vector<float> lows(static_cast<std::size_t>(c.count), 2.0f);
            std::vector<float> highs(static_cast<std::size_t>(c.count), -2.0f);
            for (std::int64_t d = 0; d < c.frames; ++d) {
                // In the second-tile case frame 2050 lies at 0.5 / 3 × 2050 = 341.67, so in slot
                // 341, which is entry 0 of that tile.
                const std::int64_t entry =
                    (c.points ? d : static_cast<std::int64_t>(perFrame / c.slot * d)) - c.first;
                if (entry < 0 || entry >= c.count)
                    continue;
                const auto source = static_cast<std::size_t>(order[static_cast<std::size_t>(d)]);
                // Covers the mapping of 8000 frames over a file of 6000: display frames 6000 and
                // up have no source sample.
                const float low = source < frameLows.size() ? frameLows[source] : 0.0f;
                const float high = source < frameHighs.size() ? frameHighs[source] : 0.0f;
                lows[entry] = std::min(lows[entry], low);
                highs[entry] = std::max(highs[entry], high);
            }
            // Entries without a frame become 0. The plain file fills slots 0 to 999, so the last
            // 24 entries of its tile 2 end up here.
            for (std::size_t e = 0; e < lows.size(); ++e) {
                if (highs[e] < lows[e])
                    lows[e] = highs[e] = 0;
            }
            // Exact equality, with no tolerance: the tile must hold the very sample values of the
            // file.
            EXPECT_EQ(tile.lows, lows);
            EXPECT_EQ(tile.highs, highs);
        }
    }
}

TEST_F(WaveformDetailLoaderTest, DegenerateKeysGiveEmptyTiles)
{
    AudioFile file = openAudioFileForReading(m_path);
    const Key noFrames{0, 3000, 3, {0, false, {}, {}}};
    const Key noSlot{0, 3000, 0, {kFileFrames, false, {}, {}}};
    const Key noWidth{0, 0, 3, {kFileFrames, false, {}, {}}};
    for (const Key &k : {noFrames, noSlot, noWidth}) {
        const WaveformTileDetail tile = WaveformDetailLoader::readTile(file, k, 1024);
        EXPECT_TRUE(tile.lows.empty());
        EXPECT_EQ(tile.first, 0);
    }
    // With a slot of 0 the tile still counts as one of single frames, although it is empty.
    EXPECT_TRUE(WaveformDetailLoader::readTile(file, noSlot, 1024).points);
}

TEST_F(WaveformDetailLoaderTest, ServesTheNewestRequestsFourAtATime)
{
    WaveformDetailLoader loader;
    loader.reset(m_path);
    std::vector<Key> keys;
    keys.reserve(20);
    for (int t = 0; t < 20; ++t)
        keys.push_back(key(t));
    // No event runs between the requests, so no read can complete in between.
    for (const Key &k : keys)
        EXPECT_EQ(loader.detail(k), nullptr);
    EXPECT_EQ(loader.runningCount(), 4);
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(loader.isRunning(keys[t]));
    // Of the 20 requests four run and the queue keeps the newest twelve, tiles 8 to 19. Tiles 4 to
    // 7, the oldest waiting, are dropped.
    const std::vector<Key> waiting(keys.begin() + 8, keys.end());
    EXPECT_EQ(loader.queued(), waiting);

    // As reads finish the newest waiting key goes next: the queue only ever loses its end.
    bool newestFirst = true;
    // Each poll checks that the queue is a leading part of the first one. No new request is made
    // meanwhile, so the queue cannot outgrow the list it is compared with.
    ASSERT_TRUE(test::waitUntil([&] {
        const std::vector<Key> &queued = loader.queued();
        newestFirst = newestFirst && std::equal(queued.begin(), queued.end(), waiting.begin());
        return loader.cachedCount() == 16 && loader.runningCount() == 0;
    }));
    EXPECT_TRUE(newestFirst);
    // The reset accounts for 1 and each of the 16 loaded tiles adds one.
    EXPECT_EQ(loader.version(), 1 + 16);

    // The dropped requests were not read; drawing them again asks again.
    for (int t = 4; t < 8; ++t)
        EXPECT_EQ(loader.detail(keys[t]), nullptr);
    EXPECT_EQ(loader.runningCount(), 4);
    ASSERT_TRUE(settle(loader));
    AudioFile file = openAudioFileForReading(m_path);
    for (const Key &k : keys) {
        const auto tile = loader.detail(k);
        ASSERT_NE(tile, nullptr);
        // A direct read of the same key must agree, which would show up a result stored under the
        // wrong key.
        EXPECT_EQ(*tile, WaveformDetailLoader::readTile(file, k, WaveformDetailLoader::kTileWidth));
    }
}

TEST_F(WaveformDetailLoaderTest, DropsResultsReadBeforeAReset)
{
    WaveformDetailLoader loader;
    loader.reset(m_path);
    const Key k = key(0);
    loader.detail(k);
    ASSERT_TRUE(loader.isRunning(k));
    // The path is the same, so only the new generation can tell the old result from a current one.
    loader.reset(m_path);
    const int version = loader.version();
    EXPECT_FALSE(loader.isRunning(k));

    // The old read finishes and posts its result; delivering it changes nothing.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::seconds(10)));
    // Waiting for the workers does not hand over their results; the posted one is delivered to the
    // loader here.
    QCoreApplication::processEvents();
    EXPECT_EQ(loader.version(), version);
    EXPECT_EQ(loader.cachedCount(), 0);
    EXPECT_FALSE(loader.hasFailed(k));

    // Asked again under the new generation, the tile loads.
    loader.detail(k);
    ASSERT_TRUE(settle(loader));
    EXPECT_NE(loader.detail(k), nullptr);
    // One step for the single load; the discarded result added none.
    EXPECT_EQ(loader.version(), version + 1);
}

TEST_F(WaveformDetailLoaderTest, AFileThatCannotBeReadFailsItsKeysOnce)
{
    const QString notAudio = m_dir.filePath(QStringLiteral("notes.wav"));
    QFile text(notAudio);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound file");
    text.close();
    // Two ways to fail: a file that cannot be opened and one that opens but is not audio.
    for (const QString &path : {m_dir.filePath(QStringLiteral("missing.wav")), notAudio}) {
        SCOPED_TRACE(path.toStdString());
        WaveformDetailLoader loader;
        loader.reset(path);
        const Key k = key(0);
        EXPECT_EQ(loader.detail(k), nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return loader.hasFailed(k); }));
        EXPECT_EQ(loader.runningCount(), 0);
        // Still the value set by the reset: a failure does not raise the version.
        EXPECT_EQ(loader.version(), 1);
        // A failed key is not tried again, so repeated drawing does not keep starting reads that
        // cannot succeed.
        EXPECT_EQ(loader.detail(k), nullptr);
        EXPECT_EQ(loader.runningCount(), 0);
        EXPECT_TRUE(loader.queued().empty());
        // A reset forgets the failure.
        loader.reset(m_path);
        EXPECT_FALSE(loader.hasFailed(k));
    }

    // Without a reset there is no file, so a request neither runs nor waits.
    WaveformDetailLoader none;
    EXPECT_EQ(none.detail(key(0)), nullptr);
    EXPECT_EQ(none.runningCount(), 0);
    EXPECT_TRUE(none.queued().empty());
}

TEST_F(WaveformDetailLoaderTest, KeepsTheSixtyFourMostRecentlyUsedTiles)
{
    WaveformDetailLoader loader;
    loader.reset(m_path);
    // The first call finds a cached tile or asks for it; after the read has settled, the second
    // call must find it.
    const auto load = [&](const Key &k) {
        if (loader.detail(k))
            return true;
        return settle(loader) && loader.detail(k) != nullptr;
    };
    // Tiles from 3 on lie wholly past the audio, yet they take up cache places like the others.
    for (int t = 0; t < 64; ++t)
        ASSERT_TRUE(load(key(t)));
    ASSERT_NE(loader.detail(key(0)), nullptr); // tile 0 is now the most recent
    // The 65th tile pushes out the least recently used one, now tile 1 because tile 0 was just
    // drawn.
    ASSERT_TRUE(load(key(64)));
    EXPECT_EQ(loader.cachedCount(), 64);
    EXPECT_NE(loader.detail(key(0)), nullptr);
    EXPECT_EQ(loader.detail(key(1)), nullptr); // evicted, and requested again
    EXPECT_TRUE(loader.isRunning(key(1)));

    // A mapping that keeps the frame order keeps the tile; one that changes it does not.
    Key sameOrder = key(0);
    // A different trim alone does not move frames on the display, so this key must equal the
    // cached one.
    sameOrder.mapping =
        vm::frameMapping(SampleProcessing::defaultRecipe({0.01, 0.1}), kFileFrames, kRate);
    EXPECT_NE(loader.detail(sameOrder), nullptr);
    Key reversed = key(0);
    reversed.mapping.reverse = true;
    EXPECT_EQ(loader.detail(reversed), nullptr);
}

} // namespace
} // namespace quillo::waveform_detail_loader
