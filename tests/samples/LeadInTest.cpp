/*
 * Checks the pre-roll that brings a compressor into a settled state before the first audible
 * frame. The compressor settings decide how many frames are needed, stretches of the source file
 * supply them, and just the last ones are run through the stages. Warm-up is compared with a
 * compressor fed by hand, frame by frame, and rendering with a run that has no lead-in.
 */
#include "samples/LeadIn.h"

#include "samples/SampleRender.h"
#include "support/SoundFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sndfile.h>
#include <vector>

namespace quillo::lead_in {
namespace {

constexpr double kRate = 1000;

// An empty makeup stands for automatic make-up. The low threshold lets the loud test wave cause
// real gain reduction.
CompressorSettings clean(double releaseMS, std::optional<double> makeup)
{
    CompressorSettings settings;
    settings.releaseMS = releaseMS;
    settings.makeupDB = makeup;
    settings.thresholdDB = -30;
    return settings;
}

TEST(LeadInTest, PreRollLengthFollowsTheCompressor)
{
    CompressorSettings bus = clean(120, 2);
    bus.style = CompressorStyle::bus;
    CompressorSettings busSlow = bus;
    busSlow.busRelease = CompressorBusRelease::ms1200;
    CompressorSettings busAuto = bus;
    busAuto.makeupDB.reset();
    struct Case {
        std::optional<CompressorSettings> settings;
        double rate;
        std::int64_t frames;
    };
    // A release of 5 ms still gives the 3 s that 1000 ms gives, automatic make-up raises this to 6
    // s, and the bus release of 5.1 s gives 3 × 5.1 = 15.3 s. Without a compressor 0.1 s remains,
    // and a negative rate gives 0 frames.
    for (const Case &c : std::initializer_list<Case>{
             {std::nullopt, 44100, 4410},
             {clean(120, std::nullopt), 44100, 6 * 44100},
             {clean(5, 3), 1000, 3000},
             {clean(1000, 3), 1000, 3000},
             {clean(2000, 3), 1000, 3000}, // counts as 1000 ms
             {bus, 1000, 15300},           // auto release 5.1 s, fixed make-up
             {busSlow, 1000, 3000},
             {busAuto, 1000, 15300}, // 5.1 s is beyond 2 s: automatic make-up does not matter
             {clean(120, 3), -5, 0},
         }) {
        EXPECT_EQ(SampleProcessor::leadInFrames(c.settings, c.rate), c.frames) << c.frames;
    }
}

class LeadInFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_dir.filePath(QStringLiteral("src.wav"));
        // Mono, 5,000 frames at 1 kHz: a loud irregular wave whose every frame differs.
        for (int i = 0; i < 5000; ++i)
            m_samples.push_back(static_cast<float>(0.9 * std::sin(i * 0.37) * std::cos(i * 0.011)));
        // The largest magnitude in the file, and negative: a peak search that looked at positive
        // samples alone would miss it.
        m_samples[4000] = -0.95f;
        ASSERT_TRUE(
            test::writeSoundFile(m_path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, 1, m_samples));
    }
    QTemporaryDir m_dir;
    QString m_path;
    std::vector<float> m_samples;
};

TEST_F(LeadInFileTest, PeaksInRangeAndBuffer)
{
    AudioFile file = openAudioFileForReading(m_path);
    EXPECT_FLOAT_EQ(SampleProcessor::peakInRange(file, 3.5, 4.5), 0.95f);
    EXPECT_EQ(SampleProcessor::peakInRange(file, 4.5, 4.5), 0.0f);
    EXPECT_EQ(SampleProcessor::peakInRange(file, 9, 10), 0.0f);
    AudioBuffer buffer(1, 5000);
    std::copy(m_samples.begin(), m_samples.end(), buffer.samples.begin());
    buffer.frameLength = 5000;
    EXPECT_FLOAT_EQ(SampleProcessor::peakInBuffer(buffer, kRate, 3.5, 4.5), 0.95f);
    EXPECT_FLOAT_EQ(SampleProcessor::peakInBuffer(buffer, kRate, -1, 0.5),
                    SampleProcessor::peakInRange(file, 0, 0.5));
    EXPECT_EQ(SampleProcessor::peakInBuffer(buffer, kRate, 2, 1), 0.0f);
}

