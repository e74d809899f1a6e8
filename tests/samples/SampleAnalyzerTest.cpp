/*
 * Runs the sample analyzer on sound files that the tests write themselves, so the expected
 * metadata, bins, edges and onsets can be worked out from the frames that went in. A fixture gives
 * its tests a temporary tree with a peak cache in one of its folders; a test writes a file there,
 * hands the path to a loader and compares the result. Where loadWaveform must scan the file
 * afresh, the tests pass a null cache. Unreadable files and stopped scans are expected as
 * exceptions, while an empty optional or vector stands for a readable file with nothing to give.
 */
#include "samples/SampleAnalyzer.h"

#include "core/Cancellation.h"
#include "samples/WaveformPeakCache.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sndfile.h>

namespace quillo::SampleAnalyzer {
namespace {

class SampleAnalyzerTest : public testing::Test
{
protected:
    // Frames are interleaved, so a stereo vector holds two floats per frame. The check is an
    // EXPECT because googletest's ASSERT macros return without a value, which a function returning
    // the path cannot do; after a failed write the test goes on.
    QString write(const char *name, int format, int rate, int channels,
                  const std::vector<float> &frames)
    {
        const QString path = m_tree.path(QString::fromLatin1(name));
        EXPECT_TRUE(test::writeSoundFile(path, format, rate, channels, frames));
        return path;
    }

    QStringList cacheFiles() const
    {
        return QDir(m_cache.directory()).entryList({QStringLiteral("*.peaks")}, QDir::Files);
    }

