/*
 * Runs the loop that asks the helper for audio, parses its answers and stores them in the ring. A
 * request goes out only while the ring is below its high-water mark, so the pace of playback
 * limits how far ahead the helper is asked to render. Each pass reads the shared state anew, which
 * is how a stop, a jump or a changed range reaches the loop. The stream's lock and the ring's lock
 * are taken one after the other, never nested.
 */
#include "audio/ChipStream.h"

#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamParser.h"
#include "audio/Log.h"
#include "core/ModelWorkers.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace quillo {

namespace {

// The lower bound keeps the waiting loop from spinning; the upper one limits how late it sees a
// stop or a jump.
void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(std::clamp(seconds, 0.002, 0.02)));
}

} // namespace

ChipStream::ChipStream(std::shared_ptr<ChipStreamTransport> transport)
    : m_transport(std::move(transport))
{}

ChipStream::Shared ChipStream::sharedCopy() const
{
    const std::lock_guard lock(m_lock);
    return m_shared;
}

void ChipStream::startReader(const std::shared_ptr<ChipStream> &stream, ModelWorkers &workers)
{
    // Set before the task is handed over, so readerRunning() is already true while the task waits
    // to start.
    stream->m_readerRunning.store(true, std::memory_order_release);
    workers.run([stream](std::stop_token stop) {
        // Thread names are cut to 15 bytes by the kernel; the worker's own comes back after.
        char name[16] = {};
        char previous[16] = {};
        pthread_getname_np(pthread_self(), previous, sizeof previous);
        // Leaves the last byte of `name` zero as the terminator, which gives "Quillo chip str".
        std::char_traits<char>::copy(name, kReaderThreadName, sizeof name - 1);
        pthread_setname_np(pthread_self(), name);
        stream->readLoop(stop);
        pthread_setname_np(pthread_self(), previous);
        stream->m_readerRunning.store(false, std::memory_order_release);
    });
}

void ChipStream::readLoop(const std::stop_token &stop)
{
    QByteArray buffer;
    // True while the last request still awaits its answer, so the next pass reads on without
    // sending another. A chunk that completes no block also sets it, as all_of holds for an empty
    // list; the unfinished bytes wait in `buffer`.
    bool partial = false;
    qint64 requestedGeneration = 0;
    char chunk[64 * 1024];
    const QByteArray request = ChipStreamCommand::more(kRequestFrames).line();

    if (!sharedCopy().running)
        return;
    for (;;) {
        bool read = true;
        if (!partial) {
            const bool ended = sharedCopy().ended;
            const ChipRing::Indices at = m_ring.indices();
            const qint64 buffered = at.write - at.read;
            // The loop outlives the end of the tune: it only polls here, and requests resume if
            // `ended` becomes false again.
            if (ended) {
                pause(0.02);
                read = false;
            } else if (buffered >= kHighWater || m_ring.capacity() - buffered < kMinimumFree) {
                // With 4500 frames buffered the excess is 405, about 9 ms of playback; with 4096
                // it is 1 and the pause rises to its 2 ms minimum.
                pause(double(buffered - (kHighWater - 1)) / ChipRing::kRate);
                read = false;
            } else {
                {
                    const std::lock_guard lock(m_lock);
                    // Noted before the request is sent, so that an end in the answer can be
                    // matched to the range in force when it was asked for.
                    requestedGeneration = m_shared.rangeGeneration;
                }
                m_transport->send(request);
            }
        }
        if (read) {
            const qsizetype got = m_transport->read(chunk, sizeof chunk);
            if (got <= 0) {
                m_transport->settleStandardError();
                const std::lock_guard lock(m_lock);
                // Once the stream has been stopped, the helper's output running dry is expected
                // and is not recorded as a failure.
                if (m_shared.running) {
                    m_shared.failure =
                        m_transport->stderrText().value_or(QStringLiteral("THE PLAYER STOPPED"));
                    qCWarning(lcAudio).noquote() << "Chip player stopped:" << *m_shared.failure;
                }
                return;
            }
            std::vector<ChipStreamBlock> blocks;
            try {
                blocks = ChipStreamParser::parse(QByteArrayView(chunk, got), buffer);
            } catch (const ChipStreamParser::Failure &failure) {
                qCWarning(lcAudio).noquote() << "Chip stream unreadable:" << failure.message();
                const std::lock_guard lock(m_lock);
                m_shared.failure = failure.message();
                return;
            }
            // Only audio, an end or a progress answers the request.
            partial = std::all_of(blocks.begin(), blocks.end(), [](const ChipStreamBlock &block) {
                return block.heard.has_value();
            });
            for (const ChipStreamBlock &block : blocks) {
                // Of any epoch: the helper keeps the change in what it plays after a jump too.
                if (block.heard) {
                    // Blocks are handled in order, so this count covers the audio stored ahead of
                    // the mark: at 5000, frames 0 to 4999 come before it.
                    const qint64 at = m_ring.indices().write;
                    const std::lock_guard lock(m_lock);
                    m_shared.heard = std::pair(*block.heard, at);
                    continue;
                }
                if (block.epoch != m_ring.indices().epoch)
                    continue;
                if (block.isEnd()) {
                    // An end asked for under generation 3 says nothing about the range of
                    // generation 4; it is dropped, `ended` stays false and the loop asks again.
                    bool accept;
                    {
                        const std::lock_guard lock(m_lock);
                        accept = m_shared.rangeGeneration == requestedGeneration;
                    }
                    if (accept) {
                        {
                            const std::lock_guard lock(m_ring.lock());
                            m_ring.lockedIndices().end = m_ring.lockedIndices().write;
                        }
                        const std::lock_guard lock(m_lock);
                        m_shared.ended = true;
                    }
                    continue;
                }
                if (block.isProgress()) {
                    const std::lock_guard lock(m_lock);
                    m_shared.catchUp = block.position;
                    continue;
                }
                // The first stored audio of the new epoch completes the jump. A block that was
                // refused or found no room leaves both fields as they were.
                if (m_ring.write(block) > 0) {
                    const std::lock_guard lock(m_lock);
                    if (m_shared.jumpEpoch == block.epoch)
                        m_shared.jumpEpoch.reset();
                    m_shared.catchUp.reset();
                }
            }
        }
        if (!sharedCopy().running || stop.stop_requested())
            return;
    }
}

} // namespace quillo
