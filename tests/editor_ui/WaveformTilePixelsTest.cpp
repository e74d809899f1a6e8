/*
 * Draws waveform and lane tiles into small images and reads single pixels back, so each test can
 * tell what was painted and where. The helpers at the top set up a 2 s strip 200 points wide, so a
 * time t lands at x = 100 t and full scale spans the 100 point height around y 50. Most tests
 * start from clear colours, switch on the one they look at, and treat alpha 0 as "nothing drawn
 * here". Others compare whole images: direct filling against QPainter, and a tile cached in pieces
 * against one drawn at once. The rest check the gain maths, the fade curve and the equality
 * operators, which compare version numbers in place of the arrays.
 */
#include "design/GlowCache.h"
#include "editor/ui/waveform/LaneTile.h"
#include "editor/ui/waveform/WaveformOverlays.h"
#include "editor/ui/waveform/WaveformTile.h"
#include "editor/ui/waveform/WaveformTileCache.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test {

namespace {

// 200 bins over 2 s on a strip 200 pt wide: one point a bin, 100 points a second.
std::shared_ptr<WaveformGeometry> flatGeometry(float peak, bool isSigned = false)
{
    // Both the unsigned peaks and the signed lows and highs are filled, so the same data serves
    // either value of isSigned.
    auto bins = std::make_shared<SampleWaveform>();
    bins->peaks.assign(200, peak);
    bins->lows.assign(200, -peak);
    bins->highs.assign(200, peak);
    bins->durationSeconds = 2;
    auto geometry = std::make_shared<WaveformGeometry>();
    geometry->bins = bins;
    geometry->isSigned = isSigned;
    // An identity map: place i on the strip reads bin i, so bin numbers and x positions agree in
    // the tests.
    for (int i = 0; i < 200; ++i)
        geometry->binMap.push_back(i);
    geometry->windowStartBin = 0;
    geometry->windowEndBin = 200;
    geometry->duration = 2;
    geometry->windowStart = 0;
    geometry->windowEnd = 2;
    return geometry;
}

// Fades keep their defaults here; a test that needs one sets it on the returned value.
SampleProcessing::SliceRegion region(int index, double start, double end, double gainDB = 0)
{
    SampleProcessing::SliceRegion r;
    r.index = index;
    r.start = start;
    r.end = end;
    r.gainDB = gainDB;
    return r;
}

// Every colour clear: a test gives colour only to what it looks at.
WaveformColors clearColors()
{
    return {Qt::transparent, Qt::transparent, Qt::transparent,
            Qt::transparent, Qt::transparent, Qt::transparent,
            Qt::transparent, Qt::transparent, 0.4};
}

// The tile covers the whole strip. The geometry version is 1 for every tile made here, so two
// tiles with different geometry compare equal unless something else in them differs.
WaveformTile tileOf(std::shared_ptr<WaveformGeometry> geometry, WaveformColors colors,
                    double displayFactor = 1)
{
    WaveformTile tile;
    tile.upper = 200;
    tile.geometryVersion = 1;
    tile.geometry = std::move(geometry);
    tile.contentWidth = 200;
    tile.height = 100;
    tile.colors = colors;
    tile.displayFactor = displayFactor;
    return tile;
}

// Tiles are drawn into premultiplied images, where opaque bars are filled directly; other
// formats go through QPainter alone.
QImage render(const WaveformTile &tile, QImage::Format format = QImage::Format_ARGB32_Premultiplied,
              double ratio = 1)
{
    // The size is in device pixels, rounded up so a fractional ratio loses no edge: ratio 1.5
    // gives 300 by 150. With the ratio set on the image, the painter still works in points.
    QImage image(static_cast<int>(std::ceil(200 * ratio)), static_cast<int>(std::ceil(100 * ratio)),
                 format);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it must be cleared before a test can read alpha 0 as
    // untouched.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WaveformPaintBuffers buffers;
    tile.draw(painter, buffers);
    return image;
}

// The coordinates are device pixels, which equal points only in images rendered at ratio 1.
int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// A full-scale sample is not a clip by itself: the mark belongs to bars that the display factor
// pushes past the edge. The three cases cover unsigned and signed bars in the premultiplied
// format, and the drawing that goes through QPainter alone.
TEST(WaveformTilePixels, ClipMarksOnlyWithADisplayZoom)
{
    WaveformColors colors = clearColors();
    colors.bars = Qt::green;
    colors.zoomClip = Qt::red;
    for (const auto &[isSigned, format] : {std::pair{false, QImage::Format_ARGB32_Premultiplied},
                                           std::pair{true, QImage::Format_ARGB32_Premultiplied},
                                           std::pair{false, QImage::Format_ARGB32}}) {
        // Peak 1.0 at factor 1 just reaches both edges and stays green, while 0.6 at factor 2
        // makes 1.2 and runs over them, so rows 0 and 99 turn red.
        const QImage plain = render(tileOf(flatGeometry(1.0f, isSigned), colors, 1), format);
        const QImage zoomed = render(tileOf(flatGeometry(0.6f, isSigned), colors, 2), format);
        EXPECT_EQ(plain.pixel(50, 0), QColor(Qt::green).rgba()) << isSigned;
        EXPECT_EQ(plain.pixel(50, 99), QColor(Qt::green).rgba()) << isSigned;
        EXPECT_EQ(zoomed.pixel(50, 0), QColor(Qt::red).rgba()) << isSigned;
        EXPECT_EQ(zoomed.pixel(50, 99), QColor(Qt::red).rgba()) << isSigned;
        // Three rows in, the bar has its own colour again, so the mark is a thin cap and does not
        // recolour the bar.
        EXPECT_EQ(zoomed.pixel(50, 3), QColor(Qt::green).rgba()) << isSigned;
        // Below −6 dBFS at +6 dB: no marks.
        const QImage quiet = render(tileOf(flatGeometry(0.45f, isSigned), colors, 2), format);
        // 0.45 × 2 = 0.9, so the bar ends about 5 points short of the edge and row 0 stays clear.
        EXPECT_EQ(alphaAt(quiet, 50, 0), 0) << isSigned;
    }
}

TEST(WaveformTilePixels, DirectFillMatchesThePainter)
{
    // Opaque bars of many heights, both ways: into a premultiplied image (filled directly) and
    // through QPainter into another format.
    WaveformColors colors = clearColors();
    colors.bars = QColor(200, 120, 40);
    colors.inactive = QColor(90, 90, 110);
    // Peak 0 is only a start; the arrays are replaced below by a changed copy of the bins.
    auto geometry = flatGeometry(0, true);
    auto bins = std::make_shared<SampleWaveform>(*geometry->bins);
    for (std::size_t i = 0; i < bins->peaks.size(); ++i) {
        // A step of 0.37 radians gives neighbouring bars different heights between 0 and 1. At the
        // display factor 1.4 the values above about 0.71 run past the edge, so cut-off bars are
        // compared too.
        const float v = static_cast<float>(std::abs(std::sin(0.37 * static_cast<double>(i))));
        bins->peaks[i] = v;
        bins->highs[i] = v;
        // Lows at 0.6 of the highs make the bars uneven around the middle, so swapping top and
        // bottom would show.
        bins->lows[i] = -0.6f * v;
    }
    geometry->bins = bins;
    // Bins and seconds describe the same window at 100 bins a second: 0.2 s is bin 20 and 1.7 s is
    // bin 170. Bars on both sides of it remain to be drawn.
    geometry->windowStartBin = 20;
    geometry->windowEndBin = 170;
    geometry->windowStart = 0.2;
    geometry->windowEnd = 1.7;
    const WaveformTile tile = tileOf(geometry, colors, 1.4);
    // Sample dots that overlap their neighbours at other heights, so a column holds apart runs.
    auto detail = std::make_shared<WaveformTileDetail>();
    detail->rungWidth = 200;
    detail->frameCount = 200; // dots 1.5 pt wide, 1 pt apart
    detail->points = true;
    for (int i = 0; i < 200; ++i) {
        // Low and high are the same value, so each frame is a single dot. The step of 0.9 radians
        // puts neighbours at clearly different heights.
        const float v = static_cast<float>(0.9 * std::sin(0.9 * i));
        detail->lows.push_back(v);
        detail->highs.push_back(v);
    }
    WaveformTile dots = tileOf(geometry, colors, 1.4);
    dots.detail = detail;
    // At the screen's pixel ratios too: the bars land at device pixels.
    for (const auto &[ratio, drawn] :
         {std::pair{1.0, &tile}, {2.0, &tile}, {1.5, &tile}, {1.0, &dots}, {2.0, &dots}}) {
        // Both images must be in one format to compare. Going from premultiplied to plain ARGB is
        // exact for alpha 0 and 255, which is why the bars here are opaque; partly clear pixels
        // could differ by rounding alone.
        const QImage direct = render(*drawn, QImage::Format_ARGB32_Premultiplied, ratio)
                                  .convertToFormat(QImage::Format_ARGB32);
        const QImage painted = render(*drawn, QImage::Format_ARGB32, ratio);
        int differing = 0;
        int bars = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                differing += direct.pixel(x, y) != painted.pixel(x, y);
                // Counting the bar colour keeps two equally empty images from passing as a match.
                bars += direct.pixel(x, y) == colors.bars.rgba();
            }
        }
        EXPECT_EQ(differing, 0) << ratio << (drawn == &dots);
        // The pixel count grows with the square of the ratio, and so does the bound: 2000 at ratio
        // 1, 4500 at 1.5 and 8000 at 2 for bars, 100 and 400 for dots.
        EXPECT_GT(bars, (drawn == &dots ? 100 : 2000) * ratio * ratio) << ratio;
    }
}

