/*
 * Each frame passes through feed, which raises the peaks, pushes squared samples into the RMS
 * windows and pushes K-weighted energy into the loudness windows. Every 100 ms the momentary mean
 * can become a gating block, from which addBlock recomputes the integrated loudness over its
 * histogram. reading converts the accumulated state to decibel figures, while reset empties the
 * windows and the histogram but leaves the peaks.
 */
#include "samples/dsp/OutputMeter.h"

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

std::size_t windowFrames(double seconds, double sampleRate)
{
    const double r = std::max(sampleRate, 1.0);
    return static_cast<std::size_t>(std::max<long long>(std::llround(seconds * r), 1));
}

// The negated test also sends NaN to the empty result; a mean of 0 would otherwise give minus
// infinity.
std::optional<float> loudness(double meanEnergy)
{
    if (!(meanEnergy > 0))
        return std::nullopt;
    return static_cast<float>(10 * std::log10(meanEnergy) - 0.691);
}

} // namespace

OutputMeter::OutputMeter(std::size_t channelCount, double sampleRate)
    : m_channelCount(channelCount == 1 ? 1 : 2), m_weighting(std::max(sampleRate, 1.0)),
      m_rmsLeft(windowFrames(0.3, sampleRate)), m_rmsRight(windowFrames(0.3, sampleRate)),
      m_momentary(windowFrames(0.4, sampleRate)), m_shortTerm(windowFrames(3, sampleRate)),
      m_hopFrames(static_cast<std::int64_t>(windowFrames(0.1, sampleRate))),
      m_truePeaks(m_channelCount)
{}

void OutputMeter::feed(float left, float right) noexcept
{
    m_samplePeak[0] = std::max(m_samplePeak[0], std::abs(left));
    m_samplePeak[1] = std::max(m_samplePeak[1], std::abs(right));
    m_rmsLeft.push(static_cast<double>(left) * left);
    m_rmsRight.push(static_cast<double>(right) * right);

    m_truePeaks.push(left, right);

    const auto [k0, k1] = m_weighting.filter(left, right);
    const double energy = m_channelCount == 1 ? k0 * k0 : k0 * k0 + k1 * k1;
    m_momentary.push(energy);
    m_shortTerm.push(energy);
    ++m_framesSinceReset;
    if (++m_hopCount == m_hopFrames) {
        m_hopCount = 0;
        // No block counts until the momentary window is full of frames since the reset. At 48 kHz
        // the hop is 4800 frames and the window 19200, so the fourth hop gives the first block,
        // and consecutive blocks overlap by 300 ms.
        if (m_framesSinceReset >= static_cast<std::int64_t>(m_momentary.length()))
            addBlock(m_momentary.mean());
    }
}

void OutputMeter::addBlock(double energy) noexcept
{
    if (!(energy > 0))
        return;
    const double blockLoudness = 10 * std::log10(energy) - 0.691;
    if (!(blockLoudness > -70))
        return;
    // A block at -22.95 gives 47.05 / 0.1, so bin 470, whose centre is -22.95. Blocks above +10
    // share the last bin.
    const auto bin =
        std::min<std::size_t>(static_cast<std::size_t>((blockLoudness + 70) / 0.1), kBins - 1);
    ++m_binCounts[bin];
    m_binEnergies[bin] += energy;
    ++m_gatedCount;
    m_gatedEnergy += energy;

    // The relative gate lies 10 LU below the mean of the blocks above -70. It moves with each new
    // block, so the bins are all tested again.
    const double gate =
        10 * std::log10(m_gatedEnergy / static_cast<double>(m_gatedCount)) - 0.691 - 10;
    std::int64_t count = 0;
    double sum = 0;
    for (std::size_t b = 0; b < kBins; ++b) {
        // A bin passes or fails whole, by its centre, but the sum uses the exact energies of its
        // blocks.
        if (-70 + (static_cast<double>(b) + 0.5) * 0.1 > gate) {
            count += m_binCounts[b];
            sum += m_binEnergies[b];
        }
    }
    if (count == 0)
        m_integrated.reset();
    else
        m_integrated = 10 * std::log10(sum / static_cast<double>(count)) - 0.691;
}

SampleEditorMeter OutputMeter::reading() noexcept
{
    SampleEditorMeter meter;
    meter.peakL = meterDecibels(m_samplePeak[0]);
    meter.peakR = meterDecibels(m_samplePeak[1]);
    meter.rmsL = meterDecibels(std::sqrt(m_rmsLeft.mean()));
    meter.rmsR = meterDecibels(std::sqrt(m_rmsRight.mean()));
    // A mono meter's true peak is its left channel's on both sides.
    meter.truePeakMaxL = meterDecibels(m_truePeaks.maximum(0));
    meter.truePeakMaxR = meterDecibels(m_truePeaks.maximum(m_channelCount == 1 ? 0 : 1));
    meter.momentaryLUFS = loudness(m_momentary.mean());
    meter.shortTermLUFS = loudness(m_shortTerm.mean());
    if (m_integrated)
        meter.integratedLUFS = static_cast<float>(*m_integrated);
    m_samplePeak = {};
    return meter;
}

void OutputMeter::reset() noexcept
{
    m_weighting.reset();
    m_rmsLeft.reset();
    m_rmsRight.reset();
    m_momentary.reset();
    m_shortTerm.reset();
    m_hopCount = 0;
    m_framesSinceReset = 0;
    m_truePeaks.reset();
    m_binCounts = {};
    m_binEnergies = {};
    m_gatedCount = 0;
    m_gatedEnergy = 0;
    m_integrated.reset();
}

} // namespace quillo
