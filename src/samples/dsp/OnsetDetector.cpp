/*
 * Finds attacks by spectral flux and turns them into slice times. feed notes a peak and a zero
 * crossing per hop and queues the samples; processFrames makes one novelty value from each full
 * window; finish pads with silence and passes everything to pickOnsets. slicePositions then picks
 * onsets for a recipe by level, strength and spacing. The per-hop vectors share one time axis,
 * where hop h starts at sample h × kHop.
 */
#include "samples/dsp/OnsetDetector.h"

#include "samples/dsp/FftwPlanner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace quillo::OnsetDetector {
namespace {

constexpr int kBins = Analyzer::kFftSize / 2;
// The first window of 1024 thus holds only 256 real samples, so sound at the very start shows up
// as a rise from silence.
constexpr std::size_t kLeadingZeros = 768;

// One real 1024-point forward plan for the process, made with FFTW_ESTIMATE (deterministic) and
// run by every analyzer on its own arrays through the new-array interface.
fftwf_plan sharedPlan()
{
    // Static initialization plans once, even if several threads arrive together. A failed plan
    // stays null, which the constructor checks.
    static const fftwf_plan plan = [] {
        const std::lock_guard lock(fftwPlannerMutex());
        float *in = fftwf_alloc_real(Analyzer::kFftSize);
        fftwf_complex *out = fftwf_alloc_complex(kBins + 1);
        const fftwf_plan made =
            fftwf_plan_dft_r2c_1d(Analyzer::kFftSize, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftwf_free(in);
        fftwf_free(out);
        return made;
    }();
    return plan;
}

} // namespace

Analyzer::Analyzer(double sampleRate)
    : m_sampleRate(sampleRate), m_window(kFftSize), m_previous(kBins),
      m_pending(kLeadingZeros, 0.0f)
{
    // A periodic Hann window scaled to a mean square of about 1 (0.8165² × 1.5); it peaks at
    // 1.633.
    for (int n = 0; n < kFftSize; ++n)
        m_window[static_cast<std::size_t>(n)] =
            static_cast<float>(0.8165 * (1.0 - std::cos(2.0 * std::numbers::pi * n / kFftSize)));
    // FFTW's allocators give these arrays the alignment of those the shared plan was made on, as
    // new-array execution requires.
    m_frame = fftwf_alloc_real(kFftSize);
    m_spectrum = fftwf_alloc_complex(kBins + 1);
    if (!m_frame || !m_spectrum || !sharedPlan()) {
        // The destructor doesn't run when a constructor throws, so both arrays are freed here.
        fftwf_free(m_frame);
        fftwf_free(m_spectrum);
        throw std::bad_alloc();
    }
}

Analyzer::~Analyzer()
{
    fftwf_free(m_frame);
    fftwf_free(m_spectrum);
}

void Analyzer::feed(const float *samples, std::size_t count, const float *peaks,
                    bool peaksFromSamples)
{
    if (!samples || count == 0 || (!peaksFromSamples && !peaks))
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = samples[i];
        const float p = peaksFromSamples ? std::abs(x) : peaks[i];
        // The hop count runs across calls, so block sizes don't affect the result. The crossing is
        // stored before this sample is examined: entry h is the last sign change before hop h
        // starts.
        if (m_samplesSeen % kHop == 0) {
            m_crossings.push_back(m_lastCrossing);
            m_hopPeaks.push_back(0.0f);
        }
        if (p > m_hopPeaks.back())
            m_hopPeaks.back() = p;
        // A crossing is the first sample with the new sign; zero counts as positive.
        if (m_samplesSeen >= 1 && (x < 0) != (m_lastSample < 0))
            m_lastCrossing = m_samplesSeen;
        m_lastSample = x;
        ++m_samplesSeen;
    }
    m_pending.insert(m_pending.end(), samples, samples + count);
    processFrames();
}

