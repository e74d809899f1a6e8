#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>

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

    // Hands the converter its next input: sets `*frames` to interleaved frames it may read
    // until the next call and returns how many (0: none for now). Runs inside read().
    using Source = std::function<long(float **frames)>;

    // Throws std::runtime_error when the converter cannot be made (a ratio it cannot do).
    SampleRateConverter(int channelCount, double inputRate, double outputRate,
                        Mode mode = Mode::offline);
    // Streaming with a ratio chosen per block: the converter pulls its input from `source` and
    // read() gives it the ratio (output rate / input rate) of each block; a changed ratio
    // glides over the block. process() is not for this kind. Throws as above.
    SampleRateConverter(int channelCount, Source source);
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
    // Pulled streaming: writes up to `frames` interleaved frames at `ratio` and returns how many
    // (fewer only when the source ran dry). Allocates nothing. Throws when the library fails.
    qint64 read(float *output, qint64 frames, double ratio);

private:
    static long pullInput(void *self, float **frames);

    SRC_STATE_tag *m_state = nullptr;
    Source m_source;
    int m_channelCount;
    double m_ratio;
};

} // namespace quillo
