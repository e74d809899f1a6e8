#pragma once

#include "samples/dsp/OnsetDetector.h"
#include "samples/dsp/WavChunkRecords.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace quillo {

// Whether a trimmed range is a musical loop, how many bars long and at what tempo, weighing in
// order the file's "acid" tempo, numbers in the file name, the range's length and its onsets;
// and how the loop seam sounds. Pure functions; the patterns are compiled once and shared. Any
// thread.
namespace LoopDetector {

// Numbers in a file name.
struct NameHint {
    std::optional<double> bpm;
    std::optional<int> bars;
    std::vector<double> bareNumbers; // 40 … 300 only, in text order
    friend bool operator==(const NameHint &, const NameHint &) = default;
};

// The loop seam: a click when jumping from the last sample to the first, and the seconds of
// near-silence at either end.
struct Seam {
    bool click = false;
    double lead = 0;
    double tail = 0;
    friend bool operator==(const Seam &, const Seam &) = default;
};

struct Evidence {
    std::optional<WavCueChunk::Acid> acid;
    NameHint name;
    std::optional<Seam> seam;
    std::optional<std::vector<OnsetDetector::Onset>> onsets; // absent until detection ran
    friend bool operator==(const Evidence &, const Evidence &) = default;
};

enum class Source { file, name, length };

struct Suggestion {
    int bars = 0;
    double bpm = 0; // quarter notes per minute
    Source source = Source::length;
    friend bool operator==(const Suggestion &, const Suggestion &) = default;
};

// A tempo is known, but the range is not a whole number of bars at it.
struct OffGrid {
    double bpm = 0;
    Source source = Source::length;
    friend bool operator==(const OffGrid &, const OffGrid &) = default;
};

// Absent `fits` and `offGrid`: none.
struct Result {
    std::optional<Suggestion> fits;
    std::optional<OffGrid> offGrid;
    bool isNone() const { return !fits && !offGrid; }
    friend bool operator==(const Result &, const Result &) = default;
};

inline constexpr std::array<int, 6> kCandidateBars{1, 2, 4, 8, 16, 32};

// The hint from a file name (extension included; it is dropped first).
NameHint nameHint(const QString &fileName);

// Whether jumping from the tail's last frame to the head's first clicks on some channel: a
// jump above 0.00316 and more than 8 times the steepest step inside both windows.
bool seamClicks(const std::vector<std::vector<float>> &head,
                const std::vector<std::vector<float>> &tail);

// Seconds of near-silence (peaks below 0.001) at the start and the end of a file of
// `duration` seconds whose overview is `peaks`.
std::pair<double, double> silenceEdges(const std::vector<float> &peaks, double duration);

// The strong onsets' times relative to `start`, strictly inside 0.01 s of either end.
std::vector<double> strongOnsetTimes(const std::vector<OnsetDetector::Onset> &onsets, double start,
                                     double length);

// Whether at least 70 % of `times` lie within 15 ms of a sixteenth grid of unit `unit` (shifted
// by 5.5 ms) for some swing 0 … 0.5.
bool fitsGrid(const std::vector<double> &times, double unit);

// The suggestion for the range start … end (seconds) in beats/unit time.
Result suggest(const Evidence &evidence, int beats, int unit, double start, double end,
               double sampleRate);

} // namespace LoopDetector

} // namespace quillo
