/*
 * Checks that live playback and offline rendering of one recipe give identical samples. A
 * synthetic stereo source is written once; each recipe is then rendered to a file and read back,
 * and the same recipe is played by a fresh engine whose stream the test pulls by hand. The live
 * output comes later than the saved one by the latency the engine reports, so the comparison
 * shifts by that amount. The recipes range from a single gain to many stages at once.
 */
#include "audio/SampleEditorEngine.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"
#include "samples/SampleRender.h"

#include <QFile>

#include "../support/SoundFiles.h"
#include "../support/TestTree.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sndfile.h>
#include <vector>

namespace quillo::live_matches_render {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr long kFrames = kRate; // one second

// A swelling two-tone with a loud burst in the middle: enough level for the compressor, the
// tape and the limiter to work, and a different signal on each channel.
std::vector<float> material()
{
    std::vector<float> samples = test::toneFrames(kChannels, kRate, kFrames);
    // The swell rises from 0.4 to nearly 1.6 and passes 1.0 at frame 24000. The burst covers
    // frames 24001 to 28799, where its factor of 1.8 takes the total from about 1.8 to about 2.0.
    // Both channels get the same factor.
    for (long i = 0; i < kFrames; ++i) {
        const float swell = 0.4f + 1.2f * static_cast<float>(i) / kFrames;
        const float burst = i > kFrames / 2 && i < kFrames / 2 + 4800 ? 1.8f : 1.0f;
        for (int c = 0; c < kChannels; ++c)
            samples[static_cast<std::size_t>(i * kChannels + c)] *= swell * burst;
    }
    return samples;
}

// Returns interleaved samples. If the file can't be opened the result is empty and frames keeps
// the caller's value, so the caller has to set it to 0 first.
std::vector<float> readFloats(const QString &path, long &frames)
{
    // libsndfile wants the format field zeroed before a file is opened for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    // The readf variant counts frames, not single samples, so the buffer holds frames times
    // channels.
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    frames = static_cast<long>(info.frames);
    return samples;
}

CompressorSettings squeezing()
{
    CompressorSettings settings;
    settings.thresholdDB = -20;
    settings.ratio = 6;
    settings.attackMS = 3;
    settings.releaseMS = 80;
    return settings;
}

TapeSettings lofiTape()
{
    TapeSettings settings;
    settings.driveDB = 9;
    settings.mode = TapeMode::lofi;
    settings.wowFlutter = 0.4;
    return settings;
}

struct Case {
    const char *name;
    SampleProcessing recipe;
};

std::vector<Case> cases()
{
    const SampleProcessing whole = SampleProcessing::defaultRecipe({0, 1});
    std::vector<Case> list;

    SampleProcessing gain = whole;
    gain.gainDB = -4.5;
    list.push_back({"plain gain", gain});

    SampleProcessing trim = SampleProcessing::defaultRecipe({0.1234, 0.8765});
    // 0.1234 s is 5923.2 frames, so this trim starts between two frames and both paths must choose
    // the same one.
    list.push_back({"trim, fades off", trim});

    SampleProcessing compressor = whole;
    compressor.compressor = squeezing();
    compressor.gainDB = 2;
    list.push_back({"compressor", compressor});

    SampleProcessing tape = whole;
    tape.tape = lofiTape();
    tape.positionOffset = 0.25;
    list.push_back({"tape lo-fi", tape});

    // The lo-fi tape's delay and the limiter's look-ahead together, the tape's position shifted
    // and wrapping over a loop region.
    SampleProcessing lofiAll = SampleProcessing::defaultRecipe({0.1, 0.9});
    lofiAll.compressor = squeezing();
    lofiAll.tape = lofiTape();
    lofiAll.tape->biasDB = 2;
    lofiAll.positionOffset = 0.05;
    lofiAll.loopRegion = SampleLoopRegion{0.2, 0.5};
    lofiAll.limit = true;
    lofiAll.limiterCeilingDB = -2;
    lofiAll.gainDB = 1.5;
    list.push_back({"lo-fi tape between compressor and limiter, looping", lofiAll});

    SampleProcessing limiter = whole;
    limiter.limit = true;
    limiter.limiterCeilingDB = -6;
    limiter.gainDB = 3;
    list.push_back({"limiter", limiter});

    SampleProcessing all = SampleProcessing::defaultRecipe({0.05, 0.95});
    all.fadeIn = 0.02;
    all.fadeOut = 0.03;
    all.fadeInCurve = 0.5;
    all.inputGainDB = 1.5;
    all.normalize = true;
    all.gainDB = -1;
    all.compressor = squeezing();
    all.compressor->style = CompressorStyle::bus;
    // The lead-in recipe below takes this tape too, so a change here alters two cases.
    TapeSettings clean;
    clean.driveDB = 12;
    clean.tone = 0.3;
    all.tape = clean;
    all.limit = true;
    all.limiterCeilingDB = -3;
    all.limiterStyle = LimiterStyle::punch;
    all.slices = {SampleSlice{0.3, -2, true, false, 0.01, 0.01, 0, 0}};
    list.push_back({"all stages", all});

    // A slice that starts half way: the stretch before it warms the compressor and the tape.
    // Its bounds fall past half a frame, where rounding and truncating pick different frames.
    SampleProcessing leadIn = SampleProcessing::defaultRecipe({0.5, 0.9});
    leadIn.compressor = squeezing();
    leadIn.compressor->makeupDB = 1;
    leadIn.tape = clean;
    leadIn.inputGainDB = -2;
    leadIn.positionOffset = 0.5;
    SampleLeadIn::Stretch before;
    // At 48 kHz, 100.7 rounds to frame 101 and truncates to 100. The end lies just past frame
    // 24000, where the trim starts.
    before.start = 100.7 / kRate;
    before.end = 24000.6 / kRate;
    before.gainDB = -1.3;
    before.followsNormalize = true;
    // This stretch lies inside the trimmed part, which runs from frame 24000 to 43200.
    SampleLeadIn::Stretch backwards;
    backwards.start = 30000.5 / kRate;
    backwards.end = 33000.5 / kRate;
    backwards.reverse = true;
    backwards.normalizing = ClosedRange{0.1, 0.2};
    leadIn.leadIn = SampleLeadIn{{before, backwards}};
    list.push_back({"lead-in warm-up", leadIn});
    return list;
}

// The live engine, pulled block by block through its stream, plays what the render saves:
// the render writes float files at the source rate without dither, so its file holds the chain's
// output as it came out.
TEST(LiveMatchesRenderTest, EngineOutputEqualsTheSavedRenderForEachRecipeAndBlockSize)
{
    test::TestTree tree;
    const QString source = tree.path(QStringLiteral("source.wav"));
    ASSERT_TRUE(test::writeSoundFile(source, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, kChannels,
                                     material()));

    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const QString rendered = tree.path(QStringLiteral("rendered.wav"));
        RenderProgress progress;
        SampleProcessor::render(source, false, c.recipe, false, rendered, progress);
        long frames = 0;
        const std::vector<float> saved = readFloats(rendered, frames);
        // With no frames the comparison loop would run zero times and the test would pass without
        // comparing anything.
        ASSERT_GT(frames, 0);

        // 317 shares no factor with 256, so block edges fall on other frames and state carried
        // from block to block is tested at different places.
        for (const int block : {256, 317}) {
            SCOPED_TRACE(testing::Message() << "blocks of " << block);
            // Loaded anew for each block size because the engine takes the source by move.
            auto loaded =
                SampleEditorEngine::loadSource(source, SampleEditorEngine::kMaxSourceBytes);
            ASSERT_TRUE(loaded);
            ManualClock clock;
            SampleEditorEngine engine(
                std::move(*loaded), true, [] { return std::make_unique<PullAudioStream>(); },
                clock);
            engine.play(c.recipe, 0, 0, true, false, 0, true);
            const SampleEditorEngine::State state = engine.stateCopy();
            // The engine has taken over the recipe by now, so these latencies belong to it.
            const std::int64_t latency = state.limiterLatencyFrames + state.tapeLatencyFrames;
            auto *stream = dynamic_cast<PullAudioStream *>(engine.stream());
            ASSERT_NE(stream, nullptr);

            std::vector<std::vector<float>> live(kChannels);
            // Pulls on past the plan's end, because its last frames leave the delaying stages only
            // after another latency's worth of output. Whole blocks overshoot: 48300 wanted frames
            // would take 153 blocks of 317, which is 48501.
            while (static_cast<std::int64_t>(live[0].size()) < latency + frames) {
                const auto pulled = stream->pull(block);
                for (int ch = 0; ch < kChannels; ++ch)
                    live[ch].insert(live[ch].end(), pulled[ch].begin(), pulled[ch].end());
            }
            int mismatches = 0;
            // The limit is tested once a frame, so a frame that fails on both channels can bring
            // the total to 6.
            for (long i = 0; i < frames && mismatches < 5; ++i) {
                for (int ch = 0; ch < kChannels; ++ch) {
                    const float expected = saved[static_cast<std::size_t>(i * kChannels + ch)];
                    const float heard = live[ch][static_cast<std::size_t>(latency + i)];
                    // Compared without tolerance, so a single different rounding in either path
                    // fails. A NaN fails as well, even if both sides hold one.
                    if (heard != expected) {
                        ++mismatches;
                        ADD_FAILURE() << "frame " << i << " channel " << ch << ": live " << heard
                                      << ", saved " << expected;
                    }
                }
            }
            engine.teardown();
        }
    }
}

} // namespace
} // namespace quillo::live_matches_render
