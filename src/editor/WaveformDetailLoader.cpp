#include "editor/WaveformDetailLoader.h"

#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "editor/Log.h"
#include "platform/AudioFile.h"
#include "samples/dsp/RecordHasher.h"
#include "samples/dsp/SampleExtremes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {

namespace {

constexpr std::int64_t kChunkFrames = 32768;

// trunc(value) as an integer, NaN as 0, clamped to ±2^62.
std::int64_t truncated(double value)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (std::isnan(value))
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// The smallest and largest sample of one frame, each clamped to ±1: the frame envelope.
template <int Channels>
inline void frameExtremes(const float *frame, [[maybe_unused]] int channels, float &low,
                          float &high) noexcept
{
    if constexpr (Channels == 2) {
        // A select, not minmax_element, so the loop vectorises; the same choice on two samples.
        const bool lower = frame[1] < frame[0];
        low = std::clamp(lower ? frame[1] : frame[0], -1.0f, 1.0f);
        high = std::clamp(lower ? frame[0] : frame[1], -1.0f, 1.0f);
    } else {
        const auto [smallest, largest] = std::minmax_element(frame, frame + channels);
        low = std::clamp(*smallest, -1.0f, 1.0f);
        high = std::clamp(*largest, -1.0f, 1.0f);
    }
}

// Folds the envelope of `count` interleaved frames into `low` and `high`, straight from the
// samples, in eight independent lanes so the loop does not wait on one running value.
template <int Channels>
void foldFrames(const float *samples, int channels, std::size_t count, float &low,
                float &high) noexcept
{
    constexpr std::size_t kLanes = 8;
    const auto stride = static_cast<std::size_t>(Channels > 0 ? Channels : channels);
    float lows[kLanes];
    float highs[kLanes];
    std::fill(std::begin(lows), std::end(lows), low);
    std::fill(std::begin(highs), std::end(highs), high);
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            float frameLow;
            float frameHigh;
            frameExtremes<Channels>(samples + (i + lane) * stride, channels, frameLow, frameHigh);
            lows[lane] = std::min(lows[lane], frameLow);
            highs[lane] = std::max(highs[lane], frameHigh);
        }
    }
    for (; i < count; ++i) {
        float frameLow;
        float frameHigh;
        frameExtremes<Channels>(samples + i * stride, channels, frameLow, frameHigh);
        lows[0] = std::min(lows[0], frameLow);
        highs[0] = std::max(highs[0], frameHigh);
    }
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        low = std::min(low, lows[lane]);
        high = std::max(high, highs[lane]);
    }
}

// Folds `count` samples into `low` and `high` with no envelope: for samples that are finite and
// within ±1 the smallest sample is the smallest frame minimum, and the clamp changes nothing.
void foldSamples(const float *samples, std::size_t count, float &low, float &high) noexcept
{
    foldExtremes(samples, count, low, high);
}

// Integer samples (and FLAC's) arrive normalised within −1 … 1 and never NaN.
bool holdsIntegerSamples(const AudioFileFormat &format)
{
    return (format.encoding == AudioEncoding::lpcm && !format.isFloat) ||
           format.encoding == AudioEncoding::flac;
}

void foldAnyFrames(const float *samples, int channels, bool integer, std::size_t count, float &low,
                   float &high) noexcept
{
    if (integer)
        return foldSamples(samples, count * static_cast<std::size_t>(channels), low, high);
    if (channels == 2)
        return foldFrames<2>(samples, channels, count, low, high);
    return foldFrames<0>(samples, channels, count, low, high);
}

// Reads the source frames from … from + count − 1 into `samples` (interleaved); frames the file
// does not hold, or that cannot be reached, are silence. Throws AudioFileError, Cancelled.
template <typename Sample>
void readFrames(AudioFile &file, std::int64_t from, std::int64_t count, Sample *samples,
                const std::stop_token &stop)
{
    const int channels = file.format().channelCount;
    const std::int64_t wanted = std::clamp<std::int64_t>(file.length() - from, 0, count);
    std::int64_t got = 0;
    if (wanted > 0 && (file.position() == from || file.seek(from))) {
        while (got < wanted) {
            throwIfStopped(stop);
            const qint64 read = file.read(samples + got * channels, wanted - got);
            if (read <= 0)
                break;
            got += read;
        }
    }
    std::fill(samples + got * channels, samples + count * channels, Sample{});
}

} // namespace

std::size_t WaveformDetailLoader::KeyHash::operator()(const Key &key) const noexcept
{
    RecordHasher hasher;
    hasher.add(key.tile);
    hasher.add(key.rungWidth);
    hasher.add(key.slot);
    hasher.add(
        static_cast<std::uint64_t>(std::hash<EditorViewportMath::FrameMapping>{}(key.mapping)));
    return static_cast<std::size_t>(hasher.value());
}

