#pragma once

#include "audio/FilePlaybackEngine.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"
#include "support/Wait.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace quillo::test {

inline AudioStreamFactory pulledStreams()
{
    return [] { return std::unique_ptr<AudioStream>(std::make_unique<PullAudioStream>()); };
}

// Renders `frames` stereo frames of an engine on a PullAudioStream as the node's clock counts
// them: frames the callback filled with silence because the feeder had not caught up yet (the
// clock holds then) are left out, so the result is what a device would play without underruns.
// While the node is stopped everything rendered counts.
inline std::vector<std::vector<float>> pullOutput(FilePlaybackEngine &engine, qint64 frames)
{
    auto &stream = static_cast<PullAudioStream &>(engine.stream());
    engine.drainQueue();
    std::vector<std::vector<float>> out(2);
    while (frames > 0) {
        const qint64 piece = std::min<qint64>(frames, 4096);
        const auto ready = [&] {
            return engine.bufferedFrames() >= piece || engine.isFed() || engine.isRingFull();
        };
        // A pass going into the ring queues the next one on the feeder: a node is fed only once
        // the queue has settled too.
        do {
            waitUntil(ready);
            engine.drainQueue();
        } while (!ready());
        // Block by block: a block's rendered frames come first and a hold fills its rest, so
        // what the clock counted is the block's head. A hold may come early in a piece (frames
        // of a stopped play still in the ring), so a whole piece's count would keep silence.
        for (qint64 left = piece; left > 0 && frames > 0;) {
            const qint64 block = std::min<qint64>({left, stream.config().blockFrames, frames});
            const std::optional<qint64> before = engine.playedFrames();
            auto pulled = stream.pull(block);
            if (pulled[0].empty())
                pulled.assign(2, std::vector<float>(static_cast<size_t>(block), 0.0f));
            const std::optional<qint64> after = engine.playedFrames();
            const qint64 kept = before && after ? *after - *before : block;
            for (size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), pulled[c].begin(), pulled[c].begin() + kept);
            frames -= kept;
            left -= block;
        }
    }
    return out;
}

// A file playback engine on a pulled stream and a manual clock.
class PulledEngine
{
public:
    PulledEngine() : engine(pulledStreams(), clock) {}

    PullAudioStream &stream() { return static_cast<PullAudioStream &>(engine.stream()); }
    std::vector<std::vector<float>> pull(qint64 frames) { return pullOutput(engine, frames); }

    ManualClock clock;
    FilePlaybackEngine engine;
};

} // namespace quillo::test
