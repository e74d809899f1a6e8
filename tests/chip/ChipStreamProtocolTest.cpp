/*
 * Checks both directions of the stream protocol: commands leave as one text line each, and audio
 * comes back as binary blocks that the parser cuts out of chunks of any size. The helpers block
 * and heard put the wire bytes together by hand, so the parser is measured against a layout
 * spelled out here. An unfinished block stays in the caller's buffer between calls to parse, so
 * the chunks of one stream must arrive in order and with the same buffer. Malformed bytes must end
 * in a Failure with one fixed text.
 */
#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillo {
namespace {

using Model = ChipStreamCommand::Model;

// Values out of range are corrected in the written line: a request for frames is held to 1 through
// 16384, and a seek to a negative, NaN or infinite time becomes 0. An infinite range end is
// written as 0 as well. Song numbers are not corrected, so -7 goes out as it is. 4294967295 is the
// largest quint32 and shows that epochs and marks are written unsigned.
TEST(ChipStreamCommandTest, WritesEachCommandAsOneLine)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *name;
        ChipStreamCommand command;
        const char *line;
    } cases[] = {
        {"more clamps zero up", ChipStreamCommand::more(0), "more 1\n"},
        {"more clamps negative up", ChipStreamCommand::more(-5), "more 1\n"},
        {"more clamps large down", ChipStreamCommand::more(20000), "more 16384\n"},
        {"more plain", ChipStreamCommand::more(1024), "more 1024\n"},
        {"mute none", ChipStreamCommand::mute({}), "mute -\n"},
        {"mute sorts", ChipStreamCommand::mute({3, 1, 2}), "mute 1,2,3\n"},
        {"range loops", ChipStreamCommand::range(1.5, 20, true), "range 1.500000 20.000000 1\n"},
        {"range infinite end", ChipStreamCommand::range(0, inf, false),
         "range 0.000000 0.000000 0\n"},
        {"seek negative", ChipStreamCommand::seek(3, -2.5), "seek 3 0.000000\n"},
        {"seek NaN", ChipStreamCommand::seek(3, std::nan("")), "seek 3 0.000000\n"},
        {"seek infinite", ChipStreamCommand::seek(3, inf), "seek 3 0.000000\n"},
        {"seek", ChipStreamCommand::seek(4294967295u, 12.5), "seek 4294967295 12.500000\n"},
        {"song unclamped", ChipStreamCommand::song(2, -7), "song 2 -7\n"},
        {"model tune", ChipStreamCommand::model(1, Model::asTune), "model 1 tune\n"},
        {"model 8580", ChipStreamCommand::model(5, Model::mos8580), "model 5 8580\n"},
        {"mark", ChipStreamCommand::mark(4294967295u), "mark 4294967295\n"},
        {"quit", ChipStreamCommand::quit(), "quit\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.command.line(), QByteArray(c.line));
    }
}

TEST(ChipStreamCommandTest, SecondsIgnoreTheNumericLocale)
{
    // The copy is needed: setlocale returns a pointer into storage that its next call may
    // overwrite, and this name is used again to restore the locale.
    const QByteArray before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    // German writes a decimal comma, so formatting that followed the locale would give "0,250000"
    // here.
    const QByteArray line = ChipStreamCommand::seek(1, 0.25).line();
    // The locale belongs to the whole process, so it goes back before the check and cannot leak
    // into later tests.
    std::setlocale(LC_NUMERIC, before.constData());
    EXPECT_EQ(line, "seek 1 0.250000\n");
}

TEST(ChipStreamCommandTest, ModelRawValuesRoundTripAndNothingElseParses)
{
    for (Model model : {Model::asTune, Model::mos6581, Model::mos8580})
        EXPECT_EQ(chipModelFromRawValue(rawValue(model)), model);
    // The round trip above would pass with any consistent spelling; this pins one raw value to its
    // literal text.
    EXPECT_EQ(rawValue(Model::mos6581), QStringLiteral("6581"));
    for (const char *other : {"", "TUNE", "6581 ", "8581", "asTune"})
        EXPECT_EQ(chipModelFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

// Builds wire bytes of one block (header fields as given, samples raw).
QByteArray block(quint32 epoch, double position, quint32 frames, quint32 channels,
                 std::vector<float> samples = {}, const char *magic = "M8PB")
{
    // The header takes 24 bytes: 4 of magic, 4 of epoch, 8 of position, 4 of frames and 4 of
    // channels. Values are appended in the byte order of the machine.
    QByteArray out(magic, 4);
    const auto put = [&out](const auto &value) {
        out.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    put(epoch);
    put(position);
    put(frames);
    put(channels);
    // Without samples the block is filled to the size its header announces; 3 frames of 2 channels
    // give 6 floats. Tests that need a header alone cut the result with left(24).
    if (samples.empty())
        samples.assign(size_t(frames) * channels, 0.5f);
    for (float sample : samples)
        put(sample);
    return out;
}

TEST(ChipStreamParserTest, CutsBlocksAcrossChunks)
{
    QByteArray buffer;
    const QByteArray first = block(7, 1.25, 3, 2, {1, 2, 3, 4, 5, 6});

    // 23 bytes: not yet judged, kept.
    EXPECT_TRUE(ChipStreamParser::parse(first.left(23), buffer).empty());
    EXPECT_EQ(buffer.size(), 23);
    // The 24th byte completes the header; the samples are still missing.
    EXPECT_TRUE(ChipStreamParser::parse(first.mid(23, 1), buffer).empty());
    const auto blocks = ChipStreamParser::parse(first.mid(24), buffer);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], (ChipStreamBlock{7, 1.25, 3, 2, {1, 2, 3, 4, 5, 6}, {}}));
    EXPECT_TRUE(buffer.isEmpty());

    // 300 frames × 2 channels with only 1000 sample bytes: the rest arrives later.
    const QByteArray large = block(0, 0, 300, 2);
    // The header announces 300 × 2 × 4 = 2400 sample bytes, so after 1000 of them the parser has
    // to wait for 1400 more.
    EXPECT_TRUE(ChipStreamParser::parse(large.left(24 + 1000), buffer).empty());
    const auto rest = ChipStreamParser::parse(large.mid(24 + 1000), buffer);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].samples.size(), 600u);

    // Two whole blocks and half of a third in one chunk.
    const QByteArray third = block(2, 3, 10, 1);
    const auto two = ChipStreamParser::parse(
        block(0, 1, 4, 1) + block(1, 2, 0, 2) + third.left(third.size() / 2), buffer);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].epoch, 0u);
    EXPECT_EQ(two[1].frames, 0) << "0 frames at a position of 0 or more is a block";
    EXPECT_FALSE(two[1].isEnd());
    // The third block has 24 + 10 × 4 = 64 bytes, so 32 stay behind: its whole header and two
    // samples.
    EXPECT_EQ(buffer, third.left(third.size() / 2));

    // An end block.
    buffer.clear();
    const auto end = ChipStreamParser::parse(block(3, -1.0, 0, 2), buffer);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(end[0].isEnd());
    EXPECT_EQ(end[0].position, -1.0);
    EXPECT_EQ(end[0].channels, 2);
}

