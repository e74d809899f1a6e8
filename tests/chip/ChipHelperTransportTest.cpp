#include "audio/ChipHelperTransport.h"

#include "audio/ChipStreamParser.h"
#include "support/ProcessWait.h"

#include <QFile>

#include "FakeChipHelper.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace quillo {
namespace {

using test::startFakeChipHelper;

// Reads the helper's standard output to its end.
QByteArray drain(ChipHelperTransport &transport)
{
    QByteArray all;
    char chunk[4096];
    while (const qsizetype got = transport.read(chunk, sizeof chunk))
        all.append(chunk, got);
    return all;
}

// The helper's last standard-error line once it has ended by itself.
std::optional<QString> lastWords(const QStringList &arguments, const QByteArray &firstLine = {})
{
    const auto transport = startFakeChipHelper(arguments);
    if (!firstLine.isEmpty())
        transport->send(firstLine);
    drain(*transport);
    transport->settleStandardError();
    return transport->stderrText();
}

TEST(ChipHelperTransportTest, StandardErrorGivesItsLastNonEmptyLine)
{
    const QString big = [] {
        QString tail;
        for (int i = 10000 - 4096; i < 10000; ++i)
            tail += QChar(u'a' + i % 26);
        return tail;
    }();
    const struct {
        const char *name;
        QStringList arguments;
        std::optional<QString> expected;
    } cases[] = {
        {"message, then an empty line",
         {"exit", "first", "THE SONG IS BROKEN", ""},
         QStringLiteral("THE SONG IS BROKEN")},
        {"only line breaks", {"exit", "", "", "\r\v\f"}, std::nullopt},
        {"nothing written", {"exit"}, std::nullopt},
        {"other line separators", {"exit", "one\u2028two\u0085three\r"}, QStringLiteral("three")},
        {"invalid UTF-8 is replaced", {"badutf8"}, QStringLiteral("bad \uFFFD\uFFFD byte")},
        {"only the last 4096 bytes are kept", {"stderrbig"}, big},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastWords(c.arguments, "more 1024\n"), c.expected);
    }
}

TEST(ChipHelperTransportTest, HelperStartsWithNothingInherited)
{
    // The helper dumps its environment and arguments; ours is not empty.
    qputenv("QUILLO_CHIP_LEAK_CHECK", "1");
    EXPECT_EQ(lastWords({"dump", "a b", "--c"}), QStringLiteral("ENV=0 ARGS=dump|a b|--c"));
    qunsetenv("QUILLO_CHIP_LEAK_CHECK");

    // SIGPIPE is ignored here; the helper gets the default back, and no blocked signals.
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    const auto transport = startFakeChipHelper({"hang"});
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    QFile status(QStringLiteral("/proc/%1/status").arg(transport->processId()));
    ASSERT_TRUE(test::endsWithin(transport->processId(), 0) == false);
    // Wait until the child has replaced itself with the helper.
    QByteArray text;
    bool opened = false;
    ASSERT_TRUE(test::waitUntil([&] {
        opened = status.open(QIODevice::ReadOnly);
        if (!opened)
            return true;
        text = status.readAll();
        status.close();
        return text.contains("Name:\tquillo_test_chi");
    })) << text.constData();
    ASSERT_TRUE(opened);
    const auto mask = [&text](const char *field) {
        const qsizetype at = text.indexOf(field) + qsizetype(strlen(field));
        return text.mid(at, text.indexOf('\n', at) - at).trimmed().toULongLong(nullptr, 16);
    };
    EXPECT_EQ(mask("SigIgn:") & (1ull << (SIGPIPE - 1)), 0u) << text.constData();
    EXPECT_EQ(mask("SigBlk:"), 0u) << text.constData();
    transport->shutdown();
}

TEST(ChipHelperTransportTest, ShutdownQuitsOrTerminatesAndHappensOnce)
{
    using namespace std::chrono;
    const auto timed = [](ChipHelperTransport &transport) {
        const auto start = steady_clock::now();
        transport.shutdown();
        return steady_clock::now() - start;
    };
    // It says so when it quits by itself; a terminated one ends without a word.
    const auto polite = startFakeChipHelper({"play", "saysquit"});
    polite->shutdown();
    EXPECT_TRUE(test::endsWithin(polite->processId(), 0));
    EXPECT_TRUE(drain(*polite).isEmpty()) << "the output ended";
    EXPECT_TRUE(test::waitUntil([&] { return polite->stderrText() == QStringLiteral("quit"); }))
        << "quit, not terminated";

    const auto stubborn = startFakeChipHelper({"hang"});
    EXPECT_GE(timed(*stubborn), milliseconds(500));
    EXPECT_TRUE(test::endsWithin(stubborn->processId(), 0));

    // Closed: a second shutdown returns at once, and nothing more is written.
    EXPECT_LT(timed(*stubborn), milliseconds(50));
    stubborn->send("more 10\n");
}

TEST(ChipHelperTransportTest, WritesToAGoneHelperAreDropped)
{
    const auto transport = startFakeChipHelper({"gone"});
    ASSERT_TRUE(test::endsWithin(transport->processId(), test::kEventWaitMs));
    // Its pipe has no reader now: without the ignored SIGPIPE this would end the test program.
    for (int i = 0; i < 3; ++i)
        transport->send("more 1024\n");
    EXPECT_TRUE(drain(*transport).isEmpty());
    transport->shutdown();
}

TEST(ChipHelperTransportTest, LaunchFailureIsTheSystemsError)
{
    try {
        ChipHelperTransport transport(QStringLiteral("/nonexistent/quillo-sid"), {});
        ADD_FAILURE() << "started";
    } catch (const ChipHelperLaunchError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No such file or directory"));
    }
}

TEST(ChipHelperTransportTest, LinesArriveWholeInOrder)
{
    // The helper answers each request, so requests from two threads must not interleave.
    const auto transport = startFakeChipHelper({"play", "channels=1", "length=1000000"});
    std::thread other([&] {
        for (int i = 0; i < 200; ++i)
            transport->send("more 3\n");
    });
    for (int i = 0; i < 200; ++i)
        transport->send("more 2\n");
    other.join();
    QByteArray buffer;
    qsizetype frames = 0;
    char chunk[4096];
    while (frames < 200 * 5) {
        const qsizetype got = transport->read(chunk, sizeof chunk);
        ASSERT_GT(got, 0) << transport->stderrText().value_or(QString()).toStdString();
        for (const auto &block : ChipStreamParser::parse(QByteArrayView(chunk, got), buffer))
            frames += block.frames;
    }
    EXPECT_EQ(frames, 1000);
    transport->shutdown();
}

} // namespace
} // namespace quillo
