/*
 * Checks that the output readouts and the limiter's bars repaint no more than a new reading
 * changes, and that such partial repaints leave the right picture. A playback object carries the
 * readings to the widgets, and the event loop is run after each change so that pending paints
 * happen at once. An event filter records the painted regions. For the picture, a widget with a
 * long history of readings is compared, pixel for pixel, with a new one given only the last
 * reading.
 */
#include "editor/ui/EditorMeterViews.h"

#include "audio/EditorEngineTypes.h"
#include "design/Theme.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/SampleLimiterPanel.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace quillo::test {

namespace {

// The regions the widgets it watches are told to paint, in order.
class PaintRegions : public QObject
{
public:
    std::vector<std::pair<QObject *, QRegion>> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted.emplace_back(watched, static_cast<QPaintEvent *>(event)->region());
        // Lets the event go on to the widget, which must still paint.
        return false;
    }
};

// Derives the right channel to be quieter than the left: 1 dB in RMS and 0.5 dB in true peak. A
// case therefore moves the louder channel by the number it passes.
SampleEditorMeter meterReading(float rms, float truePeak, float integrated, float shortTerm)
{
    SampleEditorMeter meter;
    meter.peakL = meter.peakR = truePeak - 1;
    meter.rmsL = rms;
    meter.rmsR = rms - 1;
    meter.truePeakMaxL = truePeak;
    meter.truePeakMaxR = truePeak - 0.5f;
    meter.integratedLUFS = integrated;
    meter.shortTermLUFS = shortTerm;
    meter.momentaryLUFS = shortTerm;
    return meter;
}

// The output readouts side by side in one window, fed by a playback that plays.
struct Readouts {
    // Declared before the window, so that the window and the readouts it owns are destroyed first,
    // while the playback they were built on still exists.
    SampleEditorPlayback playback;
    QWidget window;
    SamplePeakReadout *peak = nullptr;
    SampleLoudnessReadout *loudness = nullptr;

    Readouts()
    {
        playback.setPlaying(true);
        playback.setMeter(meterReading(-20, -6, -18, -14));
        // The editor's ground, on which every tone shows.
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, m8Palette().bg1);
        window.setPalette(ground);
        window.setAutoFillBackground(true);
        peak = new SamplePeakReadout(
            playback, [] {}, &window);
        loudness = new SampleLoudnessReadout(playback, &window);
        peak->setGeometry(0, 0, 120, peak->sizeHint().height());
        loudness->setGeometry(0, 40, 120, loudness->sizeHint().height());
        window.resize(120, 80);
        window.show();
        // Gets the first full paint done here; left pending, it would be recorded as part of the
        // first case.
        QCoreApplication::processEvents();
    }
};

// What the window shows: its backing store, as the ticks left it.
QImage shown(QWidget &window)
{
    // Grabs the window from the screen. QWidget::grab would render the widgets afresh and so hide
    // pixels that a partial repaint left stale.
    return window.screen()->grabWindow(window.winId()).toImage();
}

} // namespace