// A tile drawn through the cache in pieces, as scrolls ask for its columns, into the image of a
// dropped tile, is the tile drawn whole, each column drawn once.
TEST(WaveformTileCache, ColumnsDrawnInPiecesMatchTheWholeTile)
{
    // Every layer has a visible colour here. Two of them are translucent, so a column painted over
    // itself would come out denser than in the whole tile and be counted as a difference.
    const WaveformColors colors{
        QColor(255, 180, 0),        QColor(90, 90, 110),   QColor(0, 200, 255, 200),
        QColor(255, 255, 255, 120), QColor(255, 0, 255),   QColor(255, 0, 0),
        QColor(200, 120, 40),       QColor(120, 255, 120), 0.6};
    auto geometry = flatGeometry(0, true);
    auto bins = std::make_shared<SampleWaveform>(*geometry->bins);
    for (std::size_t i = 0; i < bins->peaks.size(); ++i) {
        const float v = static_cast<float>(std::abs(std::sin(0.21 * static_cast<double>(i))));
        bins->peaks[i] = v;
        bins->highs[i] = v;
        bins->lows[i] = -0.8f * v;
    }
    geometry->bins = bins;
    // The window again agrees in bins and seconds: 10 and 185 at 100 bins a second are 0.1 s and
    // 1.85 s.
    geometry->windowStartBin = 10;
    geometry->windowEndBin = 185;
    geometry->windowStart = 0.1;
    geometry->windowEnd = 1.85;
    geometry->fadeIn = 0.3;
    geometry->fadeOut = 0.2;
    geometry->fadeOutCurve = 0.5;
    auto slice = region(1, 0.6, 1.2, 6);
    slice.fadeIn = 0.2;
    // The last slice ends at 1.75 s, ahead of the window's end at 1.85 s, so a stretch inside the
    // window belongs to no slice.
    geometry->regions = {region(0, 0, 0.6, -3), slice, region(2, 1.2, 1.75)};
    // One factor for each region, in the same order, set by hand to fit the gains above: −3 dB is
    // about 0.7, +6 dB about 2 and 0 dB exactly 1.
    geometry->regionFactors = {0.7, 2, 1};
    geometry->selected = 1;
    WaveformTile tile = tileOf(geometry, colors, 1.3);
    // At 240 beats a minute a beat lasts 0.25 s, or 25 points, so grid lines fall inside and
    // across the pieces drawn below.
    tile.loopGrid = LoopGrid{.windowStart = 0.1, .windowEnd = 1.85, .bpm = 240};

    for (const double ratio : {1.0, 2.0, 1.5}) {
        const QImage whole = render(tile, QImage::Format_ARGB32_Premultiplied, ratio);
        WaveformPaintBuffers buffers;
        WaveformTileCache<WaveformTile> cache;
        // The callback draws the tile in full each time; keeping the paint to the columns still
        // absent is the cache's part, and the column count below checks it.
        const auto draw = [&](const WaveformTile &value, double left, double right) {
            return cache.image(value, ratio, tileColumns(left, right, 200, ratio),
                               [&](QPainter &painter) { value.draw(painter, buffers); });
        };
        // More tiles than the cache keeps spare, one for each paint and each with its own display
        // factor. They fill the cache with old pictures, so the tile under test can be given an
        // image that still holds another tile's pixels.
        for (std::size_t k = 0; k < WaveformTileCache<WaveformTile>::kSpare + 3; ++k) {
            WaveformTile other = tile;
            other.displayFactor = 2.0 + static_cast<double>(k);
            draw(other, 0, 200);
            cache.endPaint();
        }
        // The counters already include the tiles drawn above, so later checks look at the growth
        // from here.
        const int renders = cache.renders();
        const std::int64_t columns = cache.columnsDrawn();
        // A middle run, more to its left, a run apart on the right (the gap drawn with it), the
        // rest.
        for (const auto &[left, right] :
             {std::pair{60.0, 90.0}, {30.5, 70.0}, {150.0, 180.0}, {0.0, 200.0}}) {
            // The edges need not fall on device pixels: 30.5 points is column 61 at ratio 2, but
            // 45.75 at ratio 1.5, inside a column. Such a column must be neither skipped nor
            // painted twice.
            draw(tile, left, right);
            cache.endPaint();
        }
        // By now the whole width has been asked for, so this call should only hand back the
        // finished image.
        const QImage pieces = draw(tile, 0, 200);
        // One render for all the pieces, and as many columns as the image is wide: 200, 400 and
        // 300 for the three ratios.
        EXPECT_EQ(cache.renders(), renders + 1) << ratio;
        EXPECT_EQ(cache.columnsDrawn() - columns, whole.width()) << ratio;
        ASSERT_EQ(pieces.size(), whole.size()) << ratio;
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                differing += pieces.pixel(x, y) != whole.pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << ratio;
    }
}

