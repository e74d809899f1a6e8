/*
 * Checks how the bars and tempo of a loop are guessed from its length and from evidence weighed in
 * order: tempo data in the file, then its name, then the bare length backed by onsets. A guess
 * fits the length, is reported as off the grid, or is left out. Separate checks cover reading
 * numbers from names, matching onset times to a grid, clicks at the seam and silence at the edges.
 */
#include "samples/LoopDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillo {
namespace {

using LoopDetector::Evidence;
using LoopDetector::NameHint;
using LoopDetector::OffGrid;
using LoopDetector::Result;
using LoopDetector::Source;
using LoopDetector::Suggestion;
using OnsetDetector::Onset;

TEST(LoopDetectorTest, NameHints)
{
    struct Case {
        const char *name;
        NameHint expected;
    };
    // The expected fields are the labelled tempo, the bars and the bare numbers that might be a
    // tempo. 120bpm fills just the first, while "120 BPM" with a space also counts as bare. A
    // comma works as a decimal sign in a labelled tempo, but the bare reading of 95,5 stops at 95.
    // In ".hidden 120" the leading dot starts no extension.
    for (const Case &c : std::initializer_list<Case>{
             {"Drums_120bpm_4bars.wav", {120, 4, {}}},
             {"BPM 95,5 loop.wav", {95.5, {}, {95}}},
             {"Loop 120 BPM.aif", {120, {}, {120}}},
             {"Take 2.120bpm.wav", {{}, {}, {}}},
             {"1200bpm.wav", {{}, {}, {}}},
             {"2 Bars.wav", {{}, 2, {}}},
             {"16bar", {{}, 16, {}}},
             {"x 8-bars.flac", {{}, 8, {}}},
             {"4barsx.wav", {{}, {}, {}}},
             {"Kick 128 Loop.wav", {{}, {}, {128}}},
             {"take_30.wav", {{}, {}, {}}},
             {"Pad 90 and 172.5 and 301.wav", {{}, {}, {90, 172.5}}},
             {"bpm-140 groove.wav", {140, {}, {140}}},
             {"Groove 99.5", {{}, {}, {99}}}, // ".5" is the extension
             {".hidden 120", {{}, {}, {120}}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoopDetector::nameHint(QString::fromUtf8(c.name)), c.expected);
    }
}

TEST(LoopDetectorTest, SeamAndSilenceEdges)
{
    const std::vector<float> half(64, 0.5f);
    const std::vector<float> zero(64, 0.0f);
    // Heads come first, then tails, one window per channel. The jump runs from the tail's last
    // sample to the head's first, here 0.5.
    EXPECT_TRUE(LoopDetector::seamClicks({half}, {zero}));
    // The second channel decides; a missing or empty window is skipped.
    EXPECT_TRUE(LoopDetector::seamClicks({zero, half, half}, {zero, zero}));
    EXPECT_FALSE(LoopDetector::seamClicks({{}, half}, {zero, {}}));
    // A jump of 0.003 is below the audible threshold.
    EXPECT_FALSE(LoopDetector::seamClicks({std::vector<float>(64, 0.003f)}, {zero}));

    // One sine continuing across the seam: the jump is one ordinary step.
    std::vector<float> head;
    std::vector<float> tail;
    // The tail ends with sine step -1 and the head begins with step 0, so the seam jumps by 0.8 ×
    // sin(0.05), about 0.04.
    for (int n = 0; n < 64; ++n) {
        head.push_back(static_cast<float>(0.8 * std::sin(0.05 * n)));
        tail.push_back(static_cast<float>(0.8 * std::sin(0.05 * (n - 64))));
    }
    EXPECT_FALSE(LoopDetector::seamClicks({head}, {tail}));
    // Steep material hides a jump eight times its slope but not more.
    std::vector<float> steep = zero;
    steep[10] = 0.1f;
    EXPECT_FALSE(LoopDetector::seamClicks({std::vector<float>(64, 0.8f)}, {steep}));
    EXPECT_TRUE(LoopDetector::seamClicks({std::vector<float>(64, 0.81f)}, {steep}));

    std::vector<float> peaks(1000, 0.5f);
    std::fill(peaks.begin(), peaks.begin() + 100, 0.0009f);
    std::fill(peaks.end() - 50, peaks.end(), 0.0f);
    // 1000 peaks over 10 s are 0.01 s each, so 100 quiet ones give 1 s and 50 give 0.5 s. The
    // limit lies above 0.0009, and a lone 0.001 below already counts as sound.
    const auto [lead, end] = LoopDetector::silenceEdges(peaks, 10);
    EXPECT_NEAR(lead, 1.0, 1e-12);
    EXPECT_NEAR(end, 0.5, 1e-12);
    EXPECT_EQ(LoopDetector::silenceEdges(std::vector<float>(10, 0.0f), 2.5),
              (std::pair<double, double>{2.5, 2.5}));
    EXPECT_EQ(LoopDetector::silenceEdges({0.001f}, 2), (std::pair<double, double>{0, 0}));
    EXPECT_EQ(LoopDetector::silenceEdges({}, 2), (std::pair<double, double>{0, 0}));
    EXPECT_EQ(LoopDetector::silenceEdges(peaks, 0), (std::pair<double, double>{0, 0}));
}

Result fits(int bars, double bpm, Source source)
{
    return {Suggestion{bars, bpm, source}, std::nullopt};
}

Result offGrid(double bpm, Source source)
{
    return {std::nullopt, OffGrid{bpm, source}};
}

TEST(LoopDetectorTest, SuggestionsWeighTheEvidenceInOrder)
{
    const NameHint named = LoopDetector::nameHint(QStringLiteral("Drums_120bpm_4bars.wav"));
    const WavCueChunk::Acid acid120{false, 4, 4, 120};
    const WavCueChunk::Acid oneShot{true, 4, 4, 120};
    const WavCueChunk::Acid acid20{false, 4, 4, 20};
    // A bare number counts only when a strong onset lies away from the start: these two come too
    // early, the weak one is too soft, and the late one is enough.
    const std::vector<Onset> early{{0.05, 0.9f, 0.5f}, {0.2, 0.9f, 0.5f}};
    const std::vector<Onset> weak{{1.0, 0.29f, 0.5f}};
    const std::vector<Onset> late{{1.0, 0.9f, 0.5f}};

    struct Case {
        const char *what;
        Evidence evidence;
        int beats, unit;
        double start, end;
        Result expected;
    };
    // 8 s at 120 bpm is 16 beats or 4 bars, while 7.5 s is 15 beats and off the grid. Bars alone
    // give the tempo: 2 bars are 8 beats, and 8 beats in 6 s make 80; 64 bars in 8 s would need
    // 1920. Of the bare numbers 90 and 128, only 128 turns 7.5 s into whole bars. In 6/8 the tempo
    // counts quarters: two bars are 6 quarters in 3 s, so 120.
    for (const Case &c : std::initializer_list<Case>{
             {"name fits", {{}, named, {}, {}}, 4, 4, 0, 8, fits(4, 120, Source::name)},
             {"name off grid, its bars unused",
              {{}, named, {}, {}},
              4,
              4,
              0,
              7.5,
              offGrid(120, Source::name)},
             {"one-shot", {oneShot, named, {}, late}, 4, 4, 0, 8, {}},
             {"acid fits", {acid120, {}, {}, {}}, 4, 4, 2, 10, fits(4, 120, Source::file)},
             {"acid off grid", {acid120, {}, {}, {}}, 4, 4, 0, 7.5, offGrid(120, Source::file)},
             {"acid tempo 20 falls through",
              {acid20, named, {}, {}},
              4,
              4,
              0,
              8,
              fits(4, 120, Source::name)},
             {"name bars give the tempo",
              {{}, {{}, 2, {}}, {}, {}},
              4,
              4,
              0,
              6,
              fits(2, 80, Source::name)},
             {"name bars at an unbelievable tempo", {{}, {{}, 64, {}}, {}, {}}, 4, 4, 0, 8, {}},
             {"empty range", {acid120, named, {}, {}}, 4, 4, 3, 3, {}},
             {"no meter", {acid120, named, {}, {}}, 0, 4, 0, 8, {}},
             {"no onsets yet", {{}, {{}, {}, {128}}, {}, {}}, 4, 4, 0, 7.5, {}},
             {"weak onsets", {{}, {{}, {}, {128}}, {}, weak}, 4, 4, 0, 7.5, {}},
             {"onsets only at the start", {{}, {{}, {}, {128}}, {}, early}, 4, 4, 0, 7.5, {}},
             {"bare number fits",
              {{}, {{}, {}, {90, 128}}, {}, late},
              4,
              4,
              0,
              7.5,
              fits(4, 128, Source::name)},
             {"length guess in 6/8", {{}, {}, {}, late}, 6, 8, 0, 3, fits(2, 120, Source::length)},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoopDetector::suggest(c.evidence, c.beats, c.unit, c.start, c.end, 44100),
                  c.expected);
    }
    // No rate: no length guess.
    EXPECT_TRUE(LoopDetector::suggest({{}, {}, {}, late}, 6, 8, 0, 3, 0).isNone());
}

TEST(LoopDetectorTest, TheGridTestDecidesAnInexactLength)
{
    // 2.1 s in 4/4: one bar at 114.29, which misses 114 by about 232 samples.
    const double length = 2.1;
    const double sixteenth = length / 16;
    std::vector<Onset> onGrid;
    std::vector<Onset> offGrid;
    for (int i = 1; i < 16; ++i) {
        onGrid.push_back({sixteenth * i - 0.0055, 0.9f, 0.5f});
        // At 0.45 of a sixteenth past the line, the onsets lie nearly halfway between two grid
        // lines.
        offGrid.push_back({sixteenth * (i + 0.45) - 0.0055, 0.9f, 0.5f});
    }
    const Result result = LoopDetector::suggest({{}, {}, {}, onGrid}, 4, 4, 0, length, 44100);
    ASSERT_TRUE(result.fits);
    EXPECT_EQ(result.fits->bars, 1);
    // 4 beats in 2.1 s are 240 / 2.1. The exact tempo is kept, not the rounded 114.
    EXPECT_NEAR(result.fits->bpm, 114.28571428571429, 1e-9);
    EXPECT_EQ(result.fits->source, Source::length);
    EXPECT_TRUE(LoopDetector::suggest({{}, {}, {}, offGrid}, 4, 4, 0, length, 44100).isNone());

    // Swing: every odd sixteenth late by 0.3 of a sixteenth still fits; fewer than four times
    // never do.
    std::vector<double> swung;
    for (int i = 1; i < 16; ++i)
        swung.push_back(sixteenth * (i + (i % 2 ? 0.3 : 0)) - 0.0055);
    EXPECT_TRUE(LoopDetector::fitsGrid(swung, sixteenth));
    EXPECT_FALSE(LoopDetector::fitsGrid({0.1, 0.2, 0.3}, 0.1));
    EXPECT_FALSE(LoopDetector::fitsGrid(swung, 0));
    // 70 % rounded up: 7 of 10 pass, 6 of 10 do not.
    std::vector<double> mixed;
    // Onsets 8 to 10 lie half a step off, which leaves 7 on the grid. Moving the seventh as well,
    // at index 6, leaves 6.
    for (int i = 1; i <= 10; ++i)
        mixed.push_back(0.1 * i + (i > 7 ? 0.05 : 0) - 0.0055);
    EXPECT_TRUE(LoopDetector::fitsGrid(mixed, 0.1));
    mixed[6] += 0.05;
    EXPECT_FALSE(LoopDetector::fitsGrid(mixed, 0.1));

    // Times come back relative to the start at 1, so 1.5 becomes 0.5. The onset 5 ms after the
    // start and the one of strength 0.2 are left out, as is the one at 2.995.
    EXPECT_EQ(LoopDetector::strongOnsetTimes(
                  {{1.005, 0.9f, 0}, {1.5, 0.9f, 0}, {1.5, 0.2f, 0}, {2.995, 0.9f, 0}}, 1, 2),
              std::vector<double>{0.5});
}

} // namespace
} // namespace quillo
