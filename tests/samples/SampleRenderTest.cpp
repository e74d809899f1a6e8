/*
 * Renders real sound files through SampleProcessor::render and inspects what lands on disk. The
 * tests write their sources into the fixture's temporary folder, render from there and mostly read
 * the result back with decode, which goes to libsndfile directly and so does not lean on the
 * renderer. They cover length and alignment, output format, failure and cancellation, progress,
 * and slice order. Where leftovers is called, a render must have left no further files behind,
 * whether it succeeded or not.
 */
#include "samples/SampleRender.h"

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "samples/SampleProcessorError.h"
#include "samples/WavCueChunk.h"
#include "support/SoundFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <sndfile.h>
#include <vector>

namespace quillo::sample_render {
namespace {

using SampleProcessor::Error;

// Holds what the tests compare, copied into memory so that the file can be closed. frames counts
// per channel, while samples is interleaved and has frames times channels values. loop stays empty
// when the file carries none.
struct Decoded {
    long frames = 0;
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;
    std::vector<std::uint32_t> cues;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;
};

std::optional<Decoded> decode(const QString &path)
{
    // libsndfile expects the format field to be zero when a file is opened for reading, so the
    // struct is zero-initialised.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    // A file that cannot be opened gives nullopt, so callers test the result before using it.
    if (!file)
        return std::nullopt;
    Decoded d;
    d.frames = static_cast<long>(info.frames);
    d.rate = info.samplerate;
    d.channels = info.channels;
    d.format = info.format;
    d.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // This call counts in frames, not single values, so the buffer must already hold frames times
    // channels floats.
    sf_readf_float(file, d.samples.data(), info.frames);
    SF_CUES cues{};
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        for (std::uint32_t i = 0; i < cues.cue_count; ++i)
            d.cues.push_back(cues.cue_points[i].sample_offset);
    // Instrument data can be present without a loop, so the count is checked before the first
    // entry is used.
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
        instrument.loop_count > 0)
        d.loop = std::pair{instrument.loops[0].start, instrument.loops[0].end};
    sf_close(file);
    return d;
}

// Stereo noise bursts: frames before `onset` are silent, then loud noise at 48 kHz.
std::vector<float> burst(long frames, long onset, int channels = 2)
{
    std::vector<float> samples(static_cast<std::size_t>(frames * channels), 0.0f);
    // The fixed seed gives the same noise on each run, so the thresholds in the tests meet the
    // same signal.
    std::uint32_t state = 7;
    for (long i = onset; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // A linear congruential step. The product is meant to wrap at 32 bits, which is well
            // defined for unsigned types. The state advances per channel, so left and right get
            // different noise.
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly. Dividing by 2 to the
            // power 24 gives 0 up to just under 1, and the shift and scale turn that into roughly
            // -0.9 to 0.9; a quotient of 0.75, for example, becomes 0.45.
            samples[static_cast<std::size_t>(i * channels + c)] =
                (static_cast<float>(state >> 8) / (1u << 24) - 0.5f) * 1.8f;
        }
    }
    return samples;
}

// GoogleTest builds a new fixture for each test, so a test has its own folder, which QTemporaryDir
// removes afterwards, and its own progress object.
class SampleRenderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A failed write is reported with EXPECT because ASSERT works only in functions that return
    // void.
    QString source(const QString &name, int format, int rate, int channels,
                   const std::vector<float> &samples) const
    {
        const QString file = path(name);
        EXPECT_TRUE(test::writeSoundFile(file, format, rate, channels, samples));
        return file;
    }
    // Everything in the folder besides `expected`.
    QStringList leftovers(const QStringList &expected) const
    {
        // Hidden files are listed too, so a temporary file with a leading dot counts as a
        // leftover.
        QStringList names =
            QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : expected)
            names.removeAll(name);
        return names;
    }
    // Renders made through this helper within one test share m_progress. The default stop token
    // has no stop source, so such a render cannot be cancelled.
    void render(const QString &from, bool card, const SampleProcessing &recipe, bool dither,
                const QString &to, std::stop_token stop = {})
    {
        SampleProcessor::render(from, card, recipe, dither, to, m_progress, stop);
    }

    QTemporaryDir m_dir;
    RenderProgress m_progress;
};

