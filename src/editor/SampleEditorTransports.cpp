#include "editor/SampleEditorTransports.h"

namespace quillo {

SampleEditorTransports::LiveMaker SampleEditorTransports::liveOn(AudioStreamFactory streams,
                                                                 Clock &clock)
{
    return [streams = std::move(streams), &clock](SampleEditorEngine::LoadedSource source,
                                                  AudioPlayerService &player,
                                                  const SampleProcessing &recipe) {
        auto engine = std::make_shared<SampleEditorEngine>(std::move(source), true, streams, clock);
        return std::unique_ptr<SampleEditorTransport>(
            std::make_unique<LiveTransport>(std::move(engine), player, recipe));
    };
}

SampleEditorTransports SampleEditorTransports::defaults()
{
    return {{}, liveOn(defaultAudioStreamFactory())};
}

} // namespace quillo
