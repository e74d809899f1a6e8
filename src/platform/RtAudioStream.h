#pragma once

#include "platform/AudioStream.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quillo {

// An output stream on RtAudio: PulseAudio or PipeWire first, then ALSA's "default" device, then
// JACK. Float samples, non-interleaved, in blocks of the configured size. Where the device runs
// at another rate (JACK) the stream opens at the device's rate and converts. A mono callback
// plays on both channels of a stereo device.
//
// Every call that waits on the audio system (making a device list, opening, stopping, closing)
// runs on a thread of its own and is waited for up to audioAnswerLimit(); past it the call fails
// with audioSystemNotAnswering() and the thread is left to finish on its own, holding what it
// touches. A probe of PulseAudio waits for the one before it no longer than that either. Calls do
// not wait again behind one given up on: while one the audio system did not answer runs, opens
// and listings fail at once with the same message until the audio system answers, and as long as
// one holds the probe; while any runs, stops and closes leave the device to its thread at once.
// Once such a call counts as stuck for good (audioStuckForGoodAfter()), the next open or listing
// still fails at once and asks the audio system again on a thread of its own (one ask at a time):
// its answer (a server restarted meanwhile) lets the calls after it ask the audio system again.
// Once the last call left behind has returned, or an ask was answered, AudioConfigurationEvents
// tells that the audio system answers again.
//
// Losses: an error reported by the audio system makes the next callback abort the stream; a
// watchdog on the thread that made the stream notices a stream that stopped or closed itself, or
// a running output that took no audio for audioStallLimit() (its server stopped answering),
// closes it, emits lost() once and posts an audio configuration change. A stall counts as a
// call given up on in the watchdog's action, which the configuration change goes on in.
//
// On the GUI thread, once a call was given up on, the calls that follow in the same action
// (AudioAction: the current event, or the action a continuation re-entered) do not wait either:
// opens and listings fail at once, stops and closes leave the device to a thread. An action so
// holds the window for one limit at most.
class RtAudioStream final : public AudioStream
{
public:
    explicit RtAudioStream(QObject *parent = nullptr);
    ~RtAudioStream() override;

    bool open(const AudioStreamConfig &config, AudioRenderCallback render,
              QString *whyNot) override;
    // Captures from the named device of PulseAudio (or PipeWire), else of ALSA, at the configured
    // rate: the audio system converts where the device runs at another.
    bool openCapture(const QString &deviceName, const AudioStreamConfig &config,
                     AudioCaptureCallback capture, QString *whyNot) override;
    bool start(QString *whyNot) override;
    void stop() override;
    void close() override;

    bool isOpen() const override;
    bool isRunning() const override;
    AudioStreamConfig config() const override;
    double deviceSampleRate() const override;
    qint64 latencyFrames() const override;
    qint64 bufferFrames() const override;

    // The audio system of the open stream: "PulseAudio", "ALSA" or "JACK"; empty when closed.
    QString systemName() const;
    // The watchdog's check, also callable directly: true when it found the stream lost.
    bool checkForLoss();

    // The open stream's state: what the audio thread touches (internal).
    struct Device;

private:
    void closeLocked();
    // A running output whose callbacks stopped for the answer limit.
    bool outputStalled();

    mutable std::mutex m_control; // control calls and the watchdog; never the audio thread
    std::shared_ptr<Device> m_device;
    AudioStreamConfig m_config;
    bool m_running = false;
    std::uint64_t m_rendersSeen = 0;
    std::chrono::steady_clock::time_point m_rendersSeenAt;
    QTimer m_watchdog;
};

// How long a call waits for the audio system before it gives up (2 s unless set).
std::chrono::milliseconds audioAnswerLimit();
void setAudioAnswerLimit(std::chrono::milliseconds limit);
// How long a running output may take no audio before it counts as lost (2 s unless set).
std::chrono::milliseconds audioStallLimit();
void setAudioStallLimit(std::chrono::milliseconds limit);
// How long a call given up on runs before it counts as stuck for good (30 s unless set): far
// longer than a server's hiccup, after which its calls return on their own. Past it the audio
// system is asked again in the background; one stuck for good no longer keeps later calls from
// asking once that ask was answered, unless it holds the probe.
std::chrono::milliseconds audioStuckForGoodAfter();
void setAudioStuckForGoodAfter(std::chrono::milliseconds after);
// The calls given up on that still run on their threads.
int audioCallsLeftBehind();
// Whether a call stuck for good holds the PulseAudio probe: every later open then fails until it
// returns.
bool audioProbeStuckForGood();
// How many calls waited out the limit, in all.
int audioCallsGivenUp();
// How many calls to the audio system (opens, starts, stops, closes, listings) were made on the
// GUI thread, in all.
int audioCallsOnGuiThread();
// Runs inside every probe of PulseAudio with the probe held, before the server is asked
// anything; none unless set. Tests hold a probe with it.
void setAudioProbeHook(std::function<void()> hook);

} // namespace quillo
