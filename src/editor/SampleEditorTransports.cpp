#include "editor/SampleEditorTransports.h"

#include "audio/FileTransport.h"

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

SampleEditorTransports::FileMaker SampleEditorTransports::fileTransport()
{
    return [](const QString &sourcePath, AudioPlayerService &player,
              const SampleProcessing &recipe) -> std::unique_ptr<SampleEditorTransport> {
        return std::make_unique<FileTransport>(sourcePath, player, recipe);
    };
}

SampleEditorTransports SampleEditorTransports::defaults()
{
    return {fileTransport(), liveOn(defaultAudioStreamFactory())};
}

} // namespace quillo
