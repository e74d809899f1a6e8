#include "app/MainWindow.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorRenderProgress.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QTest>

#include "Shots.h"
#include <gtest/gtest.h>

// The sample editor window: the TRIM page fresh and with a saved edit, a render in progress and
// the replace question, dark and light, at the MD and XL text sizes, into $QUILLO_SHOTS_DIR as
// editor-*.png.
namespace quillo {
namespace {

using test::waitUntil;
using Scheme = M8Theme::ColorScheme;

struct Look {
    const char *name;
    Scheme scheme;
    M8Theme::TypeScale scale;
};

class EditorScreenshots : public ::testing::Test
{
protected:
    EditorScreenshots()
    {
        for (const char *name : {"kick.wav", "snare.wav"}) {
            const QString path = shell.tree.path(QString::fromLatin1(name));
            test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                 test::toneFrames(2, 44100, 44100 * 3));
        }
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
    }
    ~EditorScreenshots() override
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

    SampleEditorPresentation presentation(const QString &name)
    {
        const QString path = shell.tree.path(name);
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        return p;
    }

    SampleEditorSheet *open(const QString &name)
    {
        SampleEditorWindowController::shared().present(presentation(name));
        SampleEditorSheet *sheet = SampleEditorWindowController::shared().sheet();
        EXPECT_TRUE(waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        SampleEditorWindowController::shared().window()->resize(1100, 760);
        drain();
        return sheet;
    }

    static QString suffix(const Look &look) { return QString::fromLatin1(look.name); }

    test::ShotShell shell;
    std::unique_ptr<MainWindow> window;
};

const Look kLooks[] = {
    {"dark-md", Scheme::dark, M8Theme::TypeScale::md},
    {"light-md", Scheme::light, M8Theme::TypeScale::md},
    {"dark-xl", Scheme::dark, M8Theme::TypeScale::xl},
    {"light-xl", Scheme::light, M8Theme::TypeScale::xl},
};

TEST_F(EditorScreenshots, TrimPage)
{
    for (const Look &look : kLooks) {
        Theme::current().install(look.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 look.scale);
        SampleEditorSheet *sheet = open(QStringLiteral("kick.wav"));
        test::saveShot(SampleEditorWindowController::shared().window(),
                       "editor-trim-fresh-" + suffix(look));

        // An edit saved and reopened: SAVED EDIT and RESET ALL show.
        SampleEditorViewModel &vm = sheet->model();
        vm.setTrimRange(0.4, 2.2);
        vm.setFadeIn(0.15);
        vm.setFadeOutCurve(-0.5);
        vm.setReverse(true);
        ASSERT_TRUE(sheet->saveOpenEditNow());
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
        sheet = open(QStringLiteral("kick.wav"));
        test::saveShot(SampleEditorWindowController::shared().window(),
                       "editor-trim-saved-" + suffix(look));

        // A render under way shows its progress in the footer.
        sheet->renderProgress().receive(0.42);
        QTest::qWait(200); // the bar's fill moves there over 0.1 s
        test::saveShot(SampleEditorWindowController::shared().window(),
                       "editor-rendering-" + suffix(look));
        sheet->renderProgress().receive(std::nullopt);

        // Another sample asks before it replaces this one.
        bool answered = false;
        SampleEditorWindowController::shared().open(
            presentation(QStringLiteral("snare.wav")).identity,
            [&answered](bool) { answered = true; });
        M8ConfirmDialog *question = SampleEditorWindowController::shared().askDialog();
        ASSERT_TRUE(question);
        drain();
        test::saveShot(question, "editor-replace-question-" + suffix(look));
        Q_EMIT question->cancelled();
        EXPECT_TRUE(answered);
        sheet->model().loader().revertToFileDefaults();
        SampleEditorWindowController::shared().closeEditorWindow();
        drain();
    }
}

} // namespace
} // namespace quillo
