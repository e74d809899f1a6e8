#pragma once

#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "platform/AudioStream.h"
#include "remote/M8AudioDevices.h"
#include "remote/M8AudioRing.h"
#include "remote/M8DriftControl.h"
#include "remote/M8RemoteRecords.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

// Plays the M8's USB audio here: captures the M8's input device into the ring and plays the ring
// on the default output through a variable-rate stage that the drift control steers. Follows
// device changes with a debounced restart, refuses to play when the default output is the M8,
// grows its buffers after repeated underruns and reports its status and latency.
//
// GUI thread only. The audio threads meet only in the ring.
class M8AudioMonitor : public QObject
{
    Q_OBJECT

public:
    // The devices of the running I/O, by name.
    struct IOPair {
        QString input;
        QString output;

        friend bool operator==(const IOPair &, const IOPair &) = default;
    };

    // What the monitor asks of the machine; tests give fakes.
    struct Operations {
        std::function<std::vector<M8AudioDevice>()> devices = &M8AudioDevice::list;
        // The default output's name.
        std::function<QString()> defaultOutput = &M8AudioDevice::defaultOutputName;
        // Starts capture and playback for the device; empty: the monitor's own streams.
        std::function<bool(M8AudioMonitor &, const M8AudioDevice &)> startIO;
        AudioStreamFactory streams;
        // Timers and uptime; empty: the steady clock.
        Clock *clock = nullptr;
        // Look for device changes every second off the GUI thread.
        bool pollDevices = true;
    };

    static constexpr int ringCapacity = 22050;

    explicit M8AudioMonitor(QObject *parent = nullptr);
    explicit M8AudioMonitor(Operations operations, QObject *parent = nullptr);
    ~M8AudioMonitor() override;

    // Plays the M8 with that serial number (a start while wanted restarts the I/O).
    void start(const std::optional<QString> &serial);
    // Stops playing; status `off`.
    void stop();

    bool wanted() const { return m_wanted; }
    void setWanted(bool wanted);
    const M8AudioStatus &status() const { return m_status; }

    // Stops the audio path: the tick, the device watch (unless wanted) and both streams;
    // afterwards no audio flows. Not wanted, the status becomes `off`.
    void stopIO();

    // 0 to 1; a value that is not finite counts as 0. A running output glides to it.
    void setVolume(double volume);
    float volume() const { return m_volume; }
    static float clampedVolume(double volume);

    // Called with each new status, and with each latency change (none when I/O stops).
    std::function<void(const M8AudioStatus &)> onStatus;
    std::function<void(std::optional<double>)> onLatency;

    // What the monitor runs on, for its owner and tests.
    const std::optional<IOPair> &running() const { return m_running; }
    int ioStarts() const { return m_ioStarts; }
    const M8AudioControl &control() const { return m_control; }
    const M8AudioRing &ring() const { return *m_ring; }
    int extraTarget() const { return m_extraTarget; }
    int earlierUnderruns() const { return m_earlierUnderruns; }
    std::optional<double> latencyMS() const { return m_latencyMS; }
    const std::optional<M8AudioDevice::Timings> &timings() const { return m_timings; }
    bool restartPending() const { return m_restartCall != 0; }
    double playbackRate() const;

    // A device came or went, or the default output changed: restart if the devices differ.
    void devicesChanged() { scheduleRestart(false); }

    // The monitor's own I/O start.
    bool startLiveIO(const M8AudioDevice &device);

Q_SIGNALS:
    void statusChanged(const quillo::M8AudioStatus &status);

private:
    struct Playback;

    void setStatus(const M8AudioStatus &status);
    void attemptStart();
    void tearDown();
    void closeStreams();
    bool openStreams(const M8AudioDevice &device, int frames);
    void installListeners();
    void removeListeners();
    void schedulePoll();
    void judgePoll(const QStringList &names, const QString &output);
    // The last start failed for an audio system that did not answer.
    bool startUnanswered() const;
    void scheduleRestart(bool force);
    void performRestart();
    void scheduleTick();
    void driftTick();
    void growBuffers(int frames);
    void updateLatency();
    double uptime() const;

    Operations m_ops;
    Clock *m_clock;
    M8AudioStatus m_status;
    int m_ioStarts = 0;
    std::optional<QString> m_serial;
    bool m_wanted = false;
    std::optional<IOPair> m_running;
    // Why the monitor's own streams last failed to open or start.
    QString m_refusal;
    bool m_restartForced = false;
    Clock::CallId m_restartCall = 0;
    AudioAction m_restartAction; // the action that asked for the pending restart
    float m_volume = 1.0f;
    std::shared_ptr<M8AudioRing> m_ring;
    M8AudioControl m_control;
    std::optional<M8AudioDevice::Timings> m_timings;
    int m_extraTarget = 0;
    std::optional<double> m_latencyMS;
    int m_earlierUnderruns = 0;
    int m_ringUnderruns = 0;

    std::unique_ptr<AudioStream> m_input;
    std::unique_ptr<AudioStream> m_output;
    std::shared_ptr<Playback> m_playback;
    Clock::CallId m_tickCall = 0;

    bool m_listening = false;
    QMetaObject::Connection m_soundEvents;
    Clock::CallId m_pollCall = 0;
    int m_pollGeneration = 0; // answers of an earlier watch are dropped
    std::optional<std::pair<QStringList, QString>> m_polled;
    ModelWorkers m_workers{this};
};

} // namespace quillo
