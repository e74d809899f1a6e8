#pragma once

#include <QtGlobal>

#include <cstddef>

struct SRC_STATE_tag;

namespace quillo {

// Band-limited conversion of interleaved float frames between two rates (libsamplerate's best
// sinc). The output is time-aligned with the input: output frame k sits at input time
// k × inputRate / outputRate. Owned and used by one thread at a time.
class SampleRateConverter
{
public:
    struct Step {
        qint64 consumed = 0; // input frames taken
        qint64 produced = 0; // output frames written
    };

    // offline: the best sinc, for renders. streaming: a cheaper sinc for a live stream's callback
    // (processing never allocates; make the converter before the stream starts).
    enum class Mode { offline, streaming };

    // Throws std::runtime_error when the converter cannot be made (a ratio it cannot do).
    SampleRateConverter(int channelCount, double inputRate, double outputRate,
                        Mode mode = Mode::offline);
    SampleRateConverter(const SampleRateConverter &) = delete;
    SampleRateConverter &operator=(const SampleRateConverter &) = delete;
    ~SampleRateConverter();

    int channelCount() const { return m_channelCount; }
    double ratio() const { return m_ratio; }

    // Converts from `input` (up to `inputFrames`) into `output` (room for `outputCapacity`
    // frames). With `endOfInput` the converter drains what it holds; call until nothing comes
    // out. Throws std::runtime_error when the library fails.
    Step process(const float *input, qint64 inputFrames, float *output, qint64 outputCapacity,
                 bool endOfInput);

private:
    SRC_STATE_tag *m_state = nullptr;
    int m_channelCount;
    double m_ratio;
};

} // namespace quillo
