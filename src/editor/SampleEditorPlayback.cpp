/*
 * Turns engine snapshots into readouts that signal only on a change, and builds the gain-reduction
 * trails behind two of them. SampleEditorPlayback::apply takes a snapshot through the setters, the
 * load window, the trails and the time, in an order that matters because updateTime reads the play
 * state set first. Each GRTrailBuilder holds values by bucket beside a dense, ascending list of
 * points; the finished points are copied into the published trails. A new trail epoch or bucket
 * width, or resetDynamicsReadouts, empties both.
 */
#include "editor/SampleEditorPlayback.h"

#include <algorithm>
#include <cmath>

namespace quillo {

bool GRTrailBuilder::ingest(const std::vector<EngineTrailPoint> &incoming, double bucketSeconds,
                            const std::function<double(double)> &displayPosition)
{
    if (!(bucketSeconds > 0) || incoming.empty())
        return false;
    bool rebuildDue = false;
    for (const EngineTrailPoint &point : incoming) {
        const std::int64_t b = point.bucket;
        // Checked before the resize below, so a stray bucket number cannot grow the arrays past
        // kMaxBucket + 1 slots.
        if (b < 0 || b > kMaxBucket)
            continue;
        const auto slot = static_cast<std::size_t>(b);
        // The three arrays grow together and share one index. Buckets skipped on the way stay NaN
        // and -1, which rebuild reads as gaps.
        if (slot >= reductions.size()) {
            reductions.resize(slot + 1, std::numeric_limits<float>::quiet_NaN());
            positions.resize(slot + 1, 0.0);
            pointIndex.resize(slot + 1, -1);
        }
        // The middle of the bucket: bucket 3 at a width of 0.02 seconds lies at 0.07.
        const double outputSeconds = bucketSeconds * (static_cast<double>(b) + 0.5);
        reductions[slot] = point.reductionDB;
        positions[slot] = displayPosition(outputSeconds);
        // With a rebuild due, filling the bucket arrays is enough, since rebuild derives points,
        // buckets and pointIndex from them.
        if (rebuildDue)
            continue;
        if (const int k = pointIndex[slot]; k >= 0) {
            const auto index = static_cast<std::size_t>(k);
            points[index].reductionDB = point.reductionDB;
            points[index].seconds = positions[slot];
            // A moved point can break or join on both sides, so the flag of the following point is
            // worked out again too.
            points[index].breakBefore = !continues(index, bucketSeconds);
            if (index + 1 < points.size())
                points[index + 1].breakBefore = !continues(index + 1, bucketSeconds);
        } else if (!buckets.empty() && buckets.back() >= b) {
            // Inserting in the middle would shift the indexes in pointIndex. After buckets 0, 1
            // and 4, a first value for bucket 3 ends up here.
            rebuildDue = true;
        } else {
            // Taken before the push, so it is the index the new point gets. The break flag waits
            // until after the pushes because continues reads `buckets`.
            pointIndex[slot] = static_cast<int>(points.size());
            buckets.push_back(b);
            points.push_back({positions[slot], point.reductionDB, true, outputSeconds});
            points.back().breakBefore = !continues(points.size() - 1, bucketSeconds);
        }
    }
    if (rebuildDue)
        rebuild(bucketSeconds);
    // Also true when the points were all skipped; setTrails compares the contents before it
    // signals.
    return true;
}

void GRTrailBuilder::rebuild(double bucketSeconds)
{
    ++rebuildCount;
    buckets.clear();
    points.clear();
    // Going up through the buckets restores the ascending order that the append test in ingest
    // relies on.
    for (std::size_t b = 0; b < reductions.size(); ++b) {
        if (std::isnan(reductions[b])) {
            pointIndex[b] = -1;
            continue;
        }
        pointIndex[b] = static_cast<int>(points.size());
        buckets.push_back(static_cast<std::int64_t>(b));
        points.push_back(
            {positions[b], reductions[b], true, bucketSeconds * (static_cast<double>(b) + 0.5)});
        if (points.size() > 1)
            points.back().breakBefore = !continues(points.size() - 1, bucketSeconds);
    }
}

bool GRTrailBuilder::continues(std::size_t index, double bucketSeconds) const
{
    if (index < 1 || index >= buckets.size())
        return false;
    const std::int64_t b = buckets[index];
    const std::int64_t a = buckets[index - 1];
    if (a != b - 1)
        return false;
    // Measured on the display, so steps in either direction join. At a width of 0.02 seconds,
    // steps between 0.01 and 0.03 do; a larger jump of the display position breaks the line.
    const double step =
        std::abs(positions[static_cast<std::size_t>(b)] - positions[static_cast<std::size_t>(a)]);
    return std::abs(step - bucketSeconds) < 0.5 * bucketSeconds;
}

SampleEditorPlayback::SampleEditorPlayback(QObject *parent) : QObject(parent)
{}

void SampleEditorPlayback::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void SampleEditorPlayback::setPeakDB(float db)
{
    if (m_peakDB == db)
        return;
    m_peakDB = db;
    Q_EMIT levelsChanged();
}

void SampleEditorPlayback::setAverageDB(float db)
{
    if (m_averageDB == db)
        return;
    m_averageDB = db;
    Q_EMIT levelsChanged();
}

void SampleEditorPlayback::setMeter(const SampleEditorMeter &meter)
{
    if (m_meter == meter)
        return;
    m_meter = meter;
    Q_EMIT meterChanged();
}

void SampleEditorPlayback::setClipCount(std::int64_t count)
{
    if (m_clipCount == count)
        return;
    m_clipCount = count;
    Q_EMIT clipCountChanged();
}

void SampleEditorPlayback::setInsertFault(InsertFault fault)
{
    if (m_insertFault == fault)
        return;
    m_insertFault = fault;
    Q_EMIT insertFaultChanged();
}

void SampleEditorPlayback::setCursorSourceSeconds(std::optional<double> seconds)
{
    if (m_cursorSourceSeconds == seconds)
        return;
    m_cursorSourceSeconds = seconds;
    Q_EMIT cursorSourceSecondsChanged();
}

void SampleEditorPlayback::setDynamics(std::optional<float> limiter,
                                       std::optional<float> compressor, std::optional<float> makeup)
{
    // The three values are compared and stored as one, so a snapshot gives at most one
    // dynamicsChanged.
    if (m_gainReductionDB == limiter && m_compressorGainReductionDB == compressor &&
        m_compressorMakeupDB == makeup)
        return;
    m_gainReductionDB = limiter;
    m_compressorGainReductionDB = compressor;
    m_compressorMakeupDB = makeup;
    Q_EMIT dynamicsChanged();
}

void SampleEditorPlayback::setTrails(const std::vector<GRTrailPoint> &compressor,
                                     const std::vector<GRTrailPoint> &limiter)
{
    if (m_compressorGRTrail == compressor && m_limiterGRTrail == limiter)
        return;
    m_compressorGRTrail = compressor;
    m_limiterGRTrail = limiter;
    Q_EMIT trailsChanged();
}

void SampleEditorPlayback::apply(const EngineLevels &levels, double sourceSeconds,
                                 const DisplayPosition &displayPosition)
{
    setPlaying(levels.playing);
    setPeakDB(levels.peakDB);
    setAverageDB(levels.averageDB);
    setDynamics(levels.gainReductionDB, levels.compressorGainReductionDB,
                levels.compressorMakeupDB);
    setMeter(levels.meter);
    // The snapshot carries newly counted clips, not a total: 3 shown and 2 in the snapshot make 5.
    if (levels.clipCount >= 1)
        setClipCount(m_clipCount + levels.clipCount);
    // While sound still rings after a stop the load keeps updating, and a snapshot without a
    // reading leaves the window as it is. Once silent, the readout is cleared.
    if (levels.playing || levels.ringing) {
        if (levels.dspLoad)
            updateDSPLoad(levels.dspLoad);
    } else {
        updateDSPLoad(std::nullopt);
    }
    updateTrails(levels, displayPosition);
    updateTime(levels.time, sourceSeconds);
}

void SampleEditorPlayback::updateDSPLoad(std::optional<DspLoad> load)
{
    if (!load) {
        m_loadSum = 0;
        m_loadTicks = 0;
        m_loadPeaks.clear();
        if (m_dspLoad || m_dspLoadPeak) {
            m_dspLoad.reset();
            m_dspLoadPeak.reset();
            Q_EMIT dspLoadChanged();
        }
        return;
    }
    m_loadSum += load->average;
    // The first reading of a window opens a new entry in m_loadPeaks; the next two only raise it.
    const bool firstOfWindow = m_loadTicks == 0;
    ++m_loadTicks;
    if (!m_loadPeaks.empty() && !firstOfWindow)
        m_loadPeaks.back() = std::max(m_loadPeaks.back(), load->peak);
    else
        m_loadPeaks.push_back(load->peak);
    // Publishes on every third reading: averages of 0.2, 0.3 and 0.4 show as 0.3, and the readout
    // holds still in between.
    if (m_loadTicks < 3)
        return;
    const std::optional<float> average = m_loadSum / static_cast<float>(m_loadTicks);
    // Drops the oldest entries so that ten remain, the window just finished among them.
    if (m_loadPeaks.size() >= 11)
        m_loadPeaks.erase(m_loadPeaks.begin(), m_loadPeaks.end() - 10);
    const std::optional<float> peak = *std::max_element(m_loadPeaks.begin(), m_loadPeaks.end());
    m_loadSum = 0;
    m_loadTicks = 0;
    if (average != m_dspLoad || peak != m_dspLoadPeak) {
        m_dspLoad = average;
        m_dspLoadPeak = peak;
        Q_EMIT dspLoadChanged();
    }
}

void SampleEditorPlayback::updateTrails(const EngineLevels &levels,
                                        const DisplayPosition &displayPosition)
{
    // Bucket numbers mean something only within one epoch and width, so old points cannot be mixed
    // with new ones. The empty trails go out at once, even if the snapshot brings no points.
    if (levels.trailEpoch != m_trailEpoch || levels.trailBucketSeconds != m_trailBucketSeconds) {
        m_trailEpoch = levels.trailEpoch;
        m_trailBucketSeconds = levels.trailBucketSeconds;
        m_compressorTrail.clear();
        m_limiterTrail.clear();
        setTrails({}, {});
    }
    bool changed = false;
    // Both trails are ingested in separate statements; joining the calls with || would skip the
    // limiter whenever the compressor changed.
    if (m_compressorTrail.ingest(levels.compressorTrail, m_trailBucketSeconds, displayPosition))
        changed = true;
    if (m_limiterTrail.ingest(levels.limiterTrail, m_trailBucketSeconds, displayPosition))
        changed = true;
    if (changed)
        setTrails(m_compressorTrail.points, m_limiterTrail.points);
}

void SampleEditorPlayback::updateTime(double seconds, double sourceSeconds)
{
    if (m_playbackTime != seconds) {
        m_playbackTime = seconds;
        Q_EMIT playbackTimeChanged();
    }
    // After a stop the last heard position is kept. It has no signal of its own.
    if (m_isPlaying)
        m_heardSourceSeconds = sourceSeconds;
}

void SampleEditorPlayback::resetDynamicsReadouts(bool live)
{
    const std::optional<float> reduction = live ? std::optional<float>(0) : std::nullopt;
    setDynamics(reduction, reduction, std::nullopt);
    setMeter(SampleEditorMeter{});
    // Back to the initial value, so the next snapshot with another epoch starts the trails afresh.
    m_trailEpoch = std::numeric_limits<std::int64_t>::min();
    m_compressorTrail.clear();
    m_limiterTrail.clear();
    setTrails({}, {});
}

} // namespace quillo