    // Declared before m_cache because members are built in declaration order and the cache
    // folder's path comes from the tree.
    test::TestTree m_tree;
    WaveformPeakCache m_cache{m_tree.path(QStringLiteral("cache"))};
};

TEST_F(SampleAnalyzerTest, MetadataOfWavAndMp3)
{
    // 88200 frames at 44100 per second are exactly 2.0 seconds, so the duration below can be
    // compared without a tolerance.
    const QString wav = write("two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                              test::toneFrames(2, 44100, 88200));
    const SampleMetadata metadata = loadMetadata(wav);
    EXPECT_EQ(metadata.url, wav);
    EXPECT_EQ(metadata.durationSeconds, 2.0);
    EXPECT_EQ(metadata.sampleRate, 44100);
    EXPECT_EQ(metadata.channelCount, 2);
    EXPECT_EQ(metadata.bitDepth, 16);
    EXPECT_EQ(metadata.formatName, "WAV");
    EXPECT_EQ(metadata.fileSize, QFileInfo(wav).size());
    ASSERT_TRUE(metadata.modifiedDate);
    EXPECT_EQ(metadata.modifiedDate->toSecsSinceEpoch(),
              QFileInfo(wav).lastModified().toSecsSinceEpoch());

    const QString mp3 = write("a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1,
                              test::toneFrames(1, 44100, 20000));
    EXPECT_FALSE(loadMetadata(mp3).bitDepth);
    EXPECT_EQ(loadMetadata(mp3).formatName, "MP3");
}

TEST_F(SampleAnalyzerTest, UnreadableFilesNameTheFile)
{
    m_tree.writeFile(QStringLiteral("x.m4a"),
                     QByteArray::fromHex("0000001c667479704d344120000000004d34412069736f6d") +
                         QByteArray(200, '\0'));
    // One file exists but cannot be decoded, the other was not written at all. Both must end in
    // the same error, whose text carries the bare file name and not the whole path.
    for (const char *name : {"x.m4a", "missing.wav"}) {
        SCOPED_TRACE(name);
        const QString path = m_tree.path(QString::fromLatin1(name));
        const QString text = QStringLiteral("Could not read audio file at ") + QLatin1String(name);
        try {
            loadMetadata(path);
            // Without this line a loadMetadata that returned normally would let the test pass,
            // since the checks sit in the catch block.
            ADD_FAILURE() << "read";
        } catch (const Error &error) {
            EXPECT_EQ(error.kind(), Error::Kind::unreadable);
            EXPECT_EQ(error.text(), text);
        }
        EXPECT_THROW(loadWaveform(path, 10, &m_cache, false), Error);
        EXPECT_THROW(loadEdges(path, 10), Error);
        EXPECT_THROW(detectOnsets(path), Error);
    }
}

TEST(SampleAnalyzerNamesTest, FormatNamesAndSegmentCounts)
{
    // The label comes from the extension in whatever case it is written. A name without one gives
    // an empty label, and in "a.b/c" the dot belongs to the folder, so it does not count.
    const std::pair<const char *, const char *> names[] = {
        {"/a/x.wav", "WAV"}, {"x.AIF", "AIFF"}, {"x.aiff", "AIFF"}, {"x.Flac", "FLAC"},
        {"x.mp3", "MP3"},    {"x.m4a", "M4A"},  {"x.ogg", "OGG"},   {"x.caf", "CAF"},
        {"x.opus", "OPUS"},  {"noext", ""},     {"a.b/c", ""},
    };
    for (const auto &[path, label] : names)
        EXPECT_EQ(formatName(QString::fromLatin1(path)), QLatin1String(label)) << path;

    struct Case {
        AudioEncoding encoding;
        qint64 frames;
        std::optional<int> parallelism;
        int processors;
        qint64 segments;
    };
    // With no parallelism given, the lpcm rows fit one segment per full 4194304 frames: one frame
    // less gives 1, twice as many gives 2. 100000000 frames would give 23, but the count stops at
    // 8, or at 3 on three processors. A given parallelism overrides the processor count, yet is
    // held between 1 and the number of frames. The compressed and flac rows stay at one segment,
    // even when 4 are requested.
    const Case cases[] = {
        {AudioEncoding::lpcm, 4194303, std::nullopt, 16, 1},
        {AudioEncoding::lpcm, 8388608, std::nullopt, 4, 2},
        {AudioEncoding::lpcm, 100000000, std::nullopt, 16, 8},
        {AudioEncoding::lpcm, 100000000, std::nullopt, 3, 3},
        {AudioEncoding::lpcm, 100, 4, 1, 4},
        {AudioEncoding::lpcm, 3, 8, 1, 3},
        {AudioEncoding::lpcm, 100, 0, 1, 1},
        {AudioEncoding::compressed, 100000000, 4, 16, 1},
        {AudioEncoding::flac, 100000000, std::nullopt, 16, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(segmentCount(c.encoding, c.frames, c.parallelism, c.processors), c.segments)
            << c.frames << " frames";
}

TEST_F(SampleAnalyzerTest, SegmentedOverviewsAreIdentical)
{
    std::vector<float> frames = test::toneFrames(2, 48000, 1000000);
    frames[2 * 777777 + 1] = -0.99f; // one lone extreme, inside some segment
    const QString path = write("long.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, frames);
    // The cache is null here and in the loop; otherwise a stored result could answer the later
    // calls and no segmented scan would be compared.
    const SampleWaveform one = loadWaveform(path, 4000, nullptr, false, 1);
    for (const int parallelism : {4, 8}) {
        SCOPED_TRACE(parallelism);
        EXPECT_EQ(loadWaveform(path, 4000, nullptr, false, parallelism), one);
    }
    ASSERT_EQ(one.peaks.size(), 4000u);
    ASSERT_EQ(one.lows.size(), 4000u);
    // 777777 * 4000 / 1000000 is 3111 after rounding down. The product is above 3.1 billion, more
    // than a 32-bit int holds, hence the ULL.
    const std::size_t loneBin = 777777ULL * 4000 / 1000000;
    EXPECT_EQ(one.lows[loneBin], -0.99f);
    EXPECT_FLOAT_EQ(one.peaks[loneBin], 0.99f);
    EXPECT_NEAR(one.peaks[0], 0.5, 0.01);
    EXPECT_EQ(one.durationSeconds, 1000000 / 48000.0);
}

// Extremes at every position a block's samples can take (each lane, the tail, bin edges) and
// NaN samples, which are passed over: each bin keeps what its own samples say.
TEST_F(SampleAnalyzerTest, EveryBinKeepsTheExtremesOfItsOwnSamples)
{
    // 10007 frames do not divide evenly by 37, so bins hold 270 or 271 frames and their edges fall
    // at uneven places.
    constexpr long kFrames = 10007;
    constexpr int kBins = 37;
    std::vector<float> written(2 * kFrames);
    // A fixed seed gives the same noise in every run. It stays within 0.1 of zero, so the planted
    // highs (0.2 and up) and lows (-0.15 and down) are the true extremes of their bins.
    std::uint32_t seed = 99;
    for (float &sample : written) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1) * 0.1f;
    }
    for (int bin = 0; bin < kBins; ++bin) {
        // The first frame of a bin is bin * kFrames / kBins rounded up, and the last is one before
        // the next bin's first. Bin 0 covers frames 0 to 270 and bin 1 covers 271 to 540, which
        // agrees with the rounded-down frame-to-bin formula used for the expected values.
        const long first = (bin * kFrames + kBins - 1) / kBins;
        const long last = ((bin + 1) * kFrames + kBins - 1) / kBins - 1;
        // Spread over the lanes and the block tail: index 2 × frame + channel.
        const long high = bin % 3 == 0 ? last : first + bin % 9;
        const long low = bin % 4 == 1 ? first : last - bin % 8;
        // The high goes to channel bin % 2 and the low to the other one, so they cannot overwrite
        // each other on a shared frame. In bin 0 both land on frame 270, at indexes 540 and 541.
        written[static_cast<std::size_t>(2 * high + bin % 2)] =
            0.2f + 0.01f * static_cast<float>(bin);
        written[static_cast<std::size_t>(2 * low + 1 - bin % 2)] =
            -0.15f - 0.02f * static_cast<float>(bin);
    }
    // Integer files are read in their own sample type; their bins must equal a float read's.
    const struct {
        const char *name;
        int format;
        // Integer formats cannot store NaN, so the NaN samples go into the float file alone.
        bool nan;
    } files[] = {
        {"edges-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
        {"edges-16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
        {"edges-24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, false},
        {"edges-32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, false},
        {"edges-8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, false},
        {"edges-16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        // A fresh copy for each format, because the NaN samples and the read-back below both
        // overwrite it.
        std::vector<float> frames = written;
        for (int bin = 0; file.nan && bin < kBins; ++bin) {
            if (bin % 5 == 2)
                frames[static_cast<std::size_t>(2 * ((bin * kFrames + kBins - 1) / kBins + 3))] =
                    std::numeric_limits<float>::quiet_NaN();
        }
        const QString path = write(file.name, file.format, 48000, 2, frames);
        // What a float read gives back.
        SF_INFO info{};
        // Reading through libsndfile directly keeps the expected values independent of the
        // analyzer.
        SNDFILE *sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr);
        // The count is in frames, not samples. The read replaces the written values with the
        // stored ones, so the rounding of 8- or 16-bit files is already part of what the bins are
        // compared with.
        ASSERT_EQ(sf_readf_float(sound, frames.data(), kFrames), kFrames);
        sf_close(sound);

        const SampleWaveform waveform = loadWaveform(path, kBins, nullptr, false, 1);
        ASSERT_EQ(waveform.peaks.size(), static_cast<std::size_t>(kBins));
        ASSERT_TRUE(waveform.hasMinMax());
        for (int bin = 0; bin < kBins; ++bin) {
            SCOPED_TRACE(bin);
            // Each limit starts at the far end of the sample range, so the first real sample
            // replaces it.
            float low = 1;
            float high = -1;
            for (long f = 0; f < kFrames; ++f) {
                if (std::min<long>(f * kBins / kFrames, kBins - 1) != bin)
                    continue;
                for (const float sample : {frames[static_cast<std::size_t>(2 * f)],
                                           frames[static_cast<std::size_t>(2 * f + 1)]}) {
                    if (std::isnan(sample))
                        continue;
                    low = std::min(low, sample);
                    high = std::max(high, sample);
                }
            }
            const auto at = static_cast<std::size_t>(bin);
            EXPECT_EQ(waveform.lows[at], low);
            EXPECT_EQ(waveform.highs[at], high);
            // The peak is the larger magnitude of the two: bin 0 takes its high, about 0.2, while
            // bin 36 takes 0.87 from its low of -0.87 over a high of 0.56.
            EXPECT_EQ(waveform.peaks[at], std::max(high, -low));
        }
    }
}

TEST_F(SampleAnalyzerTest, NormalisationBinsAndSilence)
{
    // With 10 bins of 100 frames, frame 10 falls in bin 0 and frame 500 in bin 5. Normalising
    // scales the top peak of 0.5 to 1, so the low of -0.25 doubles to -0.5.
    std::vector<float> half(1000, 0.0f);
    half[10] = 0.5f;
    half[500] = -0.25f;
    const QString path = write("half.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, half);
    const SampleWaveform raw = loadWaveform(path, 10, nullptr, false);
    EXPECT_EQ(*std::max_element(raw.peaks.begin(), raw.peaks.end()), 0.5f);
    const SampleWaveform normalised = loadWaveform(path, 10, nullptr, true);
    EXPECT_EQ(normalised.peaks[0], 1.0f);
    EXPECT_EQ(normalised.lows[5], -0.5f);

    // More bins than frames: bins that no frame reaches read 0.
    const QString four =
        write("four.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, {0.5f, -0.5f, 0.25f, -1.0f});
    // Frame f goes to bin f * 10 / 4 rounded down, so the four frames reach bins 0, 2, 5 and 7.
    const SampleWaveform sparse = loadWaveform(four, 10, nullptr, false);
    EXPECT_EQ(sparse.peaks, (std::vector<float>{0.5f, 0, 0.5f, 0, 0, 0.25f, 0, 1.0f, 0, 0}));
    EXPECT_EQ(sparse.lows[1], 0);
    EXPECT_EQ(sparse.highs[1], 0);
    EXPECT_EQ(sparse.lows[7], -1.0f);

    const QString silent = write("silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                 std::vector<float>(500, 0.0f));
    // Silence has no peak to scale by, so normalising must leave zeros and not divide by zero.
    for (const bool normalize : {false, true}) {
        const SampleWaveform quiet = loadWaveform(silent, 8, nullptr, normalize);
        EXPECT_EQ(quiet.peaks, std::vector<float>(8, 0.0f));
        EXPECT_EQ(quiet.highs, std::vector<float>(8, 0.0f));
    }
}

TEST_F(SampleAnalyzerTest, CacheIsReadWrittenAndSkipped)
{
    const QString path = write("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                               test::toneFrames(2, 44100, 10000));
    const SampleWaveform first = loadWaveform(path, 100, &m_cache, false);
    ASSERT_EQ(cacheFiles().size(), 1);
    // The stored file answers the second look, even once it differs from a fresh scan.
    const QString stored = m_cache.directory() + QLatin1Char('/') + cacheFiles().first();
    // The changed peak is a marker: a load that returns 0.125 must have read the stored file, and
    // one that returns the old value must have scanned the sound.
    SampleWaveform marked = first;
    marked.peaks[0] = 0.125f;
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WaveformPeakCache::encode(marked));
    file.close();
    EXPECT_EQ(loadWaveform(path, 100, &m_cache, false), marked);
    EXPECT_EQ(loadWaveform(path, 100, nullptr, false), first);

    const QString empty = write("empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {});
    const SampleWaveform none = loadWaveform(empty, 100, &m_cache, false);
    EXPECT_TRUE(none.peaks.empty() && none.lows.empty());
    EXPECT_EQ(none.durationSeconds, 0);

    std::stop_source stop;
    // The stop is requested before either call starts, so the outcome does not depend on timing.
    stop.request_stop();
    const QString other = write("other.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                test::toneFrames(1, 44100, 5000));
    EXPECT_THROW(loadWaveform(other, 100, &m_cache, false, 4, stop.get_token()), Cancelled);
    AudioFile open = openAudioFileForReading(other);
    EXPECT_THROW(scanSegment(open, 0, 5000, 100, 5000, stop.get_token()), Cancelled);
    // Still just the file for tone.wav: neither the empty sound nor the cancelled scan left
    // anything in the cache.
    EXPECT_EQ(cacheFiles().size(), 1);
}

TEST_F(SampleAnalyzerTest, EnvelopeRangesAndEdges)
{
    const std::vector<float> frames = test::toneFrames(2, 44100, 1000);
    const QString path = write("edges.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, frames);
    AudioFile file = openAudioFileForReading(path);

    // Entry i stands for frame i - 10. Entry 9 is frame -1, before the start, and reads 0; entry
    // 13 is frame 3, whose two channels are at indexes 6 and 7.
    const auto [minimums, maximums] = frameEnvelope(file, -10, 10);
    ASSERT_EQ(minimums.size(), 20u);
    EXPECT_EQ(minimums[9], 0);
    EXPECT_EQ(maximums[9], 0);
    EXPECT_EQ(minimums[13], std::min(frames[6], frames[7]));
    EXPECT_EQ(maximums[13], std::max(frames[6], frames[7]));

    // The range is cut at the end of the 1000-frame file, leaving frames 990 to 999, split by
    // channel. A range that starts past the end has no channels at all.
    const FrameRange range = readFrameRange(file, 990, 2000);
    EXPECT_EQ(range.start, 990);
    ASSERT_EQ(range.channels.size(), 2u);
    ASSERT_EQ(range.channels[1].size(), 10u);
    EXPECT_EQ(range.channels[1][9], frames[2 * 999 + 1]);
    EXPECT_TRUE(readFrameRange(file, 2000, 3000).channels.empty());

    // Asking for more frames than the file has makes head and tail both the whole file. With 100
    // frames the tail starts at frame 900.
    const std::optional<Edges> edges = loadEdges(path, 4096);
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->head[0].size(), 1000u);
    EXPECT_EQ(edges->tail[1].size(), 1000u);
    const std::optional<Edges> shortEdges = loadEdges(path, 100);
    ASSERT_TRUE(shortEdges);
    EXPECT_EQ(shortEdges->tail[0].front(), frames[2 * 900]);

    // This Ogg Vorbis file yields an empty optional, unlike an unreadable file, which throws.
    const QString ogg = write("a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                              test::toneFrames(2, 44100, 5000));
    EXPECT_FALSE(loadEdges(ogg, 4096));
}

TEST_F(SampleAnalyzerTest, OnsetsOfAStereoClick)
{
    std::vector<float> frames(2 * 44100, 0.0f);
    frames[2 * 10000] = 0.8f;
    frames[2 * 10000 + 1] = 0.4f;
    const QString path = write("click.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, frames);
    const std::vector<OnsetDetector::Onset> onsets = detectOnsets(path);
    ASSERT_EQ(onsets.size(), 1u);
    // The onset is reported 272 frames ahead of the click at frame 10000. The peak is that of the
    // louder channel, not the 0.6 mean of both.
    EXPECT_EQ(onsets[0].seconds * 44100, 9728);
    EXPECT_FLOAT_EQ(onsets[0].peak, 0.8f);
}

} // namespace
} // namespace quillo::SampleAnalyzer
