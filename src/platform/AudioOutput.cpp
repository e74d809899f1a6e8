#include "platform/AudioOutput.h"

#include "core/Log.h"
#include "platform/DecodedSound.h"

#include <RtAudio.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillo::AudioOutput {

namespace {

// Shared between the waiting thread and the stream's callback thread.
struct Playback {
    explicit Playback(const DecodedSound &played) : sound(played) {}

    const DecodedSound &sound;
    unsigned int outputChannels = 2;
    qsizetype frame = 0; // callback thread only
    std::mutex mutex;
    std::condition_variable_any ended;
    bool done = false;

    float sample(qsizetype at, unsigned int channel) const
    {
        const auto from = static_cast<qsizetype>(
            std::min<unsigned int>(channel, static_cast<unsigned int>(sound.channels - 1)));
        return sound.samples[static_cast<size_t>(at * sound.channels + from)];
    }
};

int fillBuffer(void *output, void *, unsigned int frames, double, RtAudioStreamStatus, void *user)
{
    auto &playback = *static_cast<Playback *>(user);
    auto *out = static_cast<float *>(output);
    const qsizetype total = playback.sound.frames();
    for (unsigned int i = 0; i < frames; ++i) {
        const bool playing = playback.frame < total;
        for (unsigned int c = 0; c < playback.outputChannels; ++c)
            *out++ = playing ? playback.sample(playback.frame, c) : 0.0f;
        if (playing)
            ++playback.frame;
    }
    if (playback.frame >= total) {
        // Silence follows until the waiting thread stops the stream, which plays out what the
        // device still holds.
        const std::lock_guard lock(playback.mutex);
        if (!playback.done) {
            playback.done = true;
            playback.ended.notify_all();
        }
    }
    return 0;
}

void logStreamError(RtAudioError::Type, const std::string &text)
{
    qCDebug(lcCore) << "Audio output:" << text.c_str();
}

// Plays through one audio system; false with `whyNot` when it has no usable output.
bool playWith(RtAudio::Api api, const DecodedSound &sound, std::stop_token stop, QString *whyNot)
{
    // Made before the stream so that it outlives the stream's callbacks.
    Playback playback(sound);
    RtAudio audio(api);
    audio.showWarnings(false);
    if (audio.getDeviceCount() == 0) {
        *whyNot = QStringLiteral("no output device");
        return false;
    }
    RtAudio::StreamParameters parameters;
    parameters.deviceId = audio.getDefaultOutputDevice();
    const RtAudio::DeviceInfo device = audio.getDeviceInfo(parameters.deviceId);
    if (!device.probed || device.outputChannels == 0) {
        *whyNot = QStringLiteral("no output device");
        return false;
    }
    parameters.nChannels = std::min(2u, device.outputChannels);
    playback.outputChannels = parameters.nChannels;

    unsigned int bufferFrames = 512;
    audio.openStream(&parameters, nullptr, RTAUDIO_FLOAT32,
                     static_cast<unsigned int>(sound.sampleRate), &bufferFrames, &fillBuffer,
                     &playback, nullptr, &logStreamError);
    audio.startStream();
    {
        // A device that stops asking for samples must not hold the player for ever.
        const auto length = std::chrono::milliseconds(sound.frames() * 1000 / sound.sampleRate);
        std::unique_lock lock(playback.mutex);
        playback.ended.wait_for(lock, stop, length + std::chrono::seconds(2),
                                [&] { return playback.done; });
    }
    if (audio.isStreamRunning()) {
        if (stop.stop_requested())
            audio.abortStream();
        else
            audio.stopStream();
    }
    audio.closeStream();
    return true;
}

} // namespace

bool playToEnd(const DecodedSound &sound, std::stop_token stop, QString *whyNot)
{
    QString reason = QStringLiteral("no audio system");
    if (sound.frames() > 0 && sound.sampleRate > 0) {
        std::vector<RtAudio::Api> compiled;
        RtAudio::getCompiledApi(compiled);
        for (const RtAudio::Api api : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
            if (std::find(compiled.cbegin(), compiled.cend(), api) == compiled.cend())
                continue;
            try {
                if (playWith(api, sound, stop, &reason))
                    return true;
            } catch (const RtAudioError &error) {
                reason = QString::fromStdString(error.getMessage());
            } catch (const std::exception &error) {
                reason = QString::fromLocal8Bit(error.what());
            }
        }
    } else {
        reason = QStringLiteral("the sound is empty");
    }
    if (whyNot)
        *whyNot = reason;
    return false;
}

} // namespace quillo::AudioOutput