// With only the accent visible and the peaks at 0, the alpha at y 20 is that of the band alone.
// Slices 0 and 2 are tinted and slice 1 between them is not, until it is selected.
TEST(WaveformTilePixels, SliceBandOpacities)
{
    WaveformColors colors = clearColors();
    colors.accent = Qt::white;
    auto geometry = flatGeometry(0);
    geometry->regions = {region(0, 0, 0.6), region(1, 0.6, 1.2), region(2, 1.2, 2.0)};
    geometry->regionFactors = {1, 1, 1};
    const QImage none = render(tileOf(geometry, colors));
    // x 30, 90 and 160 lie inside slices 0, 1 and 2, which span 0 to 60, 60 to 120 and 120 to 200.
    // An opacity of 0.06 is an alpha of 15.3, and 0.18 is 45.9; the tolerance of 1.5 allows for
    // rounding.
    EXPECT_NEAR(alphaAt(none, 30, 20), 0.06 * 255, 1.5);
    EXPECT_EQ(alphaAt(none, 90, 20), 0);
    EXPECT_NEAR(alphaAt(none, 160, 20), 0.06 * 255, 1.5);
    geometry->selected = 1;
    const QImage selected = render(tileOf(geometry, colors));
    EXPECT_NEAR(alphaAt(selected, 90, 20), 0.18 * 255, 1.5);
}

