/*
 * Measures the largest source magnitude in each gain segment, either by streaming a file in
 * buffer-sized chunks or by scanning a buffer already in memory. Both paths turn a segment into a
 * source range with segmentSourceStart and append one peak per segment in order, so results match
 * their segments by index. A segment with nothing to read still gets a 0.
 */
#include "samples/FramePeaks.h"

#include "core/Cancellation.h"
#include "samples/AudioReading.h"

#include <algorithm>
#include <span>

namespace quillo::SampleProcessor {

Peaks filePeaks(const std::vector<GainSegment> &segments, AudioFile &file, AudioBuffer &buffer,
                std::int64_t rangeFirst, std::int64_t rangeFrames, bool reverse,
                const std::stop_token &stop)
{
    Peaks peaks;
    peaks.segments.reserve(segments.size());
    const auto channels = static_cast<std::size_t>(buffer.channelCount);
    for (const GainSegment &segment : segments) {
        float peak = 0;
        std::int64_t remaining = segment.endFrame - segment.startFrame;
        // The source start depends on the direction, so a segment need not begin where the
        // previous read stopped.
        file.seek(segmentSourceStart(segment, rangeFirst, rangeFrames, reverse));
        while (remaining > 0) {
            throwIfStopped(stop);
            readChunk(file, buffer, std::min<std::int64_t>(remaining, buffer.frameCapacity));
            if (buffer.frameLength <= 0)
                break;
            peak = std::max(peak, peakMagnitude(std::span<const float>(
                                      buffer.samples.data(),
                                      static_cast<std::size_t>(buffer.frameLength) * channels)));
            // Counts the frames delivered, not those asked for, so a short read is followed by
            // another.
            remaining -= buffer.frameLength;
        }
        peaks.segments.push_back(peak);
    }
    return peaks;
}

Peaks bufferPeaks(const AudioBuffer &source, double rate, const SampleProcessing &recipe)
{
    if (source.samples.empty())
        return Peaks::none();
    const auto window = recipe.trimWindow(source.frameLength, rate);
    if (!window)
        return Peaks::none();
    const auto [first, length] = *window;
    Peaks peaks;
    for (const GainSegment &segment : gainSegments(recipe, length, rate)) {
        const std::int64_t start = segmentSourceStart(segment, first, length, recipe.reverse);
        // A segment reaching past the buffer is cut at its end; one starting beyond it keeps the
        // peak 0.
        const std::int64_t end = std::min<std::int64_t>(
            start + (segment.endFrame - segment.startFrame), source.frameLength);
        float peak = 0;
        if (start < end)
            peak = peakMagnitude(std::span<const float>(
                source.frame(start), static_cast<std::size_t>(end - start) *
                                         static_cast<std::size_t>(source.channelCount)));
        peaks.segments.push_back(peak);
    }
    return peaks;
}

} // namespace quillo::SampleProcessor
