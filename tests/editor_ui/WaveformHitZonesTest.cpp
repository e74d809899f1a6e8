/*
 * Checks the arithmetic behind pointer input on the waveform and its navigator strip, with plain
 * numbers and no widget. An axis turns points into seconds; the hit tests build on it to pick a
 * marker, trim flag or fade zone, and the cursor table ranks what the pointer may be over. Wheel
 * input is turned into zoom steps or sideways scrolling, with remainders carried from one event to
 * the next. The navigator part maps between the strip and the zoomed content, for the box, its
 * drags and the bars drawn in it. Most expected values can be worked out by hand from widths of
 * 400 or 500 points.
 */
#include "editor/ui/waveform/WaveformHitZones.h"

#include "editor/ui/waveform/NavigatorGeometry.h"
#include "editor/ui/waveform/WaveformWheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace quillo::test {

namespace {

using namespace WaveformHitZones;
using EditorViewportMath::NavigatorEdge;

// A one-second file over 500 points without a sample rate.
constexpr Axis kHalfThousand{500, 1, 0};

// Markers are appended in the order given and not sorted here, so a caller lists them by time if
// the order matters.
SampleProcessing recipeOf(double lower, double upper, std::vector<double> markers = {})
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({lower, upper});
    for (const double position : markers)
        recipe.slices.push_back(SampleSlice{position});
    return recipe;
}

} // namespace

TEST(WaveformHitZonesTest, TimesAreSampleExactFromOnePointPerSample)
{
    // Rounding depends on points per sample. At 100 points for 100 samples, x 12.4 is sample 12.4
    // and snaps to 12, or 0.12 s. At 400 points, x 49 is sample 12.25 and snaps to 12 too. With 99
    // points a sample is narrower than a point, so the time is left as it is.
    struct Case {
        const char *name;
        Axis axis;
        double x, expected;
    };
    const Case cases[] = {
        {"one point per sample rounds", {100, 1, 100}, 12.4, 0.12},
        {"more than a point per sample rounds", {400, 1, 100}, 49.0, 0.12},
        {"below a point per sample stays", {99, 1, 100}, 12.4, 12.4 / 99},
        {"no rate stays", {100, 1, 0}, 12.4, 0.124},
        {"clamped left", {100, 1, 0}, -5, 0},
        {"clamped right", {100, 2, 0}, 500, 2},
        {"no content width is 0", {0, 1, 100}, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.axis.timeAt(c.x), c.expected, 1e-12);
    }
    EXPECT_EQ((Axis{500, 0, 0}.x(0.5)), 0); // no duration: everything at 0
}

TEST(WaveformHitZonesTest, MagnetAndRemoveReachInPoints)
{
    // 8 points of a 1 s file 500 points wide are 0.016 s; 6 points 0.012 s.
    EXPECT_DOUBLE_EQ(kHalfThousand.tolerance(8), 0.016);
    EXPECT_DOUBLE_EQ(kHalfThousand.tolerance(6), 0.012);
    // Two seconds over one point make 8 points worth 16 s; the floor of one point avoids dividing
    // by zero.
    EXPECT_DOUBLE_EQ((Axis{0, 2, 0}.tolerance(8)), 16); // content below 1 point counts as 1
    struct Case {
        double points, expected;
    };
    // A distance within the tolerance snaps to 0, the limit of 8 points included. At 9 points it
    // comes back unchanged with its sign, as 9 / 500 = 0.018 s.
    for (const Case c : {Case{2, 0}, Case{8, 0}, Case{-8, 0}, Case{9, 0.018}, Case{-9, -0.018}}) {
        SCOPED_TRACE(c.points);
        EXPECT_NEAR(magnet(c.points / 500, kHalfThousand.tolerance(8)), c.expected, 1e-12);
    }
}

