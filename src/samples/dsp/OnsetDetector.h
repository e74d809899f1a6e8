#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo::OnsetDetector {

// One attack found in a stream.
struct Onset {
    double seconds = 0; // from the start of the analysed stream
    float strength = 0; // novelty at the peak / the stream's largest novelty, 0 … 1
    float peak = 0;     // largest per-frame peak level in the hops from the onset on

    friend bool operator==(const Onset &, const Onset &) = default;
};

// Streaming onset analysis of a mono signal: a spectral-flux novelty curve from 1024-point
// frames every 256 samples (768 zeros ahead of the stream, so frame j ends with hop j), the last
// zero crossing before each hop and each hop's loudest peak. Allocates its buffers when made;
// used by one thread at a time.
class Analyzer
{
public:
    static constexpr int kFftSize = 1024;
    static constexpr int kHop = 256;

    explicit Analyzer(double sampleRate);
    ~Analyzer();
    Analyzer(const Analyzer &) = delete;
    Analyzer &operator=(const Analyzer &) = delete;

    // Appends a block. With `peaksFromSamples` |sample| is each frame's peak and `peaks` is
    // ignored; otherwise `peaks` holds `count` values. A null pointer or a count of 0 adds nothing.
    void feed(const float *samples, std::size_t count, const float *peaks, bool peaksFromSamples);
    // Pads the novelty with silence and picks the onsets, in time order. Call once, at the end.
    std::vector<Onset> finish();

    const std::vector<float> &novelty() const { return m_novelty; }
    const std::vector<std::int64_t> &crossings() const { return m_crossings; }
    const std::vector<float> &hopPeaks() const { return m_hopPeaks; }

private:
    void processFrames();

    double m_sampleRate;
    std::vector<float> m_window;
    std::vector<float> m_previous;
    float *m_frame = nullptr;   // FFT input, aligned for FFTW
    void *m_spectrum = nullptr; // FFT output (513 complex values)
    std::vector<float> m_pending;
    std::size_t m_readIndex = 0;
    std::int64_t m_samplesSeen = 0;
    float m_lastSample = 0;
    std::int64_t m_lastCrossing = -1;
    std::vector<float> m_novelty;
    std::vector<std::int64_t> m_crossings;
    std::vector<float> m_hopPeaks;
};

// The onsets of a finished stream: local maxima of the novelty above 2 % of its largest value,
// moved back to where the attack starts and snapped to a zero crossing within 5 ms before it.
std::vector<Onset> pickOnsets(const std::vector<float> &novelty,
                              const std::vector<std::int64_t> &crossings,
                              const std::vector<float> &hopPeaks, std::int64_t samplesSeen,
                              double sampleRate);

// Slice positions in seconds from the start of the recipe's trim, in output order (counted back
// from the trim's end when it is reversed), ascending: 0 and the strongest onsets whose peak
// × `gain` reaches `thresholdDB`, each at least `minimumGap` from the others, 128 at most.
std::vector<double> slicePositions(const std::vector<Onset> &onsets, const SampleProcessing &recipe,
                                   double thresholdDB, double gain, double minimumGap);

} // namespace quillo::OnsetDetector
