/*
 * Drives a loaded sample editor model through its loop features and checks what it derives from
 * them: tempo, click, grid, trim end, bar count and the seam readout. A test writes a small WAV,
 * builds a model through the fixture, loads it and walks a table of cases. Cases mostly share one
 * model, so state carries over from one row to the next unless the loop sets it again. Six of the
 * tests run on the recording transport, whose calls land in the fixture's log, while the metronome
 * test pulls audio out of the live engine.
 */
#include "editor/SampleEditorViewModel.h"
#include "platform/AudioStream.h"
#include "samples/WavCueChunk.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include "EditorFixture.h"
#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test::sample_editor_view_model_loop {
namespace {

using Model = SampleEditorViewModel;
using Grid = Model::GridSwitch;
using Range = WavCueChunk::SamplerInfo::Range;
using namespace std::chrono_literals;

// A low rate keeps the files small and the frame arithmetic round: half a second is 4000 frames
// and one frame is 0.125 ms.
constexpr int kRate = 8000;

// Mono silence with a 4 ms burst of 2 kHz every `every` seconds from `every` on.
std::vector<float> clicksEvery(double every, double seconds)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate), 0.0f);
    // The step is rounded to whole frames and has to come out at 1 or more, because a step of 0
    // would not advance the loop below. For 0.5 s it is 4000, so 64 s hold bursts at frames 4000,
    // 8000 and so on up to 508000.
    const auto step = static_cast<std::size_t>(std::llround(every * kRate));
    for (std::size_t at = step; at < samples.size(); at += step) {
        // 8000 / 250 gives 32 frames per burst, eight cycles of 2 kHz. The second bound cuts off a
        // burst that would run past the end of the buffer.
        for (std::size_t i = 0; i < kRate / 250 && at + i < samples.size(); ++i)
            samples[at + i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 2000.0 * i / kRate));
    }
    return samples;
}

// Adds a loader for files that carry their own loop and tempo metadata, so that tests can start
// from what a load derives instead of from setters alone.
class SampleEditorViewModelLoopTest : public EditorFixture
{
protected:
    // A tone of `seconds` with the file's own loop and acid chunk, loaded on the recording
    // transport.
    std::unique_ptr<Model> loaded(double seconds, std::optional<Range> loop = {},
                                  std::optional<WavCueChunk::Acid> acid = {})
    {
        // Names run tone-a.wav, tone-b.wav and so on, so a test can keep several loaded models
        // alive without one overwriting the file of another.
        const QString path =
            writeTone(QStringLiteral("tone-%1.wav").arg(QChar('a' + m_files++)), seconds, kRate);
        if (loop) {
            // The sampler chunk records the file's length in frames. The loop range counts its
            // last frame as part of the loop, so a loop over all of a 2 s file is 0 to 15999.
            const auto frames = static_cast<std::int64_t>(seconds * kRate);
            WavCueChunk::writeChunks({}, WavCueChunk::SamplerInfo{kRate, frames, loop}, path);
        }
        if (acid)
            appendAcid(path, acid->oneShot, acid->meterNumerator, acid->meterDenominator,
                       static_cast<float>(acid->tempo));
        auto model = makeModel(path, options(false, true));
        load(*model);
        EXPECT_TRUE(model->loader().metadata());
        return model;
    }

    // Files written so far by this test. GoogleTest builds a new fixture object for each test, so
    // the names start over at a.
    int m_files = 0;
};

