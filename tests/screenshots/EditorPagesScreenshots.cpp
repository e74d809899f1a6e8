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

// The sample editor's SLICE page (markers, the selected slice and the slice list) and LOOP page
// (M8 LOOP, a sample loop, tempo and preview), dark and light, at the MD and XL text sizes,
// into $QUILLO_SHOTS_DIR as editor-slice-*.png and editor-loop-*.png.
namespace quillo {
namespace {

struct PageShotLook {
    const char *name;
    M8Theme::ColorScheme scheme;
    M8Theme::TypeScale scale;
};

const PageShotLook kPageShotLooks[] = {
    {"dark-md", M8Theme::ColorScheme::dark, M8Theme::TypeScale::md},
    {"light-md", M8Theme::ColorScheme::light, M8Theme::TypeScale::md},
    {"dark-xl", M8Theme::ColorScheme::dark, M8Theme::TypeScale::xl},
    {"light-xl", M8Theme::ColorScheme::light, M8Theme::TypeScale::xl},
};

class EditorPagesScreenshots : public ::testing::Test
{
protected:
    EditorPagesScreenshots()
    {
        path = shell.tree.path(QStringLiteral("break.wav"));
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                             test::toneFrames(2, 44100, 44100 * 4));
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
    }
    ~EditorPagesScreenshots() override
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

    SampleEditorSheet *openSheet()
    {
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        SampleEditorWindowController::shared().present(p);
        SampleEditorSheet *sheet = SampleEditorWindowController::shared().sheet();
        EXPECT_TRUE(test::waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        SampleEditorWindowController::shared().window()->resize(1100, 860);
        settle();
        return sheet;
    }

    QString path;
    test::ShotShell shell;
    std::unique_ptr<MainWindow> window;
};

TEST_F(EditorPagesScreenshots, SliceAndLoopPages)
{
    using Page = SampleEditorSelection::EditorPage;
    for (const PageShotLook &look : kPageShotLooks) {
        Theme::current().install(look.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 look.scale);
        SampleEditorSheet *sheet = openSheet();
        SampleEditorViewModel &vm = sheet->model();
        const QString suffix = QString::fromLatin1(look.name);

        sheet->viewSettings().setShowSliceList(true);
        vm.selection().setPage(Page::slice);
        vm.sliceEvenly(6);
        vm.selection().selectSlice(2);
        vm.setSliceGain(2, -4.5);
        settle();
        test::saveShot(SampleEditorWindowController::shared().window(), "editor-slice-" + suffix);

        vm.clearSlices();
        vm.selection().setPage(Page::loop);
        vm.mutateProcessing([](SampleProcessing &p) {
            p.loopRegion = SampleLoopRegion{0.5, 1.25};
        });
        vm.setLoopBars(2);
        settle();
        test::saveShot(SampleEditorWindowController::shared().window(),
                       "editor-loop-region-" + suffix);
        vm.setLoopWholeSample(true);
        vm.setMetronome(true);
        settle();
        test::saveShot(SampleEditorWindowController::shared().window(), "editor-loop-" + suffix);

        vm.selection().setPage(Page::trim);
        settle();
        test::saveShot(SampleEditorWindowController::shared().window(),
                       "editor-trim-grid-" + suffix);
        vm.loader().revertToFileDefaults();
        SampleEditorWindowController::shared().closeEditorWindow();
        settle();
    }
}

} // namespace
} // namespace quillo
