#pragma once

#include "platform/AudioFile.h"

#include <QtGlobal>

namespace quillo::SampleProcessor {

// Tolerant reading of sources whose end may not decode. Each works on the caller's thread on a
// file that thread owns; blocking.

// One read of up to `frames` frames (at most the buffer's capacity) at the file's position into
// the start of `buffer`; its frame length tells how many arrived, 0 at the end. Throws
// AudioFileError when the system fails the read.
void readChunk(AudioFile &file, AudioBuffer &buffer, qint64 frames);

// Fills `buffer` with up to `frames` frames (at most its capacity and 4,294,967,295; more is
// refused with std::length_error) from the file's position, reading until they are there or the
// readable end is reached; the frame length tells how many arrived. Throws AudioFileError when
// the system fails a read.
void readFrames(AudioFile &file, AudioBuffer &buffer, qint64 frames);

// The number of frames that can really be read: the stated length, or less when the last frames
// cannot be decoded (found by bisection, a frame that cannot be sought counting as missing).
// Falls back to the stated length when the system fails a read. The read position is the same
// afterwards. Never throws.
qint64 readableLength(AudioFile &file);

} // namespace quillo::SampleProcessor
