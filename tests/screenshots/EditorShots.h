#pragma once

#include "app/MainWindow.h"
#include "design/Theme.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "midi/ui/MIDIWindowPanel.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSize>
#include <QStringList>

#include "Shots.h"
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillo::test {

// One look of the editor pictures: its colour scheme and text size, named in the file names.
struct EditorShotLook {
    const char *name;
    M8Theme::ColorScheme scheme;
    M8Theme::TypeScale scale;

    QString suffix() const { return QString::fromLatin1(name); }
    void install() const
    {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono, scale);
    }
};

// Dark and light at the MD and XL text sizes.
inline constexpr EditorShotLook kEditorShotLooks[] = {
    {"dark-md", M8Theme::ColorScheme::dark, M8Theme::TypeScale::md},
    {"light-md", M8Theme::ColorScheme::light, M8Theme::TypeScale::md},
    {"dark-xl", M8Theme::ColorScheme::dark, M8Theme::TypeScale::xl},
    {"light-xl", M8Theme::ColorScheme::light, M8Theme::TypeScale::xl},
};

// Dark and light at the MD text size.
inline constexpr EditorShotLook kEditorShotSchemes[] = {
    {"dark", M8Theme::ColorScheme::dark, M8Theme::TypeScale::md},
    {"light", M8Theme::ColorScheme::light, M8Theme::TypeScale::md},
};

// A shot shell with the samples written and the main window shown; opens the sample editor on
// one of the samples and puts the theme back at its end.
class EditorShotFixture : public ::testing::Test
{
protected:
    // Writes each of `files` as `seconds` of a stereo 44.1 kHz tone.
    explicit EditorShotFixture(const QStringList &files, int seconds = 3,
                               QSize windowSize = {1100, 760})
        : EditorShotFixture(files, toneFrames(2, 44100, 44100L * seconds), windowSize)
    {}
    // Writes each of `files` with the stereo 44.1 kHz `frames`.
    EditorShotFixture(const QStringList &files, const std::vector<float> &frames,
                      QSize windowSize = {1100, 760})
        : m_files(files), m_windowSize(windowSize)
    {
        for (const QString &name : m_files)
            writeSoundFile(shell.tree.path(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                           frames);
        window = std::make_unique<MainWindow>(*shell.services);
        window->show();
    }
    ~EditorShotFixture() override
    {
        closeEditor();
        window.reset();
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    }

    // Runs posted events and deferred deletes until the editor has settled.
    static void drain()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    static SampleEditorWindowController &controller()
    {
        return SampleEditorWindowController::shared();
    }

    // The editor's window, when it is open.
    static QWidget *editorWindow() { return controller().window(); }

    static void closeEditor()
    {
        controller().closeEditorWindow();
        drain();
    }

    // The presentation of `name` (the first sample when empty) with the shell's player, settings
    // and keys, and what completePresentation adds.
    SampleEditorPresentation presentation(const QString &name = {})
    {
        const QString path = shell.tree.path(name.isEmpty() ? m_files.front() : name);
        SampleEditorPresentation p;
        p.identity = {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
        p.player = &shell.browse->audition().player();
        p.settings = &shell.settings;
        p.keys = shell.keyMap.get();
        completePresentation(p);
        return p;
    }

    // Opens the editor on `name` (the first sample when empty), waits until it has loaded and
    // sizes its window.
    SampleEditorSheet *open(const QString &name = {})
    {
        // The MIDI window the shell hands the editor.
        controller().setMIDIPanelMaker(&MIDIWindowPanel::make);
        controller().present(presentation(name));
        SampleEditorSheet *sheet = controller().sheet();
        EXPECT_TRUE(waitUntil([&] {
            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value() && ready(*sheet);
        }));
        controller().window()->resize(m_windowSize);
        drain();
        return sheet;
    }

    // Fields a picture adds to the presentation.
    virtual void completePresentation(SampleEditorPresentation &) {}
    // What else the sheet must have done before it is ready for a picture.
    virtual bool ready(const SampleEditorSheet &) const { return true; }

    ShotShell shell;
    std::unique_ptr<MainWindow> window;

private:
    QStringList m_files;
    QSize m_windowSize;
};

} // namespace quillo::test
