/*
 * Blocks take one of three paths to the output file: straight to writeDirect when no converter
 * exists, through convert and emitConverted as they arrive, or into m_held until finish when a
 * qualifying loop is set. The constructor picks the path from the rates, the card flag and the
 * loop. All paths meet in writeDirect, which caps the length, clamps, dithers and counts frames in
 * m_written. Blocks must come in order and finish after the last one, since converter, limiter and
 * dither state carry over from block to block.
 */
#include "samples/RenderOutput.h"

#include "samples/SampleProcessorError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace quillo {
namespace {

constexpr double kCardRate = 44100;
constexpr double kMostRate = 192000;
constexpr std::int64_t kConvertedFrames = 8192;
constexpr float kOutputCeiling = 0.98855311f; // -0.1 dBFS
// Counts floats, not frames: a stereo sample may hold 16,000,000 frames, or 128 MB. Longer samples
// are converted as a stream, without wrapping.
constexpr std::int64_t kMostHeldValues = 32'000'000;
// "QUILLO" in the six high bytes, then 0x00, 0x01.
constexpr std::uint64_t kDitherSeed = 0x5155494C4C4F0001ull;

std::int64_t roundedFrames(double value)
{
    return static_cast<std::int64_t>(std::round(value));
}

// One SplitMix64 draw as a float in [-0.5, 0.5).
float ditherDraw(std::uint64_t &state)
{
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The shift leaves 24 bits, which a float holds exactly, so the scaled value cannot round up
    // to 1 and the upper bound stays excluded.
    return static_cast<float>(z >> 40) * 0x1p-24f - 0.5f;
}

// For positive m the result lies in 0 … m - 1 even when x is negative: floorMod(-1, 1000) is 999,
// where % alone gives -1.
std::int64_t floorMod(std::int64_t x, std::int64_t m)
{
    const std::int64_t r = x % m;
    return r < 0 ? r + m : r;
}

std::unique_ptr<SampleRateConverter> makeConverter(int channels, double inputRate,
                                                   double outputRate)
{
    try {
        return std::make_unique<SampleRateConverter>(channels, inputRate, outputRate);
    } catch (const std::exception &) {
        throw SampleProcessor::Error::resampleFailed();
    }
}

} // namespace

std::int64_t RenderOutput::framesAt44100(std::int64_t frames, double sourceRate)
{
    // Written as a negated comparison so that a NaN rate also returns the count unchanged.
    if (!(sourceRate > 0) || sourceRate == kCardRate)
        return frames;
    return roundedFrames(kCardRate * static_cast<double>(frames) / sourceRate);
}

std::int64_t RenderOutput::outputFrameCount(std::int64_t frames, bool cardFormat, double sourceRate)
{
    if (cardFormat)
        return framesAt44100(frames, sourceRate);
    if (std::isnan(sourceRate) || sourceRate <= kMostRate)
        return frames;
    // Above the cap the count shrinks in proportion: 1,000 frames at 384,000 Hz become 500.
    return roundedFrames(kMostRate * static_cast<double>(frames) / sourceRate);
}

AudioFileSettings RenderOutput::pcm16Settings(int channels)
{
    return {AudioFileSettings::Container::wav, kCardRate, channels, 16, false};
}

RenderOutput::RenderOutput(AudioFileWriter &file, double sourceRate, bool cardFormat,
                           std::int64_t frames, bool dither, std::optional<PeakLimiter> limiter,
                           std::optional<FrameRange> loop)
    : m_file(file), m_channels(file.settings().channelCount), m_sourceRate(sourceRate),
      m_fileRate(file.settings().sampleRate), m_dither(dither), m_noise(kDitherSeed),
      m_limiterFrame(static_cast<std::size_t>(m_channels), 0.0f)
{
    const bool needsConversion = sourceRate != m_fileRate;
    // Without card format or conversion, m_expectedFrames stays empty and m_clamp false, so frames
    // pass with neither a length limit nor clamping.
    if (cardFormat || needsConversion) {
        m_clamp = cardFormat || !file.settings().isFloat;
        m_expectedFrames = outputFrameCount(frames, cardFormat, sourceRate);
        if (needsConversion) {
            m_converter = makeConverter(m_channels, sourceRate, m_fileRate);
            m_converted.resize(static_cast<std::size_t>(kConvertedFrames * m_channels));
            // The caller's limiter is used only when converting. A float file without one gets no
            // limiter, because values beyond full scale fit there.
            if (limiter)
                m_limiter = std::move(limiter);
            else if (m_clamp)
                m_limiter = PeakLimiter::outputLimiter(static_cast<std::size_t>(m_channels),
                                                       m_fileRate, kOutputCeiling);
            m_toSkip = m_limiter ? m_limiter->latency() : 0;
        }
    }
    // Holding needs a loop inside the sample that touches its start or end, since only there is
    // there audio to wrap around. The rate must be whole because finishLoop reduces the rate ratio
    // with integer arithmetic.
    if (m_converter && loop && loop->first >= 0 && loop->second <= frames - 1 &&
        (loop->first == 0 || loop->second == frames - 1) && loop->second - loop->first + 1 >= 2 &&
        frames * m_channels <= kMostHeldValues && std::floor(sourceRate) == sourceRate) {
        m_loop = loop;
        m_held.reserve(static_cast<std::size_t>(frames * m_channels));
    }
}

