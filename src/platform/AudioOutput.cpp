/*
 * Plays one decoded sound from start to end and blocks the caller meanwhile. The stream's callback
 * copies samples and advances a shared frame counter, while the calling thread polls that counter
 * every 10 ms. Once the last frame is handed over, it waits out the device's latency, then stops
 * the stream.
 */
#include "platform/AudioOutput.h"

#include "platform/AudioStream.h"
#include "platform/DecodedSound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillo::AudioOutput {

bool playToEnd(const DecodedSound &sound, std::stop_token stop, QString *whyNot)
{
    if (sound.frames() <= 0 || sound.sampleRate <= 0) {
        if (whyNot)
            *whyNot = QStringLiteral("the sound is empty");
        return false;
    }
    const qsizetype total = sound.frames();
    std::atomic<qsizetype> next{0}; // audio thread writes, this thread watches
    // Feeds each device channel from the sound; a missing channel repeats the last one, so a mono
    // sound on two channels gives min(1, 0) = 0 for both. Past the end it writes silence.
    const auto render = [&sound, &next, total](float *const *channels, int channelCount,
                                               int frames) {
        qsizetype at = next.load(std::memory_order_relaxed);
        for (int f = 0; f < frames; ++f, ++at) {
            for (int c = 0; c < channelCount; ++c)
                channels[c][f] = at < total
                                     ? sound.samples[static_cast<size_t>(
                                           at * sound.channels + std::min(c, sound.channels - 1))]
                                     : 0.0f;
        }
        // Capped at the total, since the callback goes on being asked during the latency wait.
        next.store(std::min(at, total), std::memory_order_relaxed);
    };

    const std::unique_ptr<AudioStream> stream = defaultAudioStreamFactory()();
    QString reason;
    if (!stream->open({static_cast<double>(sound.sampleRate), sound.channels, 512}, render,
                      &reason) ||
        !stream->start(&reason)) {
        if (whyNot)
            *whyNot = reason;
        return false;
    }
    // The sound, what the device still holds, and a margin for a device that stops asking.
    using namespace std::chrono;
    const auto length = milliseconds(total * 1000 / sound.sampleRate);
    const auto held = milliseconds(stream->latencyFrames() * 1000 / sound.sampleRate);
    const auto deadline = steady_clock::now() + length + seconds(2);
    std::mutex mutex;
    std::condition_variable_any poll;
    std::unique_lock lock(mutex);
    std::optional<steady_clock::time_point> rendered;
    while (!stop.stop_requested() && stream->isRunning() && steady_clock::now() < deadline) {
        if (!rendered && next.load(std::memory_order_relaxed) >= total)
            rendered = steady_clock::now();
        if (rendered && steady_clock::now() >= *rendered + held)
            break;
        poll.wait_for(lock, stop, milliseconds(10), [] { return false; });
    }
    // The callback refers to locals of this function, so it must have ended before they go.
    stream->stop();
    stream->close();
    return true;
}

} // namespace quillo::AudioOutput
