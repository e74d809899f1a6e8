#pragma once

#include "samples/dsp/KWeighting.h"

#include <QString>

#include <cstdint>
#include <stop_token>
#include <utility>

namespace quillo {

class EffectChain;
struct SampleProcessing;

// A probe of one insert: the K-weighted power entering the chain's last slot and leaving the
// chain, and the peak entering it, over the trimmed range. Filled by the effect pass on its
// thread; read once it ends.
class SlotLoudness
{
public:
    SlotLoudness(std::int64_t lengthFrames, double sampleRate);

    // Sets the input skip to the latency in front of the last slot and installs the chain's
    // input tap for that slot.
    void attach(EffectChain &chain);
    // The tap's body: the chain's buffers as they enter slot `slot`.
    void addInput(const EffectChain &chain, std::size_t slot, std::int64_t frames) noexcept;
    // The chain's output frames first … first + count.
    void addOutput(const EffectChain &chain, std::int64_t first, std::int64_t count) noexcept;
    // Mean K-weighted power per frame (both channels' squares summed): input, output.
    std::pair<double, double> meanPowers() const;

    float inputPeak() const { return m_inputPeak; }
    std::int64_t inputSkip() const { return m_inputSkip; }

private:
    std::int64_t m_lengthFrames;
    KWeighting m_input;
    KWeighting m_output;
    std::size_t m_slot = 0;
    std::int64_t m_inputSkip = 0;
    std::int64_t m_inputSeen = 0;
    std::int64_t m_outputSeen = 0;
    double m_inputEnergy = 0;
    double m_outputEnergy = 0;
    float m_inputPeak = 0;
};

namespace SampleProcessor {

// The mean K-weighted powers entering and leaving insert `index` of `recipe` (its output gain
// ignored); (0, 0) for an index out of range, a bypassed insert or an empty range. Blocking;
// throws the effect pass's errors and Cancelled.
std::pair<double, double> measureInsertLoudness(const QString &source,
                                                const SampleProcessing &recipe, int index,
                                                std::stop_token stop = {});
// The largest sample entering insert `index`, before its input gain; 0 as above.
float measureInsertInputPeak(const QString &source, const SampleProcessing &recipe, int index,
                             std::stop_token stop = {});

} // namespace SampleProcessor
} // namespace quillo