RenderOutput::~RenderOutput() = default;

void RenderOutput::write(const float *interleaved, std::int64_t frames)
{
    if (!m_converter) {
        // writeDirect clamps and dithers in place, so the caller's const block is copied first.
        m_scratch.assign(interleaved, interleaved + frames * m_channels);
        writeDirect(m_scratch.data(), frames);
        return;
    }
    if (frames <= 0)
        return;
    if (m_loop) {
        m_held.insert(m_held.end(), interleaved, interleaved + frames * m_channels);
        return;
    }
    convert(interleaved, frames, false, 0);
}

// Feeds `frames` input frames (all of them) and emits what comes out, dropping the first
// `dropLeading` output frames. With `endOfInput` it then drains the converter.
void RenderOutput::convert(const float *input, std::int64_t frames, bool endOfInput,
                           std::int64_t dropLeading)
{
    std::int64_t offset = 0;
    for (;;) {
        SampleRateConverter::Step step;
        try {
            step = m_converter->process(input + offset * m_channels, frames - offset,
                                        m_converted.data(), kConvertedFrames, endOfInput);
        } catch (const std::runtime_error &) {
            // Only the converter call sits inside the try, so an error from writing the file keeps
            // its own type.
            throw SampleProcessor::Error::resampleFailed();
        }
        offset += step.consumed;
        std::int64_t produced = step.produced;
        float *out = m_converted.data();
        const std::int64_t dropped = std::min(dropLeading, produced);
        dropLeading -= dropped;
        emitConverted(out + dropped * m_channels, produced - dropped);
        // Consuming all input is not enough to stop. A full output buffer may mean more is
        // waiting, and a drain ends only when a step yields nothing.
        if (offset >= frames &&
            (!endOfInput ? step.produced < kConvertedFrames : step.produced == 0))
            break;
    }
}

void RenderOutput::emitConverted(float *interleaved, std::int64_t frames)
{
    if (frames <= 0)
        return;
    if (m_limiter) {
        const std::span<float> scratch(m_limiterFrame);
        for (std::int64_t i = 0; i < frames; ++i) {
            float *frame = interleaved + i * m_channels;
            std::copy(frame, frame + m_channels, m_limiterFrame.begin());
            m_limiter->process(scratch);
            std::copy(m_limiterFrame.begin(), m_limiterFrame.end(), frame);
        }
    }
    // The limiter delays the signal by its latency, so that many leading frames are dropped,
    // across several calls if needed. finish later pushes the same number of silent frames through
    // to bring out the tail.
    const std::int64_t skipped = std::min(m_toSkip, frames);
    m_toSkip -= skipped;
    writeDirect(interleaved + skipped * m_channels, frames - skipped);
}

void RenderOutput::writeDirect(float *interleaved, std::int64_t frames)
{
    // Surplus frames are discarded here; finishLoop relies on this to cut off the output of its
    // trailing context.
    if (m_expectedFrames)
        frames = std::min(frames, std::max<std::int64_t>(*m_expectedFrames - m_written, 0));
    if (frames <= 0)
        return;
    const auto count = static_cast<std::size_t>(frames * m_channels);
    if (m_clamp) {
        for (std::size_t i = 0; i < count; ++i) {
            const float x = interleaved[i];
            interleaved[i] = std::isnan(x) ? 0.0f : std::min(std::max(x, -1.0f), 1.0f);
        }
    }
    // Dithering comes after clamping because it puts the samples on the 16-bit grid, and nothing
    // may alter them afterwards.
    if (m_dither)
        ditherTo16Bits(interleaved, count);
    m_file.write(interleaved, frames);
    m_written += frames;
}

void RenderOutput::ditherTo16Bits(float *samples, std::size_t count)
{
    constexpr float scale = 32768.0f;
    constexpr float low = -32768.0f;
    constexpr float high = 32767.0f;
    for (std::size_t i = 0; i < count; ++i) {
        float v = scale * samples[i];
        // Leaving grid values alone keeps digital silence at exact zero and 16-bit source samples
        // unchanged. A sample of +1.0 scales to 32768 and becomes 32767 / 32768.
        if (std::nearbyint(v) == v) {
            // Already on the grid: no noise; +1.0 still has to fit 16 bits.
            if (v > high)
                samples[i] = high / scale;
            continue;
        }
        // The sum of two draws has a triangular distribution within one step either way. For
        // example, 100.4 with noise 0.3 rounds to 101.
        const float noise = ditherDraw(m_noise) + ditherDraw(m_noise);
        v = std::clamp(std::round(v + noise), low, high);
        samples[i] = v / scale;
    }
}