TEST(WaveformHitZonesTest, LaneHitPrefersMarkersThenTheStartFlag)
{
    // Trim 0.1 … 0.9 s: flags at 50 and 450 points. Markers at 0.02 s (60 pt), 0.04 s (70 pt)
    // and 0.7 s (400 pt).
    const std::vector<double> markers{0.02, 0.04, 0.7};
    struct Case {
        const char *name;
        double c;
        std::optional<LaneHit> expected;
    };
    // Markers are tried before the flags even when a flag is closer: at 45 the start flag is 5
    // points away and the marker at 60 is 15, yet the marker wins. At 34.5 that marker is 25.5
    // points off and out of reach, so the flag gets its turn. The reach includes its limit, as 466
    // is exactly 16 points from the end flag.
    const Case cases[] = {
        {"between two markers the lower index wins", 65, LaneHit::marker(0)},
        {"nearest marker", 68, LaneHit::marker(1)},
        {"a marker near the start flag takes it", 45, LaneHit::marker(0)},
        {"just within 16 points of a marker", 415.99, LaneHit::marker(2)},
        {"start flag when no marker reaches", 34.5, LaneHit::trimStart()},
        {"end flag", 466, LaneHit::trimEnd()},
        {"nothing beyond 16 points", 466.5, std::nullopt},
        {"nothing between", 200, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(laneHit(kHalfThousand, 0.1, 0.9, markers, c.c), c.expected);
    }
    // Flags 10 points apart: the start flag wins when both reach.
    EXPECT_EQ(laneHit(kHalfThousand, 0.5, 0.52, {}, 254), LaneHit::trimStart());
    EXPECT_DOUBLE_EQ(laneItemX(kHalfThousand, 0.1, 0.9, markers, LaneHit::marker(2)), 400);
    // There is no marker 7; an index past the list falls back to the trim start at 50 instead of
    // reading out of range.
    EXPECT_DOUBLE_EQ(laneItemX(kHalfThousand, 0.1, 0.9, markers, LaneHit::marker(7)), 50);
    EXPECT_DOUBLE_EQ(laneItemX(kHalfThousand, 0.1, 0.9, markers, LaneHit::trimEnd()), 450);
}

TEST(WaveformHitZonesTest, FadeZonesAreAtLeast24PointsAndNeverOverlap)
{
    // Trim 0 … 1 s over 500 points; a 0.2 s fade in (100 pt) and no fade out.
    SampleProcessing recipe = recipeOf(0, 1);
    recipe.fadeIn = 0.2;
    recipe.fadeInCurve = 0.5;
    const std::vector<FadeTarget> trim = trimFadeTargets(kHalfThousand, 0, 1, recipe);
    ASSERT_EQ(trim.size(), 2U);
    EXPECT_EQ(trim[0].id(), QStringLiteral("w-fadeIn"));
    EXPECT_EQ(trim[0].rect, (FadeZoneRect{FadeZone::fadeIn, 0, 100}));
    EXPECT_EQ(trim[0].length, 0.2);
    EXPECT_EQ(trim[0].curve, 0.5);
    EXPECT_EQ(trim[1].id(), QStringLiteral("w-fadeOut"));
    // With no fade out the zone still gets the minimum of 24 points, laid inside the trim end: 500
    // − 24 = 476.
    EXPECT_EQ(trim[1].rect, (FadeZoneRect{FadeZone::fadeOut, 476, 24}));

    // A span of 30 points: the fade in takes 24, the fade out the 6 left.
    const std::vector<FadeTarget> narrow =
        trimFadeTargets(kHalfThousand, 0.5, 0.56, recipeOf(0.5, 0.56));
    ASSERT_EQ(narrow.size(), 2U);
    EXPECT_NEAR(narrow[0].rect.width, 24, 1e-9);
    EXPECT_NEAR(narrow[1].rect.width, 6, 1e-9);
    // A span of 20 points: one zone, the fade in's.
    const std::vector<FadeTarget> tiny =
        trimFadeTargets(kHalfThousand, 0.5, 0.54, recipeOf(0.5, 0.54));
    // Below 24 points the fade in takes the whole span and the fade out is left out, not returned
    // with zero width, so callers can't count on two targets.
    ASSERT_EQ(tiny.size(), 1U);
    EXPECT_NEAR(tiny[0].rect.width, 20, 1e-9);
}

TEST(WaveformHitZonesTest, SliceEdgesSharedWithTheTrimLeaveTheOuterPointsToTheSample)
{
    // Markers at 0 (on the trim start) and 0.5 s; the second slice ends on the trim end.
    SampleProcessing recipe = recipeOf(0, 1, {0, 0.5});
    // 0.1 s is 50 points. The slice ends on the trim end, where the outer 24 points belong to the
    // sample, so its zone moves inward to 500 − 24 − 50 = 426.
    recipe.slices[1].fadeOut = 0.1;
    const std::vector<FadeTarget> slices = sliceFadeTargets(kHalfThousand, 0, 1, recipe);
    ASSERT_EQ(slices.size(), 4U);
    EXPECT_EQ(slices[0].id(), QStringLiteral("0-fadeIn"));
    EXPECT_DOUBLE_EQ(slices[0].rect.x, 24); // right of the trim's zone
    // The edge at 250 is inside the trim and shared with no trim zone, so this one reaches right
    // up to it.
    EXPECT_DOUBLE_EQ(slices[1].rect.x + slices[1].rect.width, 250);
    EXPECT_EQ(slices[3].id(), QStringLiteral("1-fadeOut"));
    EXPECT_EQ(slices[3].rect, (FadeZoneRect{FadeZone::fadeOut, 426, 50}));
    // The span stays the slice's real one, 0.5 to 1 s, although the zone was moved: lengths are
    // measured from the true edge.
    EXPECT_EQ(slices[3].spanStart, 0.5);
    EXPECT_EQ(slices[3].spanEnd, 1);

    const std::vector<FadeTarget> trim = trimFadeTargets(kHalfThousand, 0, 1, recipe);
    // At the shared start the trim's zone is hit first; beyond it the slice's.
    EXPECT_EQ(fadeTargetAt(trim, slices, 10)->id(), QStringLiteral("w-fadeIn"));
    EXPECT_EQ(fadeTargetAt(trim, slices, 30)->id(), QStringLiteral("0-fadeIn"));
    EXPECT_EQ(fadeTargetAt(trim, slices, 480)->id(), QStringLiteral("w-fadeOut"));
    EXPECT_EQ(fadeTargetAt(trim, slices, 440)->id(), QStringLiteral("1-fadeOut"));
    // Slice 0 has zones from 24 to 48 and from 226 to 250, so 150 lies between them.
    EXPECT_FALSE(fadeTargetAt(trim, slices, 150).has_value());
}

TEST(WaveformHitZonesTest, HandlesAndFadeDrags)
{
    FadeTarget fade;
    fade.length = 0.2;
    FadeTarget bare;
    struct Height {
        const FadeTarget *target;
        double area, expected;
    };
    // The handle ends 32 points above the bottom but is never shorter than 32: 200 gives 168, 64
    // gives 32, and 63 would give 31 and is held at 32. A target without a fade has just the 32
    // point tab.
    for (const Height c : {Height{&fade, 200, 168}, Height{&fade, 64, 32}, Height{&fade, 63, 32},
                           Height{&bare, 200, 32}}) {
        EXPECT_EQ(handleHeight(*c.target, c.area), c.expected);
    }

    // The drag stays undecided until one axis alone has moved 6 points. At (−5.9, 5.9) the pointer
    // is over 8 points away in a straight line and still undecided. After that the larger movement
    // decides, true meaning that the curve bends.
    struct Lock {
        double dx, dy;
        std::optional<bool> bends;
    };
    const Lock locks[] = {
        {5, 5, std::nullopt}, {-5.9, 5.9, std::nullopt}, {6, 0, false}, {0, -6, true},
        {6, 6, false}, // exactly diagonal sets the length
        {3, 7, true},
    };
    for (const Lock &c : locks) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        EXPECT_EQ(fadeDragDirection(c.dx, c.dy), c.bends);
    }
    // 30 points of drag change the curve by 1, so 45 points give 1.5. The result is not held to 1
    // here.
    EXPECT_DOUBLE_EQ(bentCurve(0, 45), 1.5);
    EXPECT_DOUBLE_EQ(bentCurve(0.5, -15), 0);

    FadeTarget out;
    out.zone = FadeZone::fadeOut;
    out.spanStart = 1;
    out.spanEnd = 3;
    // Each fade is measured from its own end of the span: 3 − 2.5 = 0.5 for the fade out, 2.5 − 1
    // = 1.5 for the fade in.
    EXPECT_DOUBLE_EQ(requestedFadeLength(out, 2.5), 0.5);
    out.zone = FadeZone::fadeIn;
    EXPECT_DOUBLE_EQ(requestedFadeLength(out, 2.5), 1.5);
    EXPECT_DOUBLE_EQ(fittedFadeLength(0.9, 1, 0.3), 0.7); // stops at the other fade
    EXPECT_DOUBLE_EQ(fittedFadeLength(-1, 1, 0.3), 0);
    // The other fade is longer than the span and leaves no room; the result is 0, not −1.
    EXPECT_DOUBLE_EQ(fittedFadeLength(0.5, 1, 2), 0);

    FadeTarget slice;
    // Slices are counted from 0 inside and from 1 in the help text, so index 2 reads as slice 3.
    slice.slice = 2;
    slice.zone = FadeZone::fadeOut;
    EXPECT_EQ(fadeHandleHelp(slice),
              QStringLiteral("Drag sideways for the fade out of slice 3, up or down to bend it, "
                             "Alt-click to clear it. At a shared edge the outer points belong to "
                             "the sample."));
    EXPECT_TRUE(fadeHandleHelp(FadeTarget{})
                    .startsWith(QStringLiteral("Drag sideways for the fade in of the sample,")));
}