void Analyzer::processFrames()
{
    auto *spectrum = static_cast<fftwf_complex *>(m_spectrum);
    while (m_pending.size() - m_readIndex >= static_cast<std::size_t>(kFftSize)) {
        const float *start = m_pending.data() + m_readIndex;
        for (int n = 0; n < kFftSize; ++n)
            m_frame[n] = start[n] * m_window[static_cast<std::size_t>(n)];
        fftwf_execute_dft_r2c(sharedPlan(), m_frame, spectrum);
        float flux = 0;
        // Leaves out bin 0 (DC) and the Nyquist bin.
        for (int k = 1; k < kBins; ++k) {
            // The flux constants are tuned for spectra of twice the DFT's values.
            const float magnitude = 2.0f * std::hypot(spectrum[k][0], spectrum[k][1]);
            const float level = std::log(1.0f + 100.0f * magnitude);
            // Only rises add up, so a decaying sound creates no novelty.
            flux += std::max(0.0f, level - m_previous[static_cast<std::size_t>(k)]);
            m_previous[static_cast<std::size_t>(k)] = level;
        }
        m_novelty.push_back(flux);
        m_readIndex += kHop;
    }
    // Used samples are erased once per call, not once per frame, which saves moving the rest each
    // time. Less than one window stays queued for the next call.
    m_pending.erase(m_pending.begin(),
                    m_pending.begin() + static_cast<std::ptrdiff_t>(m_readIndex));
    m_readIndex = 0;
}

std::vector<Onset> Analyzer::finish()
{
    // Whether or not the last hop is full, this leaves one crossing more than there are full hops.
    if (m_samplesSeen % kHop == 0)
        m_crossings.push_back(m_lastCrossing);
    // The silence pushes the last samples through the windows. It joins the analyzer's own queue,
    // so samples fed after finish would follow a gap.
    const auto wanted = static_cast<std::size_t>((m_samplesSeen + kHop - 1) / kHop + 4);
    while (m_novelty.size() < wanted) {
        m_pending.insert(m_pending.end(), kHop, 0.0f);
        processFrames();
    }
    return pickOnsets(m_novelty, m_crossings, m_hopPeaks, m_samplesSeen, m_sampleRate);
}

