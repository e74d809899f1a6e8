#include "editor/SampleEditorViewModel.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include "EditorFixture.h"
#include <gtest/gtest.h>

namespace quillo::test::sample_editor_view_model_zoom {
namespace {

using Model = SampleEditorViewModel;
using Key = Model::ZoomMemoryKey;

constexpr int kRate = 8000;

class SampleEditorViewModelZoomTest : public EditorFixture
{
protected:
    // A loaded mono file of `seconds` at `rate`, in a view `width` points wide.
    std::unique_ptr<Model> loaded(double seconds, double width = 600, int rate = kRate)
    {
        auto model = makeModel(writeTone(QStringLiteral("z%1.wav").arg(files++), seconds, rate),
                               options(false, true));
        load(*model);
        model->viewport().setVisibleWidth(width);
        return model;
    }

    // Slices at these output positions.
    static void slice(Model &model, std::vector<double> positions)
    {
        model.mutateProcessing([&positions](SampleProcessing &p) {
            p.slices.clear();
            for (double at : positions)
                p.slices.push_back(SampleSlice{at});
        });
    }

    static double offset(const Model &model) { return model.viewport().scrollOffset().value(); }

    int files = 0;
};

TEST_F(SampleEditorViewModelZoomTest, ZoomStaysBetweenOneAndAFrameFourPointsWide)
{
    auto empty = makeModel(tree.path(QStringLiteral("none.wav")), options(false, true));
    empty->viewport().setVisibleWidth(600);
    struct Case {
        double zoom, expected;
    };
    for (const Case c : {Case{1000, 64}, Case{0.5, 1}, Case{20, 20}}) {
        SCOPED_TRACE(c.zoom);
        empty->viewport().setZoom(c.zoom);
        EXPECT_DOUBLE_EQ(empty->viewport().zoom(), c.expected) << "no file: the limit is 64";
    }

    // 441,000 frames in 600 points: 2940; the limit never falls below 64.
    auto model = loaded(10, 600, 44100);
    EXPECT_DOUBLE_EQ(model->viewport().maximumZoom(600), 2940);
    EXPECT_DOUBLE_EQ(model->viewport().maximumZoom(100000), 64);
    model->viewport().setZoom(1e9);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 2940);

    // A remembered zoom above the new limit is lowered as well.
    ASSERT_TRUE(model->toggleZoomToFocus(600));
    ASSERT_TRUE(model->viewport().zoomMemory());
    EXPECT_DOUBLE_EQ(model->viewport().zoomMemory()->zoom, 2940);
    QSignalSpy zoomed(&model->viewport(), &SampleEditorViewport::zoomChanged);
    model->viewport().setVisibleWidth(1200);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 100) << "under the new limit: kept";
    EXPECT_DOUBLE_EQ(model->viewport().zoomMemory()->zoom, 1470);
    EXPECT_EQ(zoomed.count(), 0);
    model->viewport().setZoom(2940);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 1470);
    model->viewport().scrollTo(10, 1, 1200);
    model->viewport().setVisibleWidth(2400);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 735);
    EXPECT_DOUBLE_EQ(offset(*model), 2400.0 * 734) << "the offset stays inside the content";
}

TEST_F(SampleEditorViewModelZoomTest, StepsClimbPowerOfTwoRungsToTheLimit)
{
    // 15,000 frames in 600 points: limit 100.
    auto model = loaded(15000.0 / kRate);
    ASSERT_DOUBLE_EQ(model->viewport().maximumZoom(600), 100);
    std::vector<double> in;
    for (int i = 0; i < 9; ++i) {
        model->zoom().stepZoom(1, 600);
        in.push_back(model->viewport().zoom());
    }
    EXPECT_EQ(in, (std::vector<double>{2, 4, 8, 16, 32, 64, 100, 100, 100}));
    model->zoom().stepZoom(-1, 600);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 64);
    model->zoom().stepZoom(-5, 600);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 32) << "one rung whatever the size";
}

