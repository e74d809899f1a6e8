#pragma once

// The real sample editor sheet for a benchmark: a 30 s stereo tone (or a file of the
// benchmark's own) in a folder of the run's own, presented in the editor window (1100 × 760,
// offscreen) and loaded.
#include "audio/AudioPlayerService.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"

#include <cmath>
#include <sndfile.h>
#include <vector>

namespace quillo::bench {

inline constexpr int kRate = 44100;
inline constexpr int kSeconds = 30;

inline bool writeTone(const QString &path)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> frames(static_cast<std::size_t>(kRate) * 2);
    for (int second = 0; second < kSeconds; ++second) {
        for (int i = 0; i < kRate; ++i) {
            const double t = (second * kRate + i) / double(kRate);
            frames[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t));
            frames[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t));
        }
        sf_writef_float(file, frames.data(), kRate);
    }
    sf_close(file);
    return true;
}

inline int widgetCount()
{
    return static_cast<int>(QApplication::allWidgets().size());
}

// The sheet over its file, loaded and laid out; closed at the end.
struct OpenSheet {
    QTemporaryDir folder;
    QSettings defaults{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings settings{defaults};
    ManualClock clock; // the autosave never runs
    AudioPlayerService player;
    SampleEditorSheet *sheet = nullptr;
    // The MIDI input and bindings the editor takes; none: the shared ones.
    MIDIHub *midiHub = nullptr;
    MIDIMappingStore *midiStore = nullptr;

    // Writes `name` with `write` and opens it; false when it is not loaded within `timeoutMs`.
    bool open(const QString &name = QStringLiteral("tone.wav"),
              bool (*write)(const QString &) = writeTone, int timeoutMs = 30000)
    {
        const QString path = folder.filePath(name);
        if (!write(path))
            return false;
        SampleEditorPresentation p;
        p.identity = {path, name, std::nullopt, std::nullopt};
        p.player = &player;
        p.settings = &settings;
        p.clock = &clock;
        p.midiHub = midiHub;
        p.midiStore = midiStore;
        SampleEditorWindowController &controller = SampleEditorWindowController::shared();
        controller.present(p);
        controller.window()->resize(1100, 760);
        sheet = controller.sheet();
        QElapsedTimer waited;
        waited.start();
        while (sheet->model().loader().isLoading() || !sheet->model().loader().waveform()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (waited.elapsed() > timeoutMs)
                return false;
        }
        settle();
        return true;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    ~OpenSheet()
    {
        SampleEditorWindowController::shared().closeEditorWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// Offscreen (unless a platform is set), with the editor's saved edits and caches in `home`.
inline void useEditorBenchmarkHome(const QTemporaryDir &home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
}

// Runs the benchmarks offscreen (unless a platform is set), with the editor's saved edits and
// caches in a folder of the run's own.
inline int runEditorBenchmarks(int argc, char **argv)
{
    QTemporaryDir home;
    useEditorBenchmarkHome(home);
    return runWithApplication<QApplication>(argc, argv);
}

} // namespace quillo::bench
