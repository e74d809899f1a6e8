#include "app/MainWindow.h"
#include "design/Theme.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFileInfo>

#include "Shots.h"
#include <gtest/gtest.h>

// The sample editor's OUTPUT page with COMP in BUS, TAPE in CLEAN and in LO-FI, dark and light,
// at the MD and XL text sizes, into $QUILLO_SHOTS_DIR as editor-output-*.png.
namespace quillo {
namespace {

using Scheme = M8Theme::ColorScheme;

struct OutputLook {
    const char *name;
    Scheme scheme;
    M8Theme::TypeScale scale;
};

const OutputLook kOutputLooks[] = {
    {"dark-md", Scheme::dark, M8Theme::TypeScale::md},
    {"light-md", Scheme::light, M8Theme::TypeScale::md},
    {"dark-xl", Scheme::dark, M8Theme::TypeScale::xl},
    {"light-xl", Scheme::light, M8Theme::TypeScale::xl},
};

class EditorOutputScreenshots : public ::testing::Test
{
protected:
    EditorOutputScreenshots()
    {
        path = shell.tree.path(QStringLiteral("pad.wav"));
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                             test::toneFrames(2, 44100, 44100));
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
    }
    ~EditorOutputScreenshots() override
    {
        SampleEditorWindowController::shared().closeEditorWindow();
        settle();
        window.reset();
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    SampleEditorSheet *openOutputPage()
    {
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        SampleEditorWindowController &controller = SampleEditorWindowController::shared();
        controller.present(p);
        SampleEditorSheet *sheet = controller.sheet();
        EXPECT_TRUE(test::waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        controller.window()->resize(1100, 760);
        sheet->model().selection().setPage(SampleEditorSelection::EditorPage::output);
        settle();
        return sheet;
    }

    test::ShotShell shell;
    QString path;
    std::unique_ptr<MainWindow> window;
};

TEST_F(EditorOutputScreenshots, OutputPage)
{
    for (const OutputLook &look : kOutputLooks) {
        Theme::current().install(look.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 look.scale);
        const QString suffix = QString::fromLatin1(look.name);
        SampleEditorSheet *sheet = openOutputPage();
        SampleEditorViewModel &vm = sheet->model();
        QWidget *editor = SampleEditorWindowController::shared().window();

        // COMP in BUS with a fixed make-up, TAPE off, the limiter on.
        vm.setCompressorEnabled(true);
        vm.setCompressorStyle(CompressorStyle::bus);
        vm.setCompressorThresholdDB(-24);
        vm.setCompressorMakeupDB(4.5);
        vm.setLimit(true);
        vm.setTapeEnabled(false);
        vm.setLoopWholeSample(false);
        test::saveShot(editor, "editor-output-bus-" + suffix);

        // COMP in CLEAN, TAPE in CLEAN.
        vm.setCompressorStyle(CompressorStyle::clean);
        vm.setCompressorMakeupDB(std::nullopt);
        vm.setTapeEnabled(true);
        vm.setTapeMode(TapeMode::clean);
        vm.setTapeBiasDB(-2.5);
        test::saveShot(editor, "editor-output-clean-" + suffix);

        // TAPE in LO-FI with its knobs, a loop too short for the wow.
        vm.setTapeMode(TapeMode::lofi);
        vm.setTapeWowFlutter(0.4);
        vm.setTapeHiss(0.2);
        vm.setLoopWholeSample(true);
        test::saveShot(editor, "editor-output-lofi-" + suffix);

        SampleEditorWindowController::shared().closeEditorWindow();
        settle();
    }
}

} // namespace
} // namespace quillo