TEST_F(SampleEditorViewModelZoomTest, StepsKeepTheAnchorAtTheViewCentre)
{
    struct Case {
        const char *name;
        bool reverse;
        std::optional<int> selected;
        std::optional<double> cursor; // source seconds
        double expected;              // display seconds at the centre after the step
    };
    // 10 s, trim 2 … 8, slices at 0 and 1.5 (regions 2 … 3.5 and 3.5 … 8 on display).
    const Case cases[] = {
        {"the selected slice's middle", false, 0, 7.0, 2.75},
        {"the second slice's middle", false, 1, std::nullopt, 5.75},
        {"the cursor without a slice", false, std::nullopt, 7.0, 7.0},
        {"the cursor mirrored when reversed", true, std::nullopt, 7.0, 3.0},
        {"the reversed slice's middle", true, 0, std::nullopt, 2.75},
        {"the old view centre", false, std::nullopt, std::nullopt, 2.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(10);
        model->trim().setTrimRange(2, 8);
        slice(*model, {0, 1.5});
        model->trim().setReverse(c.reverse);
        model->viewport().setZoom(2);
        model->viewport().scrollTo(2.5, 0.5, 600);
        ASSERT_NEAR(model->viewport().visibleCentreSeconds(600), 2.5, 1e-9);
        if (c.cursor) {
            ASSERT_TRUE(model->seek(*c.cursor)); // clears the selection: first
        }
        model->selection().setSelectedSlice(c.selected);
        model->zoom().stepZoom(1, 600);
        EXPECT_DOUBLE_EQ(model->viewport().zoom(), 4);
        EXPECT_NEAR(model->viewport().visibleCentreSeconds(600), c.expected, 1e-9);
    }
}

TEST_F(SampleEditorViewModelZoomTest, ZoomToFocusShowsATenthOfASecondAndGoesBack)
{
    struct Case {
        const char *name;
        std::function<void(Model &)> prepare;
        double focus;
    };
    const Case cases[] = {
        {"the touched trim start", [](Model &m) { m.trim().setNearestTrimEdge(3); }, 3},
        {"the play cursor", [](Model &m) { ASSERT_TRUE(m.seek(6)); }, 6},
        {"the view centre", [](Model &) {}, 2.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(10);
        c.prepare(*model);
        model->viewport().setZoom(2);
        model->viewport().scrollTo(2.5, 0.5, 600);
        ASSERT_TRUE(model->toggleZoomToFocus(600));
        EXPECT_DOUBLE_EQ(model->viewport().zoom(), 100);
        EXPECT_NEAR(model->viewport().visibleCentreSeconds(600), c.focus, 1e-9);
        EXPECT_EQ(model->viewport().zoomMemory(), (Model::ZoomMemory{2, 2.5, Key::playhead}));

        ASSERT_TRUE(model->toggleZoomToFocus(600));
        EXPECT_DOUBLE_EQ(model->viewport().zoom(), 2);
        EXPECT_NEAR(model->viewport().visibleCentreSeconds(600), 2.5, 1e-9);
        EXPECT_FALSE(model->viewport().zoomMemory());
    }

    // 100 s at 1 kHz in 600 points allow 666.7, not 100 / 0.1.
    auto coarse = loaded(100, 600, 1000);
    ASSERT_TRUE(coarse->toggleZoomToFocus(600));
    EXPECT_DOUBLE_EQ(coarse->viewport().zoom(), 100000 * 4 / 600.0);

    auto unloaded = makeModel(tree.path(QStringLiteral("none.wav")), options(false, true));
    EXPECT_FALSE(unloaded->toggleZoomToFocus(600));
    auto model = loaded(10);
    EXPECT_FALSE(model->toggleZoomToFocus(0));
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 1);
    EXPECT_FALSE(model->viewport().zoomMemory());
}

TEST_F(SampleEditorViewModelZoomTest, SliceZoomFillsNinetyPercentAndToggleReturns)
{
    auto model = loaded(10);
    model->trim().setTrimRange(4, 6);
    model->viewport().scrollTo(0, 0, 600);
    // No slice selected: the 2 s trim.
    const auto trim = model->zoom().toggleSliceZoom(1.25);
    ASSERT_TRUE(trim);
    EXPECT_DOUBLE_EQ(*trim, 5);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 4.5);
    EXPECT_EQ(model->viewport().zoomMemory(), (Model::ZoomMemory{1, 1.25, Key::slice}));
    EXPECT_EQ(model->zoom().toggleSliceZoom(5), std::optional(1.25));
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 1);
    EXPECT_FALSE(model->viewport().zoomMemory());

    // The selected slice (1 s of 0.5 … 1.5 within the trim); a focus memory is replaced.
    slice(*model, {0.5, 1.5});
    model->selection().setSelectedSlice(1);
    ASSERT_TRUE(model->toggleZoomToFocus(600));
    const double before = model->viewport().zoom();
    const auto middle = model->zoom().toggleSliceZoom(3);
    ASSERT_TRUE(middle);
    EXPECT_DOUBLE_EQ(*middle, 4 + 1.5 + 0.25);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 10 / 0.5 * 0.9);
    EXPECT_EQ(model->viewport().zoomMemory(), (Model::ZoomMemory{before, 3, Key::slice}));
    EXPECT_EQ(model->zoom().sliceZoomTarget(7), std::nullopt);

    // An empty trim with nothing selected changes nothing.
    model->selection().setSelectedSlice(std::nullopt);
    model->mutateProcessing([](SampleProcessing &p) { p.trim = {5, 5}; });
    model->viewport().setZoom(3);
    EXPECT_EQ(model->zoom().toggleSliceZoom(1), std::nullopt);
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 3);
    EXPECT_FALSE(model->viewport().zoomMemory());
}

