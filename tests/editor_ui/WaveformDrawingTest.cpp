#include "design/GlowCache.h"
#include "editor/ui/waveform/CompressorTrail.h"
#include "editor/ui/waveform/LaneTile.h"
#include "editor/ui/waveform/LoopGrid.h"
#include "editor/ui/waveform/WaveformOverlays.h"
#include "editor/ui/waveform/WaveformScales.h"
#include "editor/ui/waveform/WaveformTile.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo::test {

namespace {

using Level = EditorViewportMath::GridLevel;
using Kind = LoopGrid::LineKind;

LoopGrid gridAt(double bpm, int beats, int unit, Level level, double end = 8)
{
    return {.windowStart = 0,
            .windowEnd = end,
            .bpm = bpm,
            .beatsPerBar = beats,
            .unit = unit,
            .level = level};
}

TEST(WaveformLoopGrid, SpacingPerLevelAndSignature)
{
    const struct {
        LoopGrid grid;
        double spacing;
    } cases[] = {
        {gridAt(120, 4, 4, Level::bar), 2},       {gridAt(120, 4, 4, Level::beat), 0.5},
        {gridAt(120, 4, 4, Level::eighth), 0.25}, {gridAt(120, 6, 8, Level::beat), 0.25},
        {gridAt(120, 6, 8, Level::bar), 1.5},     {gridAt(120, 6, 8, Level::sixteenth), 0.125},
        {gridAt(0, 4, 4, Level::bar), 0},         {gridAt(120, 4, 0, Level::beat), 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(c.grid.lineSpacing(), c.spacing) << c.grid.bpm << " " << c.grid.unit;
}

TEST(WaveformLoopGrid, LineKindsFollowBarsAndBeats)
{
    const LoopGrid eighths = gridAt(120, 4, 4, Level::eighth);
    const LoopGrid sixteenths68 = gridAt(120, 6, 8, Level::sixteenth);
    const struct {
        const LoopGrid &grid;
        std::int64_t k;
        Kind kind;
    } cases[] = {
        {eighths, 0, Kind::bar},
        {eighths, 1, Kind::subdivision},
        {eighths, 2, Kind::beat},
        {eighths, 8, Kind::bar},
        {sixteenths68, 12, Kind::bar},
        {sixteenths68, 2, Kind::beat},
        {sixteenths68, 1, Kind::subdivision},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.grid.lineKind(c.k), c.kind) << c.k;
    EXPECT_EQ(gridAt(120, 3, 4, Level::beat).lineKind(3), Kind::bar);
    EXPECT_EQ(gridAt(120, 3, 4, Level::beat).lineKind(4), Kind::beat);
}

TEST(WaveformLoopGrid, LineRangeCountsWholeBarsWithTolerance)
{
    // 100 points per second; bars of 2 s.
    const auto lines = [](double bars) {
        const LoopGrid grid = gridAt(120, 4, 4, Level::bar, bars * 2);
        const auto [first, last] = grid.lineRange(0, 1e6, 100);
        return last - first;
    };
    EXPECT_EQ(lines(7.9999995), 9);
    EXPECT_EQ(lines(7.9), 8);
    // Only the lines within the content range, never more than the cap.
    const LoopGrid grid = gridAt(120, 4, 4, Level::bar, 100);
    EXPECT_EQ(grid.lineRange(450, 1050, 100), std::make_pair(std::int64_t{2}, std::int64_t{7}));
    const LoopGrid dense = gridAt(400, 4, 4, Level::sixtyFourth, 1e6);
    const auto [first, last] = dense.lineRange(0, 1e12, 1000);
    EXPECT_EQ(last - first, LoopGrid::kMaxLines);
    EXPECT_EQ(gridAt(120, 4, 4, Level::bar, 0).lineRange(0, 100, 100),
              std::make_pair(std::int64_t{0}, std::int64_t{0}));
}

TEST(WaveformLoopGrid, ContrastOpacities)
{
    EXPECT_DOUBLE_EQ(LoopGrid::contrastOpacity(0), 0.08);
    EXPECT_DOUBLE_EQ(LoopGrid::contrastOpacity(-1), 0.08);
    EXPECT_NEAR(LoopGrid::contrastOpacity(0.4), 0.448, 1e-12);
    EXPECT_DOUBLE_EQ(LoopGrid::contrastOpacity(3), 1.0);
    EXPECT_NEAR(LoopGrid::lineOpacity(Kind::bar, 0), 0.072, 1e-12);
    EXPECT_NEAR(LoopGrid::lineOpacity(Kind::beat, 1), 0.72, 1e-12);
    EXPECT_NEAR(LoopGrid::lineOpacity(Kind::subdivision, 1), 0.5, 1e-12);
}

TEST(WaveformFades, CurveExponentAndShape)
{
    EXPECT_EQ(fadeCurveExponent(-1), 0.25);
    EXPECT_EQ(fadeCurveExponent(-7), 0.25);
    EXPECT_DOUBLE_EQ(fadeCurveExponent(0), 1);
    EXPECT_DOUBLE_EQ(fadeCurveExponent(1), 4);
    EXPECT_DOUBLE_EQ(fadeCurveExponent(2), 4);
    EXPECT_DOUBLE_EQ(fadeCurveExponent(0.5), 2);

    QPolygonF points;
    // A fade in from x 0 to 100 in a box 100 high, curve −1: gain p^0.25.
    ASSERT_TRUE(fadeCurvePoints(100, 0, 100, -1, -4, 1000, points));
    EXPECT_EQ(points.size(), 34); // n = 100 / 3 = 33
    const QPointF middle = points[points.size() / 2];
    EXPECT_NEAR(middle.y(), 100 * (1 - std::pow(middle.x() / 100, 0.25)), 1e-9);
    // Cut to the limits: a long fade beyond the right edge stops 4 pt past it.
    ASSERT_TRUE(fadeCurvePoints(100, 0, 10000, 0, -4, 204, points));
    EXPECT_DOUBLE_EQ(points.back().x(), 204);
    EXPECT_EQ(points.size(), 69);
    EXPECT_FALSE(fadeCurvePoints(100, 50, 50, 0, -4, 204, points));
    EXPECT_FALSE(fadeCurvePoints(100, 300, 400, 0, -4, 204, points));
    // Never more than 1025 points.
    ASSERT_TRUE(fadeCurvePoints(100, 0, 1e6, 0, -1e6, 1e6, points));
    EXPECT_EQ(points.size(), 1025);
}

TEST(WaveformTiles, VisibleTilesKeepOneOnEachSide)
{
    const struct {
        double offset, visible, content, tile;
        TileSpan span;
    } cases[] = {
        {0, 1000, 1000, 1024, {0, 1}},    {0, 1000, 8000, 1024, {0, 2}},
        {3000, 1000, 8000, 1024, {1, 5}}, {7000, 1000, 8000, 1024, {5, 8}},
        {0, 1000, 0, 1024, {0, 0}},       {0, 1000, 1000, 0, {0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(visibleTiles(c.offset, c.visible, c.content, c.tile), c.span) << c.offset;
}

GRTrailPoint trailPoint(double seconds, float db, bool breakBefore = false)
{
    return {.seconds = seconds, .reductionDB = db, .breakBefore = breakBefore};
}

TEST(WaveformCompressorTrail, SegmentsBreakWhereThePointsBreak)
{
    // 10 s over 1000 pt: 100 pt per second; view 400 pt wide, 100 pt high.
    const auto segments = [](std::vector<GRTrailPoint> points, double offset = 0,
                             double limit = 100) {
        return CompressorTrail::trailSegments(points, 400, 1000, 10, offset, 100, limit);
    };
    EXPECT_TRUE(segments({}).empty());
    EXPECT_TRUE(
        CompressorTrail::trailSegments(std::vector{trailPoint(1, 6)}, 400, 1000, 0, 0, 100, 100)
            .empty());
    EXPECT_TRUE(
        CompressorTrail::trailSegments(std::vector{trailPoint(1, 6)}, 400, 0, 10, 0, 100, 100)
            .empty());

    // One pixel column keeps the first x and the deepest reduction.
    auto merged = segments({trailPoint(1.0, 6), trailPoint(1.001, 24), trailPoint(1.002, 12)});
    ASSERT_EQ(merged.size(), 1u);
    ASSERT_EQ(merged[0].size(), 1);
    EXPECT_EQ(merged[0][0], QPointF(100, 25));

    // A break splits; 48 dB draws like 24 dB; 0 dB or less lies on the top edge.
    auto split = segments({trailPoint(1, 48), trailPoint(2, -3), trailPoint(3, 12, true)});
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], QPolygonF({QPointF(100, 25), QPointF(200, 0)}));
    EXPECT_EQ(split[1], QPolygonF({QPointF(300, 12.5)}));

    // Nothing past the play position.
    auto limited = segments({trailPoint(1, 6), trailPoint(2, 6), trailPoint(2.5, 6)}, 0, 2);
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_EQ(limited[0].size(), 2);

    // Enters from the left with its last point beyond the edge; leaves with one beyond the right.
    auto edges =
        segments({trailPoint(0.5, 6), trailPoint(1.5, 6), trailPoint(3, 6), trailPoint(4, 6),
                  trailPoint(6.5, 6), trailPoint(7, 6), trailPoint(8, 6)},
                 200);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].front().x(), -50);
    EXPECT_EQ(edges[0].back().x(), 450);
    EXPECT_EQ(edges[0].size(), 4);

    // Wholly left of the view: nothing.
    EXPECT_TRUE(segments({trailPoint(0.5, 6), trailPoint(1, 6)}, 500).empty());
    // Times before 0 and after the duration sit at the content's ends.
    auto ends = segments({trailPoint(-2, 6), trailPoint(30, 6)}, 0);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].front().x(), 0);
}