TEST(WaveformTilePixels, TrimEdgesOnlyBeyondHalfAMillisecond)
{
    WaveformColors colors = clearColors();
    colors.accent = Qt::white;
    auto geometry = flatGeometry(0);
    // 0.4 ms is under the half millisecond at which a trim counts, so no edge appears; the 1 ms
    // set next is over it.
    geometry->windowStart = 0.0004;
    EXPECT_EQ(alphaAt(render(tileOf(geometry, colors)), 0, 20), 0);
    geometry->windowStart = 0.001;
    geometry->windowEnd = 1.5;
    const QImage edges = render(tileOf(geometry, colors));
    // The start edge is at x 0.1, right at the image's border, and is held to a looser bound than
    // the end edge at x 150. x 100 lies between them and must stay clear.
    EXPECT_GT(alphaAt(edges, 0, 20), 100);
    EXPECT_GT(alphaAt(edges, 150, 20), 200);
    EXPECT_EQ(alphaAt(edges, 100, 20), 0);
}

TEST(WaveformTilePixels, DashedSliceMarkersAndGainLines)
{
    WaveformColors colors = clearColors();
    colors.marker = Qt::white;
    auto geometry = flatGeometry(0);
    // A boundary at 1.005 s falls on x 100.5, the middle of pixel column 100, so the marker can be
    // read from that one column.
    geometry->regions = {region(0, 0, 1.005), region(1, 1.005, 2.0, 12)};
    geometry->regionFactors = {1, 1};
    const QImage markers = render(tileOf(geometry, colors));
    // Marker at x 100.5: 3 on, 3 off from the top.
    EXPECT_GT(alphaAt(markers, 100, 1), 100);
    // Rows 1, 4 and 7 fall in the first dash (0 to 3), the gap (3 to 6) and the second dash (6 to
    // 9).
    EXPECT_EQ(alphaAt(markers, 100, 4), 0);
    EXPECT_GT(alphaAt(markers, 100, 7), 100);

    colors = clearColors();
    colors.line = Qt::white;
    const QImage lines = render(tileOf(geometry, colors));
    // +12 dB sits halfway up the upper half; slice 0 at 0 dB in the middle.
    EXPECT_GT(alphaAt(lines, 150, 25), 100);
    // Both region factors are 1, so the differing heights of the lines come from gainDB and not
    // from the factors.
    EXPECT_GT(alphaAt(lines, 50, 50), 100);
    EXPECT_EQ(alphaAt(lines, 150, 40), 0);
}