TEST_F(SampleEditorViewModelZoomTest, SteppingThroughSlicesKeepsASliceZoom)
{
    auto model = loaded(10);
    slice(*model, {0, 1, 5}); // regions 0 … 1, 1 … 5, 5 … 10
    model->viewport().setZoom(2);
    model->selection().setSelectedSlice(0);
    ASSERT_EQ(model->zoom().toggleSliceZoom(2.5), std::optional(0.5));
    ASSERT_DOUBLE_EQ(model->viewport().zoom(), 9);

    model->zoom().selectSliceKeepingZoom(1);
    EXPECT_EQ(model->selection().page(), Model::EditorPage::slice);
    EXPECT_EQ(model->selection().selectedSlice(), std::optional(1));
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 10 / 4.0 * 0.9);
    EXPECT_NEAR(model->viewport().visibleCentreSeconds(600), 3, 1e-9);
    EXPECT_EQ(model->viewport().zoomMemory(), (Model::ZoomMemory{2, 2.5, Key::slice}));

    // Back out to the zoom from before the first slice zoom.
    EXPECT_EQ(model->zoom().toggleSliceZoom(3), std::optional(2.5));
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 2);

    // Without a slice memory the selection moves and the zoom stays.
    model->zoom().selectSliceKeepingZoom(2);
    EXPECT_EQ(model->selection().selectedSlice(), std::optional(2));
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 2);
    EXPECT_FALSE(model->viewport().zoomMemory());
}

