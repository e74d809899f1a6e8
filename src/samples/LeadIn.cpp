/*
 * Feeds audio from before a playhead through a compressor and a tape saturator and discards the
 * result, so that both carry settled state into the real render. The lead-in length follows from
 * the compressor's release; warmUp collects that much audio, stretches first and plan frames after
 * them, then processes it in playing order. LeadInSource hides whether samples come from a file or
 * a buffer. It holds a reference to either, which must outlive it, and reading through it moves a
 * file's position.
 */
#include "samples/LeadIn.h"

#include "samples/AudioReading.h"
#include "samples/SampleProcessorError.h"
#include "samples/dsp/FramePlan.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

namespace quillo::SampleProcessor {
namespace {

constexpr std::int64_t kPeakBlock = 32768;

// A run of source frames with `first` as its lowest frame, even when it is played in reverse.
struct Piece {
    std::int64_t first = 0;
    std::int64_t count = 0;
    bool reverse = false;
    float gain = 1;
};

} // namespace

double leadInSeconds(const CompressorSettings &settings, const DynamicsTuning &tuning)
{
    double release = 0;
    if (settings.style == CompressorStyle::bus) {
        const double k = tuning.comp.bus.releaseLabelScale;
        // The scale applies only to the four labelled times; the two automatic modes use fixed
        // figures.
        switch (settings.busRelease.value_or(CompressorBusRelease::automatic)) {
        case CompressorBusRelease::ms100:
            release = 0.1 * k;
            break;
        case CompressorBusRelease::ms300:
            release = 0.3 * k;
            break;
        case CompressorBusRelease::ms600:
            release = 0.6 * k;
            break;
        case CompressorBusRelease::ms1200:
            release = 1.2 * k;
            break;
        case CompressorBusRelease::automatic:
            release = 5.1;
            break;
        case CompressorBusRelease::autoFast:
            release = 2.55;
            break;
        }
    } else {
        release = settings.releaseMS <= 10 ? 0.01 : std::min(settings.releaseMS, 1000.0) / 1000;
    }
    // A release up to 2 s without makeupDB gets a flat 6 s. Otherwise it is three releases, at
    // least 3 s: automatic gives 15.3 s, while a 0.2 s release with makeupDB gives 3 s.
    if (release <= 2.0 && !settings.makeupDB)
        return 6.0;
    return std::max(3 * release, 3.0);
}

std::int64_t leadInFrames(const std::optional<CompressorSettings> &settings, double rate)
{
    // Without a compressor only the tape needs warming, and warmUp feeds it just the last 0.1 s.
    const double seconds = settings ? leadInSeconds(*settings, DynamicsTuning::standard()) : 0.1;
    return framesFor(std::max(rate, 0.0), seconds);
}

float peakInRange(AudioFile &file, double start, double end)
{
    const double rate = file.format().sampleRate;
    // The range is cut to the file, with `end` exclusive; an empty range has the peak 0.
    const std::int64_t s = std::max<std::int64_t>(framesFor(rate, start), 0);
    const std::int64_t e = std::min<std::int64_t>(file.length(), framesFor(rate, end));
    if (s >= e)
        return 0;
    std::optional<AudioBuffer> buffer;
    try {
        buffer.emplace(file.format().channelCount, kPeakBlock);
    } catch (const std::bad_alloc &) {
        throw Error::bufferAlloc();
    }
    file.seek(s);
    float peak = 0;
    std::int64_t position = s;
    while (position < e) {
        readFrames(file, *buffer, std::min(e - position, kPeakBlock));
        // An empty read ends the scan early and keeps the peak found so far.
        if (buffer->frameLength <= 0)
            break;
        peak = std::max(peak,
                        peakMagnitude(std::span<const float>(
                            buffer->samples.data(),
                            static_cast<std::size_t>(buffer->frameLength * buffer->channelCount))));
        position += buffer->frameLength;
    }
    return peak;
}

float peakInBuffer(const AudioBuffer &buffer, double rate, double start, double end)
{
    const std::int64_t s = std::max<std::int64_t>(framesFor(rate, start), 0);
    const std::int64_t e = std::min<std::int64_t>(framesFor(rate, end), buffer.frameLength);
    if (e <= s || buffer.channelCount < 1 || buffer.samples.empty())
        return 0;
    return peakMagnitude(std::span<const float>(
        buffer.frame(s), static_cast<std::size_t>((e - s) * buffer.channelCount)));
}

LeadInSource LeadInSource::of(AudioFile &file)
{
    LeadInSource source;
    source.rate = file.format().sampleRate;
    source.channels = file.format().channelCount;
    source.length = file.length();
    // `out` must have room for `count` frames of all channels; the return value tells how many
    // were filled. Each call seeks, because peak measurements move the same file position.
    source.read = [&file, channels = source.channels](std::int64_t first, std::int64_t count,
                                                      float *out) -> std::int64_t {
        AudioBuffer read(channels, count);
        file.seek(first);
        readFrames(file, read, count);
        std::copy_n(read.samples.begin(), static_cast<std::size_t>(read.frameLength * channels),
                    out);
        return read.frameLength;
    };
    source.peak = [&file](double start, double end) { return peakInRange(file, start, end); };
    return source;
}

LeadInSource LeadInSource::of(const AudioBuffer &buffer, double rate)
{
    LeadInSource source;
    source.rate = rate;
    source.channels = buffer.channelCount;
    source.length = buffer.frameLength;
    source.read = [&buffer](std::int64_t first, std::int64_t count, float *out) -> std::int64_t {
        // With 100 frames, a request for 20 from frame 90 gives 10, and one starting past the end
        // gives 0.
        const std::int64_t n = std::clamp<std::int64_t>(buffer.frameLength - first, 0, count);
        if (n > 0)
            std::copy_n(buffer.frame(first), static_cast<std::size_t>(n * buffer.channelCount),
                        out);
        return n;
    };
    source.peak = [&buffer, rate](double start, double end) {
        return peakInBuffer(buffer, rate, start, end);
    };
    return source;
}

void warmUp(const LeadInSource &source, const std::vector<SampleLeadIn::Stretch> &stretches,
            const FramePlan *plan, std::int64_t playhead, Compressor *compressor,
            TapeSaturator *tape, std::int64_t positionOffset, float normalization)
{
    if (!compressor && !tape)
        return;
    const double rate = source.rate;
    const std::int64_t length = source.length;
    // The plan supplies up to preRoll frames before the playhead. Stretches are needed only when
    // that reaches back before frame 0; without a plan they supply everything.
    const std::int64_t preRoll =
        leadInFrames(compressor ? std::optional(compressor->settings()) : std::nullopt, rate);
    const std::int64_t first = plan ? std::max<std::int64_t>(playhead - preRoll, 0) : 0;
    const std::int64_t planFrames = plan ? playhead - first : 0;

    std::vector<Piece> pieces;
    if (playhead - preRoll < 0) {
        for (const SampleLeadIn::Stretch &stretch : stretches) {
            const std::int64_t s = std::max<std::int64_t>(framesFor(rate, stretch.start), 0);
            const std::int64_t e = std::min(length, framesFor(rate, stretch.end));
            if (e <= s)
                continue;
            float gain = static_cast<float>(std::pow(10.0, stretch.gainDB / 20));
            if (stretch.followsNormalize)
                gain = normalization * gain;
            if (stretch.normalizing) {
                // The stretch is scaled so that its measured range peaks at the gain: -20 dB is
                // 0.1, and a peak of 0.5 makes it 0.2. A silent range leaves the gain alone,
                // avoiding a division by zero.
                const float p = source.peak(stretch.normalizing->lower, stretch.normalizing->upper);
                if (p > 0)
                    gain = gain / p;
            }
            pieces.push_back({s, e - s, stretch.reverse, gain});
        }
    }
    std::int64_t total = 0;
    for (const Piece &piece : pieces)
        total += piece.count;
    // Surplus is dropped from the earliest pieces, keeping the audio nearest the playhead. With
    // preRoll 4800 and playhead 1000, stretches must fill 3800 frames; if they total 5000, the
    // first 1200 go.
    std::int64_t excess = total - (preRoll - playhead);
    for (Piece &piece : pieces) {
        if (excess <= 0)
            break;
        const std::int64_t take = std::min(excess, piece.count);
        // A reversed piece plays its highest frames first, so shortening the count already drops
        // its earliest part. Taking 20 from frames 100 to 149 leaves 120 to 149 forward, but 100
        // to 129 reversed.
        if (!piece.reverse)
            piece.first += take;
        piece.count -= take;
        excess -= take;
    }
    std::int64_t frames = planFrames;
    std::int64_t longest = 0;
    for (const Piece &piece : pieces) {
        frames += piece.count;
        longest = std::max(longest, piece.count);
    }
    if (frames < 1)
        return;

    const auto c = static_cast<std::size_t>(source.channels);
    std::vector<float> lead;
    std::vector<float> read;
    try {
        lead.resize(static_cast<std::size_t>(frames) * c);
        read.resize(static_cast<std::size_t>(std::max<std::int64_t>(longest, 1)) * c);
    } catch (const std::bad_alloc &) {
        // Running out of memory here skips the warm-up and leaves both processors as they were.
        return;
    }
    std::size_t offset = 0;
    for (const Piece &piece : pieces) {
        if (piece.count < 1)
            continue;
        std::size_t n = 0;
        try {
            n = static_cast<std::size_t>(source.read(piece.first, piece.count, read.data()));
        } catch (const std::bad_alloc &) {
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Reversal counts from the frames actually read, so a short read does not pull in
            // stale samples.
            const float *from = read.data() + (piece.reverse ? n - 1 - i : i) * c;
            for (std::size_t ch = 0; ch < c; ++ch)
                lead[(offset + i) * c + ch] = piece.gain * from[ch];
        }
        // Advancing by the frames read closes the gap after a short read; the unused tail of
        // `lead` is never processed.
        offset += n;
    }
    const auto leadFrames = static_cast<std::int64_t>(offset);
    std::size_t cursor = 0;
    std::size_t gainCursor = 0;
    for (std::int64_t p = first; p < first + planFrames; ++p) {
        float *frame = lead.data() + offset * c;
        const std::int64_t src = plan->sourceFrame(p, cursor);
        const float g = plan->gain(p, gainCursor);
        // A plan frame without source audio becomes silence instead of being skipped, so later
        // frames keep their positions.
        if (src >= 0 && src < length && source.read(src, 1, frame) == 1)
            for (std::size_t ch = 0; ch < c; ++ch)
                frame[ch] *= g;
        else
            std::fill_n(frame, c, 0.0f);
        ++offset;
    }

    const auto f = static_cast<std::int64_t>(offset);
    // At 48000 Hz the tape gets the last 4800 frames; with a shorter lead-in this is negative and
    // the tape gets everything.
    const auto tapeFrom = f - static_cast<std::int64_t>(std::max(rate, 0.0) * 0.1);
    for (std::int64_t i = 0; i < f; ++i) {
        const std::span<float> frame(lead.data() + static_cast<std::size_t>(i) * c, c);
        // The compressor works in place first, so the tape receives compressed samples.
        if (compressor)
            compressor->process(frame);
        // Stretch frames count up to -1 and plan frames continue from `first`, both shifted by
        // positionOffset. With 3800 stretch frames and `first` 0, index 3799 is position -1 and
        // index 3800 is position 0.
        if (tape && i >= tapeFrom)
            tape->process(frame, positionOffset +
                                     (i < leadFrames ? i - leadFrames : first + i - leadFrames));
    }
}

void warmUpLeadIn(const std::vector<SampleLeadIn::Stretch> &stretches, AudioFile &file,
                  std::optional<Compressor> &compressor, std::optional<TapeSaturator> &tape,
                  std::int64_t positionOffset, float normalization)
{
    // With no plan and a playhead of 0, the whole pre-roll comes from the stretches. An empty
    // optional becomes a null pointer, which warmUp takes as a processor to leave out.
    warmUp(LeadInSource::of(file), stretches, nullptr, 0, compressor ? &*compressor : nullptr,
           tape ? &*tape : nullptr, positionOffset, normalization);
}

} // namespace quillo::SampleProcessor