// Checks the two ways of drawing detail: single samples as dots joined by a line, and columns when
// many frames share a point.
TEST(WaveformTilePixels, DetailColumnsAndSampleDots)
{
    WaveformColors colors = clearColors();
    colors.bars = Qt::white;
    auto geometry = flatGeometry(0);
    auto detail = std::make_shared<WaveformTileDetail>();
    detail->rungWidth = 200;
    detail->slot = 3;
    // Frame i sits at x = 20 i, so x 20 is on a dot and x 10 is midway between two. The value 0.5
    // is a quarter of the height from the top, at y 25.
    detail->frameCount = 10; // 20 points a frame: dots
    detail->points = true;
    detail->first = 0;
    detail->lows = {-0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f};
    detail->highs = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    WaveformTile tile = tileOf(geometry, colors);
    tile.detail = detail;
    const QImage dots = render(tile);
    // The line runs through the tops between the dots; the dots span top to bottom.
    EXPECT_GT(alphaAt(dots, 10, 25), 50);
    EXPECT_EQ(alphaAt(dots, 10, 50), 0);
    EXPECT_GT(alphaAt(dots, 20, 50), 100);

    // The tile shares this detail object, so the changes show in the next render without a new
    // tile.
    detail->points = false;
    detail->frameCount = 100000;
    // Slots 3 points wide need 67 entries to cover 200 points, since 200 / 3 is 66.7. Each entry
    // then stands for about 1500 of the 100000 frames.
    detail->lows.assign(67, -0.5f);
    detail->highs.assign(67, 0.5f);
    const QImage columns = render(tile);
    // Columns 2 pt wide every 3 pt, from y 25 to 75.
    EXPECT_GT(alphaAt(columns, 0, 50), 200);
    EXPECT_EQ(alphaAt(columns, 2, 50), 0);
    EXPECT_GT(alphaAt(columns, 3, 50), 200);
    EXPECT_EQ(alphaAt(columns, 0, 20), 0);
}

// The second half renders the same colours with a real duration, which shows that the empty
// picture comes from the zero duration and not from a grid that is never visible.
TEST(WaveformTilePixels, EmptyOrZeroDurationDrawsNothing)
{
    WaveformColors colors = clearColors();
    colors.grid = Qt::white;
    auto geometry = flatGeometry(0.5f);
    geometry->duration = 0;
    EXPECT_EQ(alphaAt(render(tileOf(geometry, colors)), 0, 50), 0);
    geometry = flatGeometry(0.5f);
    EXPECT_GT(alphaAt(render(tileOf(geometry, colors)), 10, 50), 0); // the 0 dB grid line
}

