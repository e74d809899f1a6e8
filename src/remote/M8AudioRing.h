#pragma once

#include "core/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quillo {

// The stereo float ring between the M8's capture and this computer's output. One writer (the
// capture thread), one reader (the output thread); the lock guards only the index steps, never
// the copying. The GUI thread reads atomic mirrors and locks only for raiseTarget() and reset().
//
// The reader waits until the fill reaches `target` (primed); a read that finds too little is an
// underrun: what is there plays, then silence, and the target grows by `step` (up to half the
// capacity). A write that does not fit is dropped whole (an overflow). A requested resync drops
// the oldest frames above the target at the next read.
class M8AudioRing
{
public:
    struct Indices {
        std::int64_t read = 0;
        std::int64_t write = 0;
        int target = 0;
        int step = 0;
        bool primed = false;
        bool resyncRequested = false;
        int underruns = 0;
        int overflows = 0;
        int resyncs = 0;

        friend bool operator==(const Indices &, const Indices &) = default;
    };

    // The rate of the frames the ring holds: the M8's own.
    static constexpr double kSampleRate = 44100.0;

    explicit M8AudioRing(int capacity);
    M8AudioRing(const M8AudioRing &) = delete;
    M8AudioRing &operator=(const M8AudioRing &) = delete;

    int capacity() const { return m_capacity; }

    // Capture thread: stores `count` frames or drops them all.
    void write(const float *left, const float *right, int count) noexcept;
    // Output thread: fills all `count` frames of both channels (frames, then silence).
    void read(float *left, float *right, int count) noexcept;

    // GUI thread. Only ever raises target and step; unprimes when the fill is below the target.
    void raiseTarget(int target, int step);
    // GUI thread, while neither audio side runs: a new stream.
    void reset(int target, int step);
    // Any thread: the next read drops the surplus above the target.
    void requestResync() noexcept { m_resyncWanted.store(true, std::memory_order_release); }

    // Mirrors of the indices, for the GUI thread.
    int fill() const noexcept { return m_fill.load(std::memory_order_acquire); }
    int target() const noexcept { return m_target.load(std::memory_order_acquire); }
    int step() const noexcept { return m_step.load(std::memory_order_acquire); }
    bool primed() const noexcept { return m_primed.load(std::memory_order_acquire); }
    int underruns() const noexcept { return m_underruns.load(std::memory_order_acquire); }
    int overflows() const noexcept { return m_overflows.load(std::memory_order_acquire); }
    int resyncs() const noexcept { return m_resyncs.load(std::memory_order_acquire); }

    // All indices at once, under the lock.
    Indices indices() const;

private:
    void publish() noexcept; // with the lock held

    const int m_capacity;
    std::unique_ptr<float[]> m_left;
    std::unique_ptr<float[]> m_right;
    mutable SpinLock m_lock;
    Indices m_indices;
    std::atomic<bool> m_resyncWanted{false};

    std::atomic<int> m_fill{0};
    std::atomic<int> m_target{0};
    std::atomic<int> m_step{0};
    std::atomic<bool> m_primed{false};
    std::atomic<int> m_underruns{0};
    std::atomic<int> m_overflows{0};
    std::atomic<int> m_resyncs{0};
};

} // namespace quillo
