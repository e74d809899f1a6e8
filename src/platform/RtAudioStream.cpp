#include "platform/AudioStream.h"

namespace quillo {

// Placeholder until the RtAudio stream lands: every open fails.
AudioStreamFactory defaultAudioStreamFactory()
{
    return [] {
        auto stream = std::make_unique<PullAudioStream>();
        stream->failNextOpen(QStringLiteral("No audio output is available."));
        return std::unique_ptr<AudioStream>(std::move(stream));
    };
}

} // namespace quillo