TEST(WaveformHitZonesTest, CursorTable)
{
    FadeTarget fade;
    fade.length = 0.1;
    FadeTarget bare;
    // Builds a fresh query for each case, so no flag leaks from one to the next. The area of 200
    // points puts the handle's end at 168 for a target with a fade.
    const auto query = [](auto change) {
        CursorQuery q;
        q.duration = 1;
        q.areaHeight = 200;
        change(q);
        return cursorFor(q);
    };
    struct Case {
        const char *name;
        std::function<void(CursorQuery &)> change;
        Cursor expected;
    };
    // The order of the cases follows the order of precedence. Those that set several fields at
    // once show which one wins.
    const Case cases[] = {
        {"fade drag wins over all",
         [](CursorQuery &q) {
             // A duration of 0 alone would mean no cursor, so this shows that a running drag is
             // looked at before the missing file.
             q.fadeDragging = true;
             q.duration = 0;
         },
         Cursor::resizeLeftRight},
        {"lane drag", [](CursorQuery &q) { q.laneDragging = true; }, Cursor::resizeLeftRight},
        {"no file",
         [](CursorQuery &q) {
             q.duration = 0;
             q.inLane = true;
             q.overLaneItem = true;
         },
         Cursor::none},
        {"lane flag",
         [](CursorQuery &q) {
             q.inLane = true;
             q.overLaneItem = true;
         },
         Cursor::resizeLeftRight},
        {"lane in add mode",
         [](CursorQuery &q) {
             q.inLane = true;
             q.addMode = true;
         },
         Cursor::crosshair},
        {"lane elsewhere", [](CursorQuery &q) { q.inLane = true; }, Cursor::none},
        {"fade tab drags the length",
         [&](CursorQuery &q) {
             q.fade = fade;
             // The tab includes its last point: 32 still sets the length, and 33 is the first
             // depth that bends.
             q.depth = 32;
         },
         Cursor::resizeLeftRight},
        {"below the tab bends",
         [&](CursorQuery &q) {
             q.fade = fade;
             q.depth = 33;
         },
         Cursor::resizeUpDown},
        {"below the handle",
         [&](CursorQuery &q) {
             q.fade = fade;
             // One point past the handle's end at 168 the fade no longer counts, and add mode
             // underneath decides.
             q.depth = 169;
             q.addMode = true;
         },
         Cursor::crosshair},
        {"fade without length",
         [&](CursorQuery &q) {
             q.fade = bare;
             q.depth = 10;
         },
         Cursor::pointingHand},
        {"remove tool near a marker", [](CursorQuery &q) { q.removeModeNearMarker = true; },
         Cursor::pointingHand},
        {"add tool", [](CursorQuery &q) { q.addMode = true; }, Cursor::crosshair},
        {"elsewhere", [](CursorQuery &) {}, Cursor::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(c.change), c.expected);
    }
}