// The gain is a product: the base factor, the factor of the slice at that time, and the fades that
// cover it. A fade contributes its progress from 0 to 1 raised to the curve's exponent.
TEST(WaveformGain, FactorFollowsSlicesAndFades)
{
    auto geometry = flatGeometry(0.5f);
    geometry->baseFactor = 0.5;
    geometry->fadeIn = 0.2;
    geometry->fadeInCurve = 1; // exponent 4
    auto slice = region(0, 1.0, 1.5);
    slice.fadeOut = 0.5;
    slice.fadeOutCurve = -1; // exponent 0.25
    geometry->regions = {slice};
    geometry->regionFactors = {2};
    WaveformGainCursor cursor(*geometry);
    // Halfway through the trim fade, 0.5 × 0.5^4 is 0.03125. Halfway through the slice's fade out,
    // 0.5 × 2 × 0.5^0.25 is about 0.841. One cursor answers all the cases, asked in rising order
    // of time.
    const struct {
        double t;
        double gain;
    } cases[] = {
        {0.1, 0.5 * std::pow(0.5, 4)},         // in the trim fade
        {0.5, 0.5},                            // no slice
        {1.25, 0.5 * 2 * std::pow(0.5, 0.25)}, // halfway through the slice's fade out
        {1.75, 0.5},                           // past the slice
    };
    for (const auto &c : cases)
        EXPECT_NEAR(cursor.gainFactor(c.t), c.gain, 1e-12) << c.t;
}

// Equality looks at the version numbers and at whether detail is present, not at the arrays. Code
// that changes the arrays must therefore change the version as well, or the old and new tiles
// still count as the same.
TEST(WaveformEquality, VersionsStandForTheArrays)
{
    WaveformColors colors = clearColors();
    const WaveformTile base = tileOf(flatGeometry(0.5f), colors);
    WaveformTile other = base;
    other.geometry = flatGeometry(0.9f);
    EXPECT_EQ(base, other);

    auto detailA = std::make_shared<WaveformTileDetail>();
    auto detailB = std::make_shared<WaveformTileDetail>();
    detailB->lows = {1};
    WaveformTile withA = base;
    withA.detail = detailA;
    WaveformTile withB = base;
    withB.detail = detailB;
    EXPECT_EQ(withA, withB);
    EXPECT_NE(withA, base); // presence counts, even at the same version
    withB.detailVersion = 3;
    EXPECT_NE(withA, withB);

    // Applies a single change to a copy of the base tile and tells whether the two now differ, so
    // each line below tests one field alone.
    const auto changed = [&](auto &&change) {
        WaveformTile tile = base;
        change(tile);
        return !(tile == base);
    };
    EXPECT_TRUE(changed([](WaveformTile &t) { t.displayFactor = 2; }));
    EXPECT_TRUE(changed([](WaveformTile &t) { t.colors.loopGridContrast = 0.5; }));
    EXPECT_TRUE(changed([](WaveformTile &t) { t.geometryVersion = 2; }));
    EXPECT_TRUE(changed([](WaveformTile &t) { t.upper = 201; }));
    EXPECT_TRUE(changed([](WaveformTile &t) { t.loopGrid = LoopGrid{}; }));
    WaveformTile gridded = base;
    gridded.loopGrid = LoopGrid{};
    WaveformTile finer = gridded;
    // Both tiles have a grid, so this compares the grids' contents and not just their presence.
    finer.loopGrid->level = EditorViewportMath::GridLevel::beat;
    EXPECT_NE(gridded, finer);

    LaneTile lane;
    lane.geometry = flatGeometry(0.5f);
    LaneTile laneOther = lane;
    laneOther.geometry = flatGeometry(0.1f);
    EXPECT_EQ(lane, laneOther);
    // A hover counts by its kind and, for markers, by its index: marker 2 differs from none and
    // from marker 3, and the two trim ends differ from each other.
    lane.hovered = EditorViewportMath::LaneHit::marker(2);
    EXPECT_NE(lane, laneOther);
    laneOther.hovered = EditorViewportMath::LaneHit::marker(3);
    EXPECT_NE(lane, laneOther);
    laneOther.hovered = EditorViewportMath::LaneHit::marker(2);
    EXPECT_EQ(lane, laneOther);
    lane.hovered = EditorViewportMath::LaneHit::trimStart();
    laneOther.hovered = EditorViewportMath::LaneHit::trimEnd();
    EXPECT_NE(lane, laneOther);

    const auto g1 = flatGeometry(0.5f);
    const auto g2 = flatGeometry(0.7f);
    // The highlight holds a plain pointer, so g1 and g2 must stay alive while it is in use.
    // Pointing it at other geometry with the rest unchanged leaves it equal.
    FadeHighlight highlight{FadeZoneKey{1, FadeZone::fadeIn}, 4, g1.get(), 200, 100, colors};
    FadeHighlight highlightOther = highlight;
    highlightOther.geometry = g2.get();
    EXPECT_EQ(highlight, highlightOther);
    highlightOther.colors.loopGridContrast = 0.9;
    EXPECT_NE(highlight, highlightOther);
}

