#include "audio/ChipStreamParser.h"
#include "chip/ChipTuneService.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QFile>
#include <QFileInfo>

#include "SIDFixtures.h"
#include "SidPlayer.h"
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillo {
namespace chipsid {
namespace {

using test::sids::pitchHz;
using test::sids::ToneTune;
using test::sids::toneTuneBytes;
using Model = SIDTune::Model;

ChipTuneService service()
{
    return ChipTuneService({QFileInfo(QStringLiteral(QUILLO_SID_HELPER)).path()});
}

// Renders whose time cap never runs out: what they hold is the test, not how fast a busy
// machine makes them (the caps have tests of their own).
ChipTuneService renderingService()
{
    ChipTuneService chips = service();
    chips.setCapClock([] { return std::chrono::steady_clock::time_point{}; });
    return chips;
}

using Mono = test::SoundFileContents;

// Upward zero crossings per second around the mean, from `from`.
double frequency(const std::vector<float> &samples, std::size_t from = 4410)
{
    if (samples.size() <= from)
        return 0;
    double mean = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        mean += samples[i];
    mean /= double(samples.size() - from);
    int crossings = 0;
    for (std::size_t i = from + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < mean && samples[i] >= mean)
            ++crossings;
    }
    return crossings * 44100.0 / double(samples.size() - from);
}

// The largest step between neighbours from `from`: a muted chip only drifts.
float largestStep(const std::vector<float> &samples, std::size_t from = 4410)
{
    float step = 0;
    for (std::size_t i = from + 1; i < samples.size(); ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    return step;
}

TEST(ChipSIDTest, RenderCommandsFollowTheTuneAndTheRequest)
{
    SIDTune tune;
    tune.songs = 4;
    tune.chips = 1;
    const struct {
        const char *name;
        SIDRenderRequest request;
        QStringList tail; // start ... model
        double timeout;
    } cases[] = {
        {"voices beyond the chip ignored",
         {2, 1, 3, {9, 3, 1}, std::nullopt},
         {"1.000", "3.000", "44100", "0,2", "--song", "2", "--model", "tune"},
         18},
        {"nothing muted, the shortest length",
         {1, 0, 0, {}, Model::mos6581},
         {"0.000", "0.100", "44100", "-", "--song", "1", "--model", "6581"},
         10.2},
        {"the longest length",
         {1, 5, 1000, {}, Model::mos8580},
         {"5.000", "300.000", "44100", "-", "--song", "1", "--model", "8580"},
         620},
        {"no length",
         {0, -2, std::nan(""), {0}, std::nullopt},
         {"0.000", "0.100", "44100", "-", "--song", "1", "--model", "tune"},
         6.2},
        {"a song beyond the last",
         {9, 0, 1, {}, std::nullopt},
         {"0.000", "1.000", "44100", "-", "--song", "4", "--model", "tune"},
         12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SIDRenderCommand command = ChipTuneService::sidRenderCommand(
            QStringLiteral("/t.sid"), QStringLiteral("/o.wav"), tune, c.request);
        EXPECT_EQ(command.arguments.mid(0, 3),
                  QStringList({QStringLiteral("render"), QStringLiteral("/t.sid"),
                               QStringLiteral("/o.wav")}));
        EXPECT_EQ(command.arguments.mid(3), c.tail);
        EXPECT_DOUBLE_EQ(command.timeout, c.timeout);
    }
    tune.chips = 3;
    EXPECT_EQ(ChipTuneService::sidRenderCommand({}, {}, tune, {1, 0, 1, {9, 4}, std::nullopt})
                  .arguments.at(6),
              QStringLiteral("3,8"));
}

TEST(ChipSIDTest, LoadsTunesUpToTheLargestFile)
{
    test::TestTree tree;
    EXPECT_EQ(
        ChipTuneService::loadSIDTune(
            tree.writeFile(QStringLiteral("a.sid"), toneTuneBytes({{{1, 2, 3}, {4, 5, 6}}, 2})))
            .startSong,
        2);

    // Load address 0: the data names it, then fills memory to its end.
    QByteArray largest = toneTuneBytes({}).left(124);
    test::sids::sidPut16(largest, 8, 0);
    largest += QByteArray(2 + 65536, '\0');
    ASSERT_EQ(largest.size(), SIDTune::kMaximumFileSize);
    EXPECT_EQ(ChipTuneService::loadSIDTune(tree.writeFile(QStringLiteral("b.sid"), largest)).songs,
              1);
    EXPECT_THROW(
        ChipTuneService::loadSIDTune(tree.writeFile(QStringLiteral("c.sid"), largest + '\0')),
        SIDTune::Invalid);
    EXPECT_THROW(ChipTuneService::loadSIDTune(tree.path(QStringLiteral("missing.sid"))),
                 std::system_error);
}

TEST(ChipSIDTest, RendersTheSongsTonesWithMutedVoicesSilent)
{
    test::TestTree tree;
    const QString path = tree.writeFile(QStringLiteral("tones.sid"),
                                        toneTuneBytes({{{0x10, 0x18, 0x28}, {0x20, 0x18, 0x28}}}));
    const struct {
        const char *name;
        SIDRenderRequest request;
        double hz; // 0: silence
    } cases[] = {
        {"voice 1 of song 1", {1, 0, 0.9, {2, 3}, std::nullopt}, pitchHz(0x10)},
        {"voice 2", {1, 0, 0.9, {1, 3}, Model::mos8580}, pitchHz(0x18)},
        {"voice 3 on the 6581", {1, 0, 0.9, {1, 2}, Model::mos6581}, pitchHz(0x28)},
        {"song 2", {2, 0, 0.9, {2, 3}, std::nullopt}, pitchHz(0x20)},
        {"song 0 plays song 1", {0, 0, 0.9, {2, 3}, std::nullopt}, pitchHz(0x10)},
        {"song 7 plays song 2", {7, 0, 0.9, {2, 3}, std::nullopt}, pitchHz(0x20)},
        {"past the octave jump", {1, 1.2, 0.5, {2, 3}, std::nullopt}, 2 * pitchHz(0x10)},
        {"all muted", {1, 0, 0.5, {1, 2, 3}, std::nullopt}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = renderingService().renderSID(path, c.request);
        const Mono sound = test::readSoundFile(output);
        QFile::remove(output);
        EXPECT_EQ(sound.rate, 44100);
        EXPECT_EQ(sound.channels, 1);
        EXPECT_EQ(long(sound.samples.size()), std::lround(c.request.length * 44100));
        if (c.hz > 0) {
            EXPECT_NEAR(frequency(sound.samples), c.hz, 0.03 * c.hz);
        } else {
            EXPECT_LT(largestStep(sound.samples), 0.01f);
        }
    }
}

TEST(ChipSIDTest, FailuresNameTheirCauseAndLeaveNoFile)
{
    test::TestTree tree;
    const QString tune = tree.writeFile(QStringLiteral("t.sid"), toneTuneBytes({}));
    const QString basic =
        tree.writeFile(QStringLiteral("basic.sid"), toneTuneBytes({.rsidNeedingBasic = true}));
    const struct {
        const char *name;
        const char *script; // of a stand-in quillo-sid; none: the real one
        const QString &path;
        const char *message;
    } cases[] = {
        {"a tune that needs BASIC", nullptr, basic,
         "THE TUNE NEEDS THE C64 BASIC ROM, WHICH QUILLO DOES NOT HAVE"},
        {"a helper that stops halfway", "printf half > \"$3\"; echo 'DISK FULL' >&2; exit 1", tune,
         "DISK FULL"},
        {"a helper that writes nothing", "exit 0", tune, "THE TUNE DID NOT PLAY"},
        {"no helper", "", tune, "QUILLO-SID IS MISSING FROM THE APP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipTuneService chips = service();
        const QString folder = tree.path(QString::fromUtf8(c.name));
        if (c.script) {
            QDir().mkpath(folder);
            chips = ChipTuneService({folder});
            if (*c.script) {
                const QString helper =
                    tree.writeFile(QString::fromUtf8(c.name) + QStringLiteral("/quillo-sid"),
                                   QByteArray("#!/bin/sh\n") + c.script + "\n");
                QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner);
            }
        }
        const QStringList before = QDir::temp().entryList({QStringLiteral("quillo-chip-*.wav")});
        try {
            const QString output = chips.renderSID(c.path, {1, 0, 1, {}, std::nullopt});
            QFile::remove(output);
            ADD_FAILURE() << "rendered";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(QDir::temp().entryList({QStringLiteral("quillo-chip-*.wav")}), before);
        if (c.script && !*c.script) {
            try {
                chips.sidStreamTransport(c.path, std::nullopt);
                ADD_FAILURE() << "streamed";
            } catch (const ChipTuneService::Failure &failure) {
                EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
            }
        }
    }
}

// Sends `commands`, then asks for `frames` frames; returns the blocks until that many or an end.
std::vector<ChipStreamBlock> ask(ChipStreamTransport &transport, QByteArray &buffer,
                                 const QByteArray &commands, long frames)
{
    transport.send(commands);
    std::vector<ChipStreamBlock> blocks;
    long got = 0;
    long asked = 0;
    char chunk[65536];
    while (got < frames) {
        if (asked <= got) {
            const long more = std::min(frames - got, 11025L);
            transport.send(ChipStreamCommand::more(more).line());
            asked += more;
        }
        const qsizetype read = transport.read(chunk, sizeof chunk);
        if (read <= 0) {
            ADD_FAILURE() << "the stream ended";
            return blocks;
        }
        for (ChipStreamBlock &block :
             ChipStreamParser::parse(QByteArrayView(chunk, read), buffer)) {
            if (block.isProgress())
                continue; // a catch-up's, told before its audio
            got += block.frames;
            const bool end = block.isEnd();
            blocks.push_back(std::move(block));
            if (end)
                return blocks;
        }
    }
    return blocks;
}

std::vector<float> samplesOf(const std::vector<ChipStreamBlock> &blocks)
{
    std::vector<float> samples;
    for (const ChipStreamBlock &block : blocks)
        samples.insert(samples.end(), block.samples.begin(), block.samples.end());
    return samples;
}

TEST(ChipSIDTest, StreamsAnswerEachCommand)
{
    test::TestTree tree;
    // The start song (2) plays when none is given.
    const QString path = tree.writeFile(
        QStringLiteral("tones.SID"),
        toneTuneBytes({{{0x10, 0x18, 0x28}, {0x20, 0x18, 0x28}, {0x30, 0x18, 0x28}}, 2}));
    const auto transport = service().sidStreamTransport(path, std::nullopt);
    QByteArray buffer;
    using Command = ChipStreamCommand;

    // A window plays to its end: contiguous mono blocks of epoch 0, then the end block.
    auto blocks = ask(*transport, buffer,
                      Command::mute({1, 2}).line() + Command::range(0, 0.5, false).line(), 16384);
    long frames = 0;
    for (const ChipStreamBlock &block : blocks) {
        EXPECT_EQ(block.epoch, 0u);
        EXPECT_EQ(block.channels, 1);
        if (!block.isEnd()) {
            EXPECT_DOUBLE_EQ(block.position, frames / 44100.0);
        }
        frames += block.frames;
    }
    blocks = ask(*transport, buffer, {}, 16384);
    for (const ChipStreamBlock &block : blocks)
        frames += block.frames;
    EXPECT_EQ(frames, 22050);
    ASSERT_TRUE(blocks.back().isEnd());

    const struct {
        const char *name;
        QByteArray commands;
        quint32 epoch;
        double position;
        double hz; // 0: silence, -1: sound of any pitch
    } cases[] = {
        {"the start song", Command::range(0, 60, false).line() + Command::seek(1, 0).line(), 1, 0,
         pitchHz(0x20)},
        {"a seek past the octave jump", Command::seek(2, 1.5).line(), 2, 1.5, 2 * pitchHz(0x20)},
        {"a song, from its start", Command::song(3, 3).line(), 3, 0, pitchHz(0x30)},
        {"a song beyond the last is ignored", Command::song(4, 9).line(), 4, 0.25, pitchHz(0x30)},
        {"the other chip, in place", Command::model(5, Command::Model::mos8580).line(), 5, 0.5,
         pitchHz(0x30)},
        {"every voice muted", Command::mute({0, 1, 2}).line(), 5, 0.75, 0},
        {"voice 2 alone", Command::mute({0, 2}).line(), 5, 1.0, pitchHz(0x18)},
        {"every voice again", Command::mute({}).line(), 5, 1.25, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        blocks = ask(*transport, buffer, c.commands, 11025);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.front().epoch, c.epoch);
        EXPECT_NEAR(blocks.front().position, c.position, 0.001);
        const std::vector<float> samples = samplesOf(blocks);
        if (c.hz > 0) {
            EXPECT_NEAR(frequency(samples, 2205), c.hz, 0.03 * c.hz);
        } else if (c.hz < 0) {
            EXPECT_GT(largestStep(samples), 0.05f);
        } else {
            EXPECT_LT(largestStep(samples), 0.01f);
        }
    }

    // Quit ends the helper and its output.
    transport->send(Command::quit().line());
    char chunk[64];
    EXPECT_EQ(transport->read(chunk, sizeof chunk), 0);
    transport->shutdown();
}

// The test's clock: frames rendered, in buffers as the live stream asks for them.
constexpr long kBuffer = 1024;

// With `idleCores` cores free beside a catch-up of the source's machine, whatever the computer
// has, and every other machine given its steps after it.
std::unique_ptr<helper::StreamSource> sidSource(const ToneTune &tune, int idleCores = 0)
{
    const QByteArray bytes = toneTuneBytes(tune);
    return sid::openSidStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 44100, 1,
                              sid::SidModel::tune, true,
                              [idleCores](bool catchingUp) { return catchingUp ? idleCores : 16; });
}

// Goes to `seconds` as the helper's server does: steps of catching up, then audio.
void seekSource(helper::StreamSource &source, double seconds)
{
    source.seek(seconds);
    while (source.catchingUp())
        source.work();
}

std::vector<float> renderBuffers(helper::StreamSource &source, int buffers)
{
    std::vector<float> samples(std::size_t(buffers * kBuffer));
    for (int i = 0; i < buffers; ++i)
        EXPECT_EQ(source.render(samples.data() + i * kBuffer, kBuffer), kBuffer);
    return samples;
}

// Buffers with a step of the other machines' work after each, as the server does between them.
std::vector<float> playAlong(helper::StreamSource &source, int buffers)
{
    std::vector<float> samples(std::size_t(buffers * kBuffer));
    for (int i = 0; i < buffers; ++i) {
        EXPECT_EQ(source.render(samples.data() + i * kBuffer, kBuffer), kBuffer);
        if (source.hasWork() && !source.catchingUp())
            source.work();
    }
    return samples;
}

// Far into a tune a mute, and its end, are heard within a buffer with no catching up first: the
// playing chip takes them at the voice's next control write.
TEST(ChipSIDMuteTest, AMuteFarIntoATuneIsHeardWithinAFewBuffers)
{
    ToneTune rewriting;
    rewriting.rewritesControl = true;
    const auto source = sidSource(rewriting);
    seekSource(*source, 200);
    ASSERT_GT(largestStep(renderBuffers(*source, 2), 0), 0.05f) << "it sounds";

    source->setMuted({0, 1, 2});
    EXPECT_FALSE(source->catchingUp()) << "audio does not wait";
    EXPECT_TRUE(source->hasWork()) << "nothing was emulated back before the mute took hold";
    EXPECT_LT(largestStep(renderBuffers(*source, 3), kBuffer), 0.01f)
        << "silent from the second buffer";
    source->setMuted({0, 2});
    EXPECT_FALSE(source->catchingUp());
    EXPECT_NEAR(frequency(renderBuffers(*source, 12), kBuffer), pitchHz(0x18), 0.03 * pitchHz(0x18))
        << "voice 2 from the second buffer";
}

// Meanwhile a machine muted from the start catches up in the background and takes over without
// a click, so a held note, which no write reaches, falls silent too, and a voice let back in
// sounds though it plays no new note.
TEST(ChipSIDCatchUpTest, AMachineMutedFromTheStartTakesOver)
{
    ToneTune rewriting;
    rewriting.rewritesControl = true;
    const struct {
        const char *name;
        ToneTune tune;
        long silentFrom; // the take-over's buffer fades out a held note
    } cases[] = {
        {"a tune that writes its voices every frame", rewriting, 0},
        {"a held note", ToneTune{}, kBuffer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = sidSource(c.tune, 8);
        seekSource(*source, 20);
        // The solos, far behind a start far in, follow once the audio has started.
        ASSERT_EQ(sid::sidStreamLateBesideSolos(*source), 0u);
        source->setMuted({0, 1, 2});
        renderBuffers(*source, 1);
        EXPECT_TRUE(source->hasWork());
        while (source->hasWork())
            source->work();
        EXPECT_LT(largestStep(renderBuffers(*source, 3), std::size_t(c.silentFrom)), 0.01f);

        source->setMuted({0, 2});
        while (source->hasWork())
            source->work();
        EXPECT_NEAR(frequency(renderBuffers(*source, 12), kBuffer), pitchHz(0x18),
                    0.03 * pitchHz(0x18));
    }
}

// Changes made one after another while the chip catches up replace the one on its way: after
// nine of them, what is left to emulate is no more than one catch-up, and then the last chip and
// the last mutes play.
TEST(ChipSIDCatchUpTest, ChangesInARowLeaveOneCatchUp)
{
    const auto stepsLeft = [](helper::StreamSource &source) {
        int steps = 0;
        for (; source.catchingUp(); ++steps)
            source.work();
        return steps;
    };
    const auto alone = sidSource({});
    alone->seek(20);
    const int one = stepsLeft(*alone);
    ASSERT_GT(one, 10) << "a seek far in emulates from the song's start";

    // The same seek, and the changes while it catches up.
    const auto source = sidSource({}, 8);
    source->seek(20);
    auto &s = *source;
    const std::function<void()> changes[] = {
        [&] { s.selectModel("6581"); }, [&] { s.setMuted({1}); },    [&] { s.setMuted({1, 2}); },
        [&] { s.selectModel("tune"); }, [&] { s.setMuted({2}); },    [&] { s.setMuted({}); },
        [&] { s.selectModel("8580"); }, [&] { s.setMuted({0, 1}); }, [&] { s.setMuted({0, 2}); },
    };
    for (const auto &change : changes) {
        change();
        EXPECT_TRUE(source->catchingUp());
        // The server reads what comes between steps.
        for (int i = 0; i < 10; ++i)
            source->work();
    }
    EXPECT_LE(stepsLeft(*source), one);
    EXPECT_EQ(sid::sidStreamLateBesideSolos(*source), 0u);
    EXPECT_NEAR(frequency(renderBuffers(*source, 12), 0), pitchHz(0x18), 0.03 * pitchHz(0x18));
}

// Commands that come while quillo-sid catches up are read before it answers: the audio asked for
// before them is the last change's, from where the seek went.
TEST(ChipSIDCatchUpTest, AnswersCommandsThatCameDuringACatchUpWithTheLast)
{
    test::TestTree tree;
    const QString path = tree.writeFile(QStringLiteral("tones.sid"), toneTuneBytes({}));
    const auto transport = service().sidStreamTransport(path, std::nullopt);
    using Command = ChipStreamCommand;
    transport->send(Command::seek(1, 30).line() + Command::more(kBuffer).line() +
                    Command::model(2, Command::Model::mos8580).line() + Command::mute({0}).line() +
                    Command::model(3, Command::Model::mos6581).line() +
                    Command::mute({0, 2}).line() + Command::more(11025).line());
    QByteArray buffer;
    std::vector<ChipStreamBlock> blocks;
    std::vector<double> told; // the catch-up's progress
    long got = 0;
    char chunk[65536];
    while (got < kBuffer + 11025) {
        const qsizetype read = transport->read(chunk, sizeof chunk);
        ASSERT_GT(read, 0) << "the stream ended";
        for (ChipStreamBlock &block :
             ChipStreamParser::parse(QByteArrayView(chunk, read), buffer)) {
            ASSERT_FALSE(block.isEnd());
            if (block.isProgress()) {
                EXPECT_TRUE(blocks.empty()) << "told before the audio";
                told.push_back(block.position);
                continue;
            }
            got += block.frames;
            blocks.push_back(std::move(block));
        }
    }
    ASSERT_FALSE(told.empty()) << "the catch-up was told";
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_LT(told.back(), 30);
    EXPECT_EQ(blocks.front().epoch, 3u);
    EXPECT_DOUBLE_EQ(blocks.front().position, 30);
    for (const ChipStreamBlock &block : blocks)
        EXPECT_EQ(block.epoch, 3u);
    EXPECT_NEAR(frequency(samplesOf(blocks), kBuffer), pitchHz(0x18), 0.03 * pitchHz(0x18));

    // A loop back to a window far in catches up the same way (from a snapshot before it, at no
    // place sought): a mute that came meanwhile is heard from the window's start.
    const double at = 30 + double(got) / 44100;
    transport->send(Command::range(29.5, 30.5, true).line() + Command::more(16384).line() +
                    Command::mute({0, 1, 2}).line());
    blocks.clear();
    got = 0;
    while (got < 16384) {
        const qsizetype read = transport->read(chunk, sizeof chunk);
        ASSERT_GT(read, 0) << "the stream ended";
        for (ChipStreamBlock &block :
             ChipStreamParser::parse(QByteArrayView(chunk, read), buffer)) {
            if (block.isProgress())
                continue;
            got += block.frames;
            blocks.push_back(std::move(block));
        }
    }
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_NEAR(blocks.front().position, at, 1e-9);
    EXPECT_GT(largestStep(blocks.front().samples, 0), 0.05f);
    EXPECT_DOUBLE_EQ(blocks.back().position, 29.5);
    EXPECT_LT(largestStep(blocks.back().samples, 0), 0.01f);
    transport->send(Command::quit().line());
    transport->shutdown();
}

// From the lowest sample to the highest, from `from`: the 6581 plays these tones louder.
float span(const std::vector<float> &samples, std::size_t from)
{
    const auto [lowest, highest] = std::minmax_element(samples.begin() + long(from), samples.end());
    return *highest - *lowest;
}

// Wherever the tune is, a chip change is heard within a buffer, with the voices muted as they
// were: a shadow on the other chip keeps in step with the playing one and takes over. Then a
// shadow on the chip left catches up the same way, and the tune's own chip names the real one.
TEST(ChipSIDChipChangeTest, AChipChangeIsHeardWithinAFewBuffersWhereverTheTuneIs)
{
    const auto spanOn = [](sid::SidModel model) {
        const QByteArray bytes = toneTuneBytes({});
        const auto source = sid::openSidStream(
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 44100, 1, model);
        source->setMuted({0, 2});
        seekSource(*source, 2);
        return span(renderBuffers(*source, 4), 0);
    };
    const float on6581 = spanOn(sid::SidModel::mos6581);
    const float on8580 = spanOn(sid::SidModel::mos8580);
    ASSERT_GT(on6581, 1.5f * on8580);

    const auto heardOn = [](helper::StreamSource &source, float chip) {
        const std::vector<float> heard = renderBuffers(source, 12);
        EXPECT_NEAR(span(heard, kBuffer), chip, 0.1 * chip);
        EXPECT_NEAR(frequency(heard, kBuffer), pitchHz(0x18), 0.03 * pitchHz(0x18));
    };
    const struct {
        const char *name;
        double seconds;
        bool andBack;
    } cases[] = {{"20 s in, and back", 20, true}, {"200 s in", 200, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = sidSource({}, 8); // the 6581's tune, with cores to spare
        source->setMuted({0, 2});
        seekSource(*source, c.seconds);
        renderBuffers(*source, 1);
        EXPECT_EQ(sid::sidStreamLateBesideSolos(*source), 0u)
            << "the shadow caught up beside the playing chip";

        source->selectModel("8580");
        EXPECT_FALSE(source->catchingUp());
        heardOn(*source, on8580);
        if (!c.andBack)
            continue;
        EXPECT_TRUE(source->hasWork());
        while (source->hasWork())
            source->work();
        source->selectModel("tune");
        EXPECT_FALSE(source->catchingUp());
        heardOn(*source, on6581);
    }
}

// Steps of work until `done`.
int stepsUntil(helper::StreamSource &source, const std::function<bool()> &done)
{
    int steps = 0;
    for (; !done(); ++steps)
        source.work();
    return steps;
}

// Far into a tune, a seek back, a chip change there and back and a voice let in again start from
// the nearest snapshot of a machine with that chip and those mutes: each is heard after a few
// seconds' worth of emulation at most, not the 3:25 before it.
TEST(ChipSIDSnapshotTest, ChangesFarIntoATuneStartFromASnapshot)
{
    // A step of work emulates a tenth of a second: a snapshot is never more than a few seconds
    // back, the song's start over 2000 steps.
    constexpr int kFewSteps = 40;
    const auto source = sidSource({}); // held notes
    source->setMuted({0, 2});
    seekSource(*source, 205);
    renderBuffers(*source, 2);
    stepsUntil(*source, [&] { return !source->hasWork(); });
    const auto heardVoice2 = [&] {
        EXPECT_NEAR(frequency(renderBuffers(*source, 12), kBuffer), pitchHz(0x18),
                    0.03 * pitchHz(0x18));
    };
    const auto catchUp = [&] { return stepsUntil(*source, [&] { return !source->catchingUp(); }); };

    source->seek(204);
    EXPECT_LE(catchUp(), kFewSteps) << "a seek back";
    heardVoice2();

    source->selectModel("8580");
    EXPECT_EQ(catchUp(), 0) << "the shadow in step";
    heardVoice2();
    source->selectModel("6581");
    EXPECT_LE(catchUp(), kFewSteps) << "back to the chip before";
    heardVoice2();

    // Back to the mutes before after longer than snapshots are apart: the machine kept exact
    // with them beside the playing one takes over.
    source->setMuted({0, 1, 2});
    playAlong(*source, 180);
    source->setMuted({0, 2});
    EXPECT_FALSE(source->hasWork()) << "exact before the next audio";
    heardVoice2();

    // A loop back to where a seek went starts from that very place.
    source->seek(204);
    EXPECT_EQ(catchUp(), 0);
    heardVoice2();
}

// The amplitude of the tone at `hz` in `samples` from `from`, through a Hann window.
double levelAt(const std::vector<float> &samples, double hz, std::size_t from)
{
    const std::size_t n = samples.size() - from;
    double re = 0;
    double im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
        const double x = samples[from + i] * window;
        const double phase = 2 * M_PI * hz * double(i) / 44100;
        re += x * std::cos(phase);
        im -= x * std::sin(phase);
    }
    return 4 * std::hypot(re, im) / double(n);
}

// The tone tune's voices after its octave jump.
const double kVoiceHz[3] = {2 * pitchHz(0x10), pitchHz(0x18), pitchHz(0x28)};

// The tone tune's voices in `heard` against their levels in `reference`: silent where muted, as
// loud as there otherwise.
void expectVoicesAgainst(const std::vector<float> &heard, const std::vector<int> &muted,
                         const double (&reference)[3])
{
    for (int voice = 0; voice < 3; ++voice) {
        const double level = levelAt(heard, kVoiceHz[voice], 0) / reference[voice];
        if (std::find(muted.begin(), muted.end(), voice) != muted.end()) {
            EXPECT_LT(level, 0.1) << "voice " << voice + 1 << " silent";
        } else {
            EXPECT_NEAR(level, 1, 0.35) << "voice " << voice + 1 << " sounds";
        }
    }
}

// Far into the tone tune, whose voices hold their notes and never write their control registers
// again, any mutes are heard within a few buffers, a set never played before included, and so are
// nine changes in a row of voices and chips; the same after a seek back. Nothing is emulated from
// the song's start meanwhile: the exact machine is still on its way.
TEST(ChipSIDHeldVoiceTest, HeldVoicesFollowTheMutesWithinAFewBuffers)
{
    const auto source = sidSource({});
    seekSource(*source, 205);
    // The start far in emulates the playing machine alone; the shadow and the solos follow.
    EXPECT_EQ(sid::sidStreamLateBesideSolos(*source), 1u);
    EXPECT_TRUE(source->hasWork()) << "the solos caught up before the audio started";
    renderBuffers(*source, 2);
    stepsUntil(*source, [&] { return !source->hasWork(); });
    // The last 4 of 6 buffers after a change.
    const auto heardAfter = [&] {
        const std::vector<float> all = playAlong(*source, 6);
        return std::vector<float>(all.begin() + 2 * kBuffer, all.end());
    };
    const std::vector<float> full = heardAfter();
    double reference[3];
    for (int voice = 0; voice < 3; ++voice) {
        reference[voice] = levelAt(full, kVoiceHz[voice], 0);
        ASSERT_GT(reference[voice], 0.02) << "voice " << voice + 1 << " sounds";
    }
    const auto expectVoices = [&](const std::vector<float> &heard, const std::vector<int> &muted) {
        expectVoicesAgainst(heard, muted, reference);
    };

    const std::vector<int> sets[] = {{1}, {0, 2}, {0}, {0, 1, 2}, {2}};
    const struct {
        const char *name;
        double seekBack; // 0: none
    } phases[] = {{"at 3:25", 0}, {"after a seek back to 3:24", 204}};
    float span6581 = 0; // of voices 2 and 3
    for (const auto &phase : phases) {
        SCOPED_TRACE(phase.name);
        if (phase.seekBack > 0) {
            // From snapshots, the solos' included, not from the song's start.
            source->seek(phase.seekBack);
            EXPECT_LE(stepsUntil(*source, [&] { return !source->catchingUp(); }), 40);
        }
        for (const std::vector<int> &muted : sets) {
            SCOPED_TRACE(::testing::PrintToString(muted));
            source->setMuted(muted);
            EXPECT_FALSE(source->catchingUp());
            const std::vector<float> heard = heardAfter();
            expectVoices(heard, muted);
            if (muted == std::vector<int>{0})
                span6581 = span(heard, 0);
        }
        EXPECT_TRUE(source->hasWork()) << "the exact machines are not there yet";
    }

    auto &s = *source;
    const std::function<void()> changes[] = {
        [&] { s.selectModel("8580"); }, [&] { s.setMuted({1}); },    [&] { s.setMuted({1, 2}); },
        [&] { s.selectModel("6581"); }, [&] { s.setMuted({2}); },    [&] { s.setMuted({}); },
        [&] { s.selectModel("8580"); }, [&] { s.setMuted({0, 1}); }, [&] { s.setMuted({0}); },
    };
    for (const auto &change : changes) {
        change();
        EXPECT_FALSE(source->catchingUp());
        playAlong(*source, 1);
    }
    // The 8580 plays these tones more softly.
    const std::vector<float> heard = heardAfter();
    EXPECT_LT(span(heard, 0), span6581 / 1.5f) << "on the 8580";
    const double voice2 = levelAt(heard, kVoiceHz[1], 0);
    EXPECT_GT(voice2, 0.3 * reference[1]);
    EXPECT_GT(levelAt(heard, kVoiceHz[2], 0), 0.3 * reference[2]);
    EXPECT_LT(levelAt(heard, kVoiceHz[0], 0), 0.1 * voice2) << "voice 1 silent";
}

// With cores to spare, a start far in brings the solos with it: a held voice's mute is heard from
// the first audio, and a mute or a chip change while it catches up goes on from where it is, not
// from the song's start.
TEST(ChipSIDHeldVoiceTest, AStartFarInOnIdleCoresBringsItsSolos)
{
    // Far beyond what a solo catches up beside a catch-up without an idle core.
    constexpr double kFarIn = 25;
    const auto stepsToAudio = [](helper::StreamSource &source) {
        return stepsUntil(source, [&] { return !source.catchingUp(); });
    };
    const auto held = sidSource({});
    held->seek(kFarIn);
    const int one = stepsToAudio(*held);
    ASSERT_GT(one, 200) << "from the song's start";
    const std::vector<float> full = renderBuffers(*held, 4);
    double reference[3];
    for (int voice = 0; voice < 3; ++voice)
        reference[voice] = levelAt(full, kVoiceHz[voice], 0);
    const auto expectVoices = [&](const std::vector<float> &heard, const std::vector<int> &muted) {
        expectVoicesAgainst(heard, muted, reference);
    };

    const struct {
        const char *name;
        std::function<void(helper::StreamSource &)> midway; // halfway through the catch-up
        std::vector<int> muted;
    } cases[] = {
        {"nothing", [](helper::StreamSource &) {}, {}},
        {"a mute", [](helper::StreamSource &s) { s.setMuted({1}); }, {1}},
        {"a chip change and back",
         [](helper::StreamSource &s) {
             s.selectModel("8580");
             s.selectModel("6581");
         },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = sidSource({}, 8);
        source->seek(kFarIn);
        const int half = stepsUntil(*source, [&, n = 0]() mutable { return ++n > one / 2; });
        c.midway(*source);
        EXPECT_LE(half + stepsToAudio(*source), one + 1) << "no catch-up from the song's start";
        if (c.muted.empty()) {
            EXPECT_EQ(sid::sidStreamLateBesideSolos(*source), 0u) << "the shadow in step";
        }
        expectVoices(renderBuffers(*source, 4), c.muted);

        // A held voice's mute at once, and its end.
        source->setMuted({0, 2});
        EXPECT_FALSE(source->catchingUp());
        expectVoices(renderBuffers(*source, 4), {0, 2});
        source->setMuted({});
        expectVoices(renderBuffers(*source, 4), {});
    }
}

// Right after a start far in, before the other machines have followed, a chip change and a held
// voice's mute start no catch-up: the sound plays on as it was, every voice on the chip before,
// until the machines for them are there, and then they are heard.
TEST(ChipSIDOnItsWayTest, AChangeKeepsTheSoundPlayingUntilItsMachineIsThere)
{
    const auto source = sidSource({}); // held notes, no core to spare during the start
    seekSource(*source, 200);
    const std::vector<float> before = renderBuffers(*source, 4);
    double reference[3];
    for (int voice = 0; voice < 3; ++voice)
        reference[voice] = levelAt(before, kVoiceHz[voice], 0);
    const float on6581 = span(before, 0);
    EXPECT_TRUE(source->changeHeard());

    source->selectModel("8580");
    source->setMuted({1});
    EXPECT_FALSE(source->catchingUp()) << "the audio does not wait";
    const std::vector<float> meanwhile = playAlong(*source, 4);
    expectVoicesAgainst(meanwhile, {}, reference);
    EXPECT_NEAR(span(meanwhile, 0), on6581, 0.1 * on6581) << "on the chip before";
    EXPECT_FALSE(source->changeHeard()) << "on its way";

    stepsUntil(*source, [&] { return !source->hasWork(); });
    const std::vector<float> after = playAlong(*source, 6);
    EXPECT_TRUE(source->changeHeard());
    const std::vector<float> heard(after.begin() + 2 * kBuffer, after.end());
    EXPECT_LT(span(heard, 0), on6581 / 1.5f) << "on the 8580";
    EXPECT_LT(levelAt(heard, kVoiceHz[1], 0), 0.1 * reference[1]) << "voice 2 silent";
    EXPECT_GT(levelAt(heard, kVoiceHz[2], 0), 0.3 * reference[2]) << "voice 3 sounds";
}

// Through the stream's protocol: after a mark, one heard block comes just before the first audio
// with every change sent before it, and none comes without a mark.
TEST(ChipSIDOnItsWayTest, TheStreamTellsOnceWhenTheChangesBeforeAMarkAreHeard)
{
    const auto source = sidSource({});
    int commands[2];
    int blocks[2];
    ASSERT_EQ(::pipe(commands), 0);
    ASSERT_EQ(::pipe(blocks), 0);
    std::thread server([&] {
        helper::serveStream(*source, 44100, commands[0], blocks[1]);
        ::close(blocks[1]);
    });
    QByteArray buffer;
    // Sends `text`, then reads the answers to `buffers` requests for audio: their samples,
    // and at which of its frames each heard block came.
    std::vector<std::pair<quint32, std::size_t>> heard;
    const auto play = [&](const std::string &text, int buffers) {
        std::string asked = text;
        for (int i = 0; i < buffers; ++i)
            asked += "more 1024\n";
        EXPECT_EQ(::write(commands[1], asked.data(), asked.size()), ssize_t(asked.size()));
        std::vector<float> samples;
        heard.clear();
        while (samples.size() < std::size_t(buffers * kBuffer)) {
            char chunk[8192];
            const ssize_t read = ::read(blocks[0], chunk, sizeof chunk);
            if (read <= 0) {
                ADD_FAILURE() << "the stream ended";
                break;
            }
            for (const ChipStreamBlock &block :
                 ChipStreamParser::parse(QByteArrayView(chunk, read), buffer)) {
                if (block.heard)
                    heard.emplace_back(*block.heard, samples.size());
                samples.insert(samples.end(), block.samples.begin(), block.samples.end());
            }
        }
        return samples;
    };

    const std::vector<float> before = play("seek 0 1\n", 8);
    EXPECT_TRUE(heard.empty());
    double reference[3];
    for (int voice = 0; voice < 3; ++voice)
        reference[voice] = levelAt(before, kVoiceHz[voice], 0);

    const std::vector<float> muted = play("mute 1\nmark 7\n", 8);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, 7u);
    const std::vector<float> after(muted.begin() + long(heard[0].second + kBuffer), muted.end());
    ASSERT_GE(after.size(), std::size_t(4 * kBuffer)) << "heard soon";
    expectVoicesAgainst(after, {1}, reference);

    play("", 4);
    EXPECT_TRUE(heard.empty()) << "told once";
    play("mark 8\n", 2);
    EXPECT_EQ(heard, (std::vector<std::pair<quint32, std::size_t>>{{8, 0}}))
        << "nothing on its way";

    ::write(commands[1], "quit\n", 5);
    server.join();
    for (const int fd : {commands[0], commands[1], blocks[0]})
        ::close(fd);
}

// A process's private memory, in KiB.
long privateKiB(int pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long total = 0;
    while (rollup >> key) {
        long kib = 0;
        if ((key == "Private_Clean:" || key == "Private_Dirty:") && rollup >> kib)
            total += kib;
    }
    return total;
}

// Five minutes into a tune, with far more places passed than snapshots kept, the snapshots stay
// within their bound, in number and memory, and every process of the source ends with it.
TEST(ChipSIDSnapshotBoundTest, SnapshotsStayWithinTheirBound)
{
    std::vector<int> processes;
    {
        const auto source = sidSource({});
        seekSource(*source, 300);
        EXPECT_LE(sid::sidStreamSnapshots(*source), 32u);
        EXPECT_GE(sid::sidStreamSnapshots(*source), 20u) << "kept as it went";
        processes = sid::sidStreamProcesses(*source);
        long memory = 0;
        for (const int pid : processes)
            memory += privateKiB(pid);
        EXPECT_LT(memory, 256 * 1024) << "KiB in all";
    }
    for (const int pid : processes) {
        const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0)
            continue; // gone already
        pollfd ended{handle, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, -1), 1);
        ::close(handle);
    }
}

// The processes under `pid`, its own children first.
// In a child just forked: quillo-sid streaming `tune`, its orders from `commands`, its blocks to
// `blocks`.
[[noreturn]] void becomeStreamHelper(const QByteArray &tune, int commands, int blocks)
{
    ::dup2(commands, 0);
    ::dup2(blocks, 1);
    ::close_range(3, ~0U, 0);
    ::execl(QUILLO_SID_HELPER, "quillo-sid", "stream", tune.constData(), "44100", "1", "--song",
            "1", "--model", "tune", static_cast<char *>(nullptr));
    _exit(127);
}

std::vector<int> descendants(int pid)
{
    std::vector<int> found;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    for (int child; children >> child;) {
        found.push_back(child);
        const std::vector<int> below = descendants(child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// quillo-sid killed as it plays far into a tune leaves none of its machines or snapshots behind.
TEST(ChipSIDTest, AKilledHelperLeavesNoProcess)
{
    test::TestTree tree;
    const QByteArray tune =
        QFile::encodeName(tree.writeFile(QStringLiteral("t.sid"), toneTuneBytes({})));
    int commands[2];
    int blocks[2];
    ASSERT_EQ(::pipe(commands), 0);
    ASSERT_EQ(::pipe(blocks), 0);
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        becomeStreamHelper(tune, commands[0], blocks[1]);
    }
    ::close(commands[0]);
    ::close(blocks[1]);
    const std::string asked = "seek 1 10\nmore 1024\n";
    ASSERT_EQ(::write(commands[1], asked.data(), asked.size()), ssize_t(asked.size()));
    QByteArray buffer;
    for (bool played = false; !played;) {
        char chunk[8192];
        const ssize_t read = ::read(blocks[0], chunk, sizeof chunk);
        ASSERT_GT(read, 0) << "the stream ended";
        for (const ChipStreamBlock &block :
             ChipStreamParser::parse(QByteArrayView(chunk, read), buffer))
            played = played || block.frames > 0;
    }
    const std::vector<int> processes = descendants(helper);
    EXPECT_GE(processes.size(), 4u) << "its machine and snapshots of it";

    ::kill(helper, SIGKILL);
    ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
    for (const int pid : processes) {
        const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0)
            continue; // gone already
        pollfd ended{handle, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, -1), 1) << pid;
        ::close(handle);
    }
    ::close(commands[1]);
    ::close(blocks[0]);
}

// The parent process of `pid` from /proc/<pid>/stat; 0 once it is gone.
int parentOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // After the name in parentheses: the state, then the parent.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

// Far into a start, quillo-sid's machines and snapshots are all its own children, and it reaps
// every one before it ends, however it is ended: none is left to another process. This test
// process stands in for init as the subreaper: anything left would come to it.
TEST(ChipSIDProcessTest, TheHelperReapsEveryProcessItMakes)
{
    test::TestTree tree;
    const QByteArray tune =
        QFile::encodeName(tree.writeFile(QStringLiteral("t.sid"), toneTuneBytes({})));
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    enum class End { quit, inputClosed, parentKilled };
    for (const End end : {End::quit, End::inputClosed, End::parentKilled}) {
        SCOPED_TRACE(int(end));
        int commands[2];
        int blocks[2];
        int told[2]; // the helper's pid from the parent that starts it
        ASSERT_EQ(::pipe(commands), 0);
        ASSERT_EQ(::pipe(blocks), 0);
        ASSERT_EQ(::pipe(told), 0);
        // The app's side: a parent that starts the helper as the app does, told to end it
        // with SIGTERM when the parent dies.
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            ::close(commands[1]);
            ::close(blocks[0]);
            ::close(told[0]);
            const pid_t helper = ::fork();
            if (helper == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                becomeStreamHelper(tune, commands[0], blocks[1]);
            }
            [[maybe_unused]] const ssize_t sent = ::write(told[1], &helper, sizeof helper);
            int status = 0;
            ::waitpid(helper, &status, 0);
            _exit(0);
        }
        ::close(commands[0]);
        ::close(blocks[1]);
        ::close(told[1]);
        pid_t helper = -1;
        ASSERT_EQ(::read(told[0], &helper, sizeof helper), ssize_t(sizeof helper));
        ::close(told[0]);

        // A start far in: on its way, with snapshots of it kept.
        const std::string asked = "seek 1 200\nmore 1024\n";
        ASSERT_EQ(::write(commands[1], asked.data(), asked.size()), ssize_t(asked.size()));
        QByteArray buffer;
        for (double reached = 0; reached < 20;) {
            char chunk[8192];
            const ssize_t read = ::read(blocks[0], chunk, sizeof chunk);
            ASSERT_GT(read, 0) << "the stream ended";
            for (const ChipStreamBlock &block :
                 ChipStreamParser::parse(QByteArrayView(chunk, read), buffer))
                reached = std::max(reached, block.position);
        }
        const std::vector<int> processes = descendants(helper);
        EXPECT_GE(processes.size(), 5u) << "its machines and snapshots";
        for (const int pid : processes)
            EXPECT_EQ(parentOf(pid), helper) << pid;

        switch (end) {
        case End::quit:
            ASSERT_EQ(::write(commands[1], "quit\n", 5), 5);
            break;
        case End::inputClosed:
            break;
        case End::parentKilled:
            ::kill(parent, SIGKILL);
            break;
        }
        ::close(commands[1]);
        ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
        if (end == End::parentKilled) {
            // Left to this process, which reaps it.
            ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
        }
        // Reaped as the helper ended: none is there, not even as a zombie of this process.
        for (const int pid : processes) {
            EXPECT_EQ(parentOf(pid), 0) << pid << " outlived the helper";
            ::waitpid(pid, nullptr, WNOHANG);
        }
        ::close(blocks[0]);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Nanoseconds `pid` has run, and whether it runs at the idle policy; 0 once it is gone.
std::pair<long long, bool> runTime(int pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ran = 0;
    schedstat >> ran;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    // The policy is the 41st field; the state, the 3rd, comes first here.
    for (int i = 3; i <= 41 && fields >> field; ++i) {
    }
    return {ran, field == "5"};
}

// On one core that a busy process keeps busy, quillo-sid's machines other than the one heard
// give way to it, during a start far in and as it plays: they do not run while it does.
TEST(ChipSIDPriorityTest, OtherMachinesGiveWayToTheOneHeard)
{
    test::TestTree tree;
    const QByteArray tune =
        QFile::encodeName(tree.writeFile(QStringLiteral("t.sid"), toneTuneBytes({})));
    cpu_set_t mine;
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    int core = 0;
    while (!CPU_ISSET(core, &mine))
        ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    const pid_t busy = ::fork();
    ASSERT_GE(busy, 0);
    if (busy == 0) {
        ::sched_setaffinity(0, sizeof one, &one);
        for (;;)
            asm volatile("");
    }
    int commands[2];
    int blocks[2];
    ASSERT_EQ(::pipe(commands), 0);
    ASSERT_EQ(::pipe(blocks), 0);
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        ::sched_setaffinity(0, sizeof one, &one);
        becomeStreamHelper(tune, commands[0], blocks[1]);
    }
    ::close(commands[0]);
    ::close(blocks[1]);
    QByteArray buffer;
    // Reads blocks until the catch-up has told `seconds`, or until `frames` of audio.
    const auto until = [&](double seconds, long frames) {
        long got = 0;
        for (double reached = 0; reached < seconds && got < std::max(frames, 1L);) {
            char chunk[8192];
            const ssize_t read = ::read(blocks[0], chunk, sizeof chunk);
            ASSERT_GT(read, 0) << "the stream ended";
            for (const ChipStreamBlock &block :
                 ChipStreamParser::parse(QByteArrayView(chunk, read), buffer)) {
                reached = std::max(reached, block.position);
                got += block.frames;
            }
        }
    };
    // The machines' time on the processor: the one that ran most, and the others together.
    const auto times = [&] {
        std::map<int, long long> machines;
        for (const int pid : descendants(helper)) {
            const auto [ran, idle] = runTime(pid);
            if (!idle) // the gates that tell an idle core
                machines[pid] = ran;
        }
        return machines;
    };
    const auto expectGiveWay = [](const std::map<int, long long> &before,
                                  const std::map<int, long long> &after) {
        int heard = 0;
        long long heardRan = 0;
        long long othersRan = 0;
        std::string each;
        for (const auto &[pid, ran] : after) {
            const auto was = before.find(pid);
            const long long now = ran - (was == before.end() ? 0 : was->second);
            if (now > 0) // each machine's share, a new one marked
                each += " " + std::to_string(pid) + (was == before.end() ? " (new)" : "") + " " +
                        std::to_string(now / 1000) + " µs";
            if (now > heardRan) {
                othersRan += heardRan;
                heardRan = now;
                heard = pid;
            } else {
                othersRan += now;
            }
        }
        EXPECT_GT(heardRan, 0) << "the machine heard ran";
        EXPECT_LT(othersRan, heardRan / 50) << "the others beside " << heard << ":" << each;
    };

    const std::string start = "seek 1 40\nmore 1024\n";
    ASSERT_EQ(::write(commands[1], start.data(), start.size()), ssize_t(start.size()));
    until(5, 0);
    const auto early = times();
    until(30, 0);
    {
        SCOPED_TRACE("during the catch-up");
        expectGiveWay(early, times());
    }
    until(1e9, 1024);
    const auto playing = times();
    std::string more;
    for (int i = 0; i < 64; ++i)
        more += "more 1024\n";
    ASSERT_EQ(::write(commands[1], more.data(), more.size()), ssize_t(more.size()));
    until(1e9, 64 * 1024);
    {
        SCOPED_TRACE("as it plays");
        expectGiveWay(playing, times());
    }

    ASSERT_EQ(::write(commands[1], "quit\n", 5), 5);
    ::close(commands[1]);
    ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
    ::kill(busy, SIGKILL);
    ASSERT_EQ(::waitpid(busy, nullptr, 0), busy);
    ::close(blocks[0]);
}

} // namespace
} // namespace chipsid
} // namespace quillo