TEST_F(SampleEditorViewModelLoopTest, TempoFollowsBarsMeterAndTrim)
{
    auto model = loaded(4.0);
    // The tempo is that of the loop over the whole trimmed sample. Without this switch there would
    // be no click to compare in the second half of each case.
    model->setLoopWholeSample(true);
    struct Case {
        int bars;
        TimeSignature signature;
        double length;
        std::optional<double> bpm;
        double click; // unrounded; 0 for none
    };
    // The expected tempo in quarter notes is bars * beats * 4 / unit * 60 / length. Two bars of
    // 6/8 over 3 s are 12 eighths, or 6 quarters, which gives 120. The 2.1 s case gives 114.2857,
    // shown as 114.3 while the click keeps the exact value. A zero in bars, beats, unit or length
    // leaves no tempo at all.
    const Case cases[] = {
        {1, {4, 4}, 2.0, 120.0, 120.0}, {1, {4, 4}, 2.1, 114.3, 4 * 60 / 2.1},
        {2, {6, 8}, 3.0, 120.0, 120.0}, {3, {7, 8}, 3.5, 180.0, 180.0},
        {0, {4, 4}, 2.0, {}, 0},        {1, {0, 4}, 2.0, {}, 0},
        {1, {4, 0}, 2.0, {}, 0},        {1, {4, 4}, 0.0, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bars << " bars of " << c.signature.beats << "/"
                                        << c.signature.unit << " over " << c.length);
        model->setLoopBars(c.bars);
        model->setTimeSignature(c.signature);
        // The trim starts at 0.5 so that a tempo computed from the trim's end instead of its
        // length would fail. The longest case ends at 0.5 + 3.5 = 4.0, exactly the end of the
        // file.
        model->mutateProcessing([&c](SampleProcessing &p) { p.trim = {0.5, 0.5 + c.length}; });
        const auto bpm = model->loopBPM();
        // Stopping here on a mismatch is what makes it valid to dereference the expected tempo
        // inside the branch below.
        ASSERT_EQ(bpm.has_value(), c.bpm.has_value());
        if (bpm) {
            EXPECT_NEAR(*bpm, *c.bpm, 1e-9);
        }
        const auto click = model->clickTrack();
        ASSERT_EQ(click.has_value(), c.click > 0);
        if (click) {
            EXPECT_NEAR(click->bpmQuarter, c.click, 1e-9);
            // The meter is handed on as it was set, although the click's tempo is counted in
            // quarters: 6/8 stays 6 beats of unit 8.
            EXPECT_EQ(click->beatsPerBar, c.signature.beats);
            EXPECT_EQ(click->unit, c.signature.unit);
        }
    }
}

TEST_F(SampleEditorViewModelLoopTest, TheClickFollowsTheLoopAndItsSetters)
{
    // The file loops over itself: a click at load. A loop region alone gives none.
    auto whole = loaded(2.0, Range{0, 2 * kRate - 1});
    ASSERT_TRUE(whole->clickTrack());
    EXPECT_NEAR(whole->clickTrack()->bpmQuarter, 120, 1e-9);
    auto region = loaded(2.0, Range{1000, 1999});
    ASSERT_TRUE(region->processing().loopRegion);
    EXPECT_EQ(region->clickTrack(), std::nullopt);
    region->setLoopWholeSample(true);
    EXPECT_EQ(region->processing().loopRegion, std::nullopt);
    ASSERT_TRUE(region->clickTrack());
    // The tempo comes from the 2 s sample again, one bar of 4/4 at 120, and not from the region
    // just dropped, which lasted 1000 frames or 0.125 s.
    EXPECT_NEAR(region->clickTrack()->bpmQuarter, 120, 1e-9);
    ASSERT_FALSE(log->clickTracks.empty());
    EXPECT_EQ(log->clickTracks.back(), region->clickTrack()) << "a recipe change resends it";

    // Each setter resends the click only when its value changed; the meter is saved.
    Model &m = *region;
    struct Case {
        const char *name;
        std::function<void()> action;
        bool resends;
        bool saves;
    };
    // The rows depend on their order. The first holds because the model still has 1 bar, and the
    // values left behind by the later ones add up to the click expected after the loop.
    const Case cases[] = {
        {"the same bars", [&] { m.setLoopBars(1); }, false, false},
        {"two bars", [&] { m.setLoopBars(2); }, true, false},
        {"metronome on", [&] { m.setMetronome(true); }, true, false},
        {"metronome on again", [&] { m.setMetronome(true); }, false, false},
        {"the same meter",
         [&] {
             m.setTimeSignature({4, 4});
         },
         false, false},
        {"3/4",
         [&] {
             m.setTimeSignature({3, 4});
         },
         true, true},
        {"click volume", [&] { m.setClickVolume(0.25f); }, true, false},
    };
    QSignalSpy meter(&m, &Model::timeSignatureChanged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the clock and running the queued events first lets work left by the previous row
        // finish, so that the counts taken next measure this action alone. A save shows up as one
        // more pending timer on the clock.
        clock.advance(1s);
        settle();
        const std::size_t sent = log->clickTracks.size();
        const std::size_t pending = clock.pendingCount();
        c.action();
        EXPECT_EQ(log->clickTracks.size(), sent + (c.resends ? 1 : 0));
        EXPECT_EQ(clock.pendingCount() > pending, c.saves);
    }
    EXPECT_EQ(meter.count(), 2) << "the same meter is published as well";
    // Two bars of three quarters over 2 s come to 180. The rest is the meter 3/4, the metronome
    // switched on and its volume, so a resend has to carry the complete state and not just the
    // changed value.
    const ClickTrack expected{3 * 2 * 60 / 2.0, 3, 4, true, 0.25f};
    EXPECT_EQ(log->clickTracks.back(), std::optional(expected));

    // Clearing the loop region is one undo step.
    region->setLoopWholeSample(false);
    region->mutateProcessing([](SampleProcessing &p) { p.loopRegion = SampleLoopRegion{0.5, 1}; });
    // Counted after the region is set, so that step is not included. The first clear adds one
    // step; the second finds nothing to clear and must add none.
    const std::size_t steps = region->undoCount();
    region->clearLoopRegion();
    region->clearLoopRegion();
    EXPECT_EQ(region->processing().loopRegion, std::nullopt);
    EXPECT_EQ(region->undoCount(), steps + 1);
}

