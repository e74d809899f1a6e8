/*
 * Runs stereo audio in place through a row of LV2 plugins, with a gain and level measurement
 * before and after each of the first slots. make loads the plugins, restores their states and
 * warms them up; render then works on left and right, while bypass bits and gain targets reach it
 * through atomics. Levels gather in m_pending and move to m_meters under a lock that render only
 * tries, so it never waits for a reader of the meters.
 */
#include "samples/EffectChain.h"

#include "samples/Log.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace quillo {
namespace {

constexpr std::size_t kMaskBits = 64;

// Amplitude decibels: 0 dB gives 1, 20 dB gives 10, -20 dB gives 0.1.
float dbGain(double dB)
{
    return static_cast<float>(std::pow(10.0, dB / 20));
}

// Keeps "no state" apart from an empty state, which becomes an empty string.
std::optional<std::string> text(const std::optional<std::vector<std::uint8_t>> &bytes)
{
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

// Peaks keep the larger value while squares and sample counts add up, so an RMS over several
// blocks weighs each sample equally, whatever the block sizes.
void EffectChain::Meters::add(const Meters &other) noexcept
{
    for (std::size_t i = 0; i < kGainedSlots; ++i) {
        inputPeak[i] = std::max(inputPeak[i], other.inputPeak[i]);
        outputPeak[i] = std::max(outputPeak[i], other.outputPeak[i]);
        inputSquares[i] += other.inputSquares[i];
        outputSquares[i] += other.outputSquares[i];
        inputSamples[i] += other.inputSamples[i];
        outputSamples[i] += other.outputSamples[i];
    }
}

EffectChain::EffectChain(double sampleRate, std::size_t maximumFrames)
    : left(maximumFrames, 0.0f), right(maximumFrames, 0.0f), m_sampleRate(sampleRate),
      m_maximumFrames(maximumFrames)
{
    for (std::size_t i = 0; i < kGainedSlots; ++i) {
        m_inputTargets[i].store(1.0f);
        m_outputTargets[i].store(1.0f);
    }
}

EffectChain::~EffectChain() = default;

EffectChain::Made EffectChain::make(const std::vector<SampleEffect> &effects, double sampleRate,
                                    std::size_t maximumFrames)
{
    Made made;
    made.chain.reset(new EffectChain(sampleRate, maximumFrames));
    EffectChain &chain = *made.chain;
    std::uint64_t bypassed = 0;
    for (const SampleEffect &effect : effects) {
        Slot slot;
        slot.effect = effect;
        if (effect.uri) {
            try {
                slot.unit = Lv2Plugin::load(*effect.uri, sampleRate,
                                            static_cast<std::uint32_t>(maximumFrames));
            } catch (const Lv2Error &error) {
                qCWarning(lcSamples) << "The effect" << effect.uri->c_str()
                                     << "could not be loaded:" << error.what();
                slot.unit.reset();
            }
        }
        if (slot.unit) {
            // Saved before the effect's own state is restored, or setState would later fall back
            // to that state instead of the plugin's defaults.
            if (std::string defaults = slot.unit->saveState(); !defaults.empty())
                slot.defaults = std::move(defaults);
            if (effect.state)
                slot.unit->restoreState(*text(effect.state)); // unparsed: the defaults stay
            // Drops any edited mark left by loading and restoring, so takeEdited later reports
            // only changes made after this point.
            slot.unit->takeEdited();
        } else {
            // An effect without a plugin still gets its slot, so slot numbers match positions in
            // `effects`; render passes over it.
            made.missing.push_back(effect);
        }
        const std::size_t index = chain.m_slots.size();
        // Slot 2 sets the bit of value 4. Slots from 64 on have no bit and cannot be bypassed;
        // shifting that far would be undefined.
        if (effect.bypass && index < kMaskBits)
            bypassed |= std::uint64_t{1} << index;
        // The applied gains start at their targets, so the first block has no ramp.
        slot.inputGain = slot.appliedInput = dbGain(effect.inputGainDB);
        slot.outputGain = slot.appliedOutput = dbGain(effect.outputGainDB);
        if (index < kGainedSlots) {
            chain.m_inputTargets[index].store(slot.inputGain);
            chain.m_outputTargets[index].store(slot.outputGain);
        }
        chain.m_slots.push_back(std::move(slot));
    }
    // Every unit, bypassed ones included, runs two silent blocks before the chain is handed out.
    for (int block = 0; block < 2; ++block) {
        // Filled again for each block, because the previous one left the plugins' output here.
        std::fill(chain.left.begin(), chain.left.end(), 0.0f);
        std::fill(chain.right.begin(), chain.right.end(), 0.0f);
        chain.render(static_cast<std::int64_t>(maximumFrames));
    }
    // Stored only now: with the bits set earlier, render would have skipped the bypassed units in
    // the warm-up.
    chain.m_bypassed.store(bypassed);
    // Takes back what the warm-up moved: the sample time, the meters and the plugins' running
    // state. The buffers are cleared separately below.
    chain.reset();
    std::fill(chain.left.begin(), chain.left.end(), 0.0f);
    std::fill(chain.right.begin(), chain.right.end(), 0.0f);
    return made;
}

// NaN and anything above the cap give the cap, a negative time gives 0. At 48000 Hz with a cap of
// 10, 2.5 s becomes 120000 frames and 30 s becomes 480000.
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

// Moves to a new gain in a straight line over one block, which avoids a jump. From 1.0 to 0.5 over
// 4 frames the step is -0.125 and the gains are 0.875, 0.75, 0.625 and 0.5. `frames` must be at
// least 1, which render ensures, since the step divides by it.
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
    // Set to the exact target, not the last computed gain, so rounding cannot keep the next block
    // from taking the constant path above.
    applied = target;
}

// Adds to the caller's totals. Both channels share one peak and one sum, so a frame counts as two
// samples. The sum is a double because a float would lose small squares once it had grown large.
void EffectChain::measure(float &peak, double &squares, double &samples,
                          std::size_t n) const noexcept
{
    float largest = 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        largest = std::max({largest, std::fabs(left[i]), std::fabs(right[i])});
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    }
    peak = std::max(peak, largest);
    squares += sum;
    samples += static_cast<double>(2 * n);
}