WaveformDetailLoader::WaveformDetailLoader(QObject *parent) : QObject(parent)
{}

WaveformDetailLoader::~WaveformDetailLoader()
{
    m_generationStop.request_stop();
}

void WaveformDetailLoader::reset(const QString &path)
{
    m_path = path;
    ++m_generation;
    m_generationStop.request_stop();
    m_generationStop = std::stop_source();
    m_cache.clear();
    m_order.clear();
    m_queued.clear();
    m_running.clear();
    m_failed.clear();
    bumpVersion();
}

std::shared_ptr<const WaveformTileDetail> WaveformDetailLoader::detail(const Key &key)
{
    if (const auto cached = m_cache.find(key); cached != m_cache.end()) {
        const auto at = std::find(m_order.begin(), m_order.end(), key);
        if (at != m_order.end())
            std::rotate(at, at + 1, m_order.end());
        return cached->second;
    }
    if (m_path.isEmpty() || m_running.contains(key) || m_failed.contains(key))
        return nullptr;
    std::erase(m_queued, key);
    m_queued.push_back(key);
    if (m_queued.size() > kMaxQueued)
        m_queued.erase(m_queued.begin(), m_queued.end() - static_cast<std::ptrdiff_t>(kMaxQueued));
    pump();
    return nullptr;
}

void WaveformDetailLoader::pump()
{
    while (static_cast<int>(m_running.size()) < kMaxRunning && !m_queued.empty()) {
        Key key = std::move(m_queued.back());
        m_queued.pop_back();
        m_running.insert(key);
        if (m_path.isEmpty())
            continue;
        m_workers.run(
            m_generationStop,
            [path = m_path, key](std::stop_token stop) {
                std::shared_ptr<const WaveformTileDetail> tile;
                try {
                    AudioFile file = openAudioFileForReading(path);
                    tile = std::make_shared<const WaveformTileDetail>(
                        readTile(file, key, kTileWidth, stop));
                } catch (...) {
                    qCDebug(lcEditor) << "No waveform detail tile" << key.tile << "of" << path
                                      << ":" << describeException(std::current_exception());
                }
                return tile;
            },
            [this, key, generation = m_generation](std::shared_ptr<const WaveformTileDetail> tile) {
                complete(key, std::move(tile), generation);
            });
    }
}

void WaveformDetailLoader::complete(const Key &key, std::shared_ptr<const WaveformTileDetail> tile,
                                    int generation)
{
    if (generation != m_generation)
        return;
    m_running.erase(key);
    if (!tile) {
        m_failed.insert(key);
    } else {
        if (m_cache.insert_or_assign(key, std::move(tile)).second)
            m_order.push_back(key);
        while (m_order.size() > kMaxCached) {
            m_cache.erase(m_order.front());
            m_order.erase(m_order.begin());
        }
        bumpVersion();
    }
    pump();
}

void WaveformDetailLoader::bumpVersion()
{
    ++m_version;
    Q_EMIT versionChanged();
}