TEST(WaveformCompressorTrail, PointsThatAreNotFiniteAreSkipped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<GRTrailPoint> points{trailPoint(1, 6), trailPoint(nan, 6),
                                           trailPoint(2, std::numeric_limits<float>::infinity()),
                                           trailPoint(3, 6)};
    // A time that cannot be compared ends the line; an endless reduction is the deepest.
    const auto segments = CompressorTrail::trailSegments(points, 400, 1000, 10, 0, 100, 100);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0], QPolygonF({QPointF(100, 6.25)}));
    EXPECT_EQ(segments[1], QPolygonF({QPointF(200, 25), QPointF(300, 6.25)}));
    // A scroll offset or content width that is not finite draws nothing.
    EXPECT_TRUE(CompressorTrail::trailSegments(points, 400, 1000, 10, inf, 100, 100).empty());
    EXPECT_TRUE(CompressorTrail::trailSegments(points, 400, inf, 10, 0, 100, 100).empty());
}

TEST(WaveformViewportSpans, EntriesNearTheVisibleArea)
{
    const double offset = 1000;
    const double visible = 400;
    // 50 pt left of the view: an entry, cut to the widened window.
    EXPECT_EQ(viewportSpan(900, 50, false, offset, visible), (ViewportSpan{-64, 14, false}));
    // 70 pt left: none, unless kept, then a sliver at 64 pt left of the view.
    EXPECT_EQ(viewportSpan(880, 50, false, offset, visible), std::nullopt);
    EXPECT_EQ(viewportSpan(880, 50, true, offset, visible), (ViewportSpan{-64, 1, true}));
    // Far right and kept: the sliver sits at the window's right end.
    EXPECT_EQ(viewportSpan(5000, 10, true, offset, visible), (ViewportSpan{463, 1, true}));
    // Twice the view's width: framed to the view plus 128 pt.
    EXPECT_EQ(viewportSpan(600, 1200, false, offset, visible), (ViewportSpan{-64, 528, false}));
}