// A new reading repaints only the rows whose text changed; the rows keep their help.
TEST(EditorMeterViewsTest, ReadingRepaintsOnlyTheRowsWhoseTextChanged)
{
    Readouts readouts;
    SamplePeakReadout &peak = *readouts.peak;
    SampleLoudnessReadout &loudness = *readouts.loudness;
    const QRect peakTop = peak.truePeakRow().toAlignedRect();
    const QRect peakBottom =
        QRect(0, peakTop.height(), peak.width(), peak.height()).intersected(peak.rect());
    // The LUFS row takes the pixel between the two lines.
    const int loudnessLine = loudness.height() / 2 + 1;
    // The cases run in order on the same readouts, and each region is the difference from the case
    // before. The range in the lower loudness row follows the true peak but not the integrated
    // loudness: from -6 to -5 against -14 it goes from 8.0 to 9.0. In the last case -21.01, -5.01
    // and -17.01 round to the texts already shown, so nothing may be painted.
    struct Case {
        const char *name;
        SampleEditorMeter reading;
        QRegion peakRegion;
        QRegion loudnessRegion;
    };
    const std::vector<Case> cases = {
        {"RMS alone", meterReading(-21, -6, -18, -14), peakBottom, {}},
        {"true peak: TP, and DR below LUFS", meterReading(-21, -5, -18, -14), peakTop,
         QRegion(0, loudnessLine, loudness.width(), loudness.height() - loudnessLine)},
        {"integrated loudness alone",
         meterReading(-21, -5, -17, -14),
         {},
         QRegion(0, 0, loudness.width(), loudnessLine)},
        {"nothing shown changes", meterReading(-21.01f, -5.01f, -17.01f, -14), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaintRegions paints;
        peak.installEventFilter(&paints);
        loudness.installEventFilter(&paints);
        readouts.playback.setMeter(c.reading);
        QCoreApplication::processEvents();
        QRegion peakPainted;
        QRegion loudnessPainted;
        // A widget may be painted in several pieces, so its regions are united before they are
        // compared.
        for (const auto &[widget, region] : paints.painted)
            (widget == &peak ? peakPainted : loudnessPainted) += region;
        EXPECT_EQ(peakPainted, c.peakRegion);
        EXPECT_EQ(loudnessPainted, c.loudnessRegion);
        peak.removeEventFilter(&paints);
        loudness.removeEventFilter(&paints);
    }
}

// Texts drawn again from what the readouts keep look as a fresh readout draws them.
TEST(EditorMeterViewsTest, RepaintedReadoutsLookAsFreshOnes)
{
    Readouts moving;
    // Leaves the readouts with a history of many texts of different lengths and signs, so that
    // leftovers from an earlier one would show.
    for (int tick = 0; tick < 40; ++tick) {
        moving.playback.setMeter(
            meterReading(-30 + tick * 0.7f, -12 + tick * 0.3f, -20 + tick * 0.1f, -16));
        QCoreApplication::processEvents();
    }
    // The first reading comes back as the third, so a text is also drawn again after others have
    // replaced it.
    const std::vector<SampleEditorMeter> readings = {
        meterReading(-20, -6, -18, -14), meterReading(-25.3f, -1, -12.5f, -14),
        meterReading(-20, -6, -18, -14),
        meterReading(-160, 3.5f, -40, -60), // the true peak past full scale: another tone
    };
    for (const SampleEditorMeter &reading : readings) {
        moving.playback.setMeter(reading);
        QCoreApplication::processEvents();
        Readouts fresh;
        fresh.playback.setMeter(reading);
        QCoreApplication::processEvents();
        const QImage movingPicture = shown(moving.window);
        // Two failed grabs would be equal and the test would pass without comparing anything.
        ASSERT_FALSE(movingPicture.isNull());
        EXPECT_EQ(movingPicture, shown(fresh.window));
    }
}

// The limiter's bars repaint only the rows where a bar's end or the ceiling line moved, and
// look as fresh bars do after any run of readings.
TEST(EditorMeterViewsTest, LimiterBarsRepaintOnlyTheRowsThatMoved)
{
    // Rebuilds the same small window for the moving and the fresh bars. The playback again comes
    // first, so that it outlives the window and the bars it owns.
    struct Bars {
        SampleEditorPlayback playback;
        QWidget window;
        SampleLimiterBars *bars = new SampleLimiterBars(playback, &window);

        Bars()
        {
            playback.setPlaying(true);
            bars->setGeometry(0, 0, 40, int(SampleLimiterPanel::kMeterHeight));
            window.resize(40, bars->height());
            window.show();
            QCoreApplication::processEvents();
        }
        void show(float peakDB, float reductionDB, double ceilingDB)
        {
            EngineLevels levels;
            levels.playing = true;
            levels.peakDB = peakDB;
            levels.gainReductionDB = reductionDB;
            playback.apply(levels, 0, [](double seconds) { return seconds; });
            bars->setCeilingDB(ceilingDB);
            // Paints now, so that one call of show() leads to one paint event and the count below
            // holds.
            QCoreApplication::processEvents();
        }
    };
    Bars moving;
    moving.show(-6, 2, -0.3);
    // Moves both bars and, from tick 20 on, the ceiling line: the peak climbs from -12 to about
    // -1.3, the reduction cycles through 0 to 5.4, and the ceiling drops from -5.0 to -5.9.
    for (int tick = 0; tick < 30; ++tick)
        moving.show(-12 + tick * 0.37f, tick % 7 * 0.9f, tick < 20 ? -0.3 : -3 - tick * 0.1);

    PaintRegions paints;
    moving.bars->installEventFilter(&paints);
    moving.show(-3, 1.5, -4);
    // A nudge of 0.1 dB on both bars with the ceiling unchanged; only this paint is measured.
    moving.show(-3.1f, 1.6f, -4);
    moving.bars->removeEventFilter(&paints);
    ASSERT_EQ(paints.painted.size(), 2U);
    const QRegion &nudged = paints.painted[1].second;
    // The rectangles of a QRegion do not overlap, so their areas can be added.
    qsizetype area = 0;
    for (const QRect &rect : nudged)
        area += qsizetype(rect.width()) * rect.height();
    EXPECT_GT(area, 0);
    // Under a tenth of the widget, where a full repaint would cover it entirely.
    EXPECT_LT(area, moving.bars->width() * moving.bars->height() / 10);

    // The last two readings go past the ends of the scale of 0 to -12 dB: first no bars, then full
    // ones with the ceiling at the very bottom.
    for (const auto &[peak, reduction, ceiling] :
         {std::tuple(-3.1f, 1.6f, -4.0), std::tuple(-40.f, 0.f, -0.3),
          std::tuple(2.f, 14.f, -12.0)}) {
        moving.show(peak, reduction, ceiling);
        Bars fresh;
        fresh.show(peak, reduction, ceiling);
        EXPECT_EQ(shown(moving.window), shown(fresh.window));
    }
}

} // namespace quillo::test
