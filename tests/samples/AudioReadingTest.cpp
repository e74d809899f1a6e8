/*
 * Checks reading of sound files that are whole, empty or cut short, and the kind and text of
 * sample processing errors. The reading tests write a file with libsndfile formats into a
 * temporary tree, open it, and compare the stated length with the number of frames that really
 * decode. The position in the open file is shared state: each read moves it on, while measuring
 * the readable length has to leave it where it was. The error test needs no files and runs from a
 * table.
 */
#include "samples/AudioReading.h"

#include "samples/SampleProcessorError.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo::SampleProcessor {
namespace {

// GoogleTest builds a new fixture for each test, so files written by one test are not in the tree
// object of another.
class AudioReadingTest : public testing::Test
{
protected:
    // A file of `frames` stereo frames in `format`, cut to `keep` of its bytes.
    QString writeCut(const char *name, int format, long frames, double keep)
    {
        const QString path = m_tree.path(QString::fromLatin1(name));
        // EXPECT is needed here because the ASSERT macros return without a value, which does not
        // compile in a function returning QString.
        EXPECT_TRUE(
            test::writeSoundFile(path, format, 44100, 2, test::toneFrames(2, 44100, frames)));
        QFile file(path);
        // The product is truncated to whole bytes, so 1001 bytes at 0.6 leave 600. The header at
        // the start survives, and the audio ends partway.
        EXPECT_TRUE(file.resize(static_cast<qint64>(static_cast<double>(file.size()) * keep)));
        return path;
    }

    test::TestTree m_tree;
};

TEST_F(AudioReadingTest, ReadableLengthStopsWhereDecodingStops)
{
    struct Case {
        const char *name;
        const char *file;
        int format;
    };
    const Case cases[] = {
        {"FLAC", "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"MP3", "cut.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioFile file = openAudioFileForReading(writeCut(c.file, c.format, 200000, 0.6));
        // Starting away from 0 lets the position check below tell a restored position from a plain
        // rewind.
        ASSERT_TRUE(file.seek(100));
        const qint64 readable = readableLength(file);
        EXPECT_EQ(file.position(), 100);
        EXPECT_GT(readable, 0);
        EXPECT_LE(readable, file.length());

        // Every frame below the readable length arrives, and nothing beyond it.
        ASSERT_TRUE(file.seek(0));
        // The spare frame leaves room beyond the readable length, so the buffer's size is not what
        // ends the read.
        AudioBuffer buffer(2, readable + 1);
        readFrames(file, buffer, readable);
        EXPECT_EQ(buffer.frameLength, readable);
        readFrames(file, buffer, 1);
        EXPECT_EQ(buffer.frameLength, 0);
    }
    // The FLAC states its full length, which cannot all be decoded.
    AudioFile flac = openAudioFileForReading(m_tree.path("cut.flac"));
    EXPECT_EQ(flac.length(), 200000);
    // Keeping 60% of the bytes leaves very roughly 120000 of the 200000 frames; the exact count
    // depends on compression, hence the loose bound.
    EXPECT_LT(readableLength(flac), 150000);
}

TEST_F(AudioReadingTest, ReadableLengthOfWholeEmptyAndSingleFrameFiles)
{
    const QString whole = m_tree.path("whole.wav");
    ASSERT_TRUE(test::writeSoundFile(whole, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                     test::toneFrames(2, 44100, 1000)));
    AudioFile file = openAudioFileForReading(whole);
    EXPECT_EQ(readableLength(file), 1000);
    EXPECT_EQ(file.position(), 0);

    const QString empty = m_tree.path("empty.wav");
    ASSERT_TRUE(test::writeSoundFile(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {}));
    AudioFile none = openAudioFileForReading(empty);
    EXPECT_EQ(readableLength(none), 0);

    // A FLAC stating one frame whose audio is cut away entirely.
    const QString one = m_tree.path("one.flac");
    ASSERT_TRUE(test::writeSoundFile(one, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, {0.5f}));
    QFile cut(one);
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray bytes = cut.readAll();
    cut.close();
    // The stream header ends where the first frame's sync code (0xFFF8) starts.
    const qsizetype frameStart = bytes.indexOf(QByteArray::fromHex("fff8"));
    // A failed search gives -1 and a match at 0 would cut away the header too, so both must stop
    // the test before the resize.
    ASSERT_GT(frameStart, 0);
    ASSERT_TRUE(cut.resize(frameStart));
    AudioFile headerOnly = openAudioFileForReading(one);
    ASSERT_EQ(headerOnly.length(), 1);
    EXPECT_EQ(readableLength(headerOnly), 0);
}

TEST_F(AudioReadingTest, ReadFramesStopsAtTheEndWithoutError)
{
    const QString path = m_tree.path("short.wav");
    const std::vector<float> written = test::toneFrames(2, 48000, 5000);
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, written));
    AudioFile file = openAudioFileForReading(path);
    // Only 1000 of the 5000 frames remain from here, so a request for 3000 comes back short.
    // Buffer frame 999 is then file frame 4999, whose second channel is interleaved sample 9999,
    // the last one written.
    ASSERT_TRUE(file.seek(4000));
    AudioBuffer buffer(2, 3000);
    readFrames(file, buffer, 3000);
    EXPECT_EQ(buffer.frameLength, 1000);
    EXPECT_EQ(buffer.frame(999)[1], written[2 * 4999 + 1]);

