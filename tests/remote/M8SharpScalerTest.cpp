#include "remote/M8SharpScaler.h"

#include "support/Wait.h"

#include <QPainter>

#include "M8TestScreens.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace quillo {
namespace {

using test::FakeFrameSource;

// What the scale stands for, in two steps: nearest-neighbour enlargement by whole factors, then a
// linear shrink to the target.
QImage twoStepReference(const QImage &source, QSize target, QSize factors)
{
    const QImage enlarged =
        source.scaled(source.width() * factors.width(), source.height() * factors.height(),
                      Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage out(target, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(target)), enlarged);
    return out;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Per colour channel.
Difference channelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                const int channelA = int((lineA[x] >> shift) & 0xFF);
                const int channelB = int((lineB[x] >> shift) & 0xFF);
                largest = std::max(largest, std::abs(channelA - channelB));
                sum += std::abs(channelA - channelB);
            }
        }
    }
    return {largest, sum / (4.0 * a.width() * a.height())};
}

TEST(M8SharpScalerTest, MatchesNearestEnlargementThenLinearShrink)
{
    struct Case {
        const char *name;
        QSize source;
        QSize target;
        QSize factors;
    };
    const Case cases[] = {
        {"window 700 x 500", {320, 240}, {700, 500}, {3, 3}},
        {"half size", {320, 240}, {160, 120}, {1, 1}},
        {"same size", {480, 320}, {480, 320}, {1, 1}},
        {"whole factors", {320, 240}, {960, 720}, {3, 3}},
        {"uneven factors", {320, 240}, {1440, 960}, {5, 4}},
        {"laptop", {480, 320}, {1366, 911}, {3, 3}},
        {"just over whole", {320, 240}, {641, 481}, {3, 3}},
        {"smaller than the screen", {480, 320}, {301, 199}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M8SharpScaler::factors(c.source, c.target), c.factors);
        const QImage source = test::noiseScreen(c.source);
        const QImage scaled = M8SharpScaler::scale(source, c.target);
        ASSERT_EQ(scaled.size(), c.target);
        ASSERT_EQ(scaled.format(), QImage::Format_RGB32);
        // QPainter's bilinear fetch keeps fewer fraction bits than the scaler's weights.
        const Difference difference =
            channelDifference(scaled, twoStepReference(source, c.target, c.factors));
        EXPECT_LE(difference.largest, 8);
        EXPECT_LE(difference.mean, 1.5);
    }
}

