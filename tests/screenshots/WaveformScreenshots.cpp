/*
 * Takes one synthetic stereo sound through a series of editor states and saves the waveform after
 * each, for every look. The states build on one another: trim and fades, then slices, the grid,
 * playback with a compressor trail, and finally two closer zooms. The edits are reverted before
 * the editor closes, so the next look starts from the plain file.
 */
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "support/Wait.h"

#include <QTest>

#include "EditorShots.h"
#include <gtest/gtest.h>

#include <cmath>

// The editor's waveform: zoom 1, 64 and single samples, slices with fades and gains, the tempo
// grid, playing with the compressor's trail, dark and light, into $QUILLO_SHOTS_DIR as
// waveform-*.png.
namespace quillo {
namespace {

using test::waitUntil;

// A decaying chord, so the overview, the detail and single samples all show something.
std::vector<float> chordFrames(int rate, long frames)
{
    // Two interleaved channels: frame i occupies entries 2i and 2i + 1.
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Restarts at full level every second and falls to about 0.22 by its end; at t = 1.5 it is
        // exp(-0.75), about 0.47.
        const double envelope = std::exp(-1.5 * std::fmod(t, 1.0));
        // The two amplitudes add up to at most 0.8, so the sum stays within full scale.
        const double value =
            envelope * (0.5 * std::sin(2 * M_PI * 110 * t) + 0.3 * std::sin(2 * M_PI * 277 * t));
        samples[static_cast<std::size_t>(i) * 2] = static_cast<float>(value);
        samples[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(0.8 * value);
    }
    return samples;
}

class WaveformScreenshots : public test::EditorShotFixture
{
protected:
    WaveformScreenshots()
        : EditorShotFixture({QStringLiteral("chord.wav")}, chordFrames(44100, 44100 * 4))
    {}

    // Waits for the detail tiles the view asked for, then saves the waveform.
    void shoot(SampleEditorSheet &sheet, const QString &name)
    {
        // The order matters: pending events are handled, the repaint makes the view ask for its
        // tiles, and only then can an idle loader mean that they are done. The second drain lets
        // the view take in the results before the picture.
        drain();
        sheet.waveform()->repaint();
        WaveformDetailLoader &loader = sheet.model().detailLoader();
        // Both conditions are needed, since tiles may still be queued while none is running. A
        // timeout is reported, but the picture is saved anyway.
        EXPECT_TRUE(
            waitUntil([&] { return loader.runningCount() == 0 && loader.queued().empty(); }));
        drain();
        test::saveShot(sheet.waveform(), "waveform-" + name);
    }
};

TEST_F(WaveformScreenshots, ZoomSlicesGridAndPlayback)
{
    for (const test::EditorShotLook &scheme : test::kEditorShotSchemes) {
        scheme.install();
        const QString look = scheme.suffix();
        SampleEditorSheet *sheet = open();
        SampleEditorViewModel &vm = sheet->model();
        SampleEditorWaveform &view = *sheet->waveform();
        vm.trim().setTrimRange(0.25, 3.8);
        vm.trim().setFadeIn(0.2);
        vm.trim().setFadeOut(0.5);
        vm.trim().setFadeOutCurve(-0.6);
        shoot(*sheet, "zoom1-" + look);

        for (const double at : {1.0, 1.7, 2.6})
            vm.slices().addSliceMarker(at);
        vm.slices().setSliceGain(1, 6);
        vm.slices().setSliceGain(2, -9);
        // The last two numbers are the slice's bounds counted from the trim start at 0.25: the
        // markers at 1.0 and 1.7 give 0.75 and 1.45. Slice 0 is the part before the first marker.
        vm.slices().setSliceFadeIn(1, 0.3, 0.75, 1.45);
        vm.slices().setSliceFadeInCurve(1, 0.7);
        vm.slices().setSliceFadeOut(2, 0.25, 1.45, 2.35);
        vm.zoom().selectSliceKeepingZoom(1);
        shoot(*sheet, "slices-" + look);

        // Works on a copy, so the inputs not changed here keep their values.
        WaveformViewInputs inputs = view.inputs();
        inputs.gridSwitch = SampleEditorViewModel::GridSwitch::on;
        inputs.thresholdDB = -12;
        view.setInputs(inputs);
        shoot(*sheet, "grid-" + look);

        vm.mutateProcessing(
            [](SampleProcessing &recipe) { recipe.compressor = CompressorSettings{}; });
        EngineLevels levels;
        levels.trailEpoch = 1;
        levels.trailBucketSeconds = 0.01;
        // Buckets 30 to 229 at 0.01 s each run from 0.3 s to 2.3 s, with the reduction swinging
        // between 2 and 22 dB.
        for (int i = 0; i < 200; ++i)
            levels.compressorTrail.push_back(
                {.bucket = 30 + i,
                 .reductionDB = static_cast<float>(12 + 10 * std::sin(i * 0.15))});
        vm.playback().updateTrails(levels, [](double seconds) { return seconds; });
        // The two times differ by the trim start, 2.0 + 0.25 = 2.25.
        vm.playback().updateTime(2.0, 2.25);
        vm.playback().setPlaying(true);
        view.playheadFrame(); // the line where the transport reported
        shoot(*sheet, "playing-trail-" + look);
        vm.playback().setPlaying(false);

        vm.viewport().setZoom(64);
        vm.viewport().scrollTo(1.0, 0.5, view.width());
        shoot(*sheet, "zoom64-" + look);
        // The limit depends on the view's width, so it is asked for rather than fixed.
        vm.viewport().setZoom(vm.viewport().maximumZoom(view.width()));
        vm.viewport().scrollTo(1.0, 0.5, view.width());
        shoot(*sheet, "samples-" + look);

        vm.loader().revertToFileDefaults();
        closeEditor();
    }
}

} // namespace
} // namespace quillo
