#pragma once

#include "core/SpinLock.h"
#include "platform/Lv2Host.h"
#include "samples/dsp/SampleEffect.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

// The plug-in inserts of a recipe, run one after another on two channels. `left` and `right`
// hold the input before `render` and the output after it. Slots 1 to 4 apply their input and
// output gains (ramped over a block when a target changed) and are metered. One thread renders;
// one owner thread builds, sets bypass, gains, states and MIDI, and takes meters and edits.
class EffectChain
{
public:
    struct Slot {
        SampleEffect effect;
        std::unique_ptr<Lv2Plugin> unit; // absent when it failed to load; the slot's handle
        float inputGain = 1;             // the gains the chain was made with
        float outputGain = 1;
        float appliedInput = 1; // the render thread's gains in force
        float appliedOutput = 1;
        std::optional<std::string> defaults; // the unit's state before the saved one
    };

    struct Made {
        std::unique_ptr<EffectChain> chain;
        std::vector<SampleEffect> missing; // in effect order
    };

    // Linear levels of one metered slot since the last take.
    struct SlotMeter {
        float inputPeak = 0;
        float inputRMS = 0;
        float outputPeak = 0;
        float outputRMS = 0;
        bool inputClipped = false;
        bool outputClipped = false;
        friend bool operator==(const SlotMeter &, const SlotMeter &) = default;
    };

    static constexpr std::size_t kGainedSlots = 4;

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
    // Resets every unit, the sample time, the gain ramps and the meters. Not while rendering.
    void reset() noexcept;
    std::int64_t latencyFrames() const;
    // LV2 plug-ins report no tail time.
    double tailSeconds() const { return 0; }
    void uninitializeUnits();

    // Owner controls while rendering runs. Slots from 64 on cannot be bypassed; gains exist for
    // the first four slots.
    void setBypassed(std::size_t slot, bool on) noexcept;
    bool isBypassed(std::size_t slot) const noexcept;
    void setGains(std::size_t slot, double inputDB, double outputDB) noexcept;
    // One entry per slot: none for a slot beyond the fourth or one that rendered nothing.
    std::vector<std::optional<SlotMeter>> takeSlotMeters();
    // True once after a control of some unit was written or changed its value.
    bool takeEdited();
    // Passes a MIDI message (status, data 1, data 2 in the low three bytes) to the slot's unit
    // before its next run; false without a unit that takes MIDI.
    bool sendMIDI(std::size_t slot, std::uint32_t message) noexcept;

    // The lilv state text of a unit, or the effect's saved state without one.
    std::optional<std::vector<std::uint8_t>> state(std::size_t slot);
    std::vector<std::optional<std::vector<std::uint8_t>>> currentStates();
    // Restores a state into the slot's unit, or its defaults when `state` is absent or does not
    // parse. `held`: rendering is stopped, so everything is restored at once. Otherwise control
    // values reach the render thread before its next block and the unit's own state only when it
    // restores safely while running; false when that part waits for a held call.
    bool setState(const std::optional<std::vector<std::uint8_t>> &state, std::size_t slot,
                  bool held = false);

    std::size_t maximumFrames() const { return m_maximumFrames; }
    double sampleRate() const { return m_sampleRate; }
    const std::vector<Slot> &slots() const { return m_slots; }

    std::vector<float> left;
    std::vector<float> right;
    // Called for each active slot just before its input gain and render.
    std::function<void(std::size_t slot, std::int64_t frames)> inputTap;
    bool lastRenderHadInvalidSamples = false;

private:
    struct Meters {
        std::array<float, kGainedSlots> inputPeak{};
        std::array<float, kGainedSlots> outputPeak{};
        std::array<double, kGainedSlots> inputSquares{};
        std::array<double, kGainedSlots> outputSquares{};
        std::array<double, kGainedSlots> inputSamples{};
        std::array<double, kGainedSlots> outputSamples{};
        void add(const Meters &other) noexcept;
    };

    EffectChain(double sampleRate, std::size_t maximumFrames);
    void applyGain(float &applied, float target, std::int64_t frames) noexcept;
    void measure(float &peak, double &squares, double &samples, std::size_t n) const noexcept;

    double m_sampleRate;
    std::size_t m_maximumFrames;
    std::vector<Slot> m_slots;
    std::int64_t m_sampleTime = 0;
    bool m_initialized = true;
    std::atomic<std::uint64_t> m_bypassed{0};
    std::array<std::atomic<float>, kGainedSlots> m_inputTargets;
    std::array<std::atomic<float>, kGainedSlots> m_outputTargets;
    SpinLock m_metersLock;
    Meters m_meters;  // under m_metersLock
    Meters m_pending; // the render thread's sums not yet merged
};

} // namespace quillo