WaveformTileDetail WaveformDetailLoader::readTile(AudioFile &file, const Key &key, double tileWidth,
                                                  std::stop_token stop)
{
    const std::int64_t frames = key.mapping.frameCount;
    const double slot = key.slot;
    WaveformTileDetail tile;
    tile.rungWidth = key.rungWidth;
    tile.slot = slot;
    tile.frameCount = frames;
    const double perFrame = frames >= 1 ? key.rungWidth / static_cast<double>(frames) : 0.0;
    if (frames < 1 || !(perFrame > 0) || !(slot > 0)) {
        tile.points = frames >= 1 && slot < perFrame;
        return tile;
    }
    tile.points = slot < perFrame;
    const double x0 = tileWidth * static_cast<double>(key.tile);

    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    if (!tile.points) {
        first = truncated(x0 / slot);
        last = std::max(truncated((x0 + tileWidth) / slot), first);
        // One frame of margin at each end: the last slot's final frame lies below
        // ceil(slot · last / perFrame), and rounding may shift either bound by one. Frames that
        // belong to a neighbouring tile fall outside the entries and are skipped.
        lo = std::clamp<std::int64_t>(truncated(slot * static_cast<double>(first) / perFrame) - 1,
                                      0, frames);
        hi = std::min(std::max(truncated(slot * static_cast<double>(last) / perFrame) + 1, lo),
                      frames);
    } else {
        first = std::clamp<std::int64_t>(truncated(x0 / perFrame) - 1, 0, frames);
        last = std::min(std::max(truncated((x0 + tileWidth) / perFrame) + 1, first), frames);
        lo = first;
        hi = last;
    }
    const std::int64_t count = last - first;
    tile.first = first;
    tile.lows.assign(static_cast<std::size_t>(count), std::numeric_limits<float>::infinity());
    tile.highs.assign(static_cast<std::size_t>(count), -std::numeric_limits<float>::infinity());
    float *const lows = tile.lows.data();
    float *const highs = tile.highs.data();
    const double slotsPerFrame = perFrame / slot;
    // The entry of display frame d: the frame itself, or its slot.
    const auto entryOf = [&](std::int64_t d) {
        return tile.points ? d : truncated(slotsPerFrame * static_cast<double>(d));
    };
    // The first display frame after d in a higher entry. Entries never fall as d grows, so the
    // estimate only needs a nudge against rounding.
    const auto nextEntryStart = [&](std::int64_t d, std::int64_t entry) {
        if (tile.points)
            return d + 1;
        std::int64_t next =
            std::max(d + 1, truncated(std::ceil(static_cast<double>(entry + 1) / slotsPerFrame)));
        while (next > d + 1 && entryOf(next - 1) > entry)
            --next;
        while (entryOf(next) <= entry)
            ++next;
        return next;
    };

    // Runs are read in pieces of kChunkFrames through one buffer, and each entry's frames are
    // folded straight from the samples.
    std::vector<EditorViewportMath::FrameSegment> pieces;
    for (const EditorViewportMath::FrameSegment &run :
         EditorViewportMath::segments({lo, hi}, key.mapping)) {
        for (std::int64_t a = run.display.lower; a < run.display.upper; a += kChunkFrames) {
            pieces.push_back({{a, std::min(a + kChunkFrames, run.display.upper)},
                              run.source + run.step * (a - run.display.lower),
                              run.step});
        }
    }
    const int channels = file.format().channelCount;
    if (channels < 1)
        pieces.clear(); // nothing to read: every entry stays empty
    const auto size = pieces.empty() ? 0 : static_cast<std::size_t>(kChunkFrames * channels);
    // Reads the pieces through one buffer of `Sample` and hands each entry's frames, side by side
    // in it, to fold(frames, frame count, low, high).
    const auto foldPieces = [&]<typename Sample>(std::vector<Sample> samples, const auto &fold) {
        for (const EditorViewportMath::FrameSegment &run : pieces) {
            const std::int64_t length = run.display.size();
            const std::int64_t sourceLast = run.source + run.step * (length - 1);
            const std::int64_t sourceFirst = std::min(run.source, sourceLast);
            readFrames(file, sourceFirst, length, samples.data(), stop);
            // Buffer frame of the run's first display frame; later frames move by the step.
            const std::int64_t base = run.source - sourceFirst;
            for (std::int64_t d = run.display.lower; d < run.display.upper;) {
                const std::int64_t entry = entryOf(d);
                const std::int64_t end = std::min(nextEntryStart(d, entry), run.display.upper);
                const std::int64_t e = entry - first;
                if (e >= 0 && e < count) {
                    // The frames d … end − 1 of one entry lie side by side in the buffer.
                    std::int64_t from = base + run.step * (d - run.display.lower);
                    std::int64_t to = base + run.step * (end - 1 - run.display.lower);
                    if (from > to)
                        std::swap(from, to);
                    fold(samples.data() + from * channels, static_cast<std::size_t>(to - from + 1),
                         lows[e], highs[e]);
                }
                d = end;
            }
        }
    };
    // Integer samples are folded as the file stores them and scaled once per entry: the
    // conversion is exact and keeps the order, so the entries equal those of a float read.
    const auto foldIntegers = [&]<typename Sample>(std::vector<Sample> samples, float scale) {
        foldPieces(std::move(samples),
                   [&](const Sample *at, std::size_t n, float &low, float &high) {
                       Sample smallest = std::numeric_limits<Sample>::max();
                       Sample largest = std::numeric_limits<Sample>::lowest();
                       foldExtremes(at, n * static_cast<std::size_t>(channels), smallest, largest);
                       if (smallest <= largest) {
                           low = std::min(low, static_cast<float>(smallest) * scale);
                           high = std::max(high, static_cast<float>(largest) * scale);
                       }
                   });
    };
    const NativeSamples native = nativeSamples(file.format());
    switch (native.type) {
    case NativeSamples::Type::int16:
        foldIntegers(std::vector<std::int16_t>(size), native.scale);
        break;
    case NativeSamples::Type::int32:
        foldIntegers(std::vector<std::int32_t>(size), native.scale);
        break;
    case NativeSamples::Type::float32: {
        const bool integer = holdsIntegerSamples(file.format());
        foldPieces(std::vector<float>(size),
                   [&](const float *at, std::size_t n, float &low, float &high) {
                       foldAnyFrames(at, channels, integer, n, low, high);
                   });
        break;
    }
    }
    for (std::int64_t e = 0; e < count; ++e) {
        if (highs[e] < lows[e]) {
            lows[e] = 0;
            highs[e] = 0;
        }
    }
    return tile;
}

} // namespace quillo
