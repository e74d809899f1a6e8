#include "editor/SampleEditorViewModel.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include "EditorFixture.h"
#include <gtest/gtest.h>

namespace quillo::test::sample_editor_view_model_trim {
namespace {

using Model = SampleEditorViewModel;
using namespace std::chrono_literals;

constexpr int kRate = 1000;

class SampleEditorViewModelTrimTest : public EditorFixture
{
protected:
    // A loaded 1 s file at 1 kHz of `frame(i)` per channel, snapping to zero.
    std::unique_ptr<Model> snapping(const QString &name, int channels,
                                    const std::function<float(int frame, int channel)> &frame)
    {
        std::vector<float> samples;
        for (int i = 0; i < kRate; ++i) {
            for (int c = 0; c < channels; ++c)
                samples.push_back(frame(i, c));
        }
        auto model = makeModel(writeWav(name, kRate, channels, samples), options(false, true));
        load(*model);
        model->snap().setSnapToZero(true);
        return model;
    }

    std::unique_ptr<Model> tenSeconds()
    {
        auto model = makeModel(writeTone(QStringLiteral("ten.wav"), 10.0), options(false, true));
        load(*model);
        return model;
    }
};

TEST_F(SampleEditorViewModelTrimTest, TrimEdgesSnapToTheBestZeroCrossingOfGeneratedAudio)
{
    // Negative over 495 … 504 in a positive signal: crossings 5 frames either side of 500.
    const auto dip = [](int i, int) { return i >= 495 && i < 505 ? -0.5f : 0.5f; };
    struct Case {
        const char *name;
        int channels;
        std::function<float(int, int)> frame;
        double expected;
        bool hint;
    };
    const Case cases[] = {
        {"digital silence has no crossing", 1, [](int, int) { return 0.0f; }, 0.5, false},
        {"equal distance and level: the earlier", 1, dip, 0.495, true},
        {"equal distance: the quieter", 1,
         [&dip](int i, int c) { return i == 505 ? 0.25f : dip(i, c); }, 0.505, true},
        {"opposite-sign stereo: the sum crosses, the louder channel picks", 2,
         [](int i, int c) { return c == 0 ? 0.5f : (i < 503 ? -0.25f : -0.75f); }, 0.502, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = snapping(QStringLiteral("s%1.wav").arg(n++), c.channels, c.frame);
        model->trim().setTrimStart(0.5, false);
        settle();
        EXPECT_DOUBLE_EQ(model->processing().trim.lower, c.expected);
        EXPECT_EQ(model->snap().snapHint().has_value(), c.hint);
        if (c.hint) {
            EXPECT_DOUBLE_EQ(model->snap().snapHint()->displaySeconds, c.expected);
        }
    }
}

TEST_F(SampleEditorViewModelTrimTest, NudgesStepToTheNextCrossingNeverOntoTheOldEdge)
{
    // Crossings at frames 500 and 515 only.
    auto model = snapping(QStringLiteral("nudge.wav"), 1,
                          [](int i, int) { return i >= 500 && i < 515 ? -0.5f : 0.5f; });
    model->trim().setTrimStart(0.5, false);
    settle();
    ASSERT_DOUBLE_EQ(model->processing().trim.lower, 0.5);
    const double step = 0.002;
    model->trim().setTrimStart(0.5 + step, true);
    settle();
    EXPECT_DOUBLE_EQ(model->processing().trim.lower, 0.515) << "20 ms reach after a short step";
    model->trim().setTrimStart(0.515 + step, true);
    settle();
    EXPECT_DOUBLE_EQ(model->processing().trim.lower, 0.517) << "no crossing: the plain step";
    model->trim().setTrimStart(0.515, false);
    settle();
    model->trim().setTrimStart(0.515 - step, true);
    settle();
    EXPECT_DOUBLE_EQ(model->processing().trim.lower, 0.5) << "leftwards as well";
    // A drag (not a step) looks only 10 ms around the target.
    model->trim().setTrimStart(0.53, false);
    settle();
    EXPECT_DOUBLE_EQ(model->processing().trim.lower, 0.53);
}

TEST_F(SampleEditorViewModelTrimTest, SnapHintLivesNineTenthsOfASecondAfterTheLastSnap)
{
    auto model = snapping(QStringLiteral("hint.wav"), 1,
                          [](int i, int) { return i >= 495 && i < 505 ? -0.5f : 0.5f; });
    model->trim().setTrimStart(0.5, false);
    settle();
    ASSERT_TRUE(model->snap().snapHint());
    EXPECT_EQ(model->snap().snapHint()->token, 1);
    clock.advance(899ms);
    EXPECT_TRUE(model->snap().snapHint());
    clock.advance(1ms);
    EXPECT_FALSE(model->snap().snapHint());

    model->trim().setTrimStart(0.5, false);
    settle();
    clock.advance(500ms);
    model->trim().setTrimEnd(0.5, false); // snaps as well: a second hint
    settle();
    ASSERT_TRUE(model->snap().snapHint());
    EXPECT_EQ(model->snap().snapHint()->token, 2);
    clock.advance(500ms);
    EXPECT_TRUE(model->snap().snapHint()) << "the first hint's timer leaves the second alone";
    clock.advance(400ms);
    EXPECT_FALSE(model->snap().snapHint());
}

TEST_F(SampleEditorViewModelTrimTest, ASnappedEdgeLandsWhenItsReadReturnsAndNewerEditsWin)
{
    // Crossings at frames 495 and 505 only.
    auto model = snapping(QStringLiteral("late.wav"), 1,
                          [](int i, int) { return i >= 495 && i < 505 ? -0.5f : 0.5f; });
    model->trim().setTrimStart(0.5, false);
    EXPECT_EQ(model->processing().trim.lower, 0) << "the edge waits for the read";
    settle();
    EXPECT_DOUBLE_EQ(model->processing().trim.lower, 0.495);

    struct Case {
        const char *name;
        std::function<void()> edits;
        ClosedRange expected;
    };
    const Case cases[] = {
        {"a later request for the edge",
         [&] {
             model->trim().setTrimStart(0.5, false);
             model->trim().setTrimStart(0.3, false); // no crossing near: lands as asked
         },
         {0.3, 1.0}},
        {"the edge set otherwise meanwhile",
         [&] {
             model->trim().setTrimStart(0.5, false);
             model->trim().setTrimRange(0.2, 1.0);
         },
         {0.2, 1.0}},
        {"the other edge is no newer edit of this one",
         [&] {
             model->trim().setTrimStart(0.5, false);
             model->trim().setTrimEnd(0.9, false);
         },
         {0.495, 0.9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->trim().setTrimRange(0, 1);
        settle();
        c.edits();
        settle();
        EXPECT_DOUBLE_EQ(model->processing().trim.lower, c.expected.lower);
        EXPECT_DOUBLE_EQ(model->processing().trim.upper, c.expected.upper);
    }
}

TEST_F(SampleEditorViewModelTrimTest, TrimRangeIsClampedOrderedAndAtLeastOneMillisecond)
{
    auto model = tenSeconds();
    struct Case {
        double lower, upper;
        ClosedRange expected;
    };
    const Case cases[] = {
        {5.0, 5.0004, {5.0, 5.001}},
        {10.0, 9.9996, {9.999, 10.0}},
        {7, 3, {3, 7}},
        {-2, 20, {0, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lower);
        model->trim().setTrimRange(c.lower, c.upper);
        EXPECT_NEAR(model->processing().trim.lower, c.expected.lower, 1e-12);
        EXPECT_NEAR(model->processing().trim.upper, c.expected.upper, 1e-12);
    }

    model->trim().setTrimRange(1, 10);
    model->mutateProcessing([](SampleProcessing &p) {
        p.slices = {SampleSlice{0.2}, SampleSlice{2.0}};
        p.loopRegion = SampleLoopRegion{1, 3};
    });
    model->trim().setTrimStart(1.5, false);
    ASSERT_EQ(model->processing().slices.size(), 1u);
    EXPECT_DOUBLE_EQ(model->processing().slices[0].position, 1.5);
    EXPECT_EQ(model->processing().loopRegion, (SampleLoopRegion{0.5, 2.5}));

    // Reversed, the displayed start is the source end.
    model->trim().setReverse(true);
    model->trim().setTrimStart(8, false);
    EXPECT_EQ(model->processing().trim, (ClosedRange{1.5, 8}));
    EXPECT_DOUBLE_EQ(model->trim().displayTrimStart(), 2);
    EXPECT_DOUBLE_EQ(model->trim().displayTrimEnd(), 8.5);
    model->trim().setTrimEnd(3, false);
    EXPECT_EQ(model->processing().trim, (ClosedRange{3, 8}));
    EXPECT_DOUBLE_EQ(model->trim().sourceSeconds(2), 8);

    // Half-way between the displayed edges goes to the start.
    model->trim().setReverse(false);
    model->trim().setNearestTrimEdge(5.5);
    EXPECT_EQ(model->processing().trim, (ClosedRange{5.5, 8}));
    EXPECT_EQ(model->selection().lastTouched(), Model::TouchPoint::trimStart());
    EXPECT_EQ(model->selection().editFocus(), Model::EditFocus::trim());

    // Without a cursor there is nothing to trim at.
    EXPECT_FALSE(model->setTrimEndAtCursor());
    ASSERT_TRUE(model->seek(7));
    ASSERT_TRUE(model->setTrimEndAtCursor());
    EXPECT_EQ(model->processing().trim, (ClosedRange{5.5, 7}));
    EXPECT_EQ(model->selection().lastTouched(), Model::TouchPoint::trimEnd());
    EXPECT_DOUBLE_EQ(*model->touchedDisplaySeconds(), 7);

    auto unloaded = makeModel(tree.path(QStringLiteral("ten.wav")), options(false, true));
    unloaded->trim().setTrimRange(1, 2);
    EXPECT_EQ(unloaded->processing(), SampleProcessing{}) << "no metadata, no trim";
}

// An edge moved past slices removes them in the same edit, saying how many and how many are
// left; moving it back is another edit, which brings none back; undo brings each back.
TEST_F(SampleEditorViewModelTrimTest, AnEdgePastSlicesRemovesThemUndoably)
{
    auto model = tenSeconds();
    model->mutateProcessing([](SampleProcessing &p) {
        for (int i = 0; i < 9; ++i)
            p.slices.push_back(SampleSlice{i * 10.0 / 9});
    });
    const SampleProcessing nine = model->processing();
    QSignalSpy dropped(&model->trim(), &SampleEditorTrim::slicesDropped);
    const struct {
        const char *what;
        std::function<void()> move;
        std::optional<int> dropped; // none: nothing told
        int left;
    } cases[] = {
        {"a step off the slice at the start", [&] { model->trim().setTrimStart(0.01, false); }, 1,
         8},
        {"past the next one", [&] { model->trim().setTrimStart(1.2, false); }, 1, 7},
        {"back to the file's start", [&] { model->trim().setTrimStart(0, false); }, std::nullopt,
         7},
        {"the end past two", [&] { model->trim().setTrimEnd(7.5, false); }, 2, 5},
        {"the end out again", [&] { model->trim().setTrimEnd(10, false); }, std::nullopt, 5},
        // The source's last 2.5 s, shown first: the slices from 2.5 s on are outside.
        {"reversed, 2.5 s kept",
         [&] {
             model->trim().setReverse(true);
             model->trim().setTrimEnd(7.5, false);
         },
         4, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dropped.clear();
        c.move();
        EXPECT_EQ(model->processing().slices.size(), std::size_t(c.left));
        if (c.dropped) {
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_EQ(dropped.at(0).at(0).toInt(), *c.dropped);
            EXPECT_EQ(dropped.at(0).at(1).toInt(), c.left);
        } else {
            EXPECT_TRUE(dropped.isEmpty());
        }
    }
    // One undo step for each move, two for the reversed one.
    for (int step = 0; step < 7; ++step)
        ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->processing(), nine);
}

TEST_F(SampleEditorViewModelTrimTest, SettersClampAndStoreDefaultsAsAbsent)
{
    auto model = tenSeconds();
    model->trim().setTrimRange(0, 3);
    model->trim().setFadeOut(1);
    model->trim().setFadeIn(5);
    EXPECT_DOUBLE_EQ(model->processing().fadeIn, 2);
    model->dynamics().setGainDB(40);
    EXPECT_DOUBLE_EQ(model->processing().gainDB, 24);
    model->dynamics().setLimiterReleaseMS(5, 10, 500);
    EXPECT_EQ(model->processing().limiterReleaseMS, std::optional<double>(10));
    model->dynamics().setLimiterAutoRelease();
    model->dynamics().setLimiterReleaseMS(600, 10, 500);
    EXPECT_EQ(model->processing().limiterReleaseMS, std::optional<double>(500));
    EXPECT_EQ(model->processing().limiterAutoRelease, std::nullopt);

    // A fresh compressor has the default settings; off and on again keeps the edited ones.
    model->dynamics().setCompressorMix(0.5); // no stage: nothing
    EXPECT_FALSE(model->processing().compressor);
    model->dynamics().setCompressorEnabled(true);
    EXPECT_EQ(model->processing().compressor, CompressorSettings::defaults());
    model->dynamics().setCompressorThresholdDB(-99);
    model->dynamics().setCompressorRatio(3);
    model->dynamics().setCompressorEnabled(false);
    EXPECT_FALSE(model->processing().compressor);
    model->dynamics().setCompressorEnabled(true);
    EXPECT_DOUBLE_EQ(model->processing().compressor->thresholdDB, -60);
    EXPECT_DOUBLE_EQ(model->processing().compressor->ratio, 3);

    // Style changes move an attack still at the old style's default.
    model->dynamics().setCompressorStyle(CompressorStyle::bus);
    EXPECT_DOUBLE_EQ(model->processing().compressor->attackMS, 30);
    model->dynamics().setCompressorStyle(CompressorStyle::clean);
    EXPECT_DOUBLE_EQ(model->processing().compressor->attackMS, 10);
    model->dynamics().setCompressorAttackMS(12);
    model->dynamics().setCompressorStyle(CompressorStyle::bus);
    EXPECT_DOUBLE_EQ(model->processing().compressor->attackMS, 12);
    model->dynamics().setCompressorStyle(CompressorStyle::clean);

    model->dynamics().setTapeEnabled(true);
    const SampleProcessing plain = model->processing();
    model->dynamics().setCompressorMix(0.5);
    model->dynamics().setCompressorMix(1.0);
    model->dynamics().setTapeHiss(0.3);
    model->dynamics().setTapeHiss(0);
    model->dynamics().setTapeSpeed(TapeSpeed::ips30);
    model->dynamics().setTapeSpeed(TapeSpeed::ips15);
    model->dynamics().setLimiterStyle(LimiterStyle::loud);
    model->dynamics().setLimiterStyle(LimiterStyle::clean);
    model->dynamics().setCompressorBusRelease(CompressorBusRelease::ms600);
    model->dynamics().setCompressorBusRelease(CompressorBusRelease::automatic);
    model->dynamics().setTapeBiasDB(2);
    model->dynamics().setTapeBiasDB(0);
    EXPECT_EQ(model->processing(), plain) << "defaults are stored as absent";

    EXPECT_EQ(model->dynamics().tapeLoopStatus(), TapeLoopStatus::normal) << "clean mode";
    model->dynamics().setTapeMode(TapeMode::lofi);
    model->setLoopWholeSample(true);
    EXPECT_EQ(model->dynamics().tapeLoopStatus(), TapeLoopStatus::normal) << "no wow and flutter";
    model->dynamics().setTapeWowFlutter(0.5);
    model->setLoopWholeSample(false);
    EXPECT_EQ(model->dynamics().tapeLoopStatus(), TapeLoopStatus::normal) << "no loop";
    model->trim().setTrimRange(0, 0.05);
    model->setLoopWholeSample(true);
    EXPECT_EQ(model->dynamics().tapeLoopStatus(), TapeLoopStatus::bothOff)
        << "50 ms holds no cycle";
}

TEST_F(SampleEditorViewModelTrimTest, FocusFadeEdgesAndNudgeStep)
{
    auto model = tenSeconds();
    EXPECT_DOUBLE_EQ(model->nudgeStep(), 10.0 / 256);
    model->trim().setTrimRange(2, 6);
    model->trim().setFadeIn(0.5);
    model->trim().setFadeOut(1);
    model->mutateProcessing([](SampleProcessing &p) {
        p.slices = {SampleSlice{0, 0, false, false, 0.25, 0.5}, SampleSlice{3}};
    });
    EXPECT_DOUBLE_EQ(*model->fadeEdgeDisplaySeconds({{}, FadeZone::fadeIn}), 2.5);
    EXPECT_DOUBLE_EQ(*model->fadeEdgeDisplaySeconds({{}, FadeZone::fadeOut}), 5);
    EXPECT_DOUBLE_EQ(*model->fadeEdgeDisplaySeconds({0, FadeZone::fadeIn}), 2.25);
    EXPECT_DOUBLE_EQ(*model->fadeEdgeDisplaySeconds({0, FadeZone::fadeOut}), 4.5);
    EXPECT_EQ(model->fadeEdgeDisplaySeconds({2, FadeZone::fadeIn}), std::nullopt);

    model->selection().setEditFocus(Model::EditFocus::fadeZone({1, FadeZone::fadeOut}));
    EXPECT_EQ(model->selection().page(), Model::EditorPage::slice);
    model->selection().setEditFocus(std::nullopt);
    EXPECT_EQ(model->selection().page(), Model::EditorPage::slice)
        << "clearing the focus keeps the page";
    model->selection().setEditFocus(Model::EditFocus::fadeZone({{}, FadeZone::fadeIn}));
    EXPECT_EQ(model->selection().page(), Model::EditorPage::trim);

    model->selection().setLastTouched(Model::TouchPoint::marker(5));
    EXPECT_DOUBLE_EQ(*model->touchedDisplaySeconds(), 5);
    model->mutateProcessing([](SampleProcessing &p) { p.slices.pop_back(); });
    EXPECT_EQ(model->touchedDisplaySeconds(), std::nullopt) << "the marker is gone";
}

} // namespace
} // namespace quillo::test::sample_editor_view_model_trim
