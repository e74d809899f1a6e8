#include "EditorShots.h"
#include <gtest/gtest.h>

// The sample editor's SLICE page (markers, the selected slice and the slice list) and LOOP page
// (M8 LOOP, a sample loop, tempo and preview), dark and light, at the MD and XL text sizes,
// into $QUILLO_SHOTS_DIR as editor-slice-*.png and editor-loop-*.png.
namespace quillo {
namespace {

class EditorPagesScreenshots : public test::EditorShotFixture
{
protected:
    EditorPagesScreenshots() : EditorShotFixture({QStringLiteral("break.wav")}, 4, {1100, 860}) {}
};

TEST_F(EditorPagesScreenshots, SliceAndLoopPages)
{
    using Page = SampleEditorSelection::EditorPage;
    for (const test::EditorShotLook &look : test::kEditorShotLooks) {
        look.install();
        SampleEditorSheet *sheet = open();
        SampleEditorViewModel &vm = sheet->model();
        const QString suffix = look.suffix();

        sheet->viewSettings().setShowSliceList(true);
        vm.selection().setPage(Page::slice);
        vm.slices().sliceEvenly(6);
        vm.selection().selectSlice(2);
        vm.slices().setSliceGain(2, -4.5);
        drain();
        test::saveShot(editorWindow(), "editor-slice-" + suffix);

        vm.slices().clearSlices();
        vm.selection().setPage(Page::loop);
        vm.mutateProcessing([](SampleProcessing &p) {
            p.loopRegion = SampleLoopRegion{0.5, 1.25};
        });
        vm.setLoopBars(2);
        drain();
        test::saveShot(editorWindow(), "editor-loop-region-" + suffix);
        vm.setLoopWholeSample(true);
        vm.setMetronome(true);
        drain();
        test::saveShot(editorWindow(), "editor-loop-" + suffix);

        vm.selection().setPage(Page::trim);
        drain();
        test::saveShot(editorWindow(), "editor-trim-grid-" + suffix);
        vm.loader().revertToFileDefaults();
        closeEditor();
    }
}

} // namespace
} // namespace quillo
