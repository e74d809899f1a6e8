#include "editor/ui/SampleEditorMIDILearn.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIWindow.h"
#include "support/FakeMIDIInput.h"

#include <QPainter>

#include "EditorShots.h"
#include <gtest/gtest.h>

// MIDI learn in the sample editor: learning with the Fade in knob selected (the strip, the
// outlines, the dimmed parts), and the MIDI window beside the editor, dark and light, at the MD
// and XL text sizes, into $QUILLO_SHOTS_DIR as editor-midi-*.png.
namespace quillo {
namespace {

class EditorMIDIScreenshots : public test::EditorShotFixture
{
protected:
    EditorMIDIScreenshots() : EditorShotFixture({QStringLiteral("kick.wav")})
    {
        inputs.names = {QStringLiteral("Faderfox EC4")};
        MIDIBinding curve;
        curve.source = {0, MIDISource::Kind::cc, 21};
        curve.controlID = QStringLiteral("trim.fadeIn.curve");
        MIDIBinding zoom;
        zoom.source = {0, MIDISource::Kind::note, 36};
        zoom.controlID = QStringLiteral("action.editor.zoomIn");
        shell.midiStore->setBindings({curve, zoom});
    }
    // The editor uses the hub: it closes before the hub goes.
    ~EditorMIDIScreenshots() override { closeEditor(); }

    void completePresentation(SampleEditorPresentation &p) override
    {
        p.midiStore = shell.midiStore.get();
        p.midiHub = &hub;
    }

    test::FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
};

TEST_F(EditorMIDIScreenshots, LearningAndTheMIDIWindow)
{
    for (const test::EditorShotLook &look : test::kEditorShotLooks) {
        look.install();
        SampleEditorSheet *sheet = open();
        const QString suffix = look.suffix();
        sheet->midiLearn().setLearning(true);
        sheet->midiLearn().selectLearnTarget(QStringLiteral("trim.fadeIn.time"));
        drain();
        QWidget *editor = editorWindow();
        test::saveShot(editor, "editor-midi-learning-" + suffix);

        // The window beside the editor, as the desktop shows them.
        sheet->midiLearn().setLearning(false);
        inputs.callbacks.deliver({0xB0, 21, 90}, 1);
        drain();
        QWidget *panel =
            static_cast<MIDIWindowPanel &>(*sheet->midiLearn().midiWindow()).window().panel();
        ASSERT_TRUE(panel);
        const QPixmap left = editor->grab();
        const QPixmap right = panel->grab();
        QPixmap both(left.width() + 16 + right.width(), std::max(left.height(), right.height()));
        both.fill(Qt::darkGray);
        QPainter painter(&both);
        painter.drawPixmap(0, 0, left);
        painter.drawPixmap(left.width() + 16, 0, right);
        painter.end();
        EXPECT_TRUE(both.save(test::shotsFolder() + "/editor-midi-window-" + suffix + ".png"));
        closeEditor();
    }
}

} // namespace
} // namespace quillo
