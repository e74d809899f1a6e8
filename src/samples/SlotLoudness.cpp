/*
 * Sums K-weighted energy on both sides of one insert. `attach` comes first, since it picks the
 * slot and hooks the chain's tap; the pass then feeds `addInput` through that tap and hands its
 * output to `addOutput`. `meanPowers` divides the sums by the frames counted.
 */
#include "samples/SlotLoudness.h"

#include "samples/EffectChain.h"

#include <algorithm>
#include <cmath>

namespace quillo {

SlotLoudness::SlotLoudness(std::int64_t lengthFrames, double sampleRate)
    : m_lengthFrames(lengthFrames), m_input(sampleRate), m_output(sampleRate)
{}

void SlotLoudness::attach(EffectChain &chain)
{
    const std::size_t count = chain.slots().size();
    double seconds = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const auto &slot = chain.slots()[i];
        if (slot.unit && chain.sampleRate() > 0)
            seconds += slot.unit->latencyFrames() / chain.sampleRate();
    }
    m_inputSkip = static_cast<std::int64_t>(std::round(seconds * chain.sampleRate()));
    m_slot = count == 0 ? 0 : count - 1;
    // The tap refers to this probe and to the chain, so both must stay in place for as long as it
    // can run.
    chain.inputTap = [this, &chain](std::size_t slot, std::int64_t frames) {
        addInput(chain, slot, frames);
    };
}

void SlotLoudness::addInput(const EffectChain &chain, std::size_t slot,
                            std::int64_t frames) noexcept
{
    if (slot != m_slot)
        return;
    for (std::int64_t j = 0; j < frames; ++j) {
        const float l = chain.left[static_cast<std::size_t>(j)];
        const float r = chain.right[static_cast<std::size_t>(j)];
        const auto [kl, kr] = m_input.filter(l, r);
        // Skipped frames still pass through the filter, which keeps its history continuous. With a
        // skip of 64 and a length of 1000, frames 64 to 1063 count.
        const std::int64_t k = m_inputSeen - m_inputSkip;
        if (k >= 0 && k < m_lengthFrames) {
            m_inputEnergy += kl * kl + kr * kr;
            m_inputPeak = std::max({m_inputPeak, std::fabs(l), std::fabs(r)});
        }
        ++m_inputSeen;
    }
}

void SlotLoudness::addOutput(const EffectChain &chain, std::int64_t first,
                             std::int64_t count) noexcept
{
    for (std::int64_t j = first; j < first + count; ++j) {
        const auto [kl, kr] = m_output.filter(chain.left[static_cast<std::size_t>(j)],
                                              chain.right[static_cast<std::size_t>(j)]);
        if (m_outputSeen < m_lengthFrames)
            m_outputEnergy += kl * kl + kr * kr;
        ++m_outputSeen;
    }
}

std::pair<double, double> SlotLoudness::meanPowers() const
{
    // Frames past the length were not summed, so the divisor stops there too; the floor of 1 makes
    // a pass shorter than the latency give 0 instead of dividing by zero.
    const auto in = std::max<std::int64_t>(std::min(m_lengthFrames, m_inputSeen - m_inputSkip), 1);
    const auto out = std::max<std::int64_t>(std::min(m_lengthFrames, m_outputSeen), 1);
    return {m_inputEnergy / static_cast<double>(in), m_outputEnergy / static_cast<double>(out)};
}

} // namespace quillo
