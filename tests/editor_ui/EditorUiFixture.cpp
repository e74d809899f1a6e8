/*
 * Gives each test the shared editor window and files to open in it. A presentation points at the
 * fixture's own player, settings and clock, and presentLoaded hands it to the controller and waits
 * for the waveform.
 */
#include "EditorUiFixture.h"

#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/ui/MIDIWindowPanel.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <sndfile.h>

namespace quillo::test {

EditorUiFixture::EditorUiFixture()
{
    // The MIDI window the shell hands the editor.
    controller.setMIDIPanelMaker(&MIDIWindowPanel::make);
}

// The window has to close, and its pending deletions run, before the player, settings and clock it
// points to are destroyed.
EditorUiFixture::~EditorUiFixture()
{
    controller.closeEditorWindow();
    drain();
}

void drainEvents()
{
    // Deferred deletions are sent explicitly because processEvents alone may leave them queued.
    // The rounds repeat since a deletion or handler can post further events.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString EditorUiFixture::writeTone(const QString &relative, double seconds)
{
    const QString path = tree.path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int rate = 44100;
    const long frames = static_cast<long>(seconds * rate);
    EXPECT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2,
                               toneFrames(2, rate, frames)));
    return path;
}

EditorIdentity EditorUiFixture::identity(const QString &path)
{
    return {path, QFileInfo(path).fileName(), std::nullopt, std::nullopt};
}

SampleEditorPresentation EditorUiFixture::presentation(const QString &path,
                                                       std::optional<QString> backupBase)
{
    SampleEditorPresentation made;
    made.identity = identity(path);
    made.player = &player;
    made.settings = &settings;
    made.backupBase = std::move(backupBase);
    made.clock = &clock;
    return made;
}

void EditorUiFixture::presentLoaded(const QString &path, std::optional<QString> backupBase)
{
    // A failed assertion ends only this function; the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(presentLoaded(presentation(path, std::move(backupBase))));
}

SampleEditorSheet *EditorUiFixture::presentLoaded(const SampleEditorPresentation &made)
{
    controller.present(made);
    SampleEditorSheet *sheet = controller.sheet();
    // A load that has ended without a waveform doesn't count as loaded, so the wait then runs out
    // and the result is null.
    const bool loaded = sheet && waitUntil([sheet] {
                            return sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                                   sheet->model().loader().waveform().has_value();
                        });
    return loaded ? sheet : nullptr;
}

} // namespace quillo::test
