#pragma once

#include "platform/Lv2Host.h"
#include "samples/dsp/SampleEffect.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillo {

// The plug-in inserts of a recipe, run one after another on two channels. `left` and `right`
// hold the input before `render` and the output after it. Slots 1 to 4 apply their input and
// output gains (ramped over a block when a target changed). One caller at a time.
class EffectChain
{
public:
    struct Slot {
        SampleEffect effect;
        std::unique_ptr<Lv2Plugin> unit; // absent when it failed to load
        float inputGain = 1;
        float outputGain = 1;
        float appliedInput = 1;
        float appliedOutput = 1;
    };

    struct Made {
        std::unique_ptr<EffectChain> chain;
        std::vector<SampleEffect> missing; // in effect order
    };

    // Loads each effect by its URI (no URI: missing), restores its state, primes every unit
    // with two silent blocks and resets it. Blocking; never throws for a plug-in.
    static Made make(const std::vector<SampleEffect> &effects, double sampleRate,
                     std::size_t maximumFrames);

    // round(max(rate, 0) × seconds clamped to 0 … cap); NaN seconds count as the cap.
    static std::int64_t tailFrameCount(double seconds, double sampleRate, double capSeconds);

    ~EffectChain();

    // Renders min(frames, maximumFrames) frames of `left` and `right` in place. Non-finite output
    // samples become 0 and set `lastRenderHadInvalidSamples`. An LV2 run cannot fail: true.
    bool render(std::int64_t frames) noexcept;
    std::int64_t latencyFrames() const;
    // LV2 plug-ins report no tail time.
    double tailSeconds() const { return 0; }
    void uninitializeUnits();

    std::size_t maximumFrames() const { return m_maximumFrames; }
    double sampleRate() const { return m_sampleRate; }
    const std::vector<Slot> &slots() const { return m_slots; }

    std::vector<float> left;
    std::vector<float> right;
    // Called for each active slot just before its input gain and render.
    std::function<void(std::size_t slot, std::int64_t frames)> inputTap;
    bool lastRenderHadInvalidSamples = false;

private:
    EffectChain(double sampleRate, std::size_t maximumFrames);
    void applyGain(float &applied, float target, std::int64_t frames) noexcept;

    double m_sampleRate;
    std::size_t m_maximumFrames;
    std::vector<Slot> m_slots;
    std::int64_t m_sampleTime = 0;
    bool m_initialized = true;
};

} // namespace quillo