TEST_F(LeadInFileTest, WarmUpRunsTheLastPreRollFramesThroughTheStages)
{
    const CompressorSettings settings = clean(120, 0); // 3 s: 3,000 frames
    const DynamicsTuning tuning = DynamicsTuning::standard();
    std::vector<SampleLeadIn::Stretch> stretches(4);
    stretches[0] = {0.5, 2.5, false, -6, std::nullopt, false}; // loses its first 1,200 frames
    stretches[1] = {1.0, 3.0, true, 0, std::nullopt, true};    // backwards, × normalisation
    // The factor 1 / 0.95 comes from the peak between 3.5 and 4.5 s, which lies outside the
    // stretch itself. The end at 9 s is cut to the 5 s of the file.
    stretches[2] = {4.8, 9.0, false, 0, ClosedRange{3.5, 4.5}, false}; // to the end; ÷ 0.95
    stretches[3] = {3.0, 2.0, false, 0, std::nullopt, false};          // empty: skipped
    const float normalization = 1.25f;

    // The lead the stages must see: the last 3,000 of 2,000 + 2,000 + 200 frames.
    std::vector<float> lead;
    const auto g0 = static_cast<float>(std::pow(10.0, -6.0 / 20));
    // The stretches hold 4,200 frames, 1,200 too many. These are dropped from the oldest stretch,
    // which therefore starts at 500 + 1,200 = 1700.
    for (int i = 1700; i < 2500; ++i)
        lead.push_back(g0 * m_samples[static_cast<std::size_t>(i)]);
    // Played backwards, from frame 2999 down to 1000. Only this stretch sets the last flag, so the
    // normalisation of 1.25 is not applied to the other two.
    for (int i = 2999; i >= 1000; --i)
        lead.push_back(normalization * m_samples[static_cast<std::size_t>(i)]);
    for (int i = 4800; i < 5000; ++i)
        lead.push_back((1.0f / 0.95f) * m_samples[static_cast<std::size_t>(i)]);
    ASSERT_EQ(lead.size(), 3000u);

    std::optional<Compressor> expected(std::in_place, 1, settings, tuning, kRate);
    for (float x : lead) {
        std::array<float, 1> frame{x};
        expected->process(frame);
    }
    AudioFile file = openAudioFileForReading(m_path);
    std::optional<Compressor> warmed(std::in_place, 1, settings, tuning, kRate);
    std::optional<TapeSaturator> noTape;
    SampleProcessor::warmUpLeadIn(stretches, file, warmed, noTape, 0, normalization);
    // Two idle compressors would agree as well; real gain reduction shows that the warm-up frames
    // arrived.
    EXPECT_GT(warmed->gainReductionDB(), 1.0f);
    for (int i = 0; i < 50; ++i) {
        std::array<float, 1> a{0.5f};
        std::array<float, 1> b{0.5f};
        expected->process(a);
        warmed->process(b);
        // Compared exactly, not within a tolerance: the same samples in the same order must leave
        // the same state.
        ASSERT_EQ(a[0], b[0]) << i;
    }

    // Without compressor and tape nothing is read.
    std::optional<Compressor> none;
    // A read from the stretches would move the position away from 17.
    file.seek(17);
    SampleProcessor::warmUpLeadIn(stretches, file, none, noTape, 0, 1);
    EXPECT_EQ(file.position(), 17);
}

TEST_F(LeadInFileTest, RenderStartsWithSettledDynamics)
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({4, 5});
    // Make-up is fixed at 0 dB so that gain reduction shows as a lower level in the output.
    recipe.compressor = clean(120, 0);
    const auto renderTo = [&](const SampleProcessing &r, const QString &name) {
        RenderProgress progress;
        const QString to = m_dir.filePath(name);
        SampleProcessor::render(m_path, false, r, false, to, progress);
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(to).constData(), SFM_READ, &info);
        std::vector<float> samples(static_cast<std::size_t>(info.frames));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        return samples;
    };
    const std::vector<float> fresh = renderTo(recipe, QStringLiteral("fresh.wav"));
    recipe.leadIn = SampleLeadIn{{{0, 4, false, 0, std::nullopt, false}}};
    const std::vector<float> settled = renderTo(recipe, QStringLiteral("settled.wav"));
    // Exactly the 1 s of the range: the pre-roll frames must not end up in the output.
    ASSERT_EQ(settled.size(), 1000u);
    ASSERT_EQ(fresh.size(), 1000u);
    // A fresh compressor lets the first loud frames through; a settled one already reduces them.
    double settledSum = 0;
    double freshSum = 0;
    for (std::size_t i = 0; i < 20; ++i) {
        settledSum += std::fabs(settled[i]);
        freshSum += std::fabs(fresh[i]);
    }
    EXPECT_LT(settledSum, freshSum);
}

} // namespace
} // namespace quillo::lead_in
