#pragma once

#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorTransport.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"

#include <QString>

#include <functional>
#include <memory>

namespace quillo {

class AudioPlayerService;

// How the editor's view model makes its transports: one that plays rendered previews of the
// file (none: the model has no transport until the live one), and the live one once the file
// is decoded into memory. GUI thread.
struct SampleEditorTransports {
    using FileMaker = std::function<std::unique_ptr<SampleEditorTransport>(
        const QString &sourcePath, AudioPlayerService &player, const SampleProcessing &recipe)>;
    using LiveMaker = std::function<std::unique_ptr<SampleEditorTransport>(
        SampleEditorEngine::LoadedSource source, AudioPlayerService &player,
        const SampleProcessing &recipe)>;

    FileMaker file;
    LiveMaker live;
    // Run as each load starts; empty: nothing to warm.
    std::function<void()> prewarm;

    // A live transport on an engine whose output comes from `streams`, timed by `clock`.
    static LiveMaker liveOn(AudioStreamFactory streams, Clock &clock = Clock::steady());
    // Warms one stream of `streams` on a worker the first time it runs (copies share that),
    // and does nothing after (SampleEditorEngine::prewarm).
    static std::function<void()> prewarmOnce(AudioStreamFactory streams);
    // Rendered previews played through the preview player.
    static FileMaker fileTransport();
    // Rendered previews until the live engine is ready, then live on the default output, which
    // the first load of the process warms.
    static SampleEditorTransports defaults();
};

} // namespace quillo
