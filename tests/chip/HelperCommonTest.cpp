/*
 * Tests the text and number parsing shared by the helper programs, the serving loop that answers
 * stream commands, and how three built helpers treat a FIFO. The parsers are called directly with
 * accepted and refused input. The serving loop runs on a thread between two pipes, with a scripted
 * source on one side and the test as its client on the other. The FIFO test starts the real
 * programs and bounds each wait.
 */
#include "audio/ChipStreamParser.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "HelperText.h"
#include "StreamServer.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace quillo {
namespace {

using helper::StreamRequest;
using HelperRequestKind = StreamRequest::Kind;

TEST(HelperCommonTest, ReadsStreamCommandsStrictly)
{
    // An empty kind means the whole line is refused. The pairs sit on the limits: 16384 frames
    // pass and 16385 do not, and 4294967295 is the largest epoch that fits 32 bits. Doubled spaces
    // and trailing words are refused too.
    const struct {
        const char *line;
        std::optional<HelperRequestKind> kind;
    } cases[] = {
        {"more 1", HelperRequestKind::more},
        {"more 16384", HelperRequestKind::more},
        {"more 0", std::nullopt},
        {"more 16385", std::nullopt},
        {"more 12x", std::nullopt},
        {"more", std::nullopt},
        {"mute -", HelperRequestKind::mute},
        {"mute 0,2", HelperRequestKind::mute},
        {"mute 0,,2", std::nullopt},
        {"mute", std::nullopt},
        {"range 1.5 3.000000 1", HelperRequestKind::range},
        {"range 1 2 2", std::nullopt},
        {"range nan 2 0", std::nullopt},
        {"seek 4294967295 0.5", HelperRequestKind::seek},
        {"seek 4294967296 0.5", std::nullopt},
        {"seek -1 0.5", std::nullopt},
        {"song 2 3", HelperRequestKind::song},
        {"song 2 0", std::nullopt},
        {"model 3 8580", HelperRequestKind::model},
        {"model 3 8581", std::nullopt},
        {"quit", HelperRequestKind::quit},
        {"quit now", std::nullopt},
        {"", std::nullopt},
        {"more  1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<StreamRequest> request = helper::parseStreamRequest(c.line);
        EXPECT_EQ(request ? std::optional(request->kind) : std::nullopt, c.kind);
    }
    // Negative times are raised to zero, so -2 and -1 both read as 0.
    const StreamRequest range = *helper::parseStreamRequest("range -2 -1 1");
    EXPECT_EQ(range.start, 0.0);
    EXPECT_EQ(range.end, 0.0);
    EXPECT_TRUE(range.loop);
    // Voices keep the order in which they were written.
    EXPECT_EQ(helper::parseStreamRequest("mute 3,1")->voices, (std::vector<int>{3, 1}));
    EXPECT_EQ(helper::parseStreamRequest("seek 7 2.25")->seconds, 2.25);
    EXPECT_EQ(helper::parseStreamRequest("seek 7 2.25")->epoch, 7u);
}

// Reaches a seek by emulating a quarter of a second per step of work, then plays a constant.
class CatchingUpSource final : public helper::StreamSource
{
public:
    int channels() const override { return 1; }
    double seek(double seconds) override
    {
        m_target = seconds;
        // A seek backwards takes effect at once, while one forwards leaves work to do: with 3
        // reached, a seek to 1 gives 1, but a seek to 5 stays at 3 until work() advances it.
        m_reached = std::min(m_reached, seconds);
        return seconds;
    }
    bool selectSong(int) override
    {
        // Both marks return to zero, so a new song has nothing to catch up with until a seek
        // follows.
        m_reached = m_target = 0;
        return true;
    }
    void setMuted(const std::vector<int> &) override {}
    long render(float *into, long frames) override
    {
        std::fill(into, into + frames, 0.5f);
        return frames;
    }
    bool catchingUp() const override { return m_reached < m_target; }
    double reached() const override { return m_reached; }
    // The minimum stops the last step at the target: for 3.1 it goes from 3.0 to 3.1, not to 3.25.
    void work() override { m_reached = std::min(m_target, m_reached + 0.25); }

private:
    double m_target = 0;
    double m_reached = 0;
};

// Serves `asked` from a source that catches up and returns the blocks until the first audio.
void serveCatchingUp(const std::string &asked, std::uint32_t epoch, double at)
{
    // In each pair, index 0 is the read end and index 1 the write end. The test writes commands
    // and reads blocks; the server does the reverse.
    int commands[2];
    int blocks[2];
    ASSERT_EQ(::pipe(commands), 0);
    ASSERT_EQ(::pipe(blocks), 0);
    CatchingUpSource source;
    int status = -1;
    // Closing the write end lets the test's read return 0 once the server has ended, instead of
    // waiting for more. The status is written on this thread, so it is read only after the join.
    std::thread server([&] {
        status = helper::serveStream(source, 44100, commands[0], blocks[1]);
        ::close(blocks[1]);
    });
    ASSERT_EQ(::write(commands[1], asked.data(), asked.size()), ssize_t(asked.size()));

    std::vector<ChipStreamBlock> got;
    QByteArray buffer;
    // One read may hold several blocks or part of one, so the buffer lives across the reads.
    // Blocks of no frames are progress; the first with frames ends the loop.
    while (got.empty() || got.back().frames == 0) {
        char chunk[4096];
        const ssize_t read = ::read(blocks[0], chunk, sizeof chunk);
        ASSERT_GT(read, 0);
        for (ChipStreamBlock &block : ChipStreamParser::parse(QByteArrayView(chunk, read), buffer))
            got.push_back(std::move(block));
    }
    ASSERT_EQ(::write(commands[1], "quit\n", 5), 5);
    server.join();
    EXPECT_EQ(status, 0);

    std::vector<double> told;
    // The last block is the audio, so each one before it must be a progress report.
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].epoch, epoch);
        EXPECT_EQ(got[i].frames, 0);
        told.push_back(got[i].position);
    }
    // The bound is exclusive: 3.1 gives 0, 1, 2 and 3, and 2.5 gives 0, 1 and 2.
    std::vector<double> wholeSeconds;
    for (double second = 0; second < at; ++second)
        wholeSeconds.push_back(second);
    EXPECT_EQ(told, wholeSeconds);
    EXPECT_EQ(got.back().epoch, epoch);
    EXPECT_DOUBLE_EQ(got.back().position, at);
    EXPECT_EQ(got.back().frames, 100);
    for (const int fd : {commands[0], commands[1], blocks[0]})
        ::close(fd);
}

