#include "design/components/M8ConfirmDialog.h"
#include "editor/ui/EditorRenderProgress.h"

#include <QTest>

#include "EditorShots.h"
#include <gtest/gtest.h>

// The sample editor window: the TRIM page fresh and with a saved edit, a render in progress and
// the replace question, dark and light, at the MD and XL text sizes, into $QUILLO_SHOTS_DIR as
// editor-*.png.
namespace quillo {
namespace {

class EditorScreenshots : public test::EditorShotFixture
{
protected:
    EditorScreenshots()
        : EditorShotFixture({QStringLiteral("kick.wav"), QStringLiteral("snare.wav")})
    {}
};

TEST_F(EditorScreenshots, TrimPage)
{
    for (const test::EditorShotLook &look : test::kEditorShotLooks) {
        look.install();
        SampleEditorSheet *sheet = open(QStringLiteral("kick.wav"));
        test::saveShot(editorWindow(), "editor-trim-fresh-" + look.suffix());

        // An edit saved and reopened: SAVED EDIT and RESET ALL show.
        SampleEditorViewModel &vm = sheet->model();
        vm.trim().setTrimRange(0.4, 2.2);
        vm.trim().setFadeIn(0.15);
        vm.trim().setFadeOutCurve(-0.5);
        vm.trim().setReverse(true);
        ASSERT_TRUE(sheet->saveOpenEditNow());
        closeEditor();
        sheet = open(QStringLiteral("kick.wav"));
        test::saveShot(editorWindow(), "editor-trim-saved-" + look.suffix());

        // A render under way shows its progress in the footer.
        sheet->renderProgress().receive(0.42); // the picture waits for the bar's fill to get there
        test::saveShot(editorWindow(), "editor-rendering-" + look.suffix());
        sheet->renderProgress().receive(std::nullopt);

        // Another sample asks before it replaces this one.
        bool answered = false;
        controller().open(presentation(QStringLiteral("snare.wav")).identity,
                          [&answered](bool) { answered = true; });
        M8ConfirmDialog *question = controller().askDialog();
        ASSERT_TRUE(question);
        drain();
        test::saveShot(question, "editor-replace-question-" + look.suffix());
        Q_EMIT question->cancelled();
        EXPECT_TRUE(answered);
        sheet->model().loader().revertToFileDefaults();
        closeEditor();
    }
}

} // namespace
} // namespace quillo