TEST_F(SampleEditorViewModelZoomTest, ZoomMemoryIsForgottenByEveryOtherZoomOrSelection)
{
    struct Case {
        const char *name;
        Key key;
        std::function<void(Model &)> act;
        bool kept;
    };
    const Case cases[] = {
        {"set zoom forgets a slice zoom", Key::slice, [](Model &m) { m.viewport().setZoom(3); },
         false},
        {"set zoom forgets a focus zoom", Key::playhead, [](Model &m) { m.viewport().setZoom(3); },
         false},
        {"a step forgets", Key::slice, [](Model &m) { m.zoom().stepZoom(-1, 600); }, false},
        {"resetting the zoom forgets", Key::playhead,
         [](Model &m) { m.reset({Model::ResettableControl::Kind::zoom}); }, false},
        {"another slice forgets", Key::slice, [](Model &m) { m.selection().setSelectedSlice(0); },
         false},
        {"another slice forgets a focus zoom", Key::playhead,
         [](Model &m) { m.selection().setSelectedSlice(0); }, false},
        {"the same slice keeps", Key::slice, [](Model &m) { m.selection().setSelectedSlice(1); },
         true},
        {"scrolling keeps", Key::playhead, [](Model &m) { m.viewport().scrollTo(9, 0.5, 600); },
         true},
        {"a wider view keeps", Key::slice, [](Model &m) { m.viewport().setVisibleWidth(700); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(10);
        slice(*model, {0, 5});
        model->selection().setSelectedSlice(1);
        if (c.key == Key::slice) {
            ASSERT_TRUE(model->zoom().toggleSliceZoom(5));
        } else {
            ASSERT_TRUE(model->toggleZoomToFocus(600));
        }
        c.act(*model);
        EXPECT_EQ(model->viewport().zoomMemory().has_value(), c.kept);
        EXPECT_EQ(model->undoCount(), 1u) << "zooming records no undo step";
    }

    auto model = loaded(10);
    model->viewport().setZoom(8);
    model->viewport().scrollTo(10, 1, 600);
    model->reset({Model::ResettableControl::Kind::zoom});
    EXPECT_DOUBLE_EQ(model->viewport().zoom(), 1);
    EXPECT_DOUBLE_EQ(offset(*model), 0);
}

TEST_F(SampleEditorViewModelZoomTest, ScrollingKeepsTheOffsetInsideTheContent)
{
    auto model = loaded(10);
    struct Case {
        const char *name;
        double zoom, seconds, fraction, width, expected;
    };
    const Case cases[] = {
        {"the end at the middle: the last offset", 4, 10, 0.5, 600, 1800},
        {"a quarter at the middle", 4, 2.5, 0.5, 600, 300},
        {"the start at the middle: 0", 4, 0, 0.5, 600, 0},
        {"past the end", 4, 99, 0, 600, 1800},
        {"a fraction above 1 counts as 1", 4, 5, 3, 600, 600},
        {"anything at zoom 1", 1, 7, 0, 600, 0},
        {"no width", 4, 5, 0.5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->viewport().setZoom(c.zoom);
        model->viewport().scrollTo(c.seconds, c.fraction, c.width);
        EXPECT_DOUBLE_EQ(offset(*model), c.expected);
    }

    // Zooming out pulls the offset back inside the narrower content.
    model->viewport().setZoom(4);
    model->viewport().scrollTo(10, 1, 600);
    model->viewport().setZoom(2);
    EXPECT_DOUBLE_EQ(offset(*model), 600);

    // The edges: a jump that is already there does nothing unless the selection moved.
    EXPECT_FALSE(model->viewport().scrollToEdge(true, false));
    EXPECT_TRUE(model->viewport().scrollToEdge(true, true));
    EXPECT_TRUE(model->viewport().scrollToEdge(false, false));
    EXPECT_DOUBLE_EQ(offset(*model), 0);
    model->viewport().scrollOffset().setValue(0.5);
    EXPECT_FALSE(model->viewport().scrollToEdge(false, false)) << "within half a point";
    model->viewport().scrollOffset().setValue(599.5);
    EXPECT_FALSE(model->viewport().scrollToEdge(true, false));
    model->viewport().scrollOffset().setValue(599.4);
    EXPECT_TRUE(model->viewport().scrollToEdge(true, false));
    EXPECT_DOUBLE_EQ(offset(*model), 600);
}

TEST_F(SampleEditorViewModelZoomTest, KeepsATimeInsideTheMiddleOfTheView)
{
    struct Case {
        const char *name;
        double zoom, start, seconds, expected;
    };
    // 10 s in 600 points.
    const Case cases[] = {
        {"zoom 1 does nothing", 1, 0, 9.9, 0},
        {"14 % at x 336 is inside", 4, 0, 1.4, 0},
        {"25 % at x 600 sits at 90 %", 4, 0, 2.5, 60},
        {"left of the margin sits at 10 %", 4, 900, 3.0, 660},
        {"at the margin needs nothing", 4, 900, 4.0, 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = loaded(10);
        model->viewport().setZoom(c.zoom);
        model->viewport().scrollOffset().setValue(c.start);
        model->viewport().keepTimeVisible(c.seconds, 0.1);
        EXPECT_DOUBLE_EQ(offset(*model), c.expected);
    }
}

TEST_F(SampleEditorViewModelZoomTest, DisplayZoomIsClampedAndPublishedOnlyOnChange)
{
    auto model = loaded(1);
    QSignalSpy changed(&model->viewport(), &SampleEditorViewport::displayZoomDBChanged);
    struct Case {
        double db, expected;
        int signals;
    };
    const Case cases[] = {{30, 24, 1}, {24, 24, 1}, {-6, -6, 2}, {-6, -6, 2}, {-100, -24, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        model->viewport().setDisplayZoomDB(c.db);
        EXPECT_DOUBLE_EQ(model->viewport().displayZoomDB(), c.expected);
        EXPECT_EQ(changed.count(), c.signals);
    }
    model->startLoading();
    EXPECT_DOUBLE_EQ(model->viewport().displayZoomDB(), 0) << "a load starts flat";
    EXPECT_EQ(changed.count(), 4);
    ASSERT_TRUE(waitUntil([&] { return !model->loader().isLoading(); }));
    settle();
}

TEST_F(SampleEditorViewModelZoomTest, LoadedFileFeedsTheWaveformsDetailTiles)
{
    auto model = loaded(10);
    EXPECT_EQ(model->detailLoader().path(), model->sourcePath());
    ASSERT_EQ(model->loader().waveform()->peaks.size(), 80000u) << "one peak a frame";
    EXPECT_EQ(model->zoom().geometryBins(600), 200);
    EXPECT_FALSE(model->zoom().needsDetailTiles(600));

    // Far enough in, the overview is too coarse: a tile read through the model's mapping.
    model->viewport().setZoom(model->viewport().maximumZoom(600));
    ASSERT_TRUE(model->zoom().needsDetailTiles(600));
    EXPECT_EQ(model->zoom().geometryBins(600), 80000) << "never past the overview";
    model->trim().setReverse(true);
    const auto mapping = model->zoom().frameMapping();
    EXPECT_EQ(mapping.frameCount, 80000);
    EXPECT_TRUE(mapping.reverse);
    const double rung = EditorViewportMath::zoomRung(model->viewport().zoom());
    const WaveformDetailLoader::Key key{0, 600 * rung, rung > 8 ? 2.0 : 3.0, mapping};
    EXPECT_FALSE(model->detailLoader().detail(key));
    ASSERT_TRUE(waitUntil([&] { return model->detailLoader().detail(key) != nullptr; }));
    const auto tile = model->detailLoader().detail(key);
    EXPECT_TRUE(tile->points);
    EXPECT_EQ(tile->frameCount, 80000);
    EXPECT_FALSE(tile->highs.empty());
}

} // namespace
} // namespace quillo::test::sample_editor_view_model_zoom
