/*
 * Reduces the stored overview to a requested bin count and lays the edit recipe over it to get the
 * data the waveform draws. geometry() first compares the drawing inputs with those of its last
 * result and returns that result when they match. Otherwise it takes a reduced overview through
 * resampled() and hands it to build(). Neither the geometry key nor the reduction cache looks at
 * the overview itself, so clearCaches() has to run before a different overview is used.
 */
#include "editor/WaveformGeometryBuilder.h"

#include "editor/EditorViewportMath.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr std::size_t kResampleCacheSize = 16;

// Decibels to an amplitude factor: 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
double dbFactor(double db)
{
    return std::pow(10.0, db / 20.0);
}

} // namespace

// The values are matched to the members by position, so their order here must follow the
// declaration order of Drawn.
WaveformGeometryBuilder::GeometryKey::Drawn
WaveformGeometryBuilder::GeometryKey::Drawn::of(const SampleProcessing &processing)
{
    return {processing.trim,    processing.reverse,     processing.fadeIn,
            processing.fadeOut, processing.fadeInCurve, processing.fadeOutCurve,
            processing.slices,  processing.normalize,   processing.inputGainDB};
}

std::shared_ptr<const SampleWaveform>
WaveformGeometryBuilder::resampled(const SampleWaveform *overview, int bins)
{
    if (!overview || overview->peaks.empty() || bins < 1)
        return nullptr;
    // A hit moves its bin count to the back of the order, which keeps the least recently used one
    // at the front for eviction.
    if (const auto cached = m_resampleCache.find(bins); cached != m_resampleCache.end()) {
        std::erase(m_resampleOrder, bins);
        m_resampleOrder.push_back(bins);
        return cached->second;
    }
    // An overview of 1000 peaks asked for 4000 bins is copied with its 1000 peaks and cached under
    // 4000. Later code must therefore count the peaks instead of relying on the requested number.
    auto reduced = std::make_shared<const SampleWaveform>(
        static_cast<std::size_t>(bins) < overview->peaks.size() ? overview->resampled(bins)
                                                                : *overview);
    m_resampleCache.emplace(bins, reduced);
    m_resampleOrder.push_back(bins);
    // Evicting drops only the cache's reference; a geometry that shares the reduced overview keeps
    // it alive.
    while (m_resampleOrder.size() > kResampleCacheSize) {
        m_resampleCache.erase(m_resampleOrder.front());
        m_resampleOrder.erase(m_resampleOrder.begin());
    }
    ++m_resampleCount;
    return reduced;
}

std::shared_ptr<const WaveformGeometry>
WaveformGeometryBuilder::geometry(int bins, const SampleWaveform *overview, double duration,
                                  double zoom, const SampleProcessing &processing,
                                  std::optional<int> selected)
{
    const bool isSigned = EditorViewportMath::zoomRung(zoom) >= 16;
    // Only the signed flag enters the key, not the zoom, so zooming without crossing rung 16 or
    // changing the bin count reuses the geometry.
    GeometryKey key{GeometryKey::Drawn::of(processing), bins, selected, duration, isSigned};
    if (m_geometry && m_geometryKey == key)
        return m_geometry;
    const std::shared_ptr<const SampleWaveform> reduced = resampled(overview, bins);
    m_geometry = std::make_shared<const WaveformGeometry>(
        build(reduced, isSigned, duration, processing, selected));
    m_geometryKey = std::move(key);
    ++m_geometryVersion;
    return m_geometry;
}

void WaveformGeometryBuilder::clearCaches()
{
    m_resampleCache.clear();
    m_resampleOrder.clear();
    m_geometryKey.reset();
    m_geometry.reset();
}

