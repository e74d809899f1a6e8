/*
 * For each look, marks slices in a loop, opens the waveform's context menu with synthetic mouse
 * events and saves one picture of the editor window with the menu painted on top. The edits are
 * reverted and the editor closed at the end of each round, so the next one begins with an unsliced
 * file.
 */
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include "EditorShots.h"
#include <gtest/gtest.h>

// The waveform's context menu open over a slice, dark and light, into $QUILLO_SHOTS_DIR as
// editor-waveform-menu-*.png.
namespace quillo {
namespace {

class WaveformMenuScreenshots : public test::EditorShotFixture
{
protected:
    WaveformMenuScreenshots() : EditorShotFixture({QStringLiteral("loop.wav")}) {}
};

TEST_F(WaveformMenuScreenshots, ContextMenuOverASlice)
{
    for (const test::EditorShotLook &scheme : test::kEditorShotSchemes) {
        scheme.install();
        SampleEditorSheet *sheet = open();
        SampleEditorViewModel &vm = sheet->model();
        vm.slices().addSliceMarker(0.5);
        vm.slices().addSliceMarker(1.2);
        vm.slices().toggleSliceReverse(1); // the hovered slice: its REVERSE item is ticked

        SampleEditorWaveform *view = sheet->waveform();
        const QPoint at(view->width() / 2, 80);
        // The pointer moves to the spot first, so the view has a hovered slice by the time the
        // menu is requested at the same point.
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         {});
        QApplication::sendEvent(view, &move);
        QContextMenuEvent open(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &open);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Fatal, because the menu is dereferenced below.
        ASSERT_TRUE(menu);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The window with the menu drawn where it opened.
        QWidget *editor = editorWindow();
        // Grabbing a widget renders only that widget and its children, while a popup menu is a
        // window of its own. It is therefore grabbed separately and painted in, its screen
        // position mapped to editor coordinates.
        QPixmap picture = editor->grab();
        {
            // The inner block ends the painter before the pixmap is saved.
            QPainter painter(&picture);
            painter.drawPixmap(editor->mapFromGlobal(menu->pos()), menu->grab());
        }
        EXPECT_TRUE(picture.save(test::shotsFolder() + "/editor-waveform-menu-" + scheme.suffix() +
                                 ".png"));
        menu->close();
        vm.loader().revertToFileDefaults();
        closeEditor();
    }
}

} // namespace
} // namespace quillo
