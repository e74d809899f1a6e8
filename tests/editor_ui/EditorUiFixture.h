#pragma once

#include "audio/AudioPlayerService.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "support/TestTree.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace quillo::test {

// Lets posted deletions and queued calls run.
void drainEvents();

// The editor window's world for one test: a temporary tree with settings, the preview player
// and a manual clock. Closes the shared editor window afterwards.
class EditorUiFixture : public testing::Test
{
protected:
    EditorUiFixture();
    ~EditorUiFixture() override;

    // A 16-bit stereo WAV of the test tone at 44.1 kHz, `seconds` long, at `relative`.
    QString writeTone(const QString &relative, double seconds = 1.0);
    // What present() takes for the file at `path`.
    SampleEditorPresentation presentation(const QString &path,
                                          std::optional<QString> backupBase = std::nullopt);
    static EditorIdentity identity(const QString &path);
    // Presents `path` and waits until its load finished.
    void presentLoaded(const QString &path, std::optional<QString> backupBase = std::nullopt);
    // Presents `made` and waits until its load finished; the sheet shown.
    SampleEditorSheet *presentLoaded(const SampleEditorPresentation &made);
    static void drain() { drainEvents(); }

    SampleEditorWindowController &controller = SampleEditorWindowController::shared();
    TestTree tree;
    QSettings settingsFile{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings settings{settingsFile};
    ManualClock clock;
    AudioPlayerService player;
};

} // namespace quillo::test