    ASSERT_TRUE(file.seek(0));
    // The buffer still holds 1000 frames from the read above; its length must become 10, not 1010.
    readChunk(file, buffer, 10);
    EXPECT_EQ(buffer.frameLength, 10);
    // 4294967296 is 2^32, which would turn into 0 if narrowed to 32 bits, so the request must
    // throw instead of passing as an empty read.
    EXPECT_THROW(readFrames(file, buffer, 4294967296LL), std::length_error);
}

TEST(SampleProcessorErrorTest, TextsOfEveryCase)
{
    struct Case {
        Error error;
        Error::Kind kind;
        const char *text;
    };
    // The range text is split after the dash's bytes because a hex escape takes in every hex digit
    // that follows, and the 6 of "6.00s" would join it.
    const Case cases[] = {
        {Error::rangeInvalid(5, 6, 2), Error::Kind::rangeInvalid,
         "Trim range invalid: 5.00\xE2\x80\x93"
         "6.00s (file is 2.00s)"},
        {Error::unreadable("/card/Samples/kick.wav"), Error::Kind::unreadable,
         "Cannot read kick.wav"},
        {Error::unwritable("/tmp/out.wav"), Error::Kind::unwritable, "Cannot write out.wav"},
        {Error::incompleteRead(4294967295u, 12), Error::Kind::incompleteRead,
         "Audio read ended early (expected 4294967295 frames, read 12)"},
        {Error::effectsMissing({"Delay", "Reverb"}), Error::Kind::effectsMissing,
         "PLUGIN NOT FOUND: Delay, Reverb"},
        {Error::unsupportedChannels(4), Error::Kind::unsupportedChannels,
         "UNSUPPORTED: >2 CHANNELS"},
        {Error::bufferAlloc(), Error::Kind::bufferAlloc, "Cannot allocate audio buffer"},
        {Error::effectsFailed(), Error::Kind::effectsFailed, "PLUGIN STOPPED RENDERING"},
        {Error::effectsInvalidOutput(), Error::Kind::effectsInvalidOutput, "PLUGIN OUTPUT INVALID"},
        {Error::resampleFailed(), Error::Kind::resampleFailed, "COULD NOT CONVERT THE SAMPLE RATE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.text(), QString::fromUtf8(c.text));
        // what() is compared by content as UTF-8 bytes, so the dash must survive in both forms of
        // the message.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

} // namespace
} // namespace quillo::SampleProcessor