bool EffectChain::render(std::int64_t frames) noexcept
{
    lastRenderHadInvalidSamples = false;
    if (frames < 1)
        return true;
    // A longer request is cut to the buffers' size; only that many frames are processed and
    // counted.
    frames = std::min<std::int64_t>(frames, static_cast<std::int64_t>(m_maximumFrames));
    const auto n = static_cast<std::size_t>(frames);
    // Read once, so a bypass changed during the block takes effect with the next one for all slots
    // alike.
    const std::uint64_t bypassed = m_bypassed.load(std::memory_order_acquire);
    for (std::size_t index = 0; index < m_slots.size(); ++index) {
        Slot &slot = m_slots[index];
        // A skipped slot leaves the audio as it is and adds nothing to its meters.
        if (!slot.unit || (index < kMaskBits && (bypassed >> index) & 1))
            continue;
        if (inputTap)
            inputTap(index, frames);
        const bool gained = index < kGainedSlots;
        if (gained) {
            applyGain(slot.appliedInput, m_inputTargets[index].load(std::memory_order_relaxed),
                      frames);
            // Measured after the input gain, so the meter shows the level the plugin receives.
            measure(m_pending.inputPeak[index], m_pending.inputSquares[index],
                    m_pending.inputSamples[index], n);
        }
        slot.unit->run(left.data(), right.data(), static_cast<std::uint32_t>(n));
        // Cleaned before the output gain and the next slot: a single NaN or infinity would
        // otherwise spread into the sums and the plugins that follow.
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
        if (gained) {
            applyGain(slot.appliedOutput, m_outputTargets[index].load(std::memory_order_relaxed),
                      frames);
            measure(m_pending.outputPeak[index], m_pending.outputSquares[index],
                    m_pending.outputSamples[index], n);
        }
    }
    // A block that cannot merge keeps its sums for the next one.
    if (m_metersLock.try_lock()) {
        m_meters.add(m_pending);
        m_metersLock.unlock();
        m_pending = Meters{};
    }
    m_sampleTime += frames;
    return true;
}

// Must not overlap with render, which writes the same applied gains and pending sums without a
// lock. Unlike render it waits for the meters lock.
void EffectChain::reset() noexcept
{
    for (Slot &slot : m_slots)
        if (slot.unit)
            slot.unit->reset();
    m_sampleTime = 0;
    for (std::size_t i = 0; i < m_slots.size() && i < kGainedSlots; ++i) {
        // Jumps to the targets, so no ramp from before the reset runs into the next block.
        m_slots[i].appliedInput = m_inputTargets[i].load(std::memory_order_relaxed);
        m_slots[i].appliedOutput = m_outputTargets[i].load(std::memory_order_relaxed);
    }
    m_pending = Meters{};
    const std::lock_guard lock(m_metersLock);
    m_meters = Meters{};
}

// The plugins run one after another, so their delays add up: 256 and 512 frames at 48000 Hz make
// 0.016 s, which becomes 768 frames. Bypassed and empty slots add nothing, and the total is capped
// at 10 seconds.
std::int64_t EffectChain::latencyFrames() const
{
    double seconds = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots[i];
        if (slot.unit && !isBypassed(i) && m_sampleRate > 0)
            seconds += slot.unit->latencyFrames() / m_sampleRate;
    }
    // tailFrameCount would turn NaN into the full cap; an unknown latency counts as none here.
    if (std::isnan(seconds))
        seconds = 0;
    return tailFrameCount(seconds, m_sampleRate, 10);
}

// Rendering must have stopped before this call, as render does not look at m_initialized. A second
// call does nothing.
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

void EffectChain::setBypassed(std::size_t slot, bool on) noexcept
{
    if (slot >= kMaskBits)
        return;
    // One atomic operation changes one bit, so calls for different slots cannot undo each other.
    const std::uint64_t bit = std::uint64_t{1} << slot;
    if (on)
        m_bypassed.fetch_or(bit, std::memory_order_acq_rel);
    else
        m_bypassed.fetch_and(~bit, std::memory_order_acq_rel);
}

