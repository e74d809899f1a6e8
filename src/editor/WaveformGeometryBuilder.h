#pragma once

#include "editor/WaveformGeometry.h"
#include "samples/SampleWaveform.h"
#include "samples/dsp/SampleProcessing.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillo {

// Turns the stored overview and the edit recipe into the waveform's geometry, keeping reduced
// overviews for the last 16 bin counts and the last geometry built. Owned by the sample editor's
// model for its whole life; GUI thread only.
class WaveformGeometryBuilder
{
public:
    // What the geometry depends on. The recipe's output gain, dynamics and effects are not in
    // it, so changing them does not rebuild. Doubles compare exactly.
    struct GeometryKey {
        struct Drawn {
            ClosedRange trim;
            bool reverse = false;
            double fadeIn = 0;
            double fadeOut = 0;
            double fadeInCurve = 0;
            double fadeOutCurve = 0;
            std::vector<SampleSlice> slices;
            bool normalize = false;
            std::optional<double> inputGainDB;

            static Drawn of(const SampleProcessing &processing);
            friend bool operator==(const Drawn &, const Drawn &) = default;
        };

        Drawn processing;
        int bins = 0;
        std::optional<int> selected;
        double duration = 0;
        bool isSigned = false;

        friend bool operator==(const GeometryKey &, const GeometryKey &) = default;
    };

    // `overview` reduced to `bins` (never enlarged: a coarser overview comes back as it is);
    // none without an overview, without peaks or for bins < 1. Cached by bin count.
    std::shared_ptr<const SampleWaveform> resampled(const SampleWaveform *overview, int bins);

    // The geometry of `bins` bins (SampleEditorViewModel::geometryBins) for `overview` (null when
    // none is loaded), a file of `duration` seconds (0 without metadata), the view's `zoom` (it
    // only decides signed mode, from rung 16), the recipe and the selected slice. The last one
    // comes back unchanged while its key stays equal.
    std::shared_ptr<const WaveformGeometry> geometry(int bins, const SampleWaveform *overview,
                                                     double duration, double zoom,
                                                     const SampleProcessing &processing,
                                                     std::optional<int> selected);

    // Forgets the reduced overviews and the last geometry (a new file); the counters go on.
    void clearCaches();

    // Reductions computed so far.
    int resampleCount() const { return m_resampleCount; }
    // Geometries built so far; the waveform's tiles redraw when it moves.
    int geometryVersion() const { return m_geometryVersion; }
    // Cached bin counts, least recently used first.
    const std::vector<int> &resampleOrder() const { return m_resampleOrder; }

private:
    static WaveformGeometry build(std::shared_ptr<const SampleWaveform> reduced, bool isSigned,
                                  double duration, const SampleProcessing &processing,
                                  std::optional<int> selected);

    std::map<int, std::shared_ptr<const SampleWaveform>> m_resampleCache;
    std::vector<int> m_resampleOrder;
    int m_resampleCount = 0;
    std::optional<GeometryKey> m_geometryKey;
    std::shared_ptr<const WaveformGeometry> m_geometry;
    int m_geometryVersion = 0;
};

} // namespace quillo
