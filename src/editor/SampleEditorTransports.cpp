/*
 * Builds the makers through which the editor gets its transports, first rendered previews, then a
 * live engine on the decoded source.
 */
#include "editor/SampleEditorTransports.h"

#include "audio/FileTransport.h"
#include "core/ModelWorkers.h"

#include <utility>

namespace quillo {

SampleEditorTransports::LiveMaker SampleEditorTransports::liveOn(AudioStreamFactory streams,
                                                                 Clock &clock)
{
    // `clock` is held by reference and must outlive the maker; `streams` stays in the maker, so it
    // can build several engines.
    return [streams = std::move(streams), &clock](SampleEditorEngine::LoadedSource source,
                                                  AudioPlayerService &player,
                                                  const SampleProcessing &recipe) {
        auto engine = std::make_shared<SampleEditorEngine>(std::move(source), true, streams, clock);
        return std::unique_ptr<SampleEditorTransport>(
            std::make_unique<LiveTransport>(std::move(engine), player, recipe));
    };
}

SampleEditorTransports::FileMaker SampleEditorTransports::fileTransport()
{
    return [](const QString &sourcePath, AudioPlayerService &player,
              const SampleProcessing &recipe) -> std::unique_ptr<SampleEditorTransport> {
        return std::make_unique<FileTransport>(sourcePath, player, recipe);
    };
}

std::function<void()> SampleEditorTransports::prewarmOnce(AudioStreamFactory streams)
{
    // Shared, because copying the returned function would otherwise copy the flag and warm again
    // per copy.
    auto done = std::make_shared<bool>(false); // GUI thread
    return [streams = std::move(streams), done] {
        // The flag flips before the worker starts, so a second call returns even while the first
        // still warms.
        if (std::exchange(*done, true))
            return;
        ModelWorkers::runUnowned(
            {}, [streams](std::stop_token) { SampleEditorEngine::prewarm(streams); });
    };
}

SampleEditorTransports SampleEditorTransports::defaults()
{
    AudioStreamFactory streams = defaultAudioStreamFactory();
    // Initialized on the first call only, so later defaults() share one flag.
    static const std::function<void()> warm = prewarmOnce(streams);
    return {fileTransport(), liveOn(std::move(streams)), warm};
}

} // namespace quillo