std::vector<Onset> pickOnsets(const std::vector<float> &novelty,
                              const std::vector<std::int64_t> &crossings,
                              const std::vector<float> &hopPeaks, std::int64_t samplesSeen,
                              double sampleRate)
{
    std::vector<Onset> onsets;
    const auto count = static_cast<std::int64_t>(novelty.size());
    if (count == 0 || !(sampleRate > 0))
        return onsets;
    const float largest = *std::max_element(novelty.begin(), novelty.end());
    if (!(largest > 0))
        return onsets;
    const double hopSeconds = Analyzer::kHop / sampleRate;
    const auto window = std::max<std::int64_t>(std::llround(0.05 / hopSeconds), 1);
    const auto backWalk = std::max<std::int64_t>(std::llround(0.03 / hopSeconds), 1);
    const auto peakWindow =
        std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(0.03 / hopSeconds)), 1);
    // 5 ms, or 240 samples at 48000 Hz.
    const auto snap = static_cast<std::int64_t>(sampleRate * 0.005);
    // Relative to the strongest attack, so the recording's level matters less.
    const float threshold = 0.02f * largest;
    const auto at = [&novelty](std::int64_t index) {
        return novelty[static_cast<std::size_t>(index)];
    };

    for (std::int64_t i = 0; i < count; ++i) {
        const float v = at(i);
        if (!(v >= threshold))
            continue;
        bool isPeak = true;
        // Strict before the peak and loose after it, so a plateau counts once, at its first frame:
        // in 1, 3, 3, 1 only the first 3 is a peak.
        for (std::int64_t j = std::max<std::int64_t>(i - window, 0); j < i && isPeak; ++j)
            isPeak = at(j) < v;
        for (std::int64_t j = i + 1; j <= std::min(i + window, count - 1) && isPeak; ++j)
            isPeak = at(j) <= v;
        if (!isPeak)
            continue;

        // Walks down the rising slope before the peak, then forward to the first frame above a
        // tenth of it. With novelty 0, 0.5, 4, 10 the limit is 1: the walk stops at 0.5 and the
        // attack begins at 4.
        const float attack = 0.1f * v;
        std::int64_t k = i;
        for (std::int64_t steps = 0;
             k >= 1 && steps < backWalk && attack < at(k) && at(k - 1) < at(k); ++steps)
            --k;
        std::int64_t hop = k;
        while (hop < i && !(at(hop) > attack))
            ++hop;
        // Drops attacks in the padding or in an incomplete last hop.
        if (Analyzer::kHop * hop + Analyzer::kHop > samplesSeen)
            continue;

        // Starts one hop early so the attack isn't cut. The stored crossing lies before that hop,
        // so snapping moves the position only backwards, by 5 ms at most.
        const std::int64_t before = std::max<std::int64_t>(hop, 1) - 1;
        const std::int64_t base = Analyzer::kHop * before;
        std::int64_t position = base;
        if (before < static_cast<std::int64_t>(crossings.size())) {
            const std::int64_t crossing = crossings[static_cast<std::size_t>(before)];
            if (crossing >= 0 && base - crossing <= snap)
                position = crossing;
        }

        // The level is the largest hop peak from the onset's hop to at least 30 ms later, as far
        // as there are hops.
        const std::int64_t q = position / Analyzer::kHop;
        const auto peakCount = static_cast<std::int64_t>(hopPeaks.size());
        float peak = 0;
        for (std::int64_t j = q; j <= std::min(q + peakWindow, peakCount - 1); ++j)
            peak = std::max(peak, hopPeaks[static_cast<std::size_t>(j)]);
        onsets.push_back({static_cast<double>(position) / sampleRate, v / largest, peak});
    }
    return onsets;
}

std::vector<double> slicePositions(const std::vector<Onset> &onsets, const SampleProcessing &recipe,
                                   double thresholdDB, double gain, double minimumGap)
{
    constexpr std::size_t kMostSlices = 128;
    const double level = std::pow(10.0, thresholdDB / 20);
    const double start = recipe.trim.lower;
    const double end = recipe.trim.upper;
    const double length = std::max(end - start, 0.0);

    struct Candidate {
        double time;
        float strength;
    };
    std::vector<Candidate> candidates;
    for (const Onset &onset : onsets) {
        // The peak is compared after gain: at -20 dB the level is 0.1, so with a gain of 2 a peak
        // of 0.06 passes.
        if (!(onset.strength >= 0.02f) || !(level <= gain * onset.peak))
            continue;
        // Times count from the start of playback. With a trim of 1 … 4 s, an onset at 1.5 s lands
        // at 0.5 s, or at 2.5 s reversed.
        const double t = recipe.reverse ? end - onset.seconds : onset.seconds - start;
        if (minimumGap <= t && t < length)
            candidates.push_back({t, onset.strength});
    }
    // Strongest first, so a weak onset can't displace a strong neighbour and the cap drops the
    // weakest. Equal strengths keep their order.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate &a, const Candidate &b) { return a.strength > b.strength; });

    // The start is always a slice and counts towards the cap and the spacing.
    std::vector<double> positions{0.0};
    for (const Candidate &candidate : candidates) {
        if (positions.size() >= kMostSlices)
            break;
        const bool apart = std::all_of(positions.begin(), positions.end(), [&](double p) {
            return std::abs(p - candidate.time) >= minimumGap;
        });
        if (apart)
            positions.push_back(candidate.time);
    }
    // Positions were accepted by strength and go back to time order here.
    std::sort(positions.begin(), positions.end());
    return positions;
}

} // namespace quillo::OnsetDetector