TEST_F(SampleEditorViewModelLoopTest, TheMetronomeIsHeardOnlyOverTheWholeSampleLoop)
{
    // With a silent file whatever comes out of the engine is the metronome. At 2 s it is one bar
    // of 4/4, hence a click at 120.
    const QString path =
        writeWav(QStringLiteral("silence.wav"), kRate, 1, std::vector<float>(2 * kRate, 0.0f));
    auto model = makeModel(path, options());
    load(*model);
    ASSERT_TRUE(model->transport() && model->transport()->isLive());
    model->setLoopPlayback(true);
    struct Case {
        const char *name;
        bool wholeSample;
        bool metronome;
        bool heard;
    };
    const Case cases[] = {
        {"a loop region alone", false, true, false},
        {"the whole sample loops", true, true, true},
        {"metronome off", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both loop fields change in one edit, so the engine gets no recipe in between in which a
        // region and the whole-sample loop are both set.
        model->mutateProcessing([&c](SampleProcessing &p) {
            p.loopWholeSample = c.wholeSample;
            p.loopRegion = c.wholeSample ? std::nullopt : std::optional(SampleLoopRegion{0.5, 1.5});
        });
        model->setMetronome(c.metronome);
        ASSERT_TRUE(model->play(PlaybackTarget::all()));
        auto live = engine.lock();
        ASSERT_TRUE(live);
        // The fixture's live engine writes to a stream that renders when the test asks for frames,
        // so the test needs neither a device nor real time.
        auto *stream = dynamic_cast<PullAudioStream *>(live->stream());
        ASSERT_TRUE(stream);
        float peak = 0;
        // 0.6 s: two beats at 120 quarter notes a minute.
        const auto frames = static_cast<qint64>(stream->config().sampleRate * 0.6);
        for (const auto &channel : stream->pull(frames)) {
            for (const float x : channel)
                peak = std::max(peak, std::abs(x));
        }
        EXPECT_EQ(peak > 0.1f, c.heard) << peak;
        // Not heard means practically silent, a stricter bound than merely failing the 0.1 above.
        // A faint leak of the click would be caught here.
        if (!c.heard) {
            EXPECT_LT(peak, 1e-4f);
        }
        model->stop();
        // A stop takes effect while audio is rendered, so a further block is pulled and the clock
        // moved before the next row plays. The stream is looked up again because a stopped engine
        // may have closed it.
        if (auto *stopping = dynamic_cast<PullAudioStream *>(live->stream()))
            stopping->pull(2048);
        clock.advance(34ms);
    }
}

TEST_F(SampleEditorViewModelLoopTest, TheGridFollowsTheSwitchTheLoopAndTheSuggestion)
{
    // 3 s files: acid 6/8 at 120 fits 2 bars; acid 7/4 at 120 (read as 4/4) is off the grid;
    // a one-shot suggests nothing. With 1 bar the loop's own tempo is 60 (6/8) or 80 (4/4).
    using Acid = WavCueChunk::Acid;
    // At 120 a 3 s file holds 6 quarters. That is 12 eighths, or two whole bars of 6/8, but one
    // and a half bars of 4/4, which is why the second file is off the grid.
    auto fits = loaded(3.0, {}, Acid{false, 6, 8, 120});
    auto offGrid = loaded(3.0, {}, Acid{false, 7, 4, 120});
    auto oneShot = loaded(3.0, {}, Acid{true, 4, 4, 120});
    ASSERT_TRUE(fits->loopSuggestion().fits);
    EXPECT_EQ(fits->loopBars(), 2) << "the load takes the suggested bars";
    ASSERT_TRUE(offGrid->loopSuggestion().offGrid);
    ASSERT_TRUE(oneShot->loopSuggestion().isNone());
    // With the suggested 2 bars the first file's own loop tempo would also be 120, and the cases
    // could not tell it from the suggestion. One bar moves it to 60.
    for (Model *m : {fits.get(), offGrid.get(), oneShot.get()})
        m->setLoopBars(1);

    struct Case {
        Model *model;
        bool wholeSample;
        Grid grid;
        std::optional<double> bpm;
    };
    // A whole-sample loop takes its own tempo, ahead of the suggestion. Without it a fitting
    // suggestion gives 120. With neither, automatic shows no grid, while on falls back to the
    // loop's tempo. Off gives none in either state.
    const Case cases[] = {
        {fits.get(), false, Grid::automatic, 120},   {fits.get(), false, Grid::on, 120},
        {fits.get(), true, Grid::automatic, 60},     {fits.get(), true, Grid::on, 60},
        {fits.get(), true, Grid::off, {}},           {offGrid.get(), false, Grid::automatic, {}},
        {offGrid.get(), false, Grid::on, 80},        {offGrid.get(), true, Grid::automatic, 80},
        {oneShot.get(), false, Grid::automatic, {}}, {oneShot.get(), false, Grid::on, 80},
        {oneShot.get(), false, Grid::off, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.model == fits.get()      ? "fits"
                         : c.model == offGrid.get() ? "off grid"
                                                    : "one-shot")
                     << " whole " << c.wholeSample << " grid " << static_cast<int>(c.grid));
        c.model->setLoopWholeSample(c.wholeSample);
        const auto bpm = c.model->gridBPM(c.grid);
        ASSERT_EQ(bpm.has_value(), c.bpm.has_value());
        if (bpm) {
            EXPECT_NEAR(*bpm, *c.bpm, 1e-9);
        }
    }
}

