#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillo {

struct AudioStreamConfig {
    double sampleRate = 48000.0;
    int channels = 2;
    int blockFrames = 512;
};

// Renders one block on the audio thread: fills channels[c][0, frames) for every c below
// `channelCount`. Float samples, non-interleaved. It must not allocate, lock or wait.
using AudioRenderCallback =
    std::function<void(float *const *channels, int channelCount, int frames)>;

// Takes one captured block on the audio thread: channels[c][0, frames) for every c below
// `channelCount`. Float samples, non-interleaved. It must not allocate, lock or wait.
using AudioCaptureCallback =
    std::function<void(const float *const *channels, int channelCount, int frames)>;

// One audio device as the audio system lists it.
struct AudioDeviceEntry {
    QString name;
    int inputChannels = 0;
    int outputChannels = 0;
    bool isDefaultOutput = false;

    friend bool operator==(const AudioDeviceEntry &, const AudioDeviceEntry &) = default;
};

// Why a call failed that the audio system did not answer in time. Once a call stuck for good
// holds the sound library's probe (audio stays off until it returns), it also says that
// restarting Quillo brings audio back.
QString audioSystemNotAnswering();
// Whether `why` is audioSystemNotAnswering(), in either form.
bool isAudioSystemNotAnswering(const QString &why);
// What an audio failure shows: `why` where the audio system did not answer, else `otherwise`.
QString notAnsweringOr(const QString &why, const QString &otherwise);

// A listing the audio system did not answer in time; what() is audioSystemNotAnswering().
class AudioSystemNotAnsweringError : public std::runtime_error
{
public:
    AudioSystemNotAnsweringError();
};

// A user's action whose audio calls go on in a later event of the GUI thread (a load's
// continuation, a restart it scheduled). Once a call in an action was given up on, the audio
// calls that follow in it do not wait (RtAudioStream). Each event of the GUI thread is an action
// of its own unless it re-enters one; off the GUI thread there is none. Copies share the action.
class AudioAction
{
public:
    struct Mark;

    AudioAction() = default;
    // The action under way: the one entered, else the current event's.
    static AudioAction current();

    // Makes `action` the one under way for its life; a call given up on meanwhile also marks the
    // current event's.
    class Scope
    {
    public:
        explicit Scope(const AudioAction &action);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<Mark> m_previous;
    };

private:
    explicit AudioAction(std::shared_ptr<Mark> mark) : m_mark(std::move(mark)) {}
    std::shared_ptr<Mark> m_mark;
};

// The devices of the first audio system that lists any (PulseAudio or PipeWire, else ALSA), in
// its order. Throws AudioSystemNotAnsweringError when the audio system does not answer in time.
// Talks to the sound server: not for the GUI thread's hot paths.
std::vector<AudioDeviceEntry> listAudioDevices();

// One output stream on the default device. The callback always sees the configured rate: where
// the device runs at another rate the stream converts. Control calls come from one thread (the
// owner's), never from the callback.
class AudioStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False, with `whyNot` set, when there is no device or the stream could not be opened.
    virtual bool open(const AudioStreamConfig &config, AudioRenderCallback render,
                      QString *whyNot) = 0;
    // Opens a capture stream from the device listed (listAudioDevices()) under `deviceName`, at
    // the configured rate, channels and block. start(), stop() and close() then act on it. False,
    // with `whyNot` set, where the stream cannot capture or the device is missing.
    virtual bool openCapture(const QString &deviceName, const AudioStreamConfig &config,
                             AudioCaptureCallback capture, QString *whyNot);
    virtual bool start(QString *whyNot) = 0;
    // Returns once the callback can no longer run.
    virtual void stop() = 0;
    virtual void close() = 0;

    virtual bool isOpen() const = 0;
    virtual bool isRunning() const = 0;
    // The configuration given to open().
    virtual AudioStreamConfig config() const = 0;
    virtual double deviceSampleRate() const = 0;
    // How far the callback runs ahead of the sound, in frames of the configured rate.
    virtual qint64 latencyFrames() const = 0;
    // The block the audio system granted, in frames of the device.
    virtual qint64 bufferFrames() const { return config().blockFrames; }

Q_SIGNALS:
    // The device stopped taking samples (server gone, device removed). Emitted once per loss on
    // the owner's thread; the stream is closed by then.
    void lost();
};

using AudioStreamFactory = std::function<std::unique_ptr<AudioStream>()>;

// Streams on this machine's default output (PulseAudio or PipeWire, else ALSA, else JACK).
AudioStreamFactory defaultAudioStreamFactory();

// Runs the callback on the caller's thread, for engines driven without a device.
class PullAudioStream final : public AudioStream
{
public:
    using AudioStream::AudioStream;

    bool open(const AudioStreamConfig &config, AudioRenderCallback render,
              QString *whyNot) override;
    bool openCapture(const QString &deviceName, const AudioStreamConfig &config,
                     AudioCaptureCallback capture, QString *whyNot) override;
    bool start(QString *whyNot) override;
    void stop() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool isRunning() const override { return m_running; }
    AudioStreamConfig config() const override { return m_config; }
    double deviceSampleRate() const override { return m_config.sampleRate; }
    qint64 latencyFrames() const override { return m_latencyFrames; }

    // Renders `frames` frames in blocks of the configured size (the last one may be shorter) and
    // returns them per channel. Empty channels when the stream is not running.
    std::vector<std::vector<float>> pull(qint64 frames);
    // As pull(), into the caller's channels (room for `frames` each); allocates nothing. False,
    // with nothing written, when the stream is not running.
    bool pullInto(float *const *channels, qint64 frames);
    // A capture stream: hands `frames` frames per channel to the capture callback in blocks of
    // the configured size. False when the stream is not a running capture.
    bool push(const float *const *channels, qint64 frames);
    // The device a capture stream was opened on.
    const QString &captureDevice() const { return m_captureDevice; }
    void setLatencyFrames(qint64 frames) { m_latencyFrames = frames; }
    // Closes the stream and emits lost(), as a device that went away.
    void loseDevice();
    // Makes the next open() fail with `whyNot` (empty: succeed).
    void failNextOpen(const QString &whyNot) { m_failOpen = whyNot; }

private:
    // Closes, then refuses when a failure was asked for.
    bool beginOpen(QString *whyNot);

    AudioStreamConfig m_config;
    AudioRenderCallback m_render;
    AudioCaptureCallback m_capture;
    QString m_captureDevice;
    qint64 m_latencyFrames = 0;
    QString m_failOpen;
    bool m_open = false;
    bool m_running = false;
};

// The one GUI-thread event for "the audio configuration changed": sound devices added or
// removed, or a stream lost. Engines reopen their streams on it.
class AudioConfigurationEvents : public QObject
{
    Q_OBJECT

public:
    static AudioConfigurationEvents &shared();
    // Any thread; delivered on the GUI thread, in the action that posted it (AudioAction).
    void post();
    // Any thread: every audio call given up on has returned.
    void postAnsweringAgain();
    // Any thread: a sound device was added or a sound server started.
    void postDevicesArrived();

Q_SIGNALS:
    void configurationChanged();
    // The audio system answers again: what failed for audioSystemNotAnswering() may work now.
    void answeringAgain();
    // A sound device came (plugged in) or a sound server started, after configurationChanged():
    // what failed for a missing or lost device may work now.
    void devicesArrived();

private:
    using QObject::QObject;
};

} // namespace quillo
