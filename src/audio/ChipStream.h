#pragma once

#include "audio/ChipRing.h"
#include "audio/ChipStreamTransport.h"
#include "core/SpinLock.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace quillo {

class ModelWorkers;

// One running chip stream: the ring its reader fills from the helper and the chip output drains,
// the state those threads share, and the helper's transport. Held by the player, by its reader
// task until the read loop ends, and (as a parked reference) by the chip output.
class ChipStream
{
public:
    static constexpr int kRingFrames = 16384;
    static constexpr int kRequestFrames = 1024;
    static constexpr int kHighWater = 4096;
    static constexpr int kMinimumFree = 1024;
    // The reader's thread name while it reads.
    static constexpr const char *kReaderThreadName = "Quillo chip stream";

    // Every field under `lock()`, each access a short copy or update.
    struct Shared {
        bool running = true;
        // Seconds of the last frame played; written by the output.
        std::optional<double> position;
        bool ended = false;
        std::optional<QString> failure;
        std::optional<quint32> jumpEpoch;
        // Seconds of the tune the helper has reached while it emulates without sound.
        std::optional<double> catchUp;
        qint64 rangeGeneration = 0;
        // The last heard block's mark, and the ring's write count as it came: the mark is heard
        // once the output has played past it.
        std::optional<std::pair<quint32, qint64>> heard;
    };

    explicit ChipStream(std::shared_ptr<ChipStreamTransport> transport);

    ChipRing &ring() { return m_ring; }
    const ChipRing &ring() const { return m_ring; }
    ChipStreamTransport &transport() const { return *m_transport; }
    const std::shared_ptr<ChipStreamTransport> &transportPointer() const { return m_transport; }

    SpinLock &lock() const { return m_lock; }
    // Under lock().
    Shared &shared() { return m_shared; }
    // Any thread: a copy taken under the lock.
    Shared sharedCopy() const;

    // Starts the reader as a task of `workers`, which keeps `stream` alive until its loop ends;
    // the loop also ends when the task's stop is requested.
    static void startReader(const std::shared_ptr<ChipStream> &stream, ModelWorkers &workers);
    // Any thread: whether the reader's loop still runs.
    bool readerRunning() const { return m_readerRunning.load(std::memory_order_acquire); }

private:
    void readLoop(const std::stop_token &stop);

    ChipRing m_ring{kRingFrames, 2};
    mutable SpinLock m_lock;
    Shared m_shared;
    const std::shared_ptr<ChipStreamTransport> m_transport;
    std::atomic<bool> m_readerRunning{false};
};

} // namespace quillo
