#pragma once

#include "samples/SampleAnalyzer.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace quillo {

class AudioFile;

// Snapping an edit point to the nearest zero crossing of the source file: where to look, the
// reads, and the choice among the crossings found.
namespace ZeroCrossingSnap {

// Where a snap looks: the frames first() … end() − 1 around `centre`, and the crossings it may
// take.
struct Window {
    double seconds = 0; // the time asked for
    double rate = 0;
    std::int64_t centre = 0;
    std::int64_t radius = 0;
    std::optional<std::int64_t> allowedBelow; // frames ≤ this
    std::optional<std::int64_t> allowedAbove; // frames ≥ this

    std::int64_t first() const { return centre - radius - 1; }
    std::int64_t end() const { return centre + radius + 2; }
};

// The frames within 10 ms of `seconds` (20 ms after a short step from `previous`, never onto or
// behind it); nothing when there is nothing to snap to (no rate, no frames, not a finite time).
std::optional<Window> window(double seconds, std::optional<double> previous, double rate,
                             std::int64_t frameCount);

// The crossing of the channels' sum nearest the window's centre, on the sample the loudest
// channel is quieter at; ties go to the quieter, then the earlier frame. Nothing if none.
std::optional<std::int64_t> bestCrossing(const Window &window,
                                         const SampleAnalyzer::FrameRange &frames);

// Requests that supersede each other: the two trim bounds, a moved marker, a set of markers.
inline constexpr std::size_t kLanes = 4;

// The source file that snapping reads, opened once on first use. Any thread.
class Reader
{
public:
    explicit Reader(QString sourcePath);
    ~Reader();

    // The window's frames; nothing when the file cannot be opened or read.
    std::optional<SampleAnalyzer::FrameRange> read(const Window &window);

    // Per lane of requests: the generation of the newest, the only one worth a read.
    std::array<std::atomic<std::uint64_t>, kLanes> wanted{};

private:
    const QString m_path;
    std::mutex m_lock;
    std::unique_ptr<AudioFile> m_file; // under m_lock
};

} // namespace ZeroCrossingSnap
} // namespace quillo
