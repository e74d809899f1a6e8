#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <cstdint>

// Pure mappings between the editor's time axes and frames. Any thread.
namespace quillo::EditorViewportMath {

// A half-open frame range lower ..< upper.
struct FrameRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    friend bool operator==(const FrameRange &, const FrameRange &) = default;
};

// The frames of the span [start, end) seconds at `rate`, rounded half away from zero; never
// empty (a zero-length span covers one frame) and never below 0. Non-finite or huge values are
// clamped into the 64-bit range first.
FrameRange frameRange(double start, double end, double rate);

// The source time (seconds from the file's start) of an output time: clamped into the trim,
// mirrored when the recipe reverses. Its own inverse.
double sourceTime(const SampleProcessing &processing, double outputTime);

// `seconds` × `rate` truncated toward zero, NaN as 0 and clamped into the 64-bit range.
std::int64_t truncatedFrames(double seconds, double rate);

} // namespace quillo::EditorViewportMath
