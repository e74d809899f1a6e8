#include "app/MainWindow.h"
#include "design/Theme.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QTest>

#include "Shots.h"
#include <gtest/gtest.h>

#include <cmath>

// The editor's waveform: zoom 1, 64 and single samples, slices with fades and gains, the tempo
// grid, playing with the compressor's trail, dark and light, into $QUILLO_SHOTS_DIR as
// waveform-*.png.
namespace quillo {
namespace {

using test::waitUntil;
using Scheme = M8Theme::ColorScheme;

// A decaying chord, so the overview, the detail and single samples all show something.
std::vector<float> chordFrames(int rate, long frames)
{
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = std::exp(-1.5 * std::fmod(t, 1.0));
        const double value =
            envelope * (0.5 * std::sin(2 * M_PI * 110 * t) + 0.3 * std::sin(2 * M_PI * 277 * t));
        samples[static_cast<std::size_t>(i) * 2] = static_cast<float>(value);
        samples[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(0.8 * value);
    }
    return samples;
}

class WaveformScreenshots : public ::testing::Test
{
protected:
    WaveformScreenshots()
    {
        const QString path = shell.tree.path(QStringLiteral("chord.wav"));
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                             chordFrames(44100, 44100 * 4));
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
    }
    ~WaveformScreenshots() override
    {
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
        window.reset();
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    }

    static void drain()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    SampleEditorSheet *open()
    {
        const QString path = shell.tree.path(QStringLiteral("chord.wav"));
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        SampleEditorWindowController::shared().present(p);
        SampleEditorSheet *sheet = SampleEditorWindowController::shared().sheet();
        EXPECT_TRUE(waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        SampleEditorWindowController::shared().window()->resize(1100, 760);
        drain();
        return sheet;
    }

    // Waits for the detail tiles the view asked for, then saves the waveform.
    void shoot(SampleEditorSheet &sheet, const QString &name)
    {
        drain();
        sheet.waveform()->repaint();
        WaveformDetailLoader &loader = sheet.model().detailLoader();
        waitUntil([&] { return loader.runningCount() == 0 && loader.queued().empty(); }, 3000);
        drain();
        test::saveShot(sheet.waveform(), "waveform-" + name);
    }

    test::ShotShell shell;
    std::unique_ptr<MainWindow> window;
};

TEST_F(WaveformScreenshots, ZoomSlicesGridAndPlayback)
{
    for (const Scheme scheme : {Scheme::dark, Scheme::light}) {
        const QString look =
            scheme == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        SampleEditorSheet *sheet = open();
        SampleEditorViewModel &vm = sheet->model();
        SampleEditorWaveform &view = *sheet->waveform();
        vm.setTrimRange(0.25, 3.8);
        vm.setFadeIn(0.2);
        vm.setFadeOut(0.5);
        vm.setFadeOutCurve(-0.6);
        shoot(*sheet, "zoom1-" + look);

        for (const double at : {1.0, 1.7, 2.6})
            vm.addSliceMarker(at);
        vm.setSliceGain(1, 6);
        vm.setSliceGain(2, -9);
        vm.setSliceFadeIn(1, 0.3, 0.75, 1.45);
        vm.setSliceFadeInCurve(1, 0.7);
        vm.setSliceFadeOut(2, 0.25, 1.45, 2.35);
        vm.selectSliceKeepingZoom(1);
        shoot(*sheet, "slices-" + look);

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
        for (int i = 0; i < 200; ++i)
            levels.compressorTrail.push_back(
                {.bucket = 30 + i,
                 .reductionDB = static_cast<float>(12 + 10 * std::sin(i * 0.15))});
        vm.playback().updateTrails(levels, [](double seconds) { return seconds; });
        vm.playback().updateTime(2.0, 2.25);
        vm.playback().setPlaying(true);
        QTest::qWait(50);
        shoot(*sheet, "playing-trail-" + look);
        vm.playback().setPlaying(false);

        vm.viewport().setZoom(64);
        vm.viewport().scrollTo(1.0, 0.5, view.width());
        shoot(*sheet, "zoom64-" + look);
        vm.viewport().setZoom(vm.viewport().maximumZoom(view.width()));
        vm.viewport().scrollTo(1.0, 0.5, view.width());
        shoot(*sheet, "samples-" + look);

        vm.loader().revertToFileDefaults();
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
    }
}

} // namespace
} // namespace quillo