TEST(WaveformOverlays, ThresholdRowsAndVisibility)
{
    EXPECT_EQ(ThresholdLines::rows(-6, 200), std::make_pair(49.5, 150.5));
    EXPECT_TRUE(snapTickShows(-3, 300));
    EXPECT_FALSE(snapTickShows(-5, 300));
    EXPECT_TRUE(playheadShows(302, 300));
    EXPECT_FALSE(playheadShows(302.5, 300));

    // A threshold window scrolled wholly out of view draws nothing.
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ThresholdLines{.thresholdDB = -6, .startX = 0, .endX = 100, .color = Qt::white}.draw(
            painter, 500, 300, 200);
    }
    EXPECT_EQ(image, [] {
        QImage empty(300, 200, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
}

TEST(WaveformPlayheadClock, RunsAheadOfAStalledReportAtMostALittle)
{
    using namespace std::chrono;
    PlayheadClock clock;
    const Clock::TimePoint start{seconds(1000)};
    EXPECT_DOUBLE_EQ(clock.advance(2.0, start), 2.0);
    EXPECT_NEAR(clock.advance(2.0, start + milliseconds(20)), 2.02, 1e-9);
    EXPECT_NEAR(clock.advance(2.0, start + milliseconds(100)), 2.0 + 13.0 / 300, 1e-12);
    // A new report starts from itself again.
    EXPECT_DOUBLE_EQ(clock.advance(2.1, start + milliseconds(100)), 2.1);
    // Time that seems to run backwards counts as none.
    EXPECT_DOUBLE_EQ(clock.advance(2.1, start), 2.1);
}

TEST(WaveformLane, RulerStepsAndLabels)
{
    // 1 s over 1000 pt: 0.06 s per 60 pt → 0.1 s; 60 pt are 0.015 s → 0.05 s.
    EXPECT_DOUBLE_EQ(EditorViewportMath::tickInterval(0.001, 60), 0.1);
    EXPECT_DOUBLE_EQ(EditorViewportMath::tickInterval(0.015 / 60, 60), 0.05);
    const struct {
        double t, step;
        const char *text;
    } cases[] = {{0.1, 0.1, "0.1s"},
                 {0.15, 0.05, "0.15s"},
                 {12, 5, "12s"},
                 {0.002, 0.001, "0.002s"},
                 {0.0003, 0.0001, "0.0003s"}};
    for (const auto &c : cases)
        EXPECT_EQ(rulerLabel(c.t, c.step), QString::fromLatin1(c.text));
}

TEST(WaveformScales, LabelsKeepClearOfTheEdges)
{
    using WaveformScales::Label;
    const QString minus(QChar(0x2212));
    EXPECT_EQ(WaveformScales::gainLabels(143).size(), 5u);
    const std::vector<Label> all = WaveformScales::gainLabels(144);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.front(), (Label{6, QStringLiteral("+24")}));
    EXPECT_EQ(all[4], (Label{72, QStringLiteral("0")}));
    EXPECT_EQ(all.back(), (Label{138, minus + QStringLiteral("24")}));

    const std::vector<Label> levels = WaveformScales::levelLabels(200, 0);
    ASSERT_EQ(levels.size(), 8u);
    EXPECT_EQ(levels[0], (Label{6, QStringLiteral("0")}));
    EXPECT_EQ(levels[4], (Label{194, QStringLiteral("0")}));
    EXPECT_NEAR(levels[1].y, 100 - 100 * std::pow(10.0, -6.0 / 20), 1e-9);
    EXPECT_EQ(levels[1].text, minus + QStringLiteral("6"));
    // +6 dB of display zoom: the top label reads −6.
    EXPECT_EQ(WaveformScales::levelLabels(200, 6)[0].text, minus + QStringLiteral("6"));
}

} // namespace

} // namespace quillo::test