TEST(M8SharpScalerTest, WholeFactorsAndSameSizeCopyPixelsExactly)
{
    const QImage source = test::noiseScreen({320, 240});
    EXPECT_EQ(M8SharpScaler::scale(source, {320, 240}), source);
    EXPECT_EQ(M8SharpScaler::scale(source, {960, 720}),
              source.scaled(960, 720, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    EXPECT_EQ(M8SharpScaler::scale(source, {1280, 720}),
              source.scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Stripes of distinct colours whose neighbours alternate red 0 and 255, so any blend shows in red.
// At two target pixels per M8 pixel or more, every target column must copy one source column or,
// at a block edge, blend two neighbours, and no edge may be smeared over more than one target
// column. The same for rows.
TEST(M8SharpScalerTest, BlendsOnlyOnePixelAtEachBlockEdge)
{
    const auto stripe = [](int index) {
        return qRgb(index % 2 ? 255 : 0, index & 0xFF, index >> 8);
    };
    const auto copiedFrom = [&](QRgb pixel) {
        const int index = qGreen(pixel) + 256 * qBlue(pixel);
        return stripe(index) == (pixel | 0xFF000000u) ? index : -1;
    };
    const QSize source(320, 240);
    for (const QSize target : {QSize(700, 500), QSize(1366, 911), QSize(641, 481)}) {
        for (const bool columns : {true, false}) {
            SCOPED_TRACE(testing::Message() << target.width() << (columns ? " columns" : " rows"));
            const int length = columns ? source.width() : source.height();
            const int targetLength = columns ? target.width() : target.height();
            QImage stripes(source, QImage::Format_RGB32);
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width(); ++x)
                    stripes.setPixel(x, y, stripe(columns ? x : y));
            const QImage scaled = M8SharpScaler::scale(stripes, target);

            std::vector<int> copied; // source index per target pixel, -1 where blended
            copied.reserve(std::size_t(targetLength));
            for (int i = 0; i < targetLength; ++i)
                copied.push_back(copiedFrom(scaled.pixel(columns ? i : 0, columns ? 0 : i)));
            int previous = -1;
            for (int i = 0; i < targetLength; ++i) {
                const int from = copied[std::size_t(i)];
                if (from >= 0) {
                    EXPECT_TRUE(from == previous || from == previous + 1) << "at " << i;
                    previous = from;
                    continue;
                }
                ASSERT_GT(i, 0);
                ASSERT_LT(i + 1, targetLength);
                EXPECT_GE(copied[std::size_t(i - 1)], 0) << "two blended in a row at " << i;
                EXPECT_EQ(copied[std::size_t(i + 1)], copied[std::size_t(i - 1)] + 1)
                    << "a blend not between neighbours at " << i;
            }
            EXPECT_EQ(previous, length - 1);
        }
    }
}

// The scale pixel by pixel, the plain way: per axis the target pixel's centre in the image
// enlarged by the whole factor, read linearly between its two enlarged neighbours with the weight
// in 256ths, rounded; columns first, then rows.
QImage plainSharpScale(const QImage &source, QSize target)
{
    struct Sample {
        int from;
        int to;
        std::uint32_t weight;
    };
    const auto axis = [](int length, int targetLength) {
        const std::int64_t factor = std::max(1, (targetLength + length - 1) / length);
        const std::int64_t enlarged = length * factor;
        std::vector<Sample> samples;
        for (std::int64_t x = 0; x < targetLength; ++x) {
            // u = (x + 0.5) * enlarged / targetLength - 0.5 = numerator / (2 * targetLength)
            const std::int64_t numerator = (2 * x + 1) * enlarged - targetLength;
            const std::int64_t denominator = 2 * std::int64_t(targetLength);
            std::int64_t index = numerator / denominator;
            std::int64_t weight =
                ((numerator % denominator) * 256 * 2 + denominator) / (2 * denominator);
            if (index >= enlarged - 1) {
                index = enlarged - 1;
                weight = 0;
            }
            samples.push_back({int(index / factor), int(std::min(index + 1, enlarged - 1) / factor),
                               std::uint32_t(weight)});
        }
        return samples;
    };
    const auto mix = [](QRgb p, QRgb q, std::uint32_t weight) {
        QRgb out = 0;
        for (int shift : {0, 8, 16, 24}) {
            const std::uint32_t a = (p >> shift) & 0xFF;
            const std::uint32_t b = (q >> shift) & 0xFF;
            out |= ((a * (256 - weight) + b * weight + 128) >> 8) << shift;
        }
        return out;
    };
    const std::vector<Sample> columns = axis(source.width(), target.width());
    const std::vector<Sample> rows = axis(source.height(), target.height());
    QImage out(target, QImage::Format_RGB32);
    for (int y = 0; y < target.height(); ++y) {
        const Sample &row = rows[std::size_t(y)];
        const auto *top = reinterpret_cast<const QRgb *>(source.constScanLine(row.from));
        const auto *bottom = reinterpret_cast<const QRgb *>(source.constScanLine(row.to));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            const Sample &column = columns[std::size_t(x)];
            line[x] = mix(mix(top[column.from], top[column.to], column.weight),
                          mix(bottom[column.from], bottom[column.to], column.weight), row.weight);
        }
    }
    return out;
}

// The scaler's tables, its four-pixel kernels and its row copies against the plain scale: every
// pixel equal, at window sizes with edges on one axis, both or none, odd widths whose last pixels
// fall outside a whole four, and below the screen's size.
TEST(M8SharpScalerTest, EqualsThePlainScalePixelForPixel)
{
    const QSize sizes[][2] = {
        {{320, 240}, {1450, 822}}, {{480, 320}, {1440, 960}}, {{480, 320}, {1366, 911}},
        {{320, 240}, {700, 500}},  {{320, 240}, {641, 481}},  {{320, 240}, {960, 723}},
        {{320, 240}, {1283, 720}}, {{480, 320}, {577, 389}},  {{320, 240}, {160, 120}},
        {{480, 320}, {301, 199}},  {{320, 240}, {3, 2}},      {{320, 240}, {1, 1}},
        {{7, 5}, {30, 11}},        {{320, 240}, {320, 240}},
    };
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0].width() << "x" << size[0].height() << " -> "
                                        << size[1].width() << "x" << size[1].height());
        const QImage source = test::noiseScreen(size[0]);
        const QImage plain = plainSharpScale(source, size[1]);
        EXPECT_EQ(M8SharpScaler::scale(source, size[1]), plain);
        // A plan runs again into a target it wrote before.
        M8SharpScaler::Plan plan(size[0], size[1]);
        QImage target(size[1], QImage::Format_RGB32);
        target.fill(Qt::magenta);
        plan.run(test::noiseScreen(size[0], 9), target);
        plan.run(source, target);
        EXPECT_EQ(target, plain);
    }
}

