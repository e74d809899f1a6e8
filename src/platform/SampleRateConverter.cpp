/*
 * Wraps a libsamplerate state in one of two styles, fixed by the constructor used. In the push
 * style the caller hands process() input and output blocks at a ratio set once. In the pull style
 * read() asks the library for output, and the library calls back through pullInput() into the
 * stored source. Library failures surface as std::runtime_error.
 */
#include "platform/SampleRateConverter.h"

#include <samplerate.h>
#include <stdexcept>
#include <string>

namespace quillo {

SampleRateConverter::SampleRateConverter(int channelCount, double inputRate, double outputRate,
                                         Mode mode)
    : m_channelCount(channelCount), m_ratio(outputRate / inputRate)
{
    // Written as !(rate > 0) so that a NaN rate is refused too. From 44100 to 48000 the ratio is
    // about 1.088.
    if (channelCount < 1 || !(inputRate > 0) || !(outputRate > 0) ||
        src_is_valid_ratio(m_ratio) == 0)
        throw std::runtime_error("Unsupported sample-rate conversion");
    int error = 0;
    m_state = src_new(mode == Mode::streaming ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_BEST_QUALITY,
                      channelCount, &error);
    if (!m_state)
        throw std::runtime_error(std::string("Sample-rate converter: ") + src_strerror(error));
}

SampleRateConverter::SampleRateConverter(int channelCount, Source source)
    : m_source(std::move(source)), m_channelCount(channelCount), m_ratio(1.0)
{
    // Tests the member, since the parameter has already been moved from.
    if (channelCount < 1 || !m_source)
        throw std::runtime_error("Unsupported sample-rate conversion");
    int error = 0;
    // The library keeps `this` for its callbacks, so the object must stay at one address; the
    // deleted copy operations ensure that.
    m_state = src_callback_new(&SampleRateConverter::pullInput, SRC_SINC_MEDIUM_QUALITY,
                               channelCount, &error, this);
    if (!m_state)
        throw std::runtime_error(std::string("Sample-rate converter: ") + src_strerror(error));
}

long SampleRateConverter::pullInput(void *self, float **frames)
{
    return static_cast<SampleRateConverter *>(self)->m_source(frames);
}

qint64 SampleRateConverter::read(float *output, qint64 frames, double ratio)
{
    if (src_is_valid_ratio(ratio) == 0)
        throw std::runtime_error("Unsupported sample-rate conversion");
    m_ratio = ratio;
    const long produced = src_callback_read(m_state, ratio, static_cast<long>(frames), output);
    // A short count can mean a dry source or a failure; only the library's error code tells them
    // apart.
    if (produced < frames) {
        if (const int error = src_error(m_state); error != 0)
            throw std::runtime_error(std::string("Sample-rate converter: ") + src_strerror(error));
    }
    return produced;
}

SampleRateConverter::~SampleRateConverter()
{
    if (m_state)
        src_delete(m_state);
}

SampleRateConverter::Step SampleRateConverter::process(const float *input, qint64 inputFrames,
                                                       float *output, qint64 outputCapacity,
                                                       bool endOfInput)
{
    SRC_DATA data{};
    data.data_in = input;
    data.input_frames = static_cast<long>(inputFrames);
    data.data_out = output;
    data.output_frames = static_cast<long>(outputCapacity);
    data.end_of_input = endOfInput ? 1 : 0;
    data.src_ratio = m_ratio;
    const int error = src_process(m_state, &data);
    if (error != 0)
        throw std::runtime_error(std::string("Sample-rate converter: ") + src_strerror(error));
    // Consumed may be less than inputFrames, so the caller must offer the remaining frames again.
    return {data.input_frames_used, data.output_frames_gen};
}

} // namespace quillo
