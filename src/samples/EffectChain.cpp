#include "samples/EffectChain.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quillo {
namespace {

constexpr std::size_t kGainedSlots = 4;

float dbGain(double dB)
{
    return static_cast<float>(std::pow(10.0, dB / 20));
}

} // namespace

EffectChain::EffectChain(double sampleRate, std::size_t maximumFrames)
    : left(maximumFrames, 0.0f), right(maximumFrames, 0.0f), m_sampleRate(sampleRate),
      m_maximumFrames(maximumFrames)
{}

EffectChain::~EffectChain() = default;

EffectChain::Made EffectChain::make(const std::vector<SampleEffect> &effects, double sampleRate,
                                    std::size_t maximumFrames)
{
    Made made;
    made.chain.reset(new EffectChain(sampleRate, maximumFrames));
    EffectChain &chain = *made.chain;
    for (const SampleEffect &effect : effects) {
        Slot slot;
        slot.effect = effect;
        if (effect.uri) {
            try {
                slot.unit = Lv2Plugin::load(*effect.uri, sampleRate,
                                            static_cast<std::uint32_t>(maximumFrames));
            } catch (const Lv2Error &) {
                slot.unit.reset();
            }
        }
        if (slot.unit && effect.state) {
            const std::string text(effect.state->begin(), effect.state->end());
            slot.unit->restoreState(text); // a state that does not parse leaves the defaults
        }
        if (!slot.unit)
            made.missing.push_back(effect);
        slot.inputGain = slot.appliedInput = dbGain(effect.inputGainDB);
        slot.outputGain = slot.appliedOutput = dbGain(effect.outputGainDB);
        chain.m_slots.push_back(std::move(slot));
    }
    for (int block = 0; block < 2; ++block) {
        std::fill(chain.left.begin(), chain.left.end(), 0.0f);
        std::fill(chain.right.begin(), chain.right.end(), 0.0f);
        for (Slot &slot : chain.m_slots)
            if (slot.unit && !slot.effect.bypass)
                slot.unit->run(chain.left.data(), chain.right.data(),
                               static_cast<std::uint32_t>(maximumFrames));
    }
    for (Slot &slot : chain.m_slots)
        if (slot.unit)
            slot.unit->reset();
    std::fill(chain.left.begin(), chain.left.end(), 0.0f);
    std::fill(chain.right.begin(), chain.right.end(), 0.0f);
    chain.m_sampleTime = 0;
    return made;
}

std::int64_t EffectChain::tailFrameCount(double seconds, double sampleRate, double capSeconds)
{
    double s = seconds;
    if (std::isnan(s))
        s = capSeconds;
    else if (s < 0)
        s = std::min(0.0, capSeconds);
    else
        s = std::min(s, capSeconds);
    return static_cast<std::int64_t>(std::round(std::max(sampleRate, 0.0) * s));
}

void EffectChain::applyGain(float &applied, float target, std::int64_t frames) noexcept
{
    const auto n = static_cast<std::size_t>(frames);
    if (applied == target) {
        if (target != 1.0f)
            for (std::size_t i = 0; i < n; ++i) {
                left[i] *= target;
                right[i] *= target;
            }
        return;
    }
    const float step = (target - applied) / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float g = applied + step * static_cast<float>(i + 1);
        left[i] *= g;
        right[i] *= g;
    }
    applied = target;
}

bool EffectChain::render(std::int64_t frames) noexcept
{
    lastRenderHadInvalidSamples = false;
    if (frames < 1)
        return true;
    frames = std::min<std::int64_t>(frames, static_cast<std::int64_t>(m_maximumFrames));
    const auto n = static_cast<std::size_t>(frames);
    for (std::size_t index = 0; index < m_slots.size(); ++index) {
        Slot &slot = m_slots[index];
        if (!slot.unit || slot.effect.bypass)
            continue;
        if (inputTap)
            inputTap(index, frames);
        const bool gained = index < kGainedSlots;
        if (gained)
            applyGain(slot.appliedInput, slot.inputGain, frames);
        slot.unit->run(left.data(), right.data(), static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(left[i])) {
                left[i] = 0;
                lastRenderHadInvalidSamples = true;
            }
            if (!std::isfinite(right[i])) {
                right[i] = 0;
                lastRenderHadInvalidSamples = true;
            }
        }
        if (gained)
            applyGain(slot.appliedOutput, slot.outputGain, frames);
    }
    m_sampleTime += frames;
    return true;
}

std::int64_t EffectChain::latencyFrames() const
{
    double seconds = 0;
    for (const Slot &slot : m_slots)
        if (slot.unit && !slot.effect.bypass && m_sampleRate > 0)
            seconds += slot.unit->latencyFrames() / m_sampleRate;
    if (std::isnan(seconds))
        seconds = 0;
    return tailFrameCount(seconds, m_sampleRate, 10);
}

void EffectChain::uninitializeUnits()
{
    if (!m_initialized)
        return;
    inputTap = nullptr;
    for (Slot &slot : m_slots)
        if (slot.unit)
            slot.unit->deactivate();
    m_initialized = false;
}

} // namespace quillo