TEST(M8SharpScalerTest, HalfSizeAveragesEachTwoByTwoBlock)
{
    QImage checkers(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            checkers.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    const QImage scaled = M8SharpScaler::scale(checkers, {160, 120});
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_NEAR(qRed(scaled.pixel(x, y)), 128, 1) << x << "," << y;
}

// The scaler's thread, collected frames and counts.
class ScalerRun
{
public:
    ScalerRun()
    {
        scaler.setOnFrame([this](const QImage &frame, std::uint32_t background, QSize source,
                                 const QRegion &changed) {
            // A copy only: a frame held on to would make the scaler draw the next one elsewhere.
            frames.push_back({frame.size(), frame.constBits(), background, source, changed,
                              keepPictures ? frame.copy() : QImage()});
        });
    }

    struct Frame {
        QSize size;
        const uchar *bits;
        std::uint32_t background;
        QSize source;
        QRegion changed;
        QImage picture; // with keepPictures
    };

    M8SharpScaler scaler;
    bool keepPictures = false;
    std::vector<Frame> frames;
};

TEST(M8SharpScalerTest, RendersOnlyChangedScreensUnlessForcedOnItsOwnThread)
{
    ScalerRun run;
    auto source = std::make_shared<FakeFrameSource>(test::trackerScreen({480, 320}), 0x203040);

    run.scaler.request(source, 96, 64, false);
    ASSERT_TRUE(test::waitUntil([&] { return run.frames.size() == 1; }));
    EXPECT_EQ(source->threadName(), QStringLiteral("quillo.main.remote-scaler"));
    EXPECT_EQ(run.frames[0].size, QSize(96, 64));
    EXPECT_EQ(run.frames[0].background, 0x203040u);
    EXPECT_EQ(run.frames[0].source, QSize(480, 320));

    // Nothing changed: the framebuffer is asked, nothing is drawn.
    run.scaler.request(source, 96, 64, false);
    ASSERT_TRUE(test::waitUntil([&] { return source->calls() == 2; }));
    // Forced: the last image of this framebuffer is drawn again, at the new size.
    run.scaler.request(source, 48, 32, true);
    ASSERT_TRUE(test::waitUntil([&] { return run.frames.size() == 2; }));
    EXPECT_EQ(run.frames[1].size, QSize(48, 32));
    // A later unforced request does not cancel a force still waiting.
    run.scaler.request(source, 48, 32, true);
    run.scaler.request(source, 48, 32, false);
    ASSERT_TRUE(test::waitUntil([&] { return run.frames.size() == 3; }));

    // Forced, but another framebuffer that has never given an image: nothing to draw.
    auto other = std::make_shared<FakeFrameSource>(test::trackerScreen({320, 240}));
    other->makeImage();
    run.scaler.request(other, 48, 32, true);
    ASSERT_TRUE(test::waitUntil([&] { return other->calls() == 2; }));
    // Its next change is drawn.
    other->markDirty();
    run.scaler.request(other, 48, 32, false);
    ASSERT_TRUE(test::waitUntil([&] { return run.frames.size() == 4; }));
    EXPECT_EQ(run.frames[3].source, QSize(320, 240));
    EXPECT_EQ(run.scaler.renderCount(), 4);
}

TEST(M8SharpScalerTest, RequestsDuringAFrameInFlightCollapseIntoOneRender)
{
    ScalerRun run;
    auto source = std::make_shared<FakeFrameSource>(test::trackerScreen({320, 240}));
    const auto spinUntil = [](const std::function<bool()> &condition) {
        // The GUI thread must not run its event loop here: that would deliver the frame.
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kEventWaitMs);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return condition();
    };

    run.scaler.request(source, 64, 48, false);
    ASSERT_TRUE(spinUntil([&] { return run.scaler.wanted().inFlight; }));
    for (int i = 0; i < 5; ++i) {
        source->markDirty();
        run.scaler.request(source, 64, 48, false);
    }
    ASSERT_TRUE(spinUntil([&] { return run.scaler.wanted().waiting; }));
    EXPECT_EQ(run.scaler.renderCount(), 1);
    EXPECT_EQ(source->calls(), 1);

    ASSERT_TRUE(test::waitUntil([&] { return run.frames.size() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return !run.scaler.wanted().inFlight; }));
    EXPECT_EQ(run.scaler.renderCount(), 2);
    EXPECT_FALSE(run.scaler.wanted().waiting);
}

