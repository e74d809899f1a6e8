/*
 * Finds a frame near a wanted time where the summed signal changes sign. window() turns the time
 * into a search range in frames, Reader::read() loads such a range from the file, and
 * bestCrossing() picks a frame from the loaded samples. Each step returns nothing when it has no
 * usable result.
 */
#include "editor/ZeroCrossingSnap.h"

#include "editor/EditorViewportMath.h"
#include "editor/Log.h"
#include "platform/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quillo::ZeroCrossingSnap {
namespace {

// Positive infinity becomes half the integer maximum, which leaves room for adding a frame;
// negative infinity and NaN become 0. Finite values are held within 9.0e18, just inside the 64-bit
// range, so the rounding cannot overflow.
std::int64_t roundedFrames(double seconds, double rate)
{
    const double frames = seconds * rate;
    if (!std::isfinite(frames))
        return frames > 0 ? std::numeric_limits<std::int64_t>::max() / 2 : 0;
    return std::llround(std::min(std::max(frames, -9.0e18), 9.0e18));
}

} // namespace

std::optional<Window> window(double seconds, std::optional<double> previous, double rate,
                             std::int64_t frameCount)
{
    if (!(rate > 0) || frameCount < 1 || !std::isfinite(seconds))
        return std::nullopt;
    Window window;
    window.seconds = seconds;
    window.rate = rate;
    const std::int64_t target =
        std::clamp<std::int64_t>(roundedFrames(seconds, rate), 0, frameCount);
    // The reach is 10 ms each way, 441 frames at 44100 Hz, and at least one frame at very low
    // rates.
    window.radius = std::max<std::int64_t>(std::llround(rate * 0.01), 1);
    window.centre = target;
    if (previous && std::isfinite(*previous)) {
        // The result must lie strictly on the side the edge moves to, or it could snap back to
        // where it was. Moving from frame 1000 towards 900 allows frames up to 999.
        const std::int64_t edge = roundedFrames(*previous, rate);
        if (target < edge)
            window.allowedBelow = edge - 1;
        else if (target > edge)
            window.allowedAbove = edge + 1;
        // The search then starts from the old edge, so the crossing nearest to it wins. At 44100
        // Hz a 1 ms step forward looks up to 882 frames past the old edge.
        if (target != edge && std::abs(seconds - *previous) < 0.01 - 0.5 / rate) {
            // A short step, such as a nudge: on to the next crossing in its direction.
            window.radius *= 2;
            window.centre = edge;
        }
    }
    return window;
}

std::optional<std::int64_t> bestCrossing(const Window &window,
                                         const SampleAnalyzer::FrameRange &frames)
{
    const auto &channels = frames.channels;
    if (channels.empty())
        return std::nullopt;
    const std::size_t n = channels.front().size();
    // Every channel is read at the same index below, so they must all be of equal length.
    if (n < 2 || std::any_of(channels.begin(), channels.end(),
                             [n](const std::vector<float> &c) { return c.size() != n; }))
        return std::nullopt;

    // The crossing test uses the channels' sum, the choice of the sample the loudest channel.
    const auto sum = [&channels](std::size_t i) {
        return EditorViewportMath::channelSum(static_cast<std::int64_t>(i), channels);
    };
    const auto peak = [&channels](std::size_t i) {
        return EditorViewportMath::channelPeak(static_cast<std::int64_t>(i), channels);
    };
    std::optional<std::int64_t> best;
    std::int64_t bestDistance = 0;
    float bestPeak = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // Zero counts as positive: going from -0.1 to 0 is a crossing, from 0 to 0.1 is not, and
        // silence has none.
        if ((sum(i - 1) < 0) == (sum(i) < 0))
            continue;
        // Takes the quieter of the two frames around the crossing, or the later one when they are
        // equal.
        const std::size_t k = peak(i - 1) < peak(i) ? i - 1 : i;
        const std::int64_t frame = frames.start + static_cast<std::int64_t>(k);
        const std::int64_t distance = std::abs(frame - window.centre);
        if (distance > window.radius || (window.allowedBelow && frame > *window.allowedBelow) ||
            (window.allowedAbove && frame < *window.allowedAbove))
            continue;
        const float level = peak(k);
        // Nearest to the centre wins, then the lower peak, then the earlier frame. Around centre
        // 500, frames 498 and 502 tie on distance, so the quieter is taken.
        if (!best || distance < bestDistance ||
            (distance == bestDistance &&
             (level < bestPeak || (level == bestPeak && frame < *best)))) {
            best = frame;
            bestDistance = distance;
            bestPeak = level;
        }
    }
    return best;
}

Reader::Reader(QString sourcePath) : m_path(std::move(sourcePath))
{}

Reader::~Reader() = default;

// The lock lets one call at a time use the shared file, which is opened on the first read and
// kept. If opening throws, m_file stays empty and the next call tries again.
std::optional<SampleAnalyzer::FrameRange> Reader::read(const Window &window)
{
    const std::lock_guard guard(m_lock);
    try {
        if (!m_file)
            m_file = std::make_unique<AudioFile>(AudioFile::openForReading(m_path));
        return SampleAnalyzer::readFrameRange(*m_file, window.first(), window.end());
    } catch (const std::exception &error) {
        qCDebug(lcEditor) << "snap read failed:" << error.what();
        return std::nullopt;
    }
}

} // namespace quillo::ZeroCrossingSnap