TEST_F(SampleRenderTest, EveryStageOnKeepsLengthAlignmentChunksAndCeiling)
{
    // 1.5 s at 48 kHz; the burst starts at 0.25 s; the render takes 0.2 … 1.2 s.
    const QString from =
        source("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, burst(72000, 12000));
    // The range is 1 s long, so the output must have 44,100 frames. Slice positions count from the
    // start of the range: 0.1, 0.5 and 0.75 s become the cue frames 4410, 22050 and 33075.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.2, 1.2});
    recipe.limit = true;
    recipe.limiterCeilingDB = -1;
    recipe.compressor = CompressorSettings{};
    TapeSettings tape;
    tape.mode = TapeMode::lofi;
    recipe.tape = tape;
    recipe.gainDB = 3;
    recipe.fadeOut = 0.01;
    recipe.loopWholeSample = true;
    for (const double position : {0.1, 0.5, 0.75})
        recipe.slices.push_back(SampleSlice{position});
    render(from, true, recipe, true, path("out.wav"));
    // Renders the same recipe again with dither on; the byte comparison at the end requires the
    // dither noise to be repeatable as well.
    render(from, true, recipe, true, path("again.wav"));

    const auto out = decode(path("out.wav"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->rate, 44100);
    EXPECT_EQ(out->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(out->frames, 44100);
    EXPECT_EQ(out->cues, (std::vector<std::uint32_t>{4410, 22050, 33075}));
    // loopWholeSample makes the loop span the entire output. Its end, as libsndfile gives it, lies
    // one past the last frame.
    ASSERT_TRUE(out->loop);
    EXPECT_EQ(*out->loop, (std::pair<std::uint32_t, std::uint32_t>{0, 44100}));
    // The burst starts 0.05 s into the output, despite the limiter's and the tape's latency.
    const auto firstLoud = std::find_if(out->samples.begin(), out->samples.end(),
                                        [](float x) { return std::fabs(x) > 0.05f; });
    // Samples are interleaved stereo, so the index is halved to get a frame. 0.05 s at 44,100 Hz
    // is 2205 frames, and the tolerance of 40 is under 1 ms.
    const long onset = static_cast<long>(firstLoud - out->samples.begin()) / 2;
    EXPECT_NEAR(onset, 2205, 40);
    const float peak =
        std::fabs(*std::max_element(out->samples.begin(), out->samples.end(),
                                    [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    // -1 dB is a factor of about 0.891; two 16-bit steps on top leave room for rounding and
    // dither. The lower bound that follows keeps a nearly silent output from passing.
    EXPECT_LE(peak, std::pow(10.0f, -1.0f / 20) + 2.0f / 32768);
    EXPECT_GT(peak, 0.5f);

    QFile a(path("out.wav"));
    QFile b(path("again.wav"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(leftovers({"in.wav", "out.wav", "again.wav"}), QStringList());
}

TEST_F(SampleRenderTest, OutputFormatFollowsTheSource)
{
    const std::vector<float> mono = test::toneFrames(1, 48000, 4800);
    const std::vector<float> quad = test::toneFrames(4, 48000, 4800);
    struct Case {
        const char *name;
        int format;
        int rate;
        int channels;
        bool card;
        int expectedFormat;
        int expectedRate;
    };
    // Without card, a WAV source keeps its sample format, while Ogg and FLAC come out as 16-bit
    // WAV, even from 24-bit FLAC. The rate is limited to 192,000 Hz, so 384,000 is reduced. With
    // card, the float source at 48,000 Hz becomes 16-bit at 44,100 Hz.
    const std::vector<Case> cases{
        {"i24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, false,
         SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000},
        {"d64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000, 1, false,
         SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000, 1, false,
         SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000},
        {"ogg.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, false,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
        {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, false,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
        {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 4, false,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
        {"hi.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 384000, 1, false,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192000},
        {"card.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, true,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString from =
            source(name, c.format, c.rate, c.channels, c.channels == 4 ? quad : mono);
        // The prefix keeps an output from landing on its own source.
        const QString to = path(QStringLiteral("out-") + name + QStringLiteral(".wav"));
        // The range ends at 100 s, far past these short sources; an end beyond the sound is
        // accepted, not refused.
        render(from, c.card, SampleProcessing::defaultRecipe({0, 100}), true, to);
        const auto out = decode(to);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->format, c.expectedFormat) << c.name;
        EXPECT_EQ(out->rate, c.expectedRate) << c.name;
        EXPECT_EQ(out->channels, c.channels) << c.name;
        EXPECT_EQ(out->cues.size(), 0u) << c.name; // no slices, no loop: no chunks
        EXPECT_FALSE(out->loop) << c.name;
    }
}

TEST_F(SampleRenderTest, ErrorsAndCancellationLeaveTheDestinationAlone)
{
    const QString stereo = source("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 2,
                                  test::toneFrames(2, 1000, 2000));
    const QString quad = source("quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 4,
                                test::toneFrames(4, 1000, 2000));
    QFile broken(path("broken.wav"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF1234WAVEjunk");
    broken.close();
    const QString to = path("out.wav");
    // The destination already holds known bytes, so a failing render that truncated or replaced it
    // would be noticed at the end.
    QFile existing(to);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("previous");
    existing.close();

    // Compares both the kind and the full text. An exception of another type is not caught here
    // and fails the test.
    const auto expectError = [&](const QString &from, bool card, const SampleProcessing &recipe,
                                 Error::Kind kind, const QString &text) {
        try {
            render(from, card, recipe, true, to);
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const Error &error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.text(), text);
        }
    };
    const SampleProcessing whole = SampleProcessing::defaultRecipe({0, 100});
    // The source has 2000 frames at 1000 Hz and so lasts 2 s; a range that starts at 5 s lies
    // wholly outside it.
    expectError(stereo, false, SampleProcessing::defaultRecipe({5, 6}), Error::Kind::rangeInvalid,
                Error::rangeInvalid(5, 6, 2).text());
    EXPECT_TRUE(Error::rangeInvalid(5, 6, 2).text().contains(QStringLiteral("5.00")));
    // Four channels are refused for the card; the format test renders such a source without it.
    expectError(quad, true, whole, Error::Kind::unsupportedChannels,
                QStringLiteral("UNSUPPORTED: >2 CHANNELS"));
    expectError(path("missing.wav"), false, whole, Error::Kind::unreadable,
                QStringLiteral("Cannot read missing.wav"));
    // This file starts like a WAV but continues with junk. The message gives the file name without
    // its folder.
    expectError(broken.fileName(), false, whole, Error::Kind::unreadable,
                QStringLiteral("Cannot read broken.wav"));

    // The stop is requested before the call, so the render meets a token that is already stopped.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(render(stereo, true, whole, true, to, stop.get_token()), Cancelled);
    // Cancelled while the writer runs: after the first progress report.
    std::stop_source during;
    // The callback uses during by reference, so the stop source is declared first and outlives the
    // progress object. The render below is called directly because the fixture's helper would pass
    // m_progress.
    RenderProgress stopping([&](double) { during.request_stop(); });
    const QString longer = source("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                                  test::toneFrames(2, 48000, 200000));
    EXPECT_THROW(
        SampleProcessor::render(longer, false, whole, true, to, stopping, during.get_token()),
        Cancelled);

    // Opening goes by name, so this reads whatever now stands at the destination path.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("previous"));
    EXPECT_EQ(leftovers({"in.wav", "quad.wav", "broken.wav", "out.wav", "long.wav"}),
              QStringList());
}

TEST_F(SampleRenderTest, ProgressGrowsAndIsThrottled)
{
    ManualClock clock;
    std::vector<double> seen;
    // A report passes when 100 ms have gone by since the last one that passed and the fraction has
    // grown. The 0.5 is therefore held back at 0 ms and let through at exactly 100 ms, while 0.4
    // is dropped at 200 ms despite the wait being over.
    RenderProgress progress([&](double f) { seen.push_back(f); }, clock);
    progress.report(-2);  // clamped to 0; the first report passes at once
    progress.report(0.5); // within 100 ms
    clock.advance(std::chrono::milliseconds(100));
    progress.report(0.5);
    clock.advance(std::chrono::milliseconds(100));
    progress.report(0.4); // not growing
    clock.advance(std::chrono::milliseconds(50));
    // This comes 50 ms after the dropped 0.4 but 150 ms after the last report that passed. The 1
    // that follows brings no growth.
    progress.report(7); // clamped to 1
    progress.report(1);
    EXPECT_EQ(seen, (std::vector<double>{0, 0.5, 1}));

    // A real render reports growing fractions ending at 1.
    const QString from = source("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                                test::toneFrames(1, 48000, 100000));
    std::vector<double> fractions;
    ManualClock still;
    // With a clock that stands still the 100 ms never pass, so just the first report gets through.
    // Its value is above 0, so the render does not open with an empty report.
    RenderProgress first([&](double f) { fractions.push_back(f); }, still);
    SampleProcessor::render(from, true, SampleProcessing::defaultRecipe({0, 100}), true,
                            path("out.wav"), first);
    EXPECT_EQ(fractions.size(), 1u); // the clock never moved
    EXPECT_GT(fractions.front(), 0);
}

TEST_F(SampleRenderTest, SlicesReversalAndMarkers)
{
    // A ramp makes the frame order visible: 1,000 frames at 1 kHz, float.
    std::vector<float> ramp(1000);
    // The value tells the source frame: 0.899 is frame 899. A float source rendered without dither
    // keeps these values recognisable in the output.
    for (int i = 0; i < 1000; ++i)
        ramp[static_cast<std::size_t>(i)] = static_cast<float>(i) / 1000;
    const QString from = source("ramp.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, 1, ramp);
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.1, 0.9});
    recipe.reverse = true;
    SampleSlice forwards{0.4};
    forwards.reverse = true; // plays forwards inside the reversed range
    // The range holds frames 100 to 899. Reversed, output frame 0 is source frame 899 and output
    // frame 399 is 500. The slice starts 0.4 s into the output, at frame 400, where the remaining
    // 499 down to 100 are turned round once more and run from 100 up to 499.
    recipe.slices = {forwards};
    render(from, false, recipe, false, path("out.wav"));
    auto out = decode(path("out.wav"));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->frames, 800);
    EXPECT_FLOAT_EQ(out->samples[0], 0.899f);
    EXPECT_FLOAT_EQ(out->samples[399], 0.5f);
    EXPECT_FLOAT_EQ(out->samples[400], 0.1f);
    EXPECT_FLOAT_EQ(out->samples[799], 0.499f);
    EXPECT_EQ(out->cues, (std::vector<std::uint32_t>{400}));

    // 200 slice positions: the 128 earliest become markers (libsndfile shows only 100 cues).
    recipe = SampleProcessing::defaultRecipe({0, 1});
    // The slices are added latest first, so the render must order them by time before cutting to
    // 128. Positions are 4 frames apart, which puts the last marker kept, number 127, at frame
    // 508; keeping the first 128 as listed would end at 796.
    for (int i = 199; i >= 0; --i)
        recipe.slices.push_back(SampleSlice{i * 0.004});
    render(from, false, recipe, false, path("many.wav"));
    const auto markers = WavCueChunk::readMarkers(path("many.wav")).cuePoints;
    ASSERT_EQ(markers.size(), 128u);
    EXPECT_EQ(markers.back(), 127u * 4);
}

} // namespace
} // namespace quillo::sample_render
