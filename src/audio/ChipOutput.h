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
// "quillo.chip-output"; the GUI thread never waits for it, also not as the output ends (the
// worker closes the device after what was asked of it and is joined off the GUI thread, counted
// for a quit). A stream taken off the output is kept until the callback has confirmed a look at
// the output taken after that, so the audio thread never holds the last reference.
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
    // Blocks until the worker has done all that was asked of it so far (for tests); the worker
    // does not need the caller's thread for that.
    void waitForWork();

    std::shared_ptr<ChipStream> currentStream() const { return m_current; }
    quint64 generation() const;
    std::size_t retiredCount() const { return m_retired.size(); }
    // Any thread: the stream has started and not been stopped since.
    bool isRunning() const;

private:
    struct RenderBox;
    struct Worker;
    struct Retired {
        std::shared_ptr<ChipStream> stream;
        quint64 generation;
    };

    // Runs `work` on the worker after what was asked before.
    void onQueue(std::function<void(Worker &)> work);
    // GUI thread: a failure the worker met for `stream`; calls onFailure if it is still current.
    void onFailure(const std::weak_ptr<ChipStream> &stream);

    Clock &m_clock;
    const std::shared_ptr<RenderBox> m_box;
    // What the worker's tasks use; shared with them, so that a task still queued as the output
    // ends finds it.
    const std::shared_ptr<Worker> m_worker;
    std::unique_ptr<QThread> m_queue;
    // GUI thread.
    std::shared_ptr<ChipStream> m_current;
    std::function<void()> m_onFailure;
    std::vector<Retired> m_retired;
};

} // namespace quillo
