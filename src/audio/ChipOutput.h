#pragma once

#include "audio/ChipStream.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quillo {

// The one audio output through which chip streams are heard: an AudioStream at 44,100 Hz, two
// channels, whose callback drains the current stream's ring, fades out what a jump left behind and
// reports the position it played. Stream work (open, start, reopen after a loss or a device
// change, the idle stop ten seconds after the last stream left) runs on a worker thread named
// "quillo.chip-output". A stream taken off the output is kept until the callback has confirmed a
// look at the output taken after that, so the audio thread never holds the last reference.
// play() and stop() are GUI-thread calls.
class ChipOutput : public QObject
{
public:
    static constexpr int kRate = 44100;
    static constexpr std::chrono::seconds kIdleStop{10};

    // The process's output on the default device; made on first use, never released.
    static ChipOutput &shared();

    ChipOutput(AudioStreamFactory factory, Clock &clock, QObject *parent = nullptr);
    ~ChipOutput() override;

    // Renders `stream` from now on; `onFailure` runs on the GUI thread if the output cannot play
    // while `stream` is still the current one.
    void play(std::shared_ptr<ChipStream> stream, std::function<void()> onFailure);
    // Stops rendering `stream` if it is the current one; otherwise nothing changes.
    void stop(const std::shared_ptr<ChipStream> &stream);
    // Releases the streams the callback can no longer reach.
    void collectRetired();
    // Blocks until the worker has done all that was asked of it so far (for tests).
    void waitForWork();

    std::shared_ptr<ChipStream> currentStream() const { return m_current; }
    quint64 generation() const;
    std::size_t retiredCount() const { return m_retired.size(); }
    // Any thread: the stream has started and not been stopped since.
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }

private:
    struct RenderBox;
    struct Retired {
        std::shared_ptr<ChipStream> stream;
        quint64 generation;
    };

    void onQueue(std::function<void()> work);
    void reportFailure(std::weak_ptr<ChipStream> stream);
    // Worker thread.
    bool ensureRunning();
    void restart(bool reopen);
    void stopEngine();

    AudioStreamFactory m_factory;
    Clock &m_clock;
    const std::shared_ptr<RenderBox> m_box;
    QThread m_queue;
    QObject *m_queueContext = nullptr;
    // Worker thread.
    std::unique_ptr<AudioStream> m_audio;
    // The callback may run (set before a start, cleared once a stop returned).
    std::atomic<bool> m_mayRender{false};
    std::atomic<bool> m_running{false};
    // GUI thread.
    std::shared_ptr<ChipStream> m_current;
    std::function<void()> m_onFailure;
    std::vector<Retired> m_retired;
};

} // namespace quillo
