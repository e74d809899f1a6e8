/*
 * Writes small sound files with libsndfile and reads them back through openAudioFileForReading(),
 * so the reader is held against known samples. The first test takes one tone through a table of
 * containers and codecs and compares facts, length and samples. The second covers seeking and very
 * short files, the third the error texts for paths that cannot be decoded. The tests share no
 * files: gtest builds a new fixture, and with it a new tree, for each one.
 */
#include "platform/AudioFile.h"

#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sndfile.h>

namespace quillo {
namespace {

// One row of the format table: what to write, then what the reader must report about it.
struct FormatCase {
    const char *name;
    const char *file;
    // The libsndfile container and sample format joined with a bitwise or, as writeSoundFile()
    // takes it.
    int format;
    int rate;
    int channels;
    // Follows the codec, not the container: µ-law inside a WAV counts as compressed, while float
    // samples are still lpcm.
    AudioEncoding encoding;
    // Set for lpcm only. FLAC has none here, even though its case is written with 24 bits.
    std::optional<int> bitDepth;
    bool isFloat;
    double tolerance; // of the decoded samples; lossy formats are only checked for level
};

class AudioFileTest : public testing::Test
{
protected:
    test::TestTree m_tree;
};

// A failed ASSERT ends the whole test, so the cases after it do not run; a failed EXPECT lets the
// loop go on.
TEST_F(AudioFileTest, ReadsTheFactsAndFramesOfEveryFormat)
{
    // The tolerance leaves room for a few steps of the sample format: a 16-bit step is 1/32768, so
    // 1/16384 allows two, and 1/64 allows two 8-bit steps of 1/128. Float and double files must
    // give back the exact values, hence 0. A negative value marks a lossy codec.
    const FormatCase cases[] = {
        {"WAV 8-bit", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 1, AudioEncoding::lpcm, 8,
         false, 1.0 / 64},
        {"WAV 16-bit", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, AudioEncoding::lpcm, 16,
         false, 1.0 / 16384},
        {"WAV 24-bit", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2, AudioEncoding::lpcm, 24,
         false, 1e-6},
        {"WAV 32-bit", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100, 4, AudioEncoding::lpcm, 32,
         false, 1e-7},
        {"WAV float", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 384000, 1, AudioEncoding::lpcm, 32,
         true, 0},
        {"WAV double", "a.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000, 2, AudioEncoding::lpcm, 64,
         true, 0},
        {"WAVEX", "a.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, 4, AudioEncoding::lpcm, 24,
         false, 1e-6},
        {"RF64", "a.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 48000, 2, AudioEncoding::lpcm, 16,
         false, 1.0 / 16384},
        {"W64", "a.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 48000, 2, AudioEncoding::lpcm, 32, true,
         0},
        {"AIFF", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, AudioEncoding::lpcm, 16,
         false, 1.0 / 16384},
        {"CAF", "a.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 2, AudioEncoding::lpcm, 32, true,
         0},
        {"WAV µ-law", "a.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, AudioEncoding::compressed,
         std::nullopt, false, 0.02},
        {"FLAC", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, AudioEncoding::flac,
         std::nullopt, false, 1e-6},
        {"Ogg Vorbis", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2,
         AudioEncoding::compressed, std::nullopt, false, -1},
        {"MP3", "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2,
         AudioEncoding::compressed, std::nullopt, false, -1},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_tree.path(QString::fromLatin1(c.file));
        // Many cases share the name a.wav, so the file of the case before is removed first. The
        // result is ignored because the first use of a name has nothing to remove.
        QFile::remove(path);
        constexpr long kFrames = 20000;
        const std::vector<float> written = test::toneFrames(c.channels, c.rate, kFrames);
        ASSERT_TRUE(test::writeSoundFile(path, c.format, c.rate, c.channels, written));

        AudioFile file = openAudioFileForReading(path);
        EXPECT_EQ(file.format().sampleRate, c.rate);
        EXPECT_EQ(file.format().channelCount, c.channels);
        EXPECT_EQ(file.format().encoding, c.encoding);
        EXPECT_EQ(file.format().bitDepth, c.bitDepth);
        EXPECT_EQ(file.format().isFloat, c.isFloat);
        if (c.tolerance < 0) {
            // Lossy codecs add priming frames and change the wave: the level is what holds.
            EXPECT_GE(file.length(), kFrames);
            // Sized by the length the file reports, not by kFrames, because a lossy file may hold
            // more frames than were written.
            std::vector<float> read(static_cast<size_t>(file.length() * c.channels));
            EXPECT_EQ(file.read(read.data(), file.length()), file.length());
            // This is the highest sample, not the highest magnitude; a peak between 0.4 and 0.6
            // passes.
            const float loudest = *std::max_element(read.begin(), read.end());
            EXPECT_NEAR(loudest, 0.5, 0.1);
            continue;
        }
        // The sample comparison below indexes by what was written, so a wrong length has to stop
        // the test here.
        ASSERT_EQ(file.length(), kFrames);
        // Room for one frame more than was written, 40002 floats in stereo, because the next read
        // asks for a frame past the end. It must come back short with kFrames and leave the
        // position at the end.
        std::vector<float> read(written.size() + static_cast<size_t>(c.channels));
        EXPECT_EQ(file.read(read.data(), kFrames + 1), kFrames);
        EXPECT_EQ(file.position(), kFrames);
        // Samples are interleaved and 997 is odd, so in stereo the checks alternate between both
        // channels: 0, 997, 1994. With four channels 997 leaves a remainder of 1, so they pass
        // through all four in turn.
        for (size_t i = 0; i < written.size(); i += 997)
            ASSERT_NEAR(read[i], written[i], c.tolerance) << "sample " << i;
        // At the end a read gives 0 frames and does not throw.
        EXPECT_EQ(file.read(read.data(), 10), 0);
    }
}

// Lengths, positions and read counts are in frames, not samples: the two floats written here make
// one stereo frame.
TEST_F(AudioFileTest, SeeksAndReadsSingleFramesAndShortFiles)
{
    const QString path = m_tree.path(QStringLiteral("one.wav"));
    ASSERT_TRUE(
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, {0.25f, -0.5f}));
    AudioFile file = openAudioFileForReading(path);
    ASSERT_EQ(file.length(), 1);
    float frame[2] = {};
    EXPECT_EQ(file.read(frame, 4), 1);
    EXPECT_EQ(frame[1], -0.5f);
    EXPECT_TRUE(file.seek(0));
    EXPECT_EQ(file.position(), 0);
    // The only frame is 0 and the length is 1, so 2 lies past the end. A refused seek must leave
    // the position alone and the file readable, which the next two checks show.
    EXPECT_FALSE(file.seek(2));
    EXPECT_EQ(file.position(), 0);
    EXPECT_EQ(file.read(frame, 1), 1);