WaveformGeometry WaveformGeometryBuilder::build(std::shared_ptr<const SampleWaveform> reduced,
                                                bool isSigned, double duration,
                                                const SampleProcessing &processing,
                                                std::optional<int> selected)
{
    WaveformGeometry g;
    // Must be worked out before the move below empties the pointer. It also guarantees bins is set
    // whenever isSigned is true, which lows() and highs() rely on when they dereference it.
    g.isSigned = isSigned && reduced && reduced->hasMinMax();
    g.bins = std::move(reduced);
    const std::span<const float> peaks = g.peaks();
    const int n = static_cast<int>(peaks.size());

    // Every bin the trim touches lies inside: floor at the start, ceiling at the end.
    int start = 0;
    int end = n;
    // With 100 bins over 10 s, a trim from 1.23 to 4.56 s covers bins 12 up to but not including
    // 46. Without a duration the window stays the whole overview. Clamping comes before the cast
    // because converting an out-of-range double to int is undefined.
    if (duration > 0) {
        const auto binAt = [&](double value) {
            return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(n)));
        };
        start = binAt(std::trunc(processing.trim.lower / duration * n));
        end = std::min(std::max(binAt(std::ceil(processing.trim.upper / duration * n)), start), n);
    }
    const int width = end - start;
    g.binMap = EditorViewportMath::displayOrder(n, start, end, processing);
    // Reversing mirrors the window: bins 12 to 46 of 100 are displayed at 54 to 88.
    g.windowStartBin = processing.reverse ? n - end : start;
    g.windowEndBin = g.windowStartBin + width;

    const double length = std::max(processing.trim.upper - processing.trim.lower, 0.0);
    g.duration = duration;
    g.windowStart = processing.reverse ? duration - processing.trim.upper : processing.trim.lower;
    g.windowEnd = g.windowStart + length;
    g.fadeIn = processing.fadeIn;
    g.fadeOut = processing.fadeOut;
    g.fadeInCurve = processing.fadeInCurve;
    g.fadeOutCurve = processing.fadeOutCurve;
    g.selected = selected;

    g.regions = processing.sliceRegions(length);
    g.regionFactors.reserve(g.regions.size());
    bool anyRegionNormalizes = false;
    for (const SampleProcessing::SliceRegion &region : g.regions) {
        g.regionFactors.push_back(dbFactor(region.gainDB));
        anyRegionNormalizes = anyRegionNormalizes || region.normalize;
    }
    g.baseFactor = processing.inputGainDB
                       ? static_cast<double>(static_cast<float>(dbFactor(*processing.inputGainDB)))
                       : 1.0;

    if (processing.normalize || anyRegionNormalizes) {
        // Peaks as the drawing shows them: each display bin of the window at its output time.
        std::vector<float> regionPeaks(g.regions.size(), 0.0f);
        float outsidePeak = 0;
        const std::size_t regionCount = g.regions.size();
        std::size_t cursor = 0;
        // Region times count from the window's start. With a length of 2 s and 4 bins the times
        // are 0, 0.5, 1 and 1.5, so a region from 0 to 1 gets the first two bins, its end being
        // exclusive. The cursor only moves forward, which needs regions in time order.
        for (int i = 0; i < width; ++i) {
            const auto at = static_cast<std::size_t>(g.windowStartBin + i);
            if (at >= g.binMap.size())
                continue;
            const int s = g.binMap[at];
            if (s < 0 || s >= n)
                continue;
            const float peak = peaks[static_cast<std::size_t>(s)];
            const double t = length * i / width;
            while (cursor < regionCount && !(g.regions[cursor].end > t))
                ++cursor;
            if (cursor < regionCount && t >= g.regions[cursor].start)
                regionPeaks[cursor] = std::max(regionPeaks[cursor], peak);
            else
                outsidePeak = std::max(outsidePeak, peak);
        }
        double overall = outsidePeak;
        for (std::size_t r = 0; r < regionCount; ++r) {
            // A slice peaking at 0.5 with its own normalisation gets a factor of 2 and counts as 1
            // in the overall peak. A silent slice keeps 1, avoiding a division by zero.
            const double own =
                g.regions[r].normalize && regionPeaks[r] > 0 ? 1.0 / regionPeaks[r] : 1.0;
            g.regionFactors[r] *= own;
            overall = std::max(overall, regionPeaks[r] * own);
        }
        // Multiplies onto the input gain: an overall peak of 0.8 turns a gain factor of 2 into
        // 2.5.
        if (processing.normalize && overall > 0)
            g.baseFactor *= 1.0 / overall;
    }
    g.gainDB = g.baseFactor > 0 ? 20.0 * std::log10(g.baseFactor) : 0.0;
    return g;
}

} // namespace quillo
