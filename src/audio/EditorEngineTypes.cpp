/*
 * Holds the engine's frame arithmetic, the builders for editor reports and the progress feed of
 * offline renders. Each builder fills a default report with its kind and the one payload that
 * belongs to it. The feed keeps a single owner token, and begin() hands out a new one, which
 * silences every earlier render. Its value, owner and subscribers share one lock, held while
 * subscribers are called.
 */
#include "audio/EditorEngineTypes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace EngineFrames {

std::int64_t clampedFrames(double frames)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    // NaN must go first: clamping would let it through, and converting it to an integer is
    // undefined.
    if (std::isnan(frames))
        return 0;
    return static_cast<std::int64_t>(std::clamp(frames, -kLimit, kLimit));
}

FrameRange frameRange(double start, double end, double rate)
{
    const std::int64_t lower = std::max<std::int64_t>(0, clampedFrames(std::round(start * rate)));
    // At 44100, the span 0.5 to 0.5 gives 22050 ..< 22051; an end before the start also gives one
    // frame.
    const std::int64_t upper = std::max(lower + 1, clampedFrames(std::round(end * rate)));
    return {lower, upper};
}

std::int64_t truncatedFrames(double seconds, double rate)
{
    return clampedFrames(std::trunc(seconds * rate));
}

} // namespace EngineFrames

SampleEditorTick SampleEditorTick::makeLevels(EngineLevels levels)
{
    SampleEditorTick tick;
    tick.kind = Kind::levels;
    tick.levels = std::move(levels);
    return tick;
}

SampleEditorTick SampleEditorTick::makePlayState(bool stopped)
{
    SampleEditorTick tick;
    tick.kind = Kind::playState;
    tick.stopped = stopped;
    return tick;
}

SampleEditorTick SampleEditorTick::makeTime(double seconds)
{
    SampleEditorTick tick;
    tick.kind = Kind::time;
    tick.time = seconds;
    return tick;
}

SampleEditorTick SampleEditorTick::makePeakDB(float db)
{
    SampleEditorTick tick;
    tick.kind = Kind::peakDB;
    tick.db = db;
    return tick;
}

SampleEditorTick SampleEditorTick::makeAverageDB(float db)
{
    SampleEditorTick tick;
    tick.kind = Kind::averageDB;
    tick.db = db;
    return tick;
}

SampleEditorTick SampleEditorTick::makeMeter(const SampleEditorMeter &meter)
{
    SampleEditorTick tick;
    tick.kind = Kind::meter;
    tick.meter = meter;
    return tick;
}

SampleEditorTick SampleEditorTick::makeDspLoad(std::optional<DspLoad> load)
{
    SampleEditorTick tick;
    tick.kind = Kind::dspLoad;
    tick.dspLoad = load;
    return tick;
}

SampleEditorTick SampleEditorTick::makeOutputLost(QString whyLost)
{
    // The kind keeps its default, outputLost, so changing that default would break this builder.
    SampleEditorTick tick;
    tick.whyLost = std::move(whyLost);
    return tick;
}

int RenderProgressFeed::begin()
{
    std::lock_guard guard(m_lock);
    // If a second render begins while token 1 is running, the owner becomes 2 and report(0.9, 1)
    // is dropped.
    ++m_owner;
    send(0.0);
    return m_owner;
}

void RenderProgressFeed::report(double fraction, int token)
{
    std::lock_guard guard(m_lock);
    if (m_owner == token)
        send(fraction);
}

// The owner stays the same, so finish() must be the token's last call: a later report would show a
// fraction again.
void RenderProgressFeed::finish(int token)
{
    std::lock_guard guard(m_lock);
    if (m_owner == token)
        send(std::nullopt);
}

std::optional<double> RenderProgressFeed::value() const
{
    std::lock_guard guard(m_lock);
    return m_value;
}

int RenderProgressFeed::subscribe(Subscriber subscriber)
{
    std::lock_guard guard(m_lock);
    const int id = m_nextSubscriber++;
    m_subscribers.emplace(id, std::move(subscriber));
    return id;
}

void RenderProgressFeed::unsubscribe(int id)
{
    // Waiting for the lock means no call to this subscriber is still running once this returns.
    std::lock_guard guard(m_lock);
    m_subscribers.erase(id);
}

// The caller must hold m_lock, which is not recursive.
void RenderProgressFeed::send(std::optional<double> fraction)
{
    m_value = fraction;
    for (const auto &[id, subscriber] : m_subscribers)
        subscriber(fraction);
}

} // namespace quillo
