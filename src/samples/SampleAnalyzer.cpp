/*
 * Turns audio files into metadata, waveform overviews, frame envelopes, raw channel arrays and
 * onsets. Opening goes through openOrUnreadable, except in the parallel segments, which open the
 * file themselves and pass on the AudioFileError. An overview goes from cache lookup to
 * segmentCount, then scanSegment and foldBins per segment, and is merged, scaled and stored in
 * loadWaveform. Segments share one Run, which holds their results, failures, stop source and
 * latch, and the merge may begin once that latch has reached zero. The other readers move through
 * an AudioFile's own read position, so one AudioFile serves one reader at a time.
 */
#include "samples/SampleAnalyzer.h"

#include "core/Cancellation.h"
#include "core/ModelWorkers.h"
#include "samples/AudioReading.h"
#include "samples/WaveformPeakCache.h"
#include "samples/dsp/SampleExtremes.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <latch>
#include <limits>
#include <memory>
#include <new>

namespace quillo::SampleAnalyzer {
namespace {

// Frames asked for in one read of the overview scan, and so also the longest stretch between two
// stop checks there.
constexpr qint64 kScanFrames = 262144;
constexpr qint64 kBlockFrames = 32768;
// Equals 2 to the power 22, the same step as the shift in segmentCount. The two must change
// together.
constexpr qint64 kFramesPerSegment = 4194304;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Turns a failure to open into Error::unreadable. An AudioFileError from a later read is not
// covered and reaches the caller unchanged.
AudioFile openOrUnreadable(const QString &path)
{
    try {
        return openAudioFileForReading(path);
    } catch (const AudioFileError &) {
        throw Error::unreadable(path);
    }
}

AudioBuffer allocateBuffer(int channels, qint64 frames)
{
    try {
        return AudioBuffer(channels, frames);
    } catch (const std::bad_alloc &) {
        throw Error::bufferAlloc();
    }
}

} // namespace

// The base class takes the text, while kind and path stay available for callers that tell the
// cases apart.
Error::Error(Kind kind, QString path, QString text)
    : UserFacingError(std::move(text)), m_kind(kind), m_path(std::move(path))
{}

// The message shows the bare file name, while path() keeps the full path: for /a/b/kick.wav the
// text ends in "kick.wav".
Error Error::unreadable(const QString &path)
{
    return Error(Kind::unreadable, path,
                 QStringLiteral("Could not read audio file at ") + QFileInfo(path).fileName());
}

Error Error::bufferAlloc()
{
    return Error(Kind::bufferAlloc, {}, QStringLiteral("Could not allocate audio buffer"));
}

// The stop token is looked at once, before the file is opened. The sample facts come from the
// opened file, the size and time from the file system.
SampleMetadata loadMetadata(const QString &path, std::stop_token stop)
{
    throwIfStopped(stop);
    AudioFile file = openOrUnreadable(path);
    SampleMetadata metadata;
    metadata.url = path;
    metadata.sampleRate = file.format().sampleRate;
    metadata.channelCount = file.format().channelCount;
    metadata.bitDepth = file.format().bitDepth;
    // The duration uses the readable length, and a sample rate of 0 gives 0 seconds instead of a
    // division by zero. For example, 88200 frames at 44100 give 2 seconds.
    const qint64 frames = SampleProcessor::readableLength(file);
    metadata.durationSeconds =
        metadata.sampleRate > 0 ? static_cast<double>(frames) / metadata.sampleRate : 0;
    const QFileInfo info(path);
    // If the path no longer exists by now, size and date keep their defaults and the rest is still
    // returned.
    if (info.exists()) {
        metadata.fileSize = info.size();
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            metadata.modifiedDate = modified.toUTC();
    }
    metadata.formatName = formatName(path);
    return metadata;
}

// Uses the text after the last dot, so "loop.v2.Aiff" gives "AIFF". Both AIFF spellings must share
// one label, which plain upper-casing would not give.
QString formatName(const QString &path)
{
    const QString extension = QFileInfo(path).suffix();
    const QString lower = extension.toLower();
    if (lower == QLatin1String("aif") || lower == QLatin1String("aiff"))
        return QStringLiteral("AIFF");
    if (lower == QLatin1String("ogg"))
        return QStringLiteral("OGG");
    return extension.toUpper(); // wav, mp3, flac, m4a and caf label as themselves
}

qint64 segmentCount(AudioEncoding encoding, qint64 frames, std::optional<int> parallelism,
                    int processors)
{
    // An encoding other than linear PCM is scanned in one piece, even when the caller asks for
    // parallelism.
    if (encoding != AudioEncoding::lpcm)
        return 1;
    qint64 count = 1;
    // A given parallelism skips the length threshold and the limit of 8. The shift divides by
    // 4,194,304: 10,000,000 frames on 4 processors give min(8, 4, 2) = 2 segments.
    if (parallelism)
        count = *parallelism;
    else if (frames >= kFramesPerSegment)
        count = std::min<qint64>({8, std::max(processors, 1), frames >> 22});
    // Holds the count to at least 1, even for a parallelism of 0 or less, and otherwise to at most
    // one segment per frame, so that no segment is empty.
    return std::max<qint64>(1, std::min(count, frames));
}

SampleWaveform loadWaveform(const QString &path, int binCount, WaveformPeakCache *cache,
                            bool normalize, std::optional<int> parallelism, std::stop_token stop)
{
    throwIfStopped(stop);
    // A key exists only if there is a cache, so the later tests of the key also guard the uses of
    // the cache pointer. The key includes binCount and normalize because both change the result.
    const std::optional<QString> key =
        cache ? WaveformPeakCache::cacheKey(path, binCount, normalize) : std::nullopt;
    if (key) {
        if (std::optional<SampleWaveform> cached = cache->load(*key))
            return *std::move(cached);
    }

    AudioFile file = openOrUnreadable(path);
    const qint64 total = SampleProcessor::readableLength(file);
    const double rate = file.format().sampleRate;
    const double duration = rate > 0 ? static_cast<double>(std::max<qint64>(total, 0)) / rate : 0;
    // Returns before total is used as a divisor in the bin arithmetic, and before anything is
    // stored.
    if (total < 1)
        return SampleWaveform{{}, duration, {}, {}};

    const qint64 segments =
        segmentCount(file.format().encoding, total, parallelism, QThread::idealThreadCount());
    // Shared with the segment tasks, so that nothing they touch goes away before they end.
    struct Run {
        explicit Run(qint64 count)
            : results(static_cast<std::size_t>(count)), failures(static_cast<std::size_t>(count)),
              done(static_cast<std::ptrdiff_t>(count))
        {}
        std::vector<std::optional<BinExtremes>> results;
        std::vector<std::exception_ptr> failures;
        // Separate from the caller's token, so that one failing segment can stop its siblings
        // without marking the caller's task as stopped.
        std::stop_source children;
        std::latch done;
    };
    const auto run = std::make_shared<Run>(segments);
    if (segments == 1) {
        // A single segment reuses the file that is already open and runs on this thread, so its
        // exceptions reach the caller directly.
        run->results[0] = scanSegment(file, 0, total, binCount, total, stop);
    } else {
        // Passes the caller's stop on to the segments. It must live until the wait below is over,
        // and it fires at once if the stop was requested earlier.
        const std::stop_callback passOn(stop, [run] { run->children.request_stop(); });
        for (qint64 k = 0; k < segments; ++k) {
            // Each end uses the same formula as the next start, so the ranges meet without gap or
            // overlap: 10 frames in 3 segments give 0–3, 3–6 and 6–10, ends excluded.
            const qint64 start = total * k / segments;
            const qint64 end = total * (k + 1) / segments;
            const auto index = static_cast<std::size_t>(k);
            // Parts run on a pool of their own: this caller waits for them.
            ModelWorkers::runPart(run->children.get_token(), [run, path, start, end, index,
                                                              binCount,
                                                              total](std::stop_token partStop) {
                try {
                    // Each segment needs its own AudioFile, because scanning seeks and then reads
                    // on from the file's position.
                    AudioFile own = openAudioFileForReading(path);
                    run->results[index] = scanSegment(own, start, end, binCount, total, partStop);
                } catch (...) {
                    // An exception cannot cross to the waiting thread by itself, so it is kept
                    // under the segment's index. Stopping the others saves work whose result would
                    // be thrown away.
                    run->failures[index] = std::current_exception();
                    run->children.request_stop();
                }
                // Comes after the catch, so a failed segment counts too. Without that the wait
                // would never end.
                run->done.count_down();
            });
        }
        // The latch also orders memory: what a segment wrote before counting down is visible here,
        // so results and failures need no lock.
        run->done.wait();
        // Checked before the failures, so a stop by the caller is reported as such even if a
        // segment failed as well.
        throwIfStopped(stop);
        // A real failure wins over the cancellations it caused in the other segments.
        std::exception_ptr cancelled;
        for (const std::exception_ptr &failure : run->failures) {
            if (!failure)
                continue;
            try {
                // An exception other than Cancelled leaves the loop and the function here, so the
                // first such failure in segment order is the one reported.
                std::rethrow_exception(failure);
            } catch (const Cancelled &) {
                cancelled = failure;
            }
        }
        if (cancelled)
            std::rethrow_exception(cancelled);
    }

    const auto bins = static_cast<std::size_t>(binCount);
    std::vector<float> peaks(bins, 0.0f);
    std::vector<float> lows(bins, kInfinity);
    std::vector<float> highs(bins, -kInfinity);
    // The floor keeps silence from dividing by zero and limits how far near-silence is raised: a
    // peak of 0.00005 becomes 0.5, not 1.
    float loudest = 0.0001f;
    // Neighbouring segments can share a bin, so values are combined, not copied. With 10 frames, 3
    // bins and 2 segments, frames 4 and 5 both fall in bin 1 but belong to different segments.
    for (const std::optional<BinExtremes> &result : run->results) {
        loudest = std::max(loudest, result->globalMax);
        for (qint64 b = result->firstBin; b < result->endBin; ++b) {
            const auto at = static_cast<std::size_t>(b);
            const auto from = static_cast<std::size_t>(b - result->firstBin);
            peaks[at] = std::max(peaks[at], result->peaks[from]);
            lows[at] = std::min(lows[at], result->lows[from]);
            highs[at] = std::max(highs[at], result->highs[from]);
        }
    }
    const float divisor = normalize ? loudest : 1.0f;
    for (std::size_t b = 0; b < bins; ++b) {
        peaks[b] = std::min(peaks[b] / divisor, 1.0f);
        // A bin that got no frame still has low at plus and high at minus infinity. This happens
        // with more bins than frames: 2 frames in 4 bins fill bins 0 and 2, and bins 1 and 3
        // become 0.
        if (highs[b] < lows[b]) {
            lows[b] = 0;
            highs[b] = 0;
        } else {
            lows[b] = std::clamp(lows[b] / divisor, -1.0f, 1.0f);
            highs[b] = std::clamp(highs[b] / divisor, -1.0f, 1.0f);
        }
    }
    // The last chance to stop before the cache is written, so a cancelled overview is not stored.
    throwIfStopped(stop);
    // Must come before the return, which moves the arrays out.
    if (key)
        cache->store(peaks, lows, highs, *key, duration);
    return SampleWaveform{std::move(peaks), duration, std::move(lows), std::move(highs)};
}

namespace {

// Reads frames start … end − 1 in blocks of `Sample` (as AudioFile::read gives them) and folds
// each bin's run straight from the interleaved block: the extremes over its frames and channels
// together, in the samples' own type, scaled to float once per run. The conversion is exact
// and keeps the order, so the bins equal those of a float read.
template <typename Sample>
void foldBins(AudioFile &file, qint64 start, qint64 end, qint64 bins, qint64 totalFrames,
              float scale, BinExtremes &result, const std::stop_token &stop)
{
    const qint64 last = bins - 1;
    const auto channels = static_cast<std::size_t>(file.format().channelCount);
    std::vector<Sample> buffer;
    try {
        buffer.resize(channels * static_cast<std::size_t>(std::min(kScanFrames, end - start)));
    } catch (const std::bad_alloc &) {
        return;
    }
    if (!file.seek(start))
        return;
    float loudest = 0;
    qint64 position = start;
    while (position < end) {
        throwIfStopped(stop);
        const qint64 read = file.read(buffer.data(), std::min(end - position, kScanFrames));
        if (read <= 0)
            break;
        const qint64 chunkEnd = position + read;
        // The same formula as firstBin in scanSegment, so the index into the result's arrays
        // starts at 0 or above.
        qint64 bin = std::min(position * bins / totalFrames, last);
        qint64 frame = position;
        while (true) {
            // The first frame of the next bin, (bin + 1) * totalFrames / bins rounded up. With 10
            // frames and 3 bins, bin 0 ends at 12 / 3 = 4: frame 3 maps to 9 / 10 = 0 and frame 4
            // to 12 / 10 = 1.
            const qint64 binEnd = ((bin + 1) * totalFrames + bins - 1) / bins;
            const qint64 runEnd = std::min(binEnd, chunkEnd);
            // False for a bin that spans no frame, as happens with more bins than frames.
            if (frame < runEnd) {
                const std::size_t from = static_cast<std::size_t>(frame - position) * channels;
                const std::size_t to = static_cast<std::size_t>(runEnd - position) * channels;
                // Integers have no infinity, so they start from their extreme values. Those are
                // legal samples, and a run made up of nothing else still ends with low equal to
                // high.
                Sample low = std::numeric_limits<Sample>::has_infinity
                                 ? std::numeric_limits<Sample>::infinity()
                                 : std::numeric_limits<Sample>::max();
                Sample high = std::numeric_limits<Sample>::has_infinity
                                  ? -std::numeric_limits<Sample>::infinity()
                                  : std::numeric_limits<Sample>::lowest();
                foldExtremes(buffer.data() + from, to - from, low, high);
                // Only NaN samples leave a float run empty.
                if (low <= high) {
                    const float lowest = static_cast<float>(low) * scale;
                    const float highest = static_cast<float>(high) * scale;
                    const auto at = static_cast<std::size_t>(bin - result.firstBin);
                    // The largest magnitude sits at one of the two ends: low -0.8 and high 0.5
                    // give 0.8. Negating after the conversion to float matters, since the lowest
                    // 32-bit integer has no positive counterpart.
                    const float peak = std::max(highest, -lowest);
                    result.lows[at] = std::min(result.lows[at], lowest);
                    result.highs[at] = std::max(result.highs[at], highest);
                    result.peaks[at] = std::max(result.peaks[at], peak);
                    loudest = std::max(loudest, peak);
                }
            }
            // This bin reaches the end of the block or beyond. The next block works out its bin
            // afresh from its position and folds into the same entry if the bin goes on.
            if (binEnd >= chunkEnd)
                break;
            frame = runEnd;
            ++bin;
        }
        position = chunkEnd;
    }
    result.globalMax = loudest;
}

} // namespace

// Picks the bins the range touches, prepares their arrays and lets foldBins fill them. The arrays
// cover those bins alone, so entry 0 belongs to firstBin.
BinExtremes scanSegment(AudioFile &file, qint64 start, qint64 end, int binCount, qint64 totalFrames,
                        std::stop_token stop)
{
    const qint64 bins = binCount;
    const qint64 last = bins - 1;
    const qint64 firstBin = std::min(start * bins / totalFrames, last);
    // Here endBin is the last bin included, unlike the field of the result. Frames 5 to 9 of 10 in
    // 3 bins give firstBin 1, last bin 2, n = 2 and a stored endBin of 3. An empty range gives n =
    // 0.
    const qint64 endBin =
        start == end ? firstBin - 1 : std::min((end - 1) * bins / totalFrames, last);
    const qint64 n = std::max<qint64>(endBin - firstBin + 1, 0);
    BinExtremes result;
    result.firstBin = firstBin;
    result.endBin = firstBin + n;
    if (n < 1)
        return result;
    result.peaks.assign(static_cast<std::size_t>(n), 0.0f);
    result.lows.assign(static_cast<std::size_t>(n), kInfinity);
    result.highs.assign(static_cast<std::size_t>(n), -kInfinity);

    // Samples are folded in the type named here, and the matching scale brings each run's extremes
    // to float.
    const NativeSamples native = nativeSamples(file.format());
    switch (native.type) {
    case NativeSamples::Type::int16:
        foldBins<std::int16_t>(file, start, end, bins, totalFrames, native.scale, result, stop);
        break;
    case NativeSamples::Type::int32:
        foldBins<std::int32_t>(file, start, end, bins, totalFrames, native.scale, result, stop);
        break;
    case NativeSamples::Type::float32:
        foldBins<float>(file, start, end, bins, totalFrames, native.scale, result, stop);
        break;
    }
    return result;
}

std::pair<std::vector<float>, std::vector<float>> frameEnvelope(AudioFile &file, qint64 from,
                                                                qint64 to, std::stop_token stop)
{
    // Sized by the requested range, not by the file, and indexed from `from`. For frames -2 to 2
    // of a file with 2 frames, entries 2 and 3 are filled and 0, 1 and 4 stay 0.
    const auto count = static_cast<std::size_t>(std::max<qint64>(to - from, 0));
    std::vector<float> minimums(count, 0.0f);
    std::vector<float> maximums(count, 0.0f);
    const qint64 first = std::max<qint64>(0, from);
    const qint64 end = std::min(to, file.length());
    const int channels = file.format().channelCount;
    if (first >= end || channels < 1)
        return {minimums, maximums};
    AudioBuffer buffer = allocateBuffer(channels, kBlockFrames);
    if (!file.seek(first))
        return {minimums, maximums};
    qint64 position = first;
    while (position < end) {
        throwIfStopped(stop);
        const qint64 read =
            file.read(buffer.samples.data(), std::min(end - position, kBlockFrames));
        if (read <= 0)
            break;
        const auto at = static_cast<std::size_t>(position - from);
        if (channels == 2) {
            // The common case without the generic search, so the loop vectorises; the same
            // choice as minmax_element on two samples.
            const float *samples = buffer.samples.data();
            for (qint64 i = 0; i < read; ++i) {
                const float a = samples[2 * i];
                const float b = samples[2 * i + 1];
                const bool lower = b < a;
                minimums[at + i] = std::clamp(lower ? b : a, -1.0f, 1.0f);
                maximums[at + i] = std::clamp(lower ? a : b, -1.0f, 1.0f);
            }
        } else {
            for (qint64 i = 0; i < read; ++i) {
                const float *frame = buffer.frame(i);
                const auto [low, high] = std::minmax_element(frame, frame + channels);
                minimums[at + i] = std::clamp(*low, -1.0f, 1.0f);
                maximums[at + i] = std::clamp(*high, -1.0f, 1.0f);
            }
        }
        position += read;
    }
    return {minimums, maximums};
}

// Only the lower limit moves the start: a range beyond the file's end keeps its own start and has
// no channels.
FrameRange readFrameRange(AudioFile &file, qint64 first, qint64 end)
{
    FrameRange range;
    range.start = std::max<qint64>(0, first);
    const qint64 clampedEnd = std::min(end, file.length());
    if (clampedEnd > range.start && file.format().channelCount > 0)
        range.channels = readChannels(range.start, file, clampedEnd - range.start);
    return range;
}

Channels readChannels(qint64 start, AudioFile &file, qint64 count)
{
    const int channels = file.format().channelCount;
    if (channels < 1 || count < 0)
        return {};
    AudioBuffer buffer = allocateBuffer(channels, count);
    if (file.seek(start))
        SampleProcessor::readFrames(file, buffer, count);
    // The arrays take the buffer's frameLength, not count, so a short read does not show up as
    // trailing silence.
    Channels result;
    try {
        result.assign(static_cast<std::size_t>(channels),
                      std::vector<float>(static_cast<std::size_t>(buffer.frameLength)));
    } catch (const std::bad_alloc &) {
        throw Error::bufferAlloc();
    }
    // Splits the interleaved frames: left 0, right 0, left 1, right 1 become one array per
    // channel.
    for (qint64 i = 0; i < buffer.frameLength; ++i) {
        const float *frame = buffer.frame(i);
        for (int c = 0; c < channels; ++c)
            result[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = frame[c];
    }
    return result;
}

std::optional<Edges> loadEdges(const QString &path, qint64 maxFrames)
{
    AudioFile file = openOrUnreadable(path);
    const AudioEncoding encoding = file.format().encoding;
    if (encoding != AudioEncoding::lpcm && encoding != AudioEncoding::flac)
        return std::nullopt;
    const qint64 readable = SampleProcessor::readableLength(file);
    if (readable < 1)
        return std::nullopt;
    // Limits both edges to the file. With maxFrames 400, a file of 1000 frames has its tail at
    // 600, while one of 100 frames gives the whole file as head and as tail.
    const qint64 n = std::min(readable, std::max<qint64>(maxFrames, 0));
    Edges edges;
    edges.head = readChannels(0, file, n);
    edges.tail = readChannels(readable - n, file, n);
    return edges;
}

std::vector<OnsetDetector::Onset> detectOnsets(const QString &path, std::stop_token stop)
{
    AudioFile file = openOrUnreadable(path);
    const double rate = file.format().sampleRate;
    const int channels = file.format().channelCount;
    // Written as a negation so that a NaN rate is refused as well.
    if (!(rate > 0) || file.length() < 1 || channels < 1)
        return {};
    AudioBuffer buffer = allocateBuffer(channels, kBlockFrames);
    std::vector<float> mono;
    std::vector<float> peaks;
    try {
        mono.resize(kBlockFrames);
        peaks.resize(kBlockFrames);
    } catch (const std::bad_alloc &) {
        throw Error::bufferAlloc();
    }
    // One analyzer takes the blocks in file order and keeps its state between them. finish() must
    // follow the last block.
    OnsetDetector::Analyzer analyzer(rate);
    qint64 position = 0;
    while (position < file.length()) {
        throwIfStopped(stop);
        const qint64 read = file.read(buffer.samples.data(), kBlockFrames);
        if (read <= 0)
            break;
        for (qint64 i = 0; i < read; ++i) {
            const float *frame = buffer.frame(i);
            float sum = 0;
            float peak = 0;
            // The mean alone would hide opposite channels: 1.0 and -1.0 average to 0, while their
            // peak is 1.0. The analyzer gets both.
            for (int c = 0; c < channels; ++c) {
                sum += frame[c];
                peak = std::max(peak, std::abs(frame[c]));
            }
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(channels);
            peaks[static_cast<std::size_t>(i)] = peak;
        }
        analyzer.feed(mono.data(), static_cast<std::size_t>(read), peaks.data(), false);
        position += read;
    }
    return analyzer.finish();
}

} // namespace quillo::SampleAnalyzer
