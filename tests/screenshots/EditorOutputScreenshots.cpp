#include "EditorShots.h"
#include <gtest/gtest.h>

// The sample editor's OUTPUT page with COMP in BUS, TAPE in CLEAN and in LO-FI, dark and light,
// at the MD and XL text sizes, into $QUILLO_SHOTS_DIR as editor-output-*.png.
namespace quillo {
namespace {

class EditorOutputScreenshots : public test::EditorShotFixture
{
protected:
    EditorOutputScreenshots() : EditorShotFixture({QStringLiteral("pad.wav")}, 1) {}

    SampleEditorSheet *openOutputPage()
    {
        SampleEditorSheet *sheet = open();
        sheet->model().selection().setPage(SampleEditorSelection::EditorPage::output);
        drain();
        return sheet;
    }
};

TEST_F(EditorOutputScreenshots, OutputPage)
{
    for (const test::EditorShotLook &look : test::kEditorShotLooks) {
        look.install();
        const QString suffix = look.suffix();
        SampleEditorSheet *sheet = openOutputPage();
        SampleEditorViewModel &vm = sheet->model();
        QWidget *editor = editorWindow();

        // COMP in BUS with a fixed make-up, TAPE off, the limiter on.
        vm.dynamics().setCompressorEnabled(true);
        vm.dynamics().setCompressorStyle(CompressorStyle::bus);
        vm.dynamics().setCompressorThresholdDB(-24);
        vm.dynamics().setCompressorMakeupDB(4.5);
        vm.dynamics().setLimit(true);
        vm.dynamics().setTapeEnabled(false);
        vm.setLoopWholeSample(false);
        test::saveShot(editor, "editor-output-bus-" + suffix);

        // COMP in CLEAN, TAPE in CLEAN.
        vm.dynamics().setCompressorStyle(CompressorStyle::clean);
        vm.dynamics().setCompressorMakeupDB(std::nullopt);
        vm.dynamics().setTapeEnabled(true);
        vm.dynamics().setTapeMode(TapeMode::clean);
        vm.dynamics().setTapeBiasDB(-2.5);
        test::saveShot(editor, "editor-output-clean-" + suffix);

        // TAPE in LO-FI with its knobs, a loop too short for the wow.
        vm.dynamics().setTapeMode(TapeMode::lofi);
        vm.dynamics().setTapeWowFlutter(0.4);
        vm.dynamics().setTapeHiss(0.2);
        vm.setLoopWholeSample(true);
        test::saveShot(editor, "editor-output-lofi-" + suffix);

        closeEditor();
    }
}

} // namespace
} // namespace quillo