TEST(M8SharpScalerTest, TwoSurfacesAlternateUntilTheSizeChanges)
{
    ScalerRun run;
    auto source = std::make_shared<FakeFrameSource>(test::trackerScreen({320, 240}));
    const auto frameAt = [&](int width, int height) {
        source->markDirty();
        const std::size_t count = run.frames.size();
        run.scaler.request(source, width, height, false);
        EXPECT_TRUE(test::waitUntil([&] { return run.frames.size() == count + 1; }));
        return run.frames.back().bits;
    };

    const uchar *first = frameAt(700, 500);
    const uchar *second = frameAt(700, 500);
    EXPECT_NE(first, second);
    EXPECT_EQ(frameAt(700, 500), first);
    EXPECT_EQ(frameAt(700, 500), second);
    EXPECT_EQ(run.frames.back().size, QSize(700, 500));
    frameAt(1400, 1000);
    EXPECT_EQ(run.frames.back().size, QSize(1400, 1000));
}

} // namespace
} // namespace quillo

namespace quillo {
namespace {

// Full-width bands of `image`'s rows that differ from `before`'s.
QRegion differingRows(const QImage &before, const QImage &image)
{
    QRegion rows;
    for (int y = 0; y < image.height(); ++y) {
        if (std::memcmp(before.constScanLine(y), image.constScanLine(y),
                        std::size_t(image.bytesPerLine())) != 0)
            rows += QRect(0, y, image.width(), 1);
    }
    return rows;
}

// Unforced, each of the two surfaces is brought up to date from the screen it showed two frames
// ago, and a frame tells only the rows that differ from the frame before it: every frame still
// equals a whole scale of its screen, and what it tells covers every changed pixel and little
// else. Forced, or at a new size, a frame is whole.
TEST(M8SharpScalerTest, AFrameRewritesAndTellsOnlyTheRowsThatChanged)
{
    ScalerRun run;
    run.keepPictures = true;
    const QSize size(1450, 822);
    const QImage first = test::noiseScreen({320, 240});
    auto source = std::make_shared<FakeFrameSource>(first);
    // The screen with source rows `rows` from another noise.
    const auto withRows = [](const QImage &screen, std::initializer_list<int> rows, quint32 seed) {
        const QImage other = test::noiseScreen(screen.size(), seed);
        QImage out = screen.copy();
        for (int row : rows)
            std::memcpy(out.scanLine(row), other.constScanLine(row),
                        std::size_t(out.bytesPerLine()));
        return out;
    };
    // Target rows around source rows `rows`, a row of blending either side.
    const auto around = [](std::initializer_list<int> rows, QSize at = {1450, 822}) {
        QRegion bands;
        for (int row : rows) {
            const int top = row * at.height() / 240 - 1;
            const int bottom = ((row + 1) * at.height() + 239) / 240 + 1;
            bands += QRect(0, top, at.width(), bottom - top);
        }
        return bands;
    };
    const auto frameOf = [&](const QImage &screen, bool force, QSize at) {
        const std::size_t count = run.frames.size();
        source->paint(screen);
        run.scaler.request(source, at.width(), at.height(), force);
        EXPECT_TRUE(test::waitUntil([&] { return run.frames.size() == count + 1; }));
        const ScalerRun::Frame &frame = run.frames.back();
        EXPECT_EQ(frame.picture, M8SharpScaler::scale(screen, at));
        return frame;
    };
    const QRect whole(QPoint(0, 0), size);

    EXPECT_EQ(frameOf(first, false, size).changed, QRegion(whole));
    const QImage second = withRows(first, {10}, 2);
    const QImage third = withRows(second, {100, 101, 239}, 3);
    const QImage fourth = withRows(third, {10}, 8); // row 10 as in the first screen again
    const QImage fifth = withRows(fourth, {0, 120}, 5);
    const struct {
        const QImage &screen;
        QRegion around;
    } steps[] = {
        {second, around({10})}, {third, around({100, 101, 239})}, {fourth, around({10})},
        {fourth, QRegion()},    {fifth, around({0, 120})},
    };
    QImage before = run.frames.back().picture;
    for (const auto &step : steps) {
        SCOPED_TRACE(testing::Message() << "frame " << run.frames.size());
        const ScalerRun::Frame frame = frameOf(step.screen, false, size);
        EXPECT_EQ(differingRows(before, frame.picture).subtracted(frame.changed), QRegion());
        EXPECT_EQ(frame.changed.subtracted(step.around), QRegion());
        EXPECT_EQ(frame.changed.isEmpty(), step.around.isEmpty());
        before = frame.picture;
    }

    EXPECT_EQ(frameOf(fifth, true, size).changed, QRegion(whole));
    const ScalerRun::Frame resized = frameOf(withRows(fifth, {7}, 6), false, {700, 500});
    EXPECT_EQ(resized.changed, QRegion(0, 0, 700, 500));
    const QRegion changed = frameOf(withRows(fifth, {8}, 6), false, {700, 500}).changed;
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.subtracted(around({7, 8}, {700, 500})), QRegion());
}

} // namespace
} // namespace quillo
