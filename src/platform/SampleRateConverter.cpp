#include "platform/SampleRateConverter.h"

#include <samplerate.h>
#include <stdexcept>
#include <string>

namespace quillo {

SampleRateConverter::SampleRateConverter(int channelCount, double inputRate, double outputRate,
                                         Mode mode)
    : m_channelCount(channelCount), m_ratio(outputRate / inputRate)
{
    if (channelCount < 1 || !(inputRate > 0) || !(outputRate > 0) ||
        src_is_valid_ratio(m_ratio) == 0)
        throw std::runtime_error("Unsupported sample-rate conversion");
    int error = 0;
    m_state = src_new(mode == Mode::streaming ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_BEST_QUALITY,
                      channelCount, &error);
    if (!m_state)
        throw std::runtime_error(std::string("Sample-rate converter: ") + src_strerror(error));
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
    return {data.input_frames_used, data.output_frames_gen};
}

} // namespace quillo
