#pragma once

#include "samples/dsp/SampleEditorMeter.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace quillo {

// Frame arithmetic the engine and the editor's views share.
namespace EngineFrames {

// A half-open frame range lower ..< upper.
struct FrameRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    std::int64_t size() const { return upper - lower; }
    friend bool operator==(const FrameRange &, const FrameRange &) = default;
};

// Frames as an integer, NaN as 0; beyond ±2^62 clamped so later arithmetic cannot overflow.
std::int64_t clampedFrames(double frames);

// The frames of the span [start, end) seconds at `rate`, rounded half away from zero; never
// empty (a zero-length span covers one frame) and never below 0. Non-finite or huge values are
// clamped into the 64-bit range first.
FrameRange frameRange(double start, double end, double rate);

// `seconds` × `rate` truncated toward zero, NaN as 0 and clamped into the 64-bit range.
std::int64_t truncatedFrames(double seconds, double rate);

} // namespace EngineFrames

// What a play request plays: one slice (by its index in the recipe) or the whole sample.
struct PlaybackTarget {
    std::optional<int> slice; // absent: the whole edited sample

    static PlaybackTarget all() { return {}; }
    static PlaybackTarget sliceAt(int index) { return {index}; }
    bool isAll() const { return !slice; }

    friend bool operator==(const PlaybackTarget &, const PlaybackTarget &) = default;
};

// The stretch of a rendered preview the file transport sounds: the whole preview from a source
// position (absent: its start), or a slice region in output seconds.
struct PlaybackSpan {
    enum class Kind { all, slice };
    Kind kind = Kind::all;
    std::optional<double> fromSourceSeconds; // all only
    double start = 0;                        // slice only
    double duration = 0;                     // slice only

    static PlaybackSpan all(std::optional<double> fromSourceSeconds = {})
    {
        return {Kind::all, fromSourceSeconds, 0, 0};
    }
    static PlaybackSpan sliceSpan(double start, double duration)
    {
        return {Kind::slice, {}, start, duration};
    }

    friend bool operator==(const PlaybackSpan &a, const PlaybackSpan &b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::all)
            return a.fromSourceSeconds == b.fromSourceSeconds;
        return a.start == b.start && a.duration == b.duration;
    }
};

// Problems of the effect inserts during live playback, as a set of bits.
class InsertFault
{
public:
    static const InsertFault renderFailed;  // shown as "PLUGIN STOPPED RENDERING"
    static const InsertFault invalidOutput; // shown as "PLUGIN OUTPUT INVALID"; wins over the other

    constexpr InsertFault() = default;
    constexpr explicit InsertFault(int rawValue) : m_raw(rawValue) {}

    constexpr int rawValue() const { return m_raw; }
    constexpr bool isEmpty() const { return m_raw == 0; }
    constexpr bool contains(InsertFault other) const
    {
        return (m_raw & other.m_raw) == other.m_raw;
    }
    constexpr void insert(InsertFault other) { m_raw |= other.m_raw; }
    constexpr InsertFault unite(InsertFault other) const
    {
        return InsertFault(m_raw | other.m_raw);
    }

    friend constexpr bool operator==(InsertFault, InsertFault) = default;

private:
    int m_raw = 0;
};
inline constexpr InsertFault InsertFault::renderFailed{1};
inline constexpr InsertFault InsertFault::invalidOutput{2};

// Processing load as a fraction of real time.
struct DspLoad {
    float average = 0;
    float peak = 0;
    friend bool operator==(const DspLoad &, const DspLoad &) = default;
};

// One point of the engine's gain-reduction trail: a bucket of plan frames and its deepest
// reduction in dB.
struct EngineTrailPoint {
    std::int64_t bucket = 0;
    float reductionDB = 0;
    friend bool operator==(const EngineTrailPoint &, const EngineTrailPoint &) = default;
};

// One tick's report of the live engine. The resting value (default) is the stopped report.
struct EngineLevels {
    bool playing = false;
    bool ringing = false;
    double time = 0; // audible position, seconds on the plan
    float peakDB = -160;
    float averageDB = -160;
    float gainReductionDB = 0; // limiter
    float compressorGainReductionDB = 0;
    std::int64_t clipCount = 0;
    std::optional<float> compressorMakeupDB;
    InsertFault insertFault;
    std::optional<DspLoad> dspLoad;
    SampleEditorMeter meter;
    std::int64_t trailEpoch = 0;
    double trailBucketSeconds = 0;
    std::vector<EngineTrailPoint> compressorTrail;
    std::vector<EngineTrailPoint> limiterTrail;

    friend bool operator==(const EngineLevels &, const EngineLevels &) = default;
};

// One report from a transport to the editor, delivered on the GUI thread. `kind` says which
// payload field holds the value.
struct SampleEditorTick {
    enum class Kind { levels, playState, time, peakDB, averageDB, meter, dspLoad, outputLost };
    Kind kind = Kind::outputLost;
    EngineLevels levels;
    bool stopped = false;
    double time = 0;
    float db = -160; // peakDB or averageDB
    SampleEditorMeter meter;
    std::optional<DspLoad> dspLoad;
    QString whyLost; // outputLost: why the output did not open or start, where known

    static SampleEditorTick makeLevels(EngineLevels levels);
    static SampleEditorTick makePlayState(bool stopped);
    static SampleEditorTick makeTime(double seconds);
    static SampleEditorTick makePeakDB(float db);
    static SampleEditorTick makeAverageDB(float db);
    static SampleEditorTick makeMeter(const SampleEditorMeter &meter);
    static SampleEditorTick makeDspLoad(std::optional<DspLoad> load);
    static SampleEditorTick makeOutputLost(QString whyLost = {});
};

// One point of a drawn gain-reduction trail.
struct GRTrailPoint {
    double seconds = 0; // display position
    float reductionDB = 0;
    bool breakBefore = false;
    double outputSeconds = 0; // centre of the bucket in output time

    friend bool operator==(const GRTrailPoint &, const GRTrailPoint &) = default;
};

// The progress channel of offline renders. A render claims it with begin() and reports with its
// token; reports and finishes of an older claim are ignored. Any thread; subscribers are called
// on the sending thread while the claim lock is held, so they must not call back into the feed.
class RenderProgressFeed
{
public:
    using Subscriber = std::function<void(std::optional<double> fraction)>;

    int begin();
    void report(double fraction, int token);
    void finish(int token);

    // The fraction of the render shown, absent when none is.
    std::optional<double> value() const;
    // Returns an id for unsubscribe(); the subscriber does not get the current value.
    int subscribe(Subscriber subscriber);
    void unsubscribe(int id);

private:
    void send(std::optional<double> fraction);

    mutable std::mutex m_lock;
    int m_owner = 0;
    std::optional<double> m_value;
    std::map<int, Subscriber> m_subscribers;
    int m_nextSubscriber = 1;
};

} // namespace quillo
