#include "app/MainWindow.h"
#include "design/Theme.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIWindow.h"
#include "support/FakeMIDIInput.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QPainter>

#include "Shots.h"
#include <gtest/gtest.h>

// MIDI learn in the sample editor: learning with the Fade in knob selected (the strip, the
// outlines, the dimmed parts), and the MIDI window beside the editor, dark and light, at the MD
// and XL text sizes, into $QUILLO_SHOTS_DIR as editor-midi-*.png.
namespace quillo {
namespace {

using Scheme = M8Theme::ColorScheme;

struct MIDILook {
    const char *name;
    Scheme scheme;
    M8Theme::TypeScale scale;
};

const MIDILook kMIDILooks[] = {
    {"dark-md", Scheme::dark, M8Theme::TypeScale::md},
    {"light-md", Scheme::light, M8Theme::TypeScale::md},
    {"dark-xl", Scheme::dark, M8Theme::TypeScale::xl},
    {"light-xl", Scheme::light, M8Theme::TypeScale::xl},
};

class EditorMIDIScreenshots : public ::testing::Test
{
protected:
    EditorMIDIScreenshots()
    {
        test::writeSoundFile(shell.tree.path(QStringLiteral("kick.wav")),
                             SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                             test::toneFrames(2, 44100, 44100 * 3));
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
        inputs.names = {QStringLiteral("Faderfox EC4")};
        MIDIBinding curve;
        curve.source = {0, MIDISource::Kind::cc, 21};
        curve.controlID = QStringLiteral("trim.fadeIn.curve");
        MIDIBinding zoom;
        zoom.source = {0, MIDISource::Kind::note, 36};
        zoom.controlID = QStringLiteral("action.editor.zoomIn");
        shell.midiStore->setBindings({curve, zoom});
    }
    ~EditorMIDIScreenshots() override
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
        const QString path = shell.tree.path(QStringLiteral("kick.wav"));
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        p.midiStore = shell.midiStore.get();
        p.midiHub = &hub;
        SampleEditorWindowController::shared().present(p);
        SampleEditorSheet *sheet = SampleEditorWindowController::shared().sheet();
        EXPECT_TRUE(test::waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        SampleEditorWindowController::shared().window()->resize(1100, 760);
        drain();
        return sheet;
    }

    test::ShotShell shell;
    std::unique_ptr<MainWindow> window;
    test::FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
};

TEST_F(EditorMIDIScreenshots, LearningAndTheMIDIWindow)
{
    for (const MIDILook &look : kMIDILooks) {
        Theme::current().install(look.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 look.scale);
        SampleEditorSheet *sheet = open();
        const QString suffix = QString::fromLatin1(look.name);
        sheet->setLearning(true);
        sheet->selectLearnTarget(QStringLiteral("trim.fadeIn.time"));
        drain();
        QWidget *editor = SampleEditorWindowController::shared().window();
        test::saveShot(editor, "editor-midi-learning-" + suffix);

        // The window beside the editor, as the desktop shows them.
        sheet->setLearning(false);
        inputs.callbacks.deliver({0xB0, 21, 90}, 1);
        drain();
        QWidget *panel = sheet->midiWindow().panel();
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
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
    }
}

} // namespace
} // namespace quillo
