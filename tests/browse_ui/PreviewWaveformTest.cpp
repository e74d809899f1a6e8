// The sample preview's waveform strip: bars, glow, sizing and the playhead over a real player.
#include "browse/ui/PreviewWaveform.h"

#include "audio/AudioPlayerService.h"
#include "core/Clock.h"
#include "design/Theme.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "../audio/FilePlayback.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sndfile.h>

namespace quillo {
namespace previewwaveform {
namespace {

// Bar i takes barWidth + spacing points, and totalWidth counts the gap after the last bar too. Ten
// default bars make 30 wide, while their drawn bounds end at 29. The two colours differ so a test
// can tell a kept bar from a dimmed one by its pixel.
WaveformBars bars(std::vector<float> peaks, double barWidth = 2, double spacing = 1)
{
    WaveformBars result;
    result.peaks = std::move(peaks);
    result.barWidth = barWidth;
    result.spacing = spacing;
    result.totalWidth = double(result.peaks.size()) * (barWidth + spacing);
    result.totalHeight = 72;
    result.activeColor = QColor(255, 160, 0);
    result.inactiveColor = QColor(40, 40, 40);
    return result;
}

// Works out where bar i belongs apart from the code under test. A bar is at least 1 high and
// centred on the given height: a peak of 0.5 is 0.5 * 72 = 36 high and starts at y = 18 when the
// height is 72.
QRectF barRect(const WaveformBars &b, std::size_t i, double height)
{
    const double h = std::max(double(b.peaks[i]) * b.totalHeight, 1.0);
    return {double(i) * (b.barWidth + b.spacing), (height - h) / 2, b.barWidth, h};
}

TEST(WaveformBarsTest, SilenceIsARowOfOnePointBarsCentredOnTheCanvas)
{
    // The canvas height of 80 differs from the bars' totalHeight of 72, so this also shows that
    // centring goes by the canvas: (80 - 1) / 2 = 39.5.
    const WaveformBars silent = bars(std::vector<float>(10, 0.0f));
    const WaveformBars::Paths paths = silent.paths(80);
    EXPECT_EQ(paths.inside.boundingRect(), QRectF(0, 39.5, 10 * 3 - 1, 1));
    EXPECT_TRUE(paths.outside.isEmpty());
    EXPECT_TRUE(paths.loud.isEmpty());
}

TEST(WaveformBarsTest, FullPeaksFillTheHeightAndOnlyPeaksAboveSixTenthsGlow)
{
    // Bars 1 and 2 sit on either side of the limit. As a double, 0.6f is slightly more than 0.6,
    // so comparing the peak with a double 0.6 would wrongly count bar 1 as loud.
    const WaveformBars b = bars({1.0f, 0.6f, 0.6001f, 0.3f});
    const WaveformBars::Paths paths = b.paths(72);
    EXPECT_EQ(barRect(b, 0, 72).height(), 72);
    EXPECT_EQ(paths.inside.boundingRect(), QRectF(0, 0, 4 * 3 - 1, 72));
    EXPECT_TRUE(paths.loud.contains(barRect(b, 0, 72).center()));
    EXPECT_FALSE(paths.loud.contains(barRect(b, 1, 72).center())) << "0.6 is not loud";
    EXPECT_TRUE(paths.loud.contains(barRect(b, 2, 72).center()));
    EXPECT_FALSE(paths.loud.contains(barRect(b, 3, 72).center()));
}

// Bar centres at 1/12, 4/12, 7/12 and 10/12 of the width.
TEST(WaveformBarsTest, BothTrimRatiosAreNeededToDimTheBarsOutsideThem)
{
    // Whether a bar is kept goes by its centre. With 0.25 to 0.75, centres 4/12 and 7/12 are in,
    // while 1/12 and 10/12 are out. The inclusive case puts the bounds exactly on the two middle
    // centres.
    const struct {
        const char *name;
        std::optional<double> start;
        std::optional<double> end;
        std::vector<bool> kept;
    } cases[] = {
        {"no trim", std::nullopt, std::nullopt, {true, true, true, true}},
        {"start only", 0.5, std::nullopt, {true, true, true, true}},
        {"end only", std::nullopt, 0.5, {true, true, true, true}},
        {"both", 0.25, 0.75, {false, true, true, false}},
        {"bounds are inclusive", 4.0 / 12, 7.0 / 12, {false, true, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Full peaks make every bar loud enough to glow, so a bar missing from the loud path can
        // be missing only because of the trim.
        WaveformBars b = bars({1.0f, 1.0f, 1.0f, 1.0f});
        b.trimStartRatio = c.start;
        b.trimEndRatio = c.end;
        const WaveformBars::Paths paths = b.paths(72);
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            const QPointF centre = barRect(b, i, 72).center();
            EXPECT_EQ(paths.inside.contains(centre), c.kept[i]) << i;
            EXPECT_EQ(paths.loud.contains(centre), c.kept[i]) << i << ": dimmed bars never glow";
            EXPECT_EQ(paths.outside.contains(centre), !c.kept[i]) << i;
        }
    }
}

// Drawn for real: a loud bar throws a glow into the gap beside it, a quiet one does not; a dimmed
// bar takes the inactive colour.
TEST(WaveformBarsTest, LoudBarsGlowInTheirGapAndDimmedBarsTakeTheInactiveColour)
{
    // Bars start at x = 0, 16 and 32 in a width of 48, with centres at ratios of about 0.04, 0.38
    // and 0.71. An end of 0.6 dims the third bar alone. The start of 0 is needed because one ratio
    // without the other trims nothing.
    WaveformBars b = bars({0.9f, 0.5f, 0.9f}, 4, 12);
    b.trimStartRatio = 0;
    b.trimEndRatio = 0.6;
    QImage canvas(int(b.totalWidth), 72, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    GlowCache glows;
    {
        // The inner scope ends the painter, so drawing is finished before the canvas is read.
        QPainter painter(&canvas);
        b.paint(painter, 72, glows);
    }
    const auto alphaRightOf = [&](std::size_t i) {
        // Reads one pixel past the bar's right edge at mid-height: x = 5, 21 and 37. The 12-point
        // gaps keep the first bar's glow from reaching the second reading.
        return qAlpha(canvas.pixel(int(barRect(b, i, 72).right()) + 1, 36));
    };
    EXPECT_GT(alphaRightOf(0), 0) << "glow beside the loud bar";
    EXPECT_EQ(alphaRightOf(1), 0) << "nothing beside the quiet bar";
    EXPECT_EQ(alphaRightOf(2), 0) << "a dimmed bar does not glow";
    // QColor made from a pixel value drops the alpha, so this compares the colour alone.
    EXPECT_EQ(QColor(canvas.pixel(barRect(b, 0, 72).center().toPoint())), b.activeColor);
    EXPECT_EQ(QColor(canvas.pixel(barRect(b, 2, 72).center().toPoint())), b.inactiveColor);
    EXPECT_EQ(glows.blurCount(), 1);
}

TEST(PreviewBarSizingTest, AboutOneBarPerThreePointsOfWholePointWidth)
{
    // The target is a third of the width but at least 24, so 60 wide gives 24 and not 20. Each bar
    // then gets its share less a 1-point gap, in whole points and at least 1: 300 / 50 - 1 = 5.
    // The needed width leaves out the last gap: 50 * 6 - 1 = 299.
    const struct {
        const char *name;
        std::size_t peaks;
        double width;
        std::size_t bars;
        double barWidth;
        double needed;
    } cases[] = {
        {"narrow area still asks for 24 bars", 24, 60, 24, 1, 47},
        {"512 peaks reduced to a third of 300", 512, 300, 100, 2, 299},
        {"fewer peaks than the target kept", 50, 300, 50, 5, 299},
        {"too narrow: bars stay 1 wide and overflow", 24, 10, 24, 1, 47},
        {"not a width: the least target", 512, std::numeric_limits<double>::quiet_NaN(), 24, 1, 47},
        {"no peaks", 0, 300, 0, 300, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleWaveform waveform;
        waveform.peaks.assign(c.peaks, 0.5f);
        const PreviewBarSizing sizing = PreviewBarSizing::of(waveform, c.width);
        EXPECT_EQ(sizing.peaks.size(), c.bars);
        EXPECT_EQ(sizing.barWidth, c.barWidth);
        EXPECT_EQ(sizing.neededWidth, c.needed);
    }
}

TEST(PreviewBarSizingTest, ReductionKeepsTheLargestPeakOfEachBin)
{
    // 512 peaks into 100 bars is about five per bin. Averaging would flatten the single 1.0, and
    // overlapping bins would show it twice, so both the maximum and its count are checked.
    SampleWaveform waveform;
    waveform.peaks.assign(512, 0.1f);
    waveform.peaks[301] = 1.0f;
    const PreviewBarSizing sizing = PreviewBarSizing::of(waveform, 300);
    ASSERT_EQ(sizing.peaks.size(), 100u);
    EXPECT_EQ(*std::max_element(sizing.peaks.begin(), sizing.peaks.end()), 1.0f);
    EXPECT_EQ(std::count(sizing.peaks.begin(), sizing.peaks.end(), 1.0f), 1);
}

TEST(SamplePreviewLocatorTest, TheLineFollowsThisFileAndStaysWithinTheStrip)
{
    const QString file = QStringLiteral("/s/kick.wav");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For a strip 300 wide, x is time / duration * 300, held between 0 and 298: 1 s of 2 gives
    // 150, and 2 s gives 300, which is cut to 298. No value means no line at all, unlike 0, which
    // draws it at the left edge.
    const struct {
        const char *name;
        SamplePreviewLocator::PlayerState player;
        std::optional<QString> url;
        double duration;
        std::optional<double> x;
    } cases[] = {
        {"stopped", {false, std::nullopt, 0}, file, 2, std::nullopt},
        {"paused on this file", {false, file, 1}, file, 2, std::nullopt},
        {"another file plays", {true, QStringLiteral("/s/snare.wav"), 1}, file, 2, std::nullopt},
        {"no file shown", {true, file, 1}, std::nullopt, 2, std::nullopt},
        {"start", {true, file, 0}, file, 2, 0.0},
        {"half way", {true, file, 1}, file, 2, 150.0},
        {"the end", {true, file, 2}, file, 2, 298.0},
        {"past the end", {true, file, 9}, file, 2, 298.0},
        {"before the start", {true, file, -1}, file, 2, 0.0},
        {"no duration", {true, file, 1}, file, 0, 0.0},
        {"time not a number", {true, file, nan}, file, 2, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SamplePreviewLocator::offset(c.player, c.url, c.duration, 300), c.x);
    }
}

// Records the areas each paint of a widget covers.
class PaintRecorder : public QObject
{
public:
    // Nothing has to remove the filter: Qt drops it when the recorder is destroyed.
    explicit PaintRecorder(QWidget &widget) { widget.installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    // Returning false lets the widget go on to handle the event, so recording does not stop it
    // from painting.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// The strip over a real player on a pulled stream: two one-second tones.
class PreviewWaveformTest : public ::testing::Test
{
protected:
    PreviewWaveformTest()
    {
        // The checks here are EXPECT because ASSERT returns from its function, which a constructor
        // does not allow.
        for (const QString &file : {kick, snare})
            EXPECT_TRUE(test::writeSoundFile(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                             test::toneFrames(1, 44100, 44100)));
        // Peaks of 0.7 are above the 0.6 limit, so the strip's bars are loud ones. The duration of
        // 1 matches the tone files and the length given to setSource.
        SampleWaveform overview;
        overview.peaks.assign(512, 0.7f);
        overview.durationSeconds = 1;
        strip.setWaveform(overview);
        strip.resize(300, int(PreviewWaveform::kHeight));
        strip.setSource(kick, 1.0);
        strip.show();
        settle();
    }
    // Handles events twice, so that work queued during the first pass, such as a repaint, gets its
    // turn before a test looks.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The order of these members matters: the paths need the tree, the player needs the clock and
    // the strip needs the player. They are destroyed in reverse, so the strip goes before the
    // player it points to.
    test::TestTree tree;
    QString kick = tree.path(QStringLiteral("kick.wav"));
    QString snare = tree.path(QStringLiteral("snare.wav"));
    ManualClock clock;
    AudioPlayerService player{test::pulledStreams(), clock};
    PreviewWaveform strip{&player};
};

TEST_F(PreviewWaveformTest, ThePlayheadRepaintsOnlyTheStripsItLeavesAndEnters)
{
    EXPECT_EQ(strip.locatorOffset(), std::nullopt);
    EXPECT_EQ(strip.sizing().peaks.size(), 100u);
    EXPECT_EQ(strip.barImageCount(), 1);

    player.play(kick);
    ASSERT_TRUE(player.isPlaying());
    EXPECT_EQ(strip.locatorOffset(), 0.0);
    // Lets the repaint for the line's first appearance happen before the recorder is there, or it
    // would be counted with the seek's.
    settle();

    PaintRecorder recorder(strip);
    player.seek(0.5);
    // The expected place comes from the player's own state instead of a fixed 150. It must be
    // beyond 100 so that the strip left and the strip entered lie well apart.
    const std::optional<double> moved =
        SamplePreviewLocator::offset(SamplePreviewLocator::of(player), kick, 1.0, 300);
    ASSERT_TRUE(moved && *moved > 100) << player.playbackTime();
    EXPECT_EQ(strip.locatorOffset(), moved);
    settle();
    EXPECT_GT(recorder.paints, 0);
    // The strip around the line at 0 may reach past the widget's edge, where nothing is painted,
    // hence the cut to the widget's rectangle.
    EXPECT_EQ(recorder.painted,
              (QRegion(strip.locatorStrip(0)) + strip.locatorStrip(*moved)) & strip.rect());
    EXPECT_LT(recorder.painted.boundingRect().width(), 300);
    EXPECT_EQ(strip.barImageCount(), 1) << "the bars come from their image";

    // The line is drawn in warn over the bars.
    const QImage shot = strip.grab().toImage();
    EXPECT_EQ(shot.pixel(int(*moved) + 1, 2), Theme::current().m8Palette().warn.rgb());

    // No events are handled between these calls and the checks: the offset has to follow the
    // player at once, not at the next paint.
    player.play(snare);
    EXPECT_EQ(strip.locatorOffset(), std::nullopt) << "another file plays";
    player.play(kick);
    EXPECT_EQ(strip.locatorOffset(), 0.0);
    player.stop();
    EXPECT_EQ(strip.locatorOffset(), std::nullopt);

    // The locator alone answers 0 for a file without a duration; it is the strip that turns this
    // into no line.
    strip.setSource(kick, 0);
    player.play(kick);
    EXPECT_EQ(strip.locatorOffset(), std::nullopt) << "no duration, no playhead";
}

TEST_F(PreviewWaveformTest, TheBarImageIsRemadeForANewSizeOverviewOrTheme)
{
    // repaint() paints before it returns, so the count is up to date without handling events. Each
    // step below changes one thing, and the count rises by one or stays.
    const auto repaint = [&] {
        strip.repaint();
        return strip.barImageCount();
    };
    EXPECT_EQ(repaint(), 1);
    strip.resize(240, int(PreviewWaveform::kHeight));
    EXPECT_EQ(repaint(), 2);
    EXPECT_EQ(strip.sizing().peaks.size(), 80u);
    // 40 peaks are fewer than the target of 80 for this width, so the new image comes from the new
    // overview and not from a new size.
    SampleWaveform other;
    other.peaks.assign(40, 1.0f);
    strip.setWaveform(other);
    EXPECT_EQ(repaint(), 3);
    strip.setWaveform(other);
    EXPECT_EQ(repaint(), 3) << "the same overview keeps its image";
    // The signal is sent with the theme itself unchanged: the signal alone must drop the image.
    Q_EMIT Theme::current().changed();
    EXPECT_EQ(repaint(), 4);
}

TEST_F(PreviewWaveformTest, LoadingThenBarsElseADimmedRectangle)
{
    const auto centre = [&] {
        return strip.grab().toImage().pixel(strip.width() / 2, strip.height() / 2);
    };
    const M8Theme::Palette &palette = Theme::current().m8Palette();

    strip.setWaveform(std::nullopt);
    strip.setLoading(true);
    EXPECT_TRUE(strip.isLoading());
    strip.setLoading(false);
    EXPECT_FALSE(strip.isLoading());
    QColor dim = palette.lcdDim;
    // The opacity multiplies the alpha the colour already has. The expected pixel is then blended
    // by a painter over the window's background, since a see-through colour cannot be compared
    // directly.
    dim.setAlphaF(float(dim.alphaF() * PreviewWaveform::kDimOpacity));
    QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
    // The window's own background lies under the strip.
    expected.fill(strip.palette().color(strip.backgroundRole()));
    {
        QPainter painter(&expected);
        painter.fillRect(0, 0, 1, 1, dim);
    }
    EXPECT_EQ(centre(), expected.pixel(0, 0));

    SampleWaveform loud;
    loud.peaks.assign(100, 1.0f);
    // Loading is left on while the overview arrives, so it is the overview that ends the loading
    // state, not a call to setLoading.
    strip.setLoading(true);
    strip.setWaveform(loud);
    EXPECT_FALSE(strip.isLoading()) << "an overview in hand shows even while loading";
    // The middle of the strip falls on a bar and not in a gap: 100 bars across 300 start every 3
    // points, so bar 50 starts at x = 150.
    EXPECT_EQ(centre(), Theme::current().m8Accent().rgb());
}

} // namespace
} // namespace previewwaveform
} // namespace quillo
