#include "app/MainWindow.h"
#include "audio/EditorEngineTypes.h"
#include "design/Theme.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWaveformRow.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFileInfo>

#include "Shots.h"
#include <gtest/gtest.h>

// The sample editor's waveform row (IN with a slice selected, NORMALIZE, LEVEL zoomed, OUT with
// live meters) and the limiter popover open beside LIMIT, dark and light, at the MD and XL text
// sizes, into $QUILLO_SHOTS_DIR as editor-columns-*.png and editor-limiter-*.png.
namespace quillo {
namespace {

using Scheme = M8Theme::ColorScheme;

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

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

TEST(EditorColumnsScreenshots, WaveformRowAndLimiterPopover)
{
    test::ShotShell shell;
    const QString path = shell.tree.path(QStringLiteral("loop.wav"));
    test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                         test::toneFrames(2, 44100, 44100 * 3));
    auto window = std::make_unique<MainWindow>(*shell.services);
    window->show();
    const struct {
        const char *name;
        Scheme scheme;
        M8Theme::TypeScale scale;
    } looks[] = {{"dark-md", Scheme::dark, M8Theme::TypeScale::md},
                 {"light-md", Scheme::light, M8Theme::TypeScale::md},
                 {"dark-xl", Scheme::dark, M8Theme::TypeScale::xl},
                 {"light-xl", Scheme::light, M8Theme::TypeScale::xl}};
    SampleEditorWindowController &controller = SampleEditorWindowController::shared();
    for (const auto &look : looks) {
        Theme::current().install(look.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 look.scale);
        SampleEditorPresentation inputs;
        inputs.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        inputs.player = &shell.browse->player();
        inputs.settings = &shell.settings;
        inputs.keys = shell.keyMap.get();
        controller.present(inputs);
        SampleEditorSheet *sheet = controller.sheet();
        ASSERT_TRUE(test::waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        controller.window()->resize(1100, 760);
        SampleEditorViewModel &vm = sheet->model();
        vm.sliceEvenly(4);
        vm.setSliceGain(1, -2.5);
        vm.selection().setSelectedSlice(1);
        vm.mutateProcessing([](SampleProcessing &p) {
            p.inputGainDB = 3;
            p.normalize = true;
            p.gainDB = -3.5;
            p.limit = true;
        });
        vm.viewport().setDisplayZoomDB(-6);
        vm.playback().apply(loudPassage(), 0.5, [](double seconds) { return seconds; });
        settle();
        const QString suffix = QString::fromLatin1(look.name);
        test::saveShot(sheet->waveformRow(), "editor-columns-" + suffix);

        sheet->setShowLimiter(true);
        settle();
        test::saveShot(controller.window(), "editor-limiter-" + suffix);
        sheet->setShowLimiter(false);
        vm.loader().revertToFileDefaults();
        controller.closeEditorWindow();
        settle();
    }
    window.reset();
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