TEST(WaveformWheelTest, PreciseAndLineWheelsStepAndScroll)
{
    using Result = WaveformWheel::Result;
    // A null pixel delta is what marks the event as coming from a line wheel, which is then read
    // by its angle.
    const QPointF none;
    // Alt with precise vertical deltas: 4 points a step, the rest kept with its sign.
    WaveformWheel precise;
    // 1.5 points an event add up to 4.5 on the third, giving one step and leaving 0.5. The angle
    // is ignored while there is a pixel delta.
    for (const int expected : {0, 0, 1})
        EXPECT_EQ(precise.take({0, 1.5}, {0, 15}, Qt::AltModifier), (Result{true, 0, expected}));
    EXPECT_DOUBLE_EQ(precise.pendingPrecise(), 0.5);
    WaveformWheel down;
    EXPECT_EQ(down.take({0, -3}, {}, Qt::AltModifier), (Result{true, 0, 0}));
    // −3 and −3 make −6: one step of −4 is taken and −2 stays, so the remainder does not turn
    // positive.
    EXPECT_EQ(down.take({0, -3}, {}, Qt::AltModifier), (Result{true, 0, -1}));
    EXPECT_DOUBLE_EQ(down.pendingPrecise(), -2);

    // A notch of a plain wheel is one step, however it is cut up.
    WaveformWheel line;
    EXPECT_EQ(line.take(none, {0, 120}, Qt::AltModifier), (Result{true, 0, 1}));
    EXPECT_EQ(line.take(none, {0, 240}, Qt::AltModifier), (Result{true, 0, 2}));
    WaveformWheel fine;
    // 120 units are one step, so four events of −30 make one together. The fifth starts a new
    // remainder of −30.
    for (const int expected : {0, 0, 0, 1, 0})
        EXPECT_EQ(fine.take(none, {0, -30}, Qt::AltModifier).zoomSteps, -expected);
    EXPECT_DOUBLE_EQ(fine.pendingUnits(), -30);
    // X11 hands the vertical wheel in on x while Alt is held.
    WaveformWheel transposed;
    EXPECT_EQ(transposed.take(none, {120, 0}, Qt::AltModifier), (Result{true, 0, 1}));
    // An event without movement is still taken while Alt is held, so it is not passed on as a
    // plain scroll.
    EXPECT_EQ(transposed.take(none, {0, 0}, Qt::AltModifier), (Result{true, 0, 0}));

    struct Case {
        const char *name;
        QPointF pixel, angle;
        Qt::KeyboardModifiers modifiers;
        Result expected;
    };
    // Results read as taken, scroll in points, zoom steps. A line wheel scrolls 16 points for 120
    // units with the sign reversed, so −60 gives 8; precise deltas are used point for point.
    const Case cases[] = {
        {"plain vertical passes on", none, {0, 120}, {}, {false, 0, 0}},
        {"precise vertical passes on", {0, 5}, {0, 60}, {}, {false, 0, 0}},
        {"line horizontal: 16 points a notch, against the delta",
         none,
         {120, 0},
         {},
         {true, -16, 0}},
        {"half a notch", none, {-60, 0}, {}, {true, 8, 0}},
        {"precise horizontal by its points", {7, 0}, {56, 0}, {}, {true, -7, 0}},
        {"shift makes vertical sideways", none, {0, 120}, Qt::ShiftModifier, {true, -16, 0}},
        {"shift with precise", {0, -3}, {0, -24}, Qt::ShiftModifier, {true, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new wheel for each case, so that no remainder carries over.
        WaveformWheel wheel;
        EXPECT_EQ(wheel.take(c.pixel, c.angle, c.modifiers), c.expected);
    }
}

TEST(NavigatorGeometryTest, BoxKeepsTwentyPointsInsideTheStrip)
{
    using NavigatorGeometry::Box;
    struct Case {
        const char *name;
        double w, zoom, offset, v;
        Box expected;
    };
    // The expected box holds the true position and width first, then the drawn ones, at least 20
    // wide. At zoom 100 the content is 80000 points, so offset 79200 lies at 79200 / 80000 × 400 =
    // 396 with width 4. Widening to 20 would run past the strip, so the drawn box is moved back to
    // 380.
    const Case cases[] = {
        {"zoom 1 fills the strip", 400, 1, 0, 800, {0, 400, 0, 400}},
        {"zoom 4 at the middle", 400, 4, 1200, 800, {150, 100, 150, 100}},
        {"deep zoom at the start: 20 wide, inside", 400, 100, 0, 800, {0, 4, 0, 20}},
        {"deep zoom at the end stays inside", 400, 100, 79200, 800, {396, 4, 380, 20}},
        {"deep zoom in the middle is centred", 400, 100, 39600, 800, {198, 4, 190, 20}},
        {"strip narrower than 20", 12, 1, 0, 800, {0, 12, 0, 12}},
        {"no strip", 0, 4, 0, 800, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NavigatorGeometry::box(c.w, c.zoom, c.offset, c.v), c.expected);
    }
}

TEST(NavigatorGeometryTest, PressesDragsAndEdges)
{
    using NavigatorGeometry::Drag;
    using NavigatorGeometry::Press;
    // Strip 400, view 800 at zoom 4, offset 1200: the box is 150 … 250.
    const NavigatorGeometry::Box box = NavigatorGeometry::box(400, 4, 1200, 800);
    struct Case {
        const char *name;
        double s;
        Press expected;
    };
    // A press gives the drag it starts and, if it missed the box, an offset to jump to. On a grip
    // the grab is measured from that edge, negative inside the right one; elsewhere from the left
    // edge. A press beside the box uses half its width, 50, because the jump brings the box under
    // the pointer.
    const Case cases[] = {
        {"left grip", 155, {{NavigatorEdge::leading, 5}, std::nullopt}},
        {"left grip before the right one", 150, {{NavigatorEdge::leading, 0}, std::nullopt}},
        {"right grip", 245, {{NavigatorEdge::trailing, -5}, std::nullopt}},
        {"inside the box", 200, {{std::nullopt, 50}, std::nullopt}},
        // 3200 × 0.75 − 400 = 2000: the pressed point comes to the middle.
        {"beside jumps there", 300, {{std::nullopt, 50}, 2000}},
        {"beside at the start clamps to 0", 10, {{std::nullopt, 50}, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NavigatorGeometry::press(box, c.s, 400, 4, 800), c.expected);
    }
    // Dragging the box: its left edge follows the pointer less the grab over the free 300 pts.
    EXPECT_DOUBLE_EQ(NavigatorGeometry::boxDragOffset(200, 50, 400, 4, 800), 1200);
    // The free 300 points of strip stand for 3200 − 800 = 2400 points of scrolling, so 200 − 50 =
    // 150 is half of it, or 1200. Dragging past the end is held at 2400.
    EXPECT_DOUBLE_EQ(NavigatorGeometry::boxDragOffset(500, 50, 400, 4, 800), 2400);
    // At zoom 1 the box fills the strip; with no free space the offset is 0 and not a division by
    // zero.
    EXPECT_DOUBLE_EQ(NavigatorGeometry::boxDragOffset(0, 50, 400, 1, 800), 0);

    // At zoom 1 the left edge dragged to 300 leaves a 100 point box at the strip's end.
    const NavigatorGeometry::View in =
        NavigatorGeometry::edgeDrag(NavigatorEdge::leading, 300, 0, 400, 1, 0, 800, 44100);
    // Zoom is strip width over box width, 400 / 100. The content is then 3200 points and its last
    // offset 3200 − 800 = 2400.
    EXPECT_DOUBLE_EQ(in.zoom, 4);
    EXPECT_DOUBLE_EQ(in.offset, 2400); // the end of the sample
    // Past the other edge the box stops at W / limit against it (limit 220.5).
    const NavigatorGeometry::View deepest =
        NavigatorGeometry::edgeDrag(NavigatorEdge::trailing, 10, 0, 400, 4, 1200, 800, 44100);
    EXPECT_DOUBLE_EQ(deepest.zoom, 220.5);
    // The left edge stays at 150. Its share of the free strip, 400 less the box width, is applied
    // to the scroll range of 800 × (220.5 − 1).
    EXPECT_NEAR(deepest.offset, 800 * 219.5 * (150 / (400 - 400 / 220.5)), 1e-6);
    // The right edge from 250 back to 350 with the left at 150: a 200 point box.
    const NavigatorGeometry::View out =
        NavigatorGeometry::edgeDrag(NavigatorEdge::trailing, 350, 0, 400, 4, 1200, 800, 44100);
    EXPECT_DOUBLE_EQ(out.zoom, 2);
    // At zoom 2 the scroll range is 800 points and the free strip 200, so the fixed left edge at
    // 150 gives 600.
    EXPECT_DOUBLE_EQ(out.offset, 800 * (150.0 / 200));
    // Without a strip or a view nothing moves.
    EXPECT_EQ(NavigatorGeometry::edgeDrag(NavigatorEdge::leading, 50, 0, 0, 3, 7, 800, 44100),
              (NavigatorGeometry::View{3, 7}));
}

TEST(NavigatorGeometryTest, BarsAreTheTrimWindowInPlayingOrder)
{
    const std::vector<float> peaks{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 1.0F};
    // Both ends are rounded down and the upper one is left out: over ten peaks 0.25 and 0.75 give
    // 2.5 and 7.5, so indices 2 to 6 are kept. Reversed playing turns the same bars round without
    // choosing others.
    EXPECT_EQ(NavigatorGeometry::trimBars(peaks, 0.25, 0.75, 1, false),
              (std::vector<float>{0.3F, 0.4F, 0.5F, 0.6F, 0.7F}));
    EXPECT_EQ(NavigatorGeometry::trimBars(peaks, 0.25, 0.75, 1, true),
              (std::vector<float>{0.7F, 0.6F, 0.5F, 0.4F, 0.3F}));
    // An empty trim at the end still shows one bar.
    EXPECT_EQ(NavigatorGeometry::trimBars(peaks, 1, 1, 1, false), (std::vector<float>{1.0F}));
    EXPECT_TRUE(NavigatorGeometry::trimBars(peaks, 0, 1, 0, false).empty());
    EXPECT_TRUE(NavigatorGeometry::trimBars({}, 0, 1, 1, false).empty());
    // A start that is not a number counts as the beginning, so it never becomes an index.
    EXPECT_EQ(NavigatorGeometry::trimBars(peaks, std::nan(""), 0.2, 1, false),
              (std::vector<float>{0.1F, 0.2F}));
}

} // namespace quillo::test
