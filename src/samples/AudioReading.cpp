/*
 * Reads audio in pieces that may come up short, and finds out how much of a file can be decoded by
 * probing single frames. The buffer's frame length is what tells callers how much of it is valid.
 */
#include "samples/AudioReading.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quillo::SampleProcessor {
namespace {

constexpr qint64 kMostFrames = std::numeric_limits<quint32>::max();

// Whether the frame at `index` can be read; throws AudioFileError when the system fails.
bool frameArrives(AudioFile &file, AudioBuffer &one, qint64 index)
{
    if (!file.seek(index))
        return false;
    readChunk(file, one, 1);
    return one.frameLength == 1;
}

} // namespace

void readChunk(AudioFile &file, AudioBuffer &buffer, qint64 frames)
{
    // Zeroed first, so a read that throws leaves no stale frames marked valid.
    buffer.frameLength = 0;
    buffer.frameLength = file.read(buffer.samples.data(), std::min(frames, buffer.frameCapacity));
}

void readFrames(AudioFile &file, AudioBuffer &buffer, qint64 frames)
{
    // Tested before the clamp, so an oversized request throws even for a small buffer.
    if (frames > kMostFrames)
        throw std::length_error("An audio read is limited to 4,294,967,295 frames");
    frames = std::min(frames, buffer.frameCapacity);
    readChunk(file, buffer, frames);
    qint64 total = buffer.frameLength;
    while (total < frames) {
        const qint64 arrived = file.read(buffer.frame(total), frames - total);
        if (arrived <= 0)
            break;
        total += arrived;
    }
    buffer.frameLength = total;
}

qint64 readableLength(AudioFile &file)
{
    const qint64 length = file.length();
    if (length < 1)
        return length;
    const qint64 position = file.position();
    AudioBuffer one(file.format().channelCount, 1);
    qint64 result = length;
    try {
        if (!frameArrives(file, one, length - 1)) {
            // Assumes the readable frames come first without gaps. With 10 stated and 7 readable
            // frames, frame 9 fails, 4 arrives, 7 fails, 6 arrives, and low ends at 7.
            qint64 low = 0;
            qint64 high = length - 1;
            while (low < high) {
                const qint64 middle = low + (high - low) / 2;
                if (frameArrives(file, one, middle))
                    low = middle + 1;
                else
                    high = middle;
            }
            result = low;
        }
    } catch (const AudioFileError &) {
        result = length;
    }
    file.seek(position);
    return result;
}

} // namespace quillo::SampleProcessor