// A heard block: "M8PH", the epoch, the mark, then zeros.
QByteArray heard(quint32 epoch, quint32 mark, char tail = 0)
{
    QByteArray out("M8PH");
    for (const quint32 value : {epoch, mark})
        out.append(reinterpret_cast<const char *>(&value), 4);
    out.append(12, 0);
    // Index 23 is the last of the 24 bytes, so a tail other than 0 breaks the run of zeros at its
    // very end.
    out[23] = tail;
    return out;
}

TEST(ChipStreamParserTest, HeardBlocksComeBetweenAudioBlocksAndAreNeitherProgressNorEnd)
{
    QByteArray buffer;
    const QByteArray bytes = block(1, 2, 4, 1) + heard(5, 3) + block(5, 2.5, 4, 1);
    // Cut inside the heard block: it waits for its 24 bytes.
    const auto first = ChipStreamParser::parse(bytes.left(28 + 16 + 10), buffer);
    // The first block takes 24 + 16 = 40 bytes and the cut falls at 54, so 14 bytes of the heard
    // block are in the buffer, its epoch and mark included, and still nothing is reported for it.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].heard);
    const auto rest = ChipStreamParser::parse(bytes.mid(28 + 16 + 10), buffer);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].epoch, 5u);
    EXPECT_EQ(rest[0].heard, std::optional<quint32>(3));
    EXPECT_EQ(rest[0].frames, 0);
    EXPECT_FALSE(rest[0].isProgress());
    EXPECT_FALSE(rest[0].isEnd());
    EXPECT_EQ(rest[1].position, 2.5);
    EXPECT_FALSE(rest[1].heard);
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(ChipStreamParserTest, RefusesMalformedBlocks)
{
    std::vector<float> nanAt17(20, 0.1f);
    nanAt17[16] = std::nanf("");
    std::vector<float> infinite(2, 0.1f);
    infinite[1] = std::numeric_limits<float>::infinity();
    // Put in front of a bad block, this shows that one bad block makes the whole call throw, even
    // after a good one in the same chunk.
    const QByteArray good = block(0, 0, 2, 1);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"wrong magic, samples still missing", block(0, 0, 100, 1, {}, "X8PB").left(24)},
        {"wrong magic", block(0, 0, 1, 1, {}, "M8PA")},
        {"too many frames", block(0, 0, 16385, 1).left(24)},
        {"no channels in an end block", block(0, -1.0, 0, 0)},
        {"three channels", block(0, 0, 1, 3)},
        {"end position with frames", block(0, -1.0, 10, 2).left(24)},
        {"negative position", block(0, -0.5, 1, 1)},
        {"NaN position", block(0, std::nan(""), 1, 1)},
        {"infinite position", block(0, std::numeric_limits<double>::infinity(), 1, 1)},
        {"NaN as 17th sample, after a good block", good + block(0, 0, 10, 2, nanAt17)},
        {"infinite sample", block(0, 0, 2, 1, infinite)},
        {"heard block not ending in zeros", heard(0, 1, 1)},
    };
    // Cases cut to 24 bytes must be refused from the header alone; waiting for the samples would
    // return without a throw and count as parsed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer;
        try {
            ChipStreamParser::parse(c.bytes, buffer);
            ADD_FAILURE() << "parsed";
        } catch (const ChipStreamParser::Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("THE PLAYER SENT SOMETHING UNREADABLE"));
            EXPECT_STREQ(failure.what(), "THE PLAYER SENT SOMETHING UNREADABLE");
        }
    }
}

TEST(ChipStreamParserTest, AcceptsTheLargestBlock)
{
    QByteArray buffer;
    // 16384 frames are the most a block may have; 16385 are refused above.
    const auto blocks = ChipStreamParser::parse(block(1, 0, 16384, 2), buffer);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].frames, 16384);
}

} // namespace
} // namespace quillo