// A catch-up without sound is told as it starts and then once a second of the song, by blocks
// of no frames at the seconds reached; the audio follows from where the seek went. Another song
// starts at the window's start, as its render does.
TEST(HelperCommonTest, TheServerTellsACatchUpsProgress)
{
    // The second case sends no seek of its own: the range's start of 2.5 has to carry over to the
    // song command, whose epoch 4 then marks the blocks.
    const struct {
        const char *commands;
        std::uint32_t epoch;
        double at;
    } cases[] = {
        {"seek 1 3.1\nmore 100\n", 1, 3.1},
        {"range 2.5 9 0\nsong 4 2\nmore 100\n", 4, 2.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commands);
        serveCatchingUp(c.commands, c.epoch, c.at);
    }
}

TEST(HelperCommonTest, JsonStringsAlwaysDecode)
{
    // Bytes that are valid UTF-8 stay as they are; otherwise each byte is read as one Latin 1
    // character, so the cut sequence E2 82 becomes U+00E2 and U+0082. The string with a nul is
    // built with its length, since the literal alone would end at the nul.
    const struct {
        const char *name;
        std::string bytes;
        QString text;
    } cases[] = {
        {"plain", "Song", QStringLiteral("Song")},
        {"quotes and backslash", "a\"b\\c", QStringLiteral("a\"b\\c")},
        {"control characters", std::string("t\x01\n\x7f", 4), QStringLiteral("t\u0001\n\u007f")},
        {"UTF-8 kept", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"Latin 1 read", "caf\xe9 \xff", QStringLiteral("caf\u00e9 \u00ff")},
        {"cut sequence", "\xe2\x82", QStringLiteral("\u00e2\u0082")},
        {"nul", std::string("a\0b", 3), QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The brackets make the string the one element of an array, which can be parsed as a
        // document.
        const std::string json = "[" + helper::jsonString(c.bytes) + "]";
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        EXPECT_EQ(document.array().at(0).toString(), c.text);
    }
}

TEST(HelperCommonTest, ReadsNumbersAndIndexLists)
{
    EXPECT_EQ(helper::parseNumber("12.500"), 12.5);
    EXPECT_EQ(helper::parseNumber("-3"), -3.0);
    // The whole text must be one finite number: 1e999 overflows a double, and a space at either
    // end is refused.
    for (const char *bad : {"", "1,5", "inf", "nan", "1e999", " 1", "1 "})
        EXPECT_EQ(helper::parseNumber(bad), std::nullopt) << bad;
    EXPECT_EQ(helper::parseInteger("44100", 8000, 192000), 44100);
    EXPECT_EQ(helper::parseInteger("7999", 8000, 192000), std::nullopt);
    // A dash stands for the empty list, while empty text is refused. The second argument is the
    // highest index allowed, so 3 passes and 4 fails.
    EXPECT_EQ(helper::parseIndexList("-", 3), std::vector<int>());
    EXPECT_EQ(helper::parseIndexList("0,3", 3), (std::vector<int>{0, 3}));
    for (const char *bad : {"", "4", "0,", ",1", "-1", "1;2"})
        EXPECT_EQ(helper::parseIndexList(bad, 3), std::nullopt) << bad;
}

// A FIFO named like a tune ends each helper at once with its reading failure; before, the open
// waited for a writer that never came.
TEST(HelperCommonTest, TheHelpersRefuseAFifoAtOnce)
{
    test::TestTree tree;
    const QString fifo = tree.path(QStringLiteral("tune.mod"));
    // The owner may read and write the FIFO, so a refusal can't come from its permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char *program;
        QStringList arguments;
    } cases[] = {
        {QUILLO_RENDER_HELPER, {"info", fifo}},
        {QUILLO_SID_HELPER,
         {"render", fifo, tree.path("out.wav"), "0", "1", "44100", "-", "--song", "1", "--model",
          "tune"}},
        {QUILLO_TFMX_HELPER, {"info", fifo}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        QProcess process;
        process.start(QString::fromUtf8(c.program), c.arguments);
        ASSERT_TRUE(process.waitForStarted(test::kEventWaitMs));
        const bool ended = process.waitForFinished(test::kEventWaitMs);
        EXPECT_TRUE(ended) << "the helper waits for a writer";
        // A helper that hangs is killed and reaped so that it doesn't outlive the test; its exit
        // says nothing about a refusal, so the checks below are skipped.
        if (!ended) {
            process.kill();
            process.waitForFinished();
            continue;
        }
        // A crash would also end the process at once, so a normal exit is required along with a
        // non-zero code and a message.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        EXPECT_FALSE(process.readAllStandardError().trimmed().isEmpty());
    }
}

} // namespace
} // namespace quillo