TEST(WaveformFadeHighlight, OnlyAnExistingHotFade)
{
    auto geometry = flatGeometry(0.5f);
    auto slice = region(0, 0, 1);
    slice.fadeIn = 0.5;
    geometry->regions = {slice};
    // No hot fade gives an empty curve, and so does a key naming slice 5, which does not exist.
    // For slice 0 the fade of 0.5 s runs from x 0 to 50.
    FadeHighlight highlight{std::nullopt, 1, geometry.get(), 200, 100, clearColors()};
    EXPECT_TRUE(highlight.curve(0, 200).isEmpty());
    highlight.hotFade = FadeZoneKey{0, FadeZone::fadeIn};
    const QPolygonF curve = highlight.curve(0, 200);
    ASSERT_FALSE(curve.isEmpty());
    EXPECT_DOUBLE_EQ(curve.front().x(), 0);
    EXPECT_DOUBLE_EQ(curve.back().x(), 50);
    highlight.hotFade = FadeZoneKey{5, FadeZone::fadeIn};
    EXPECT_TRUE(highlight.curve(0, 200).isEmpty());
    // A slice fade at the start of a long strip scrolled left of it stops 4 pt past the view.
    highlight.hotFade = FadeZoneKey{0, FadeZone::fadeIn};
    // At 20000 points for 2 s the fade would run to x 5000, so it is the view's right edge, 200 +
    // 4, that ends the curve.
    highlight.contentWidth = 20000;
    const QPolygonF far = highlight.curve(0, 200);
    ASSERT_FALSE(far.isEmpty());
    EXPECT_DOUBLE_EQ(far.back().x(), 204);
}

TEST(WaveformLanePixels, FlagsAndTheirHighlights)
{
    auto geometry = flatGeometry(0);
    geometry->windowStart = 0.5;
    geometry->windowEnd = 1.5;
    // The first slice ends at 0.5 s, the window's start, so its end shares x 50 with the trim
    // flag. The second runs from x 50 to 100.
    geometry->regions = {region(0, 0.3, 0.5), region(1, 0.5, 1)};
    LaneColors colors{Qt::black, Qt::black, Qt::transparent, Qt::red, Qt::green, Qt::transparent};
    LaneTile lane;
    lane.upper = 200;
    lane.geometryVersion = 1;
    lane.geometry = geometry;
    lane.contentWidth = 200;
    lane.colors = colors;
    // One glow cache serves all the draws below, so its count at the end covers the plain, hovered
    // and selected pictures together.
    GlowCache glows;
    const auto drawn = [&](const LaneTile &tile) {
        QImage image(200, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        tile.draw(painter, glows);
        return image;
    };
    // Trim flag I at x 50 in the accent; slice 2's flag at x 100 in the marker at half opacity
    // over the background.
    const QImage plain = drawn(lane);
    // The pixel is read 5 points left of the line, inside the flag and clear of the line itself.
    EXPECT_GT(qGreen(plain.pixel(50 - 5, 10)), 150);
    // The red channel can stand for the marker's opacity because the background under it is opaque
    // black: half of 255 is about 127, and the hovered flag's 0.75 gives about 191.
    const int half = qRed(plain.pixel(100 - 5, 10));
    EXPECT_NEAR(half, 127, 10);
    lane.hovered = EditorViewportMath::LaneHit::marker(1);
    EXPECT_NEAR(qRed(drawn(lane).pixel(100 - 5, 10)), 0.75 * 255, 10);
    // The hover is cleared first, so the full strength seen next comes from the selection alone.
    lane.hovered.reset();
    geometry->selected = 1;
    const QImage selected = drawn(lane);
    EXPECT_GT(qRed(selected.pixel(100 - 5, 10)), 245);
    // Of the three pictures only the selected one needs a glow, and it is blurred once.
    EXPECT_EQ(glows.blurCount(), 1);
}

} // namespace

} // namespace quillo::test
