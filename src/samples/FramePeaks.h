#pragma once

#include "platform/AudioFile.h"
#include "samples/dsp/FramePlan.h"

#include <cstdint>
#include <stop_token>
#include <vector>

namespace quillo::SampleProcessor {

// The source peak of every segment, read from `file` through `buffer` (its capacity is the
// block size). Checks `stop` before every read (Cancelled); a segment ends at the first empty
// read. Throws AudioFileError when the system fails a read. Blocking.
Peaks filePeaks(const std::vector<GainSegment> &segments, AudioFile &file, AudioBuffer &buffer,
                std::int64_t rangeFirst, std::int64_t rangeFrames, bool reverse,
                const std::stop_token &stop = {});

// The same over a buffer holding the whole source at `rate`, segments cut from `recipe`.
Peaks bufferPeaks(const AudioBuffer &source, double rate, const SampleProcessing &recipe);

} // namespace quillo::SampleProcessor
