#pragma once

#include "platform/AudioFile.h"
#include "platform/SampleRateConverter.h"
#include "samples/dsp/PeakLimiter.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillo {

// The last stage of a render: takes blocks of interleaved float frames at the source rate and
// writes them to the output file, converting the rate when the file's differs, limiting the
// converted signal, keeping the total length exact, clamping and dithering to 16 bits. A loop
// that touches an edge of the sample is held and converted at the end with its own audio
// wrapped around its edges, so the seam stays seamless. One object per render, one thread.
class RenderOutput
{
public:
    using FrameRange = std::pair<std::int64_t, std::int64_t>; // first … last frame, inclusive

    // The frames a render of `frames` source frames ends up with.
    static std::int64_t outputFrameCount(std::int64_t frames, bool cardFormat, double sourceRate);
    static std::int64_t framesAt44100(std::int64_t frames, double sourceRate);
    // The card's format: 44,100 Hz, 16-bit integer PCM WAV with `channels` channels.
    static AudioFileSettings pcm16Settings(int channels);

    // `file` is created by the caller and outlives this object; `frames` is the number of source
    // frames the caller will write at `sourceRate`. Throws SampleProcessor::Error::resampleFailed
    // when a converter cannot be made.
    RenderOutput(AudioFileWriter &file, double sourceRate, bool cardFormat, std::int64_t frames,
                 bool dither, std::optional<PeakLimiter> limiter, std::optional<FrameRange> loop);
    ~RenderOutput();

    // One block of frames in the file's channel count. Throws the file's AudioFileError or
    // resampleFailed.
    void write(const float *interleaved, std::int64_t frames);
    // After the last block: converts a held loop, drains the converter, flushes the limiter and
    // pads to the expected length.
    void finish();

    std::int64_t written() const { return m_written; }
    bool converts() const { return m_converter != nullptr; }
    bool holdsLoop() const { return m_loop.has_value(); }
    const std::optional<PeakLimiter> &limiter() const { return m_limiter; }

private:
    void convert(const float *input, std::int64_t frames, bool endOfInput,
                 std::int64_t dropLeading);
    void emitConverted(float *interleaved, std::int64_t frames);
    void writeDirect(float *interleaved, std::int64_t frames);
    void ditherTo16Bits(float *samples, std::size_t count);
    void finishLoop();

    AudioFileWriter &m_file;
    int m_channels;
    double m_sourceRate;
    double m_fileRate;
    std::unique_ptr<SampleRateConverter> m_converter;
    std::vector<float> m_converted; // 8,192 frames
    bool m_clamp = false;
    bool m_dither = false;
    std::optional<std::int64_t> m_expectedFrames;
    std::uint64_t m_noise;
    std::int64_t m_written = 0;
    std::optional<PeakLimiter> m_limiter;
    std::int64_t m_toSkip = 0;
    std::vector<float> m_limiterFrame;
    std::optional<FrameRange> m_loop;
    std::vector<float> m_held; // interleaved source frames of a held loop
    std::vector<float> m_scratch;
};

} // namespace quillo
