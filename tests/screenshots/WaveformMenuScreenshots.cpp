#include "app/MainWindow.h"
#include "design/Theme.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>

#include "Shots.h"
#include <gtest/gtest.h>

// The waveform's context menu open over a slice, dark and light, into $QUILLO_SHOTS_DIR as
// editor-waveform-menu-*.png.
namespace quillo {
namespace {

TEST(WaveformMenuScreenshots, ContextMenuOverASlice)
{
    test::ShotShell shell;
    const QString path = shell.tree.path(QStringLiteral("loop.wav"));
    test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                         test::toneFrames(2, 44100, 44100 * 3));
    auto window = std::make_unique<MainWindow>(*shell.services);
    window->show();
    for (const M8Theme::ColorScheme scheme :
         {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        SampleEditorWindowController &controller = SampleEditorWindowController::shared();
        controller.present(p);
        SampleEditorSheet *sheet = controller.sheet();
        ASSERT_TRUE(test::waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        controller.window()->resize(1100, 760);
        SampleEditorViewModel &vm = sheet->model();
        vm.addSliceMarker(0.5);
        vm.addSliceMarker(1.2);
        vm.toggleSliceReverse(1); // the hovered slice: its REVERSE item is ticked

        SampleEditorWaveform *view = sheet->waveform();
        const QPoint at(view->width() / 2, 80);
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         {});
        QApplication::sendEvent(view, &move);
        QContextMenuEvent open(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &open);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The window with the menu drawn where it opened.
        QWidget *editor = controller.window();
        QPixmap picture = editor->grab();
        {
            QPainter painter(&picture);
            painter.drawPixmap(editor->mapFromGlobal(menu->pos()), menu->grab());
        }
        const QString name =
            scheme == M8Theme::ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(picture.save(test::shotsFolder() + "/editor-waveform-menu-" + name + ".png"));
        menu->close();
        vm.loader().revertToFileDefaults();
        controller.closeEditorWindow();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    window.reset();
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