void RenderOutput::finish()
{
    // The order matters: converter output must be complete before the limiter is flushed, and
    // padding can only be measured after both.
    if (m_loop) {
        finishLoop();
    } else if (m_converter) {
        convert(nullptr, 0, true, 0);
    }
    if (m_limiter && m_converter) {
        const std::int64_t latency = m_limiter->latency();
        std::vector<float> silence;
        try {
            silence.assign(static_cast<std::size_t>(latency * m_channels), 0.0f);
        } catch (const std::bad_alloc &) {
            throw SampleProcessor::Error::bufferAlloc();
        }
        emitConverted(silence.data(), latency);
        m_limiter.reset();
    }
    if (m_expectedFrames && m_written < *m_expectedFrames) {
        std::vector<float> silence;
        try {
            silence.assign(static_cast<std::size_t>((*m_expectedFrames - m_written) * m_channels),
                           0.0f);
        } catch (const std::bad_alloc &) {
            throw SampleProcessor::Error::bufferAlloc();
        }
        writeDirect(silence.data(), *m_expectedFrames - m_written);
    }
}

void RenderOutput::finishLoop()
{
    const std::int64_t n = static_cast<std::int64_t>(m_held.size()) / m_channels;
    // With nothing held, finish goes on to pad the file with silence to the expected length.
    if (n == 0) {
        m_loop.reset();
        return;
    }
    const auto [s, l] = *m_loop;
    const std::int64_t len = l - s + 1;
    std::int64_t a = static_cast<std::int64_t>(m_sourceRate);
    std::int64_t b = static_cast<std::int64_t>(m_fileRate);
    // When the loop spans the whole sample, its converted period must be a whole number of frames
    // or the seam would drift. 1,001 frames from 48,000 to 44,100 Hz give 919.67, rounded to 920,
    // so the converter is rebuilt for the ratio 1001:920.
    if (s == 0 && l == n - 1 && m_expectedFrames && *m_expectedFrames >= 1) {
        // The N held frames map onto exactly the expected output frames.
        m_converter = makeConverter(m_channels,
                                    m_fileRate * static_cast<double>(n) /
                                        static_cast<double>(*m_expectedFrames),
                                    m_fileRate);
        a = n;
        b = *m_expectedFrames;
    }
    const std::int64_t divisor = std::gcd(a, b);
    const std::int64_t p = a / divisor;
    const std::int64_t q = b / divisor;
    // The context length whose output length is closest to whole.
    std::int64_t context = 4096;
    std::int64_t best = -1;
    for (std::int64_t candidate = 4096; candidate <= 8191; ++candidate) {
        const std::int64_t r = static_cast<std::int64_t>(
            (static_cast<unsigned __int128>(candidate) * static_cast<unsigned __int128>(q)) %
            static_cast<unsigned __int128>(p));
        // The distance is in units of 1/p output frame. From 48,000 to 44,100 Hz, p is 160 and q
        // is 147, so 4,160 is the first context with distance 0 and preRoll is 3,822. On a tie the
        // shorter context wins.
        const std::int64_t distance = std::min(r, p - r);
        if (best < 0 || distance < best) {
            best = distance;
            context = candidate;
        }
        if (distance == 0)
            break;
    }
    const std::int64_t preRoll =
        static_cast<std::int64_t>((static_cast<__int128>(context) * q + p / 2) / p);

    std::vector<float> input;
    try {
        // The buffer starts as zeros, so a side where the loop does not touch the edge keeps
        // silence as its context.
        input.assign(static_cast<std::size_t>((context + n + context) * m_channels), 0.0f);
    } catch (const std::bad_alloc &) {
        throw SampleProcessor::Error::bufferAlloc();
    }
    const auto copyFrame = [&](std::int64_t to, std::int64_t from) {
        std::memcpy(input.data() + to * m_channels, m_held.data() + from * m_channels,
                    sizeof(float) * static_cast<std::size_t>(m_channels));
    };
    if (s == 0) {
        // The frame just before the sample is the loop's last one, and short loops repeat: with
        // len 1,000, i = context - 1 copies frame 999.
        for (std::int64_t i = 0; i < context; ++i)
            copyFrame(i, floorMod(i - context, len));
    }
    std::memcpy(input.data() + context * m_channels, m_held.data(), sizeof(float) * m_held.size());
    if (l == n - 1) {
        for (std::int64_t k = 0; k < context; ++k)
            copyFrame(context + n + k, s + floorMod(k, len));
    }
    // The held audio is already in input, so its memory is released before conversion. s and l are
    // copies and outlive the reset of m_loop.
    m_held.clear();
    m_held.shrink_to_fit();
    m_loop.reset();
    // Dropping preRoll output frames removes the leading context before the limiter sees it, so
    // the file starts at the sample's first frame.
    convert(input.data(), context + n + context, true, preRoll);
}

} // namespace quillo
