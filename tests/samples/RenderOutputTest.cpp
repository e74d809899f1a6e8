/*
 * Renders generated signals through RenderOutput into temporary files and compares what libsndfile
 * reads back with the expected length, rate and sample values. renderThrough() carries most tests:
 * it creates the file, feeds the source in blocks, finishes the output, closes the file and calls
 * readBack(), in that order because the file must be complete before it is read. Two tests go
 * without files and check the converter's time alignment and the frame arithmetic directly. Sines
 * are computed from the frame index, so the expected value of a converted frame follows from the
 * same formula at the new rate.
 */
#include "samples/RenderOutput.h"

#include "platform/AudioFile.h"
#include "platform/SampleRateConverter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <sndfile.h>
#include <vector>

namespace quillo {
namespace {

// Interleaved frames of a sine of `hz` at `amplitude`, the same on every channel.
std::vector<float> sine(int channels, double rate, double hz, double amplitude, long frames)
{
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i) {
        const auto x =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
        for (int c = 0; c < channels; ++c)
            samples.push_back(x);
    }
    return samples;
}

struct Written {
    long frames = 0;
    int rate = 0;
    std::vector<short> shorts; // 16-bit files
    std::vector<float> floats; // as libsndfile decodes them
};

Written readBack(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    Written result;
    // EXPECT_NE does not end the function, so this guards the calls below; the caller then sees
    // zero frames.
    if (!file)
        return result;
    result.frames = static_cast<long>(info.frames);
    result.rate = info.samplerate;
    const auto count = static_cast<std::size_t>(info.frames * info.channels);
    result.shorts.resize(count);
    sf_readf_short(file, result.shorts.data(), info.frames);
    // The first read left the position at the end; without going back, the float read would find
    // no frames.
    sf_seek(file, 0, SEEK_SET);
    result.floats.resize(count);
    sf_readf_float(file, result.floats.data(), info.frames);
    sf_close(file);
    return result;
}

// Runs `source` (interleaved, `rate`) through a RenderOutput into a new file in 4,096-frame
// blocks and reads the file back.
Written renderThrough(const QString &path, const AudioFileSettings &settings,
                      const std::vector<float> &source, double rate, bool cardFormat, bool dither,
                      std::optional<RenderOutput::FrameRange> loop = {}, bool *held = nullptr)
{
    AudioFileWriter file = AudioFileWriter::create(path, settings);
    const int channels = settings.channelCount;
    const long frames = static_cast<long>(source.size()) / channels;
    RenderOutput output(file, rate, cardFormat, frames, dither, std::nullopt, loop);
    if (held)
        *held = output.holdsLoop();
    for (long start = 0; start < frames; start += 4096) {
        // Blocks need not divide the source: 48000 frames make 11 full blocks and one of 2944.
        const long n = std::min(4096L, frames - start);
        output.write(source.data() + start * channels, n);
    }
    // Has to come before close(), while the file can still take whatever the output has yet to
    // write.
    output.finish();
    file.close();
    return readBack(path);
}

// GoogleTest builds a new fixture for each test, so every test has its own directory, which
// QTemporaryDir removes with its files at the end.
class RenderOutputTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
};

