#include "audio/EditorEngineTypes.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/SampleEditorWaveformRow.h"

#include "EditorShots.h"
#include <gtest/gtest.h>

// The sample editor's waveform row (IN with a slice selected, NORMALIZE, LEVEL zoomed, OUT with
// live meters) and the limiter popover open beside LIMIT, dark and light, at the MD and XL text
// sizes, into $QUILLO_SHOTS_DIR as editor-columns-*.png and editor-limiter-*.png.
namespace quillo {
namespace {

// One engine snapshot of a loud passage with the limiter working.
EngineLevels loudPassage()
{
    EngineLevels levels;
    levels.playing = true;
    levels.peakDB = -1.2f;
    levels.averageDB = -9.5f;
    levels.gainReductionDB = 3.4f;
    levels.meter.peakL = -1.2f;
    levels.meter.peakR = -2.6f;
    levels.meter.rmsL = -9.5f;
    levels.meter.rmsR = -11.f;
    levels.meter.truePeakMaxL = -0.3f;
    levels.meter.truePeakMaxR = -4.8f;
    levels.meter.momentaryLUFS = -8.7f;
    levels.meter.shortTermLUFS = -9.9f;
    levels.meter.integratedLUFS = -11.4f;
    return levels;
}

class EditorColumnsScreenshots : public test::EditorShotFixture
{
protected:
    EditorColumnsScreenshots() : EditorShotFixture({QStringLiteral("loop.wav")}) {}
};

TEST_F(EditorColumnsScreenshots, WaveformRowAndLimiterPopover)
{
    for (const test::EditorShotLook &look : test::kEditorShotLooks) {
        look.install();
        SampleEditorSheet *sheet = open();
        SampleEditorViewModel &vm = sheet->model();
        vm.slices().sliceEvenly(4);
        vm.slices().setSliceGain(1, -2.5);
        vm.selection().setSelectedSlice(1);
        vm.mutateProcessing([](SampleProcessing &p) {
            p.inputGainDB = 3;
            p.normalize = true;
            p.gainDB = -3.5;
            p.limit = true;
        });
        vm.viewport().setDisplayZoomDB(-6);
        vm.playback().apply(loudPassage(), 0.5, [](double seconds) { return seconds; });
        drain();
        const QString suffix = look.suffix();
        test::saveShot(sheet->waveformRow(), "editor-columns-" + suffix);

        sheet->setShowLimiter(true);
        drain();
        test::saveShot(editorWindow(), "editor-limiter-" + suffix);
        sheet->setShowLimiter(false);
        vm.loader().revertToFileDefaults();
        closeEditor();
    }
}

} // namespace
} // namespace quillo