TEST_F(SampleEditorViewModelLoopTest, ATypedTempoMovesTheDisplayedTrimEnd)
{
    auto model = loaded(10.0);
    struct Case {
        int bars;
        double bpm;
        bool reverse;
        ClosedRange before;
        bool moved;
        ClosedRange after;
    };
    // The wanted length is bars * 4 * 60 / tempo: 2 bars at 120 are 4 s, so a trim of 1 to 3
    // becomes 1 to 5. Reversed, the displayed end is the lower edge in the file, so 7 to 9 becomes
    // 5 to 9. Zero bars and a tempo of zero or less are refused and leave the trim as it was.
    const Case cases[] = {
        {2, 120, false, {1, 3}, true, {1, 5}},
        {2, 120, false, {8, 9}, true, {8, 10}}, // stops at the end of the file
        {1, 240, false, {1, 3}, true, {1, 2}},
        {2, 120, true, {7, 9}, true, {5, 9}},
        {2, 120, true, {1, 3}, true, {0, 3}}, // stops at the start of the file
        {0, 120, false, {1, 3}, false, {1, 3}},
        {2, 0, false, {1, 3}, false, {1, 3}},
        {2, -60, false, {1, 3}, false, {1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bars << " bars at " << c.bpm << " reverse " << c.reverse);
        model->mutateProcessing([&c](SampleProcessing &p) {
            p.reverse = c.reverse;
            p.trim = c.before;
        });
        model->setLoopBars(c.bars);
        const double displayStart = model->trim().displayTrimStart();
        EXPECT_EQ(model->setLoopLengthFromBPM(c.bpm), c.moved);
        EXPECT_EQ(model->processing().trim, c.after);
        // The start the user sees must stay put in both directions. When reversed this is the
        // trim's upper edge in the file.
        EXPECT_EQ(model->trim().displayTrimStart(), displayStart);
    }

    auto unloaded = makeModel(writeTone(QStringLiteral("unloaded.wav"), 1.0), options(false, true));
    EXPECT_FALSE(unloaded->setLoopLengthFromBPM(120));
}

TEST_F(SampleEditorViewModelLoopTest, OnsetsSetTheBarsOnceUnlessTheUserChangedThem)
{
    // 64 s of clicks every half second: 32 bars at 120, which only the onsets reveal. Files
    // this long are analysed once the loop page is shown.
    const QString path = writeWav(QStringLiteral("groove.wav"), kRate, 1, clicksEvery(0.5, 64));
    for (const bool userChanged : {false, true}) {
        SCOPED_TRACE(userChanged);
        auto model = makeModel(path, options(false, true));
        load(*model);
        ASSERT_FALSE(model->slices().hasOnsets());
        // The load settles on 1 bar and remembers that count. While it is remembered, a later
        // analysis may still replace it.
        EXPECT_EQ(model->barsAtLoad(), std::optional<int>(1));
        if (userChanged)
            model->setLoopBars(3);
        // Showing the page is what starts the analysis. It finishes later, so the test polls for
        // the onsets instead of expecting them at once.
        model->selection().setPage(Model::EditorPage::loop);
        ASSERT_TRUE(waitUntil([&] { return model->slices().hasOnsets(); }));
        EXPECT_EQ(model->loopBars(), userChanged ? 3 : 32);
        // The remembered count is gone in both passes, whether the onsets set the bars or the
        // user's 3 was kept, so onsets found later cannot change them.
        EXPECT_EQ(model->barsAtLoad(), std::nullopt);
    }
}

TEST_F(SampleEditorViewModelLoopTest, TheSeamShowsOnlyForTheWholeUnfadedFile)
{
    // 0.25 s of silence, 1.25 s of tone, 0.5 s of silence.
    std::vector<float> samples(2 * kRate, 0.0f);
    // The tone fills frames 2000 to 11999 of 16000, which leaves 2000 silent frames, 0.25 s,
    // before it and 4000, 0.5 s, after it. The unequal lengths make a mix-up of lead and tail
    // visible.
    const auto tone = toneFrames(1, kRate, kRate * 5 / 4);
    std::copy(tone.begin(), tone.end(), samples.begin() + kRate / 4);
    auto model =
        makeModel(writeWav(QStringLiteral("seam.wav"), kRate, 1, samples), options(false, true));
    load(*model);
    ASSERT_TRUE(model->loopEvidence() && model->loopEvidence()->seam);
    const LoopDetector::Seam seam = *model->loopEvidence()->seam;
    EXPECT_NEAR(seam.lead, 0.25, 0.01);
    EXPECT_NEAR(seam.tail, 0.5, 0.01);
    LoopDetector::Seam swapped = seam;
    std::swap(swapped.lead, swapped.tail);

    constexpr double kSample = 1.0 / kRate;
    using P = SampleProcessing;
    struct Case {
        const char *name;
        std::function<void(P &)> change;
        std::optional<LoopDetector::Seam> shown;
    };
    // A trim edge may be one frame, 0.125 ms, away from the end of the file and still count as the
    // whole file; two frames may not. Fades hide the seam, since the measured silence no longer
    // describes what is played.
    const Case cases[] = {
        {"the whole file", [](P &) {}, seam},
        {"start one sample in", [](P &p) { p.trim.lower = kSample; }, seam},
        {"end one sample short", [](P &p) { p.trim.upper = 2 - kSample; }, seam},
        {"start two samples in", [](P &p) { p.trim.lower = 2 * kSample; }, {}},
        {"end two samples short", [](P &p) { p.trim.upper = 2 - 2 * kSample; }, {}},
        {"a fade in", [](P &p) { p.fadeIn = 0.01; }, {}},
        {"a fade out", [](P &p) { p.fadeOut = 0.01; }, {}},
        {"reversed: the end plays first", [](P &p) { p.reverse = true; }, swapped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->mutateProcessing([&c](P &p) {
            // Starting from the default recipe over the full 2 s undoes the previous row's change,
            // so each row tests a single departure from it.
            p = P::defaultRecipe({0, 2});
            c.change(p);
        });
        EXPECT_EQ(model->loopSeamReadout(), c.shown);
    }
}

} // namespace
} // namespace quillo::test::sample_editor_view_model_loop