TEST(SampleRateConverterRenderTest, OutputIsTimeAlignedWithTheInput)
{
    // An impulse at 96 kHz frame 2,000 peaks at 48 kHz frame 1,000.
    std::vector<float> input(8000, 0.0f);
    input[2000] = 1.0f;
    SampleRateConverter converter(1, 96000, 48000);
    std::vector<float> output(8000);
    long produced = 0;
    long consumed = 0;
    // The bound keeps a converter that stalls from hanging the test.
    for (int round = 0; round < 100; ++round) {
        const auto step = converter.process(
            input.data() + consumed, static_cast<long>(input.size()) - consumed,
            output.data() + produced, static_cast<long>(output.size()) - produced, true);
        consumed += step.consumed;
        produced += step.produced;
        // A round without output ends the loop only once all input is taken, since a converter may
        // first need more input.
        if (step.produced == 0 && consumed == static_cast<long>(input.size()))
            break;
    }
    EXPECT_EQ(produced, 4000);
    // Compares magnitudes, so a large negative lobe would count as the peak as well.
    const auto peak =
        std::max_element(output.begin(), output.begin() + produced,
                         [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(peak - output.begin(), 1000);
    EXPECT_THROW(SampleRateConverter(1, 1, 1e9), std::runtime_error);
}

TEST_F(RenderOutputTest, FrameCountsAndCardSettings)
{
    struct Case {
        long frames;
        bool card;
        double rate;
        long expected;
    };
    // Card frames scale by 44100 / rate and round to the nearest: one frame at 96 kHz is 0.459,
    // hence 0. A rate of 0 or NaN leaves the count as it is. Outside the card format the count is
    // kept up to 192 kHz; above that it shrinks, so 384000 frames at 384 kHz become 192000.
    for (const Case &c : std::initializer_list<Case>{{48000, true, 48000, 44100},
                                                     {1000, true, 44100, 1000},
                                                     {1000, true, 0, 1000},
                                                     {1000, true, NAN, 1000},
                                                     {1, true, 96000, 0},
                                                     {3, true, 96000, 1}, // 1.378 rounds to 1
                                                     {96000, false, 96000, 96000},
                                                     {384000, false, 384000, 192000},
                                                     {1000, false, 192000, 1000}}) {
        EXPECT_EQ(RenderOutput::outputFrameCount(c.frames, c.card, c.rate), c.expected)
            << c.frames << " at " << c.rate;
    }
    EXPECT_EQ(RenderOutput::pcm16Settings(1),
              (AudioFileSettings{AudioFileSettings::Container::wav, 44100, 1, 16, false}));
}

TEST_F(RenderOutputTest, CardFormatFrom48kIsExactLengthOnThe16BitGrid)
{
    const auto source = sine(2, 48000, 997, 0.5, 48000);
    // Starts as true so that the false expected below must have been written by renderThrough().
    bool held = true;
    const Written out = renderThrough(path("card.wav"), RenderOutput::pcm16Settings(2), source,
                                      48000, true, true, std::nullopt, &held);
    EXPECT_FALSE(held);
    EXPECT_EQ(out.rate, 44100);
    ASSERT_EQ(out.frames, 44100);
    // The converted sine, within the dither and the converter's own error; no shift in time
    // (the output limiter's latency is dropped).
    double worst = 0;
    // Both ends are left out: the sine begins and stops abruptly there, and the converter's filter
    // blends in what lies outside the signal.
    for (long i = 200; i < 43900; ++i) {
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 997 * i / 44100.0);
        worst = std::max(
            worst, std::fabs(out.shorts[static_cast<std::size_t>(i * 2)] / 32768.0 - expected));
    }
    EXPECT_LT(worst, 3.0 / 32768);
    // Two renders give the same bytes.
    renderThrough(path("again.wav"), RenderOutput::pcm16Settings(2), source, 48000, true, true);
    QFile a(path("card.wav"));
    QFile b(path("again.wav"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal bytes mean that the dither noise is repeatable too, not drawn afresh for each render.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(RenderOutputTest, DitherClampAndLengthWithoutConversion)
{
    // 44.1 kHz into the card format: no converter; clamped, dithered, cut to the frame count.
    std::vector<float> source{1.2f, -1.3f, 0.5f + 1.0f / 65536, 0.0f, 1.0f, -1.0f, NAN, 0.25f};
    std::vector<float> ramp;
    ramp.reserve(20000);
    // The sum stays near 0.3, clear of the clamp, and each 0.0001 is about 3.3 steps of 16 bits,
    // which spreads the values between grid points.
    for (int i = 0; i < 20000; ++i)
        ramp.push_back(static_cast<float>(std::sin(i * 0.001) * 0.3 + 0.0001 * (i % 7)));
    source.insert(source.end(), ramp.begin(), ramp.end());
    const Written out =
        renderThrough(path("grid.wav"), RenderOutput::pcm16Settings(1), source, 44100, true, true);
    ASSERT_EQ(out.frames, static_cast<long>(source.size()));
    EXPECT_EQ(out.shorts[0], 32767); // +1.2 clamps to 1.0, which 16 bits hold as 32767
    EXPECT_EQ(out.shorts[1], -32768);
    // 0.5 + 1/65536 is 16384.5 in steps of 1/32768, halfway between two values, so either
    // neighbour is right.
    EXPECT_TRUE(out.shorts[2] == 16384 || out.shorts[2] == 16385) << out.shorts[2];
    EXPECT_EQ(out.shorts[3], 0);
    EXPECT_EQ(out.shorts[4], 32767);
    EXPECT_EQ(out.shorts[5], -32768);
    EXPECT_EQ(out.shorts[6], 0);
    EXPECT_EQ(out.shorts[7], 8192);
    double sum = 0;
    double worst = 0;
    long differsFromRounding = 0;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // The exact value in 16-bit steps; index i + 8 skips the hand-picked samples ahead of the
        // ramp.
        const double exact = 32768.0 * ramp[i];
        const double error = out.shorts[i + 8] - exact;
        sum += error;
        worst = std::max(worst, std::fabs(error));
        differsFromRounding += out.shorts[i + 8] != std::lround(exact);
    }
    // Rounding alone would stay within 0.5 of a step, so the rest is room for the noise. The mean
    // near zero shows that the noise adds no offset.
    EXPECT_LE(worst, 1.5);
    EXPECT_NEAR(sum / static_cast<double>(ramp.size()), 0, 0.02);
    EXPECT_GT(differsFromRounding, 1000); // noise was added

    // Silence stays exactly silent, and a short source is padded to its length.
    const Written silent = renderThrough(path("silent.wav"), RenderOutput::pcm16Settings(2),
                                         std::vector<float>(2000, 0.0f), 44100, true, true);
    EXPECT_EQ(silent.frames, 1000);
    EXPECT_TRUE(
        std::all_of(silent.shorts.begin(), silent.shorts.end(), [](short s) { return s == 0; }));
}

TEST_F(RenderOutputTest, OutsideTheCardFormatTheRateIsKeptUpTo192k)
{
    const AudioFileSettings float96{AudioFileSettings::Container::wav, 96000, 1, 32, true};
    const auto loud = sine(1, 96000, 1000, 1.5, 9600);
    const Written kept = renderThrough(path("96k.wav"), float96, loud, 96000, false, false);
    EXPECT_EQ(kept.frames, 9600);
    EXPECT_FLOAT_EQ(*std::max_element(kept.floats.begin(), kept.floats.end()),
                    *std::max_element(loud.begin(), loud.end())); // no clamp

    const AudioFileSettings int192{AudioFileSettings::Container::wav, 192000, 1, 24, false};
    const Written converted = renderThrough(
        path("384k.wav"), int192, sine(1, 384000, 1000, 0.5, 38401), 384000, false, false);
    EXPECT_EQ(converted.rate, 192000);
    EXPECT_EQ(converted.frames, 19201); // round(19,200.5)
}

TEST_F(RenderOutputTest, WholeFileLoopIsConvertedWithoutAStepAtTheSeam)
{
    // 480 cycles of 480 Hz fill the 48,000 frames exactly: the loop is seamless at the source.
    const auto source = sine(1, 48000, 480, 0.8, 48000);
    bool held = false;
    // Dither is off so that noise does not blur the comparison of neighbouring samples. The end of
    // the range is inclusive, 47999 being the last of 48000 frames.
    const Written out =
        renderThrough(path("loop.wav"), RenderOutput::pcm16Settings(1), source, 48000, true, false,
                      RenderOutput::FrameRange{0, 47999}, &held);
    EXPECT_TRUE(held);
    ASSERT_EQ(out.frames, 44100);
    int largestInside = 0;
    // At its steepest the sine moves 0.8 * 32768 * 2 * pi * 480 / 44100, about 1793 steps per
    // frame. Played as a loop, the last frame is followed by the first, so that step may be no
    // larger than those inside.
    for (long i = 1; i < out.frames; ++i)
        largestInside =
            std::max(largestInside, std::abs(out.shorts[static_cast<std::size_t>(i)] -
                                             out.shorts[static_cast<std::size_t>(i - 1)]));
    const int seam = std::abs(out.shorts.front() - out.shorts.back());
    EXPECT_LE(seam, largestInside);
    // The start is the loop's start, not a converter's fade-in from silence.
    EXPECT_LT(
        std::abs(out.shorts[1] - static_cast<int>(std::lround(
                                     0.8 * 32768 * std::sin(2 * std::numbers::pi * 480 / 44100)))),
        40);

    // A loop touching neither edge is not held.
    renderThrough(path("inner.wav"), RenderOutput::pcm16Settings(1), source, 48000, true, false,
                  RenderOutput::FrameRange{1000, 20000}, &held);
    // The first render left held at true, so false here is a fresh answer.
    EXPECT_FALSE(held);
}

} // namespace
} // namespace quillo