bool EffectChain::isBypassed(std::size_t slot) const noexcept
{
    return slot < kMaskBits && (m_bypassed.load(std::memory_order_acquire) >> slot) & 1;
}

// Stores targets only; render ramps to them in its next block. The two values are stored
// separately, so one block may meet the new input gain with the old output gain.
void EffectChain::setGains(std::size_t slot, double inputDB, double outputDB) noexcept
{
    if (slot >= kGainedSlots || slot >= m_slots.size())
        return;
    m_inputTargets[slot].store(dbGain(inputDB), std::memory_order_relaxed);
    m_outputTargets[slot].store(dbGain(outputDB), std::memory_order_relaxed);
}

std::vector<std::optional<EffectChain::SlotMeter>> EffectChain::takeSlotMeters()
{
    Meters taken;
    {
        const std::lock_guard lock(m_metersLock);
        // Copied and cleared under the lock, with the arithmetic left for afterwards, so the lock
        // is held briefly and render seldom fails to get it.
        taken = m_meters;
        m_meters = Meters{};
    }
    std::vector<std::optional<SlotMeter>> list(m_slots.size());
    for (std::size_t i = 0; i < m_slots.size() && i < kGainedSlots; ++i) {
        // Nothing ran in this slot since the last call, for example because it is bypassed: its
        // entry stays empty rather than showing silence.
        if (taken.inputSamples[i] <= 0)
            continue;
        SlotMeter meter;
        meter.inputPeak = taken.inputPeak[i];
        // Root of the mean square: squares of 8 over 32 samples give 0.25 and so 0.5.
        meter.inputRMS =
            static_cast<float>(std::sqrt(taken.inputSquares[i] / taken.inputSamples[i]));
        meter.outputPeak = taken.outputPeak[i];
        meter.outputRMS =
            taken.outputSamples[i] > 0
                ? static_cast<float>(std::sqrt(taken.outputSquares[i] / taken.outputSamples[i]))
                : 0.0f;
        meter.inputClipped = meter.inputPeak >= 1.0f;
        meter.outputClipped = meter.outputPeak >= 1.0f;
        list[i] = meter;
    }
    return list;
}

bool EffectChain::takeEdited()
{
    bool edited = false;
    // No early exit: every unit has to be asked, or the later ones would keep their marks for the
    // next call.
    for (Slot &slot : m_slots)
        if (slot.unit && slot.unit->takeEdited())
            edited = true;
    return edited;
}

bool EffectChain::sendMIDI(std::size_t slot, std::uint32_t message) noexcept
{
    if (slot >= m_slots.size() || !m_slots[slot].unit)
        return false;
    // The first MIDI byte is the lowest: 0x643C90 is sent as 0x90, 0x3C, 0x64. The top 8 bits are
    // ignored.
    return m_slots[slot].unit->sendMIDI(static_cast<std::uint8_t>(message & 0xFF),
                                        static_cast<std::uint8_t>((message >> 8) & 0xFF),
                                        static_cast<std::uint8_t>((message >> 16) & 0xFF));
}

std::optional<std::vector<std::uint8_t>> EffectChain::state(std::size_t slot)
{
    if (slot >= m_slots.size())
        return std::nullopt;
    Slot &s = m_slots[slot];
    // Without a plugin, or when it saves nothing, the state given to make is returned, so the
    // settings of a missing effect are kept.
    if (!s.unit)
        return s.effect.state;
    const std::string saved = s.unit->saveState();
    if (saved.empty())
        return s.effect.state;
    return std::vector<std::uint8_t>(saved.begin(), saved.end());
}

std::vector<std::optional<std::vector<std::uint8_t>>> EffectChain::currentStates()
{
    std::vector<std::optional<std::vector<std::uint8_t>>> states;
    states.reserve(m_slots.size());
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        states.push_back(state(i));
    return states;
}

// Tries the given state first and the saved defaults if nothing of it could be restored. `held`
// chooses the plain restore over the live one. False comes back only when a live restore reached
// no more than the controls; a slot without a plugin gives true.
bool EffectChain::setState(const std::optional<std::vector<std::uint8_t>> &state, std::size_t slot,
                           bool held)
{
    if (slot >= m_slots.size() || !m_slots[slot].unit)
        return true;
    Slot &s = m_slots[slot];
    const auto restore = [&](const std::string &text) {
        if (held)
            return s.unit->restoreState(text) ? Lv2Plugin::Restored::whole
                                              : Lv2Plugin::Restored::nothing;
        return s.unit->restoreStateLive(text);
    };
    Lv2Plugin::Restored restored = Lv2Plugin::Restored::nothing;
    if (state)
        restored = restore(*text(state));
    if (restored == Lv2Plugin::Restored::nothing && s.defaults)
        restored = restore(*s.defaults);
    return restored != Lv2Plugin::Restored::controlsOnly;
}

} // namespace quillo