    const QString silent = m_tree.path(QStringLiteral("silent.wav"));
    ASSERT_TRUE(test::writeSoundFile(silent, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     std::vector<float>(4410, 0.0f)));
    AudioFile quiet = openAudioFileForReading(silent);
    // Filled with 1.0 so that the silence must come from the read: a sample left untouched would
    // raise the maximum to 1.
    std::vector<float> samples(4410, 1.0f);
    EXPECT_EQ(quiet.read(samples.data(), 4410), 4410);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 0.0f);

    const QString empty = m_tree.path(QStringLiteral("empty.wav"));
    // A file with a header and no frames is valid: it opens with length 0 and is not refused.
    ASSERT_TRUE(test::writeSoundFile(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {}));
    EXPECT_EQ(openAudioFileForReading(empty).length(), 0);
}

TEST_F(AudioFileTest, RefusesWhatItCannotDecode)
{
    struct Case {
        const char *name;
        QString path;
        const char *text;
    };
    m_tree.writeFile(QStringLiteral("x.m4a"),
                     QByteArray::fromHex("0000001c667479704d344120000000004d34412069736f6d") +
                         QByteArray(200, '\0'));
    m_tree.writeFile(QStringLiteral("notes.txt"), "not audio");
    m_tree.mkdir(QStringLiteral("folder.wav"));
    const QString fifo = m_tree.path(QStringLiteral("pipe.wav"));
    // Nobody ever writes to this FIFO. A plain blocking open for reading would wait for a writer
    // and hang the test, so the reader has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The texts are compared whole. They name the file without its folder, and where the path
    // itself cannot be opened as a file they end in the system's error text.
    const Case cases[] = {
        {"M4A", m_tree.path("x.m4a"), "Unsupported audio format: x.m4a"},
        {"text", m_tree.path("notes.txt"), "Unsupported audio format: notes.txt"},
        {"missing", m_tree.path("gone.wav"), "Cannot open gone.wav: No such file or directory"},
        {"folder", m_tree.path("folder.wav"), "Cannot open folder.wav: Is a directory"},
        {"FIFO", fifo, "Cannot open pipe.wav: Invalid argument"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            openAudioFileForReading(c.path);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test through gtest.
            ADD_FAILURE() << "opened";
        } catch (const AudioFileError &error) {
            EXPECT_EQ(error.text(), QLatin1String(c.text));
        }
    }
}

} // namespace
} // namespace quillo
