#pragma once

#include "platform/RtAudioStream.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillo::test {

// Holds every probe of PulseAudio where it starts, as a probe stuck in the sound library would,
// until release(); calls give up on the audio system after `limit` meanwhile. Both end with the
// guard. A held probe is only waited for, so the limit decides no verdict.
class HeldAudioProbe
{
public:
    explicit HeldAudioProbe(std::chrono::milliseconds limit = std::chrono::milliseconds(50))
        : m_previousLimit(audioAnswerLimit())
    {
        setAudioAnswerLimit(limit);
        // Shared with the probing threads, which may still be inside after the guard ended.
        setAudioProbeHook([state = m_state] {
            std::unique_lock lock(state->mutex);
            ++state->entered;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
    }
    ~HeldAudioProbe()
    {
        setAudioProbeHook({});
        release();
        setAudioAnswerLimit(m_previousLimit);
    }
    HeldAudioProbe(const HeldAudioProbe &) = delete;
    HeldAudioProbe &operator=(const HeldAudioProbe &) = delete;

    // Lets every held probe and every later one go on.
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    // How many probes reached the hold.
    int entered() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->entered;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::chrono::milliseconds m_previousLimit;
};

// Sets, for its life, how long a running output may take no audio before it counts as lost, and
// how long a call given up on runs before it counts as stuck for good.
class ScopedAudioTimes
{
public:
    ScopedAudioTimes(std::chrono::milliseconds stall, std::chrono::milliseconds stuckForGood)
        : m_stall(audioStallLimit()), m_stuckForGood(audioStuckForGoodAfter())
    {
        setAudioStallLimit(stall);
        setAudioStuckForGoodAfter(stuckForGood);
    }
    ~ScopedAudioTimes()
    {
        setAudioStallLimit(m_stall);
        setAudioStuckForGoodAfter(m_stuckForGood);
    }
    ScopedAudioTimes(const ScopedAudioTimes &) = delete;
    ScopedAudioTimes &operator=(const ScopedAudioTimes &) = delete;

private:
    std::chrono::milliseconds m_stall;
    std::chrono::milliseconds m_stuckForGood;
};

} // namespace quillo::test
