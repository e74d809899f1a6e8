/*
 * Checks how module files are recognised, described, rendered and streamed, mostly by running the
 * real render helper through ChipTuneService. The modules are generated with known tones, so a
 * result can be judged by its pitch, its silence or its exact sample values. Name matching, JSON
 * decoding and temporary names need no helper, and a shell script stands in for it where a render
 * has to fail. The streaming test keeps one helper running and sends it commands in an order that
 * matters, because its window, epoch and mutes carry over from one step to the next.
 */
#include "audio/ChipHelperTransport.h"
#include "audio/ChipStreamParser.h"
#include "chip/ChipTuneService.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "ModuleFixtures.h"
#include <gtest/gtest.h>

#include <cmath>
#include <sndfile.h>

namespace quillo {
namespace {

namespace chipmods = test::modules;
using ChipModuleLoop = ModuleSample::Loop;

// quillo-render as built beside the app.
ChipTuneService chipModuleService()
{
    // The macro names the helper program itself, while the service takes a list of folders, so
    // only the folder part is passed on.
    return ChipTuneService({QFileInfo(QStringLiteral(QUILLO_RENDER_HELPER)).path()});
}

using ChipModuleSound = test::SoundFileContents;

// The frequency of the (mono mix of the) frames from `from`: upward zero crossings per second.
double chipModuleFrequency(const ChipModuleSound &sound, long from = 2205)
{
    // A crossing counts when the mix goes from below zero to zero or above, so a run of zeros
    // cannot count twice. The first 2205 frames, 50 ms at 44100 Hz, are left out by default. A
    // one-second render leaves 41895 frames, where one crossing more or less shifts the result by
    // about 1 Hz. The sound must be longer than `from`, since the difference is the divisor.
    int crossings = 0;
    float previous = 0;
    for (long frame = from; frame < sound.frames(); ++frame) {
        float mix = 0;
        for (int c = 0; c < sound.channels; ++c)
            mix += sound.samples[std::size_t(frame * sound.channels + c)];
        if (previous < 0 && mix >= 0)
            ++crossings;
        previous = mix;
    }
    return crossings * double(sound.rate) / double(sound.frames() - from);
}

// The bounds are frames, not samples, with `to` excluded. They are multiplied by the channel
// count, so the peak covers all channels, and `to` must not exceed the sound's frame count.
float chipModulePeak(const ChipModuleSound &sound, long from, long to)
{
    float peak = 0;
    for (long i = from * sound.channels; i < to * sound.channels; ++i)
        peak = std::max(peak, std::abs(sound.samples[std::size_t(i)]));
    return peak;
}

// Builds a mute list that leaves one channel audible: 4 channels with 1 kept give 0, 2, 3. A
// `kept` that matches no channel, such as -1, mutes them all.
std::vector<int> chipModuleAllBut(int channels, int kept)
{
    std::vector<int> muted;
    for (int channel = 0; channel < channels; ++channel) {
        if (channel != kept)
            muted.push_back(channel);
    }
    return muted;
}

// The format is looked up in the last extension, whatever its case, or else in the part before the
// first dot. The prefix does not win over some familiar endings: mod.intro.txt and mod.zip are no
// modules although they begin like one. A bare name, an empty rest as in "mod." and a name with
// nothing before its extension give no format either.
TEST(ChipModuleTest, NamesModulesByExtensionOrAmigaPrefix)
{
    const struct {
        const char *name;
        std::optional<QString> format;
    } cases[] = {
        {"Song.MOD", QStringLiteral("mod")},
        {"song.xm", QStringLiteral("xm")},
        {"MOD.Intro", QStringLiteral("mod")},
        {"xm.song", QStringLiteral("xm")},
        {"a.b.symmod", QStringLiteral("symmod")},
        {"mod.intro.txt", std::nullopt},
        {"mod.readme", std::nullopt},
        {"mod.wav", std::nullopt},
        {"mod.lha", std::nullopt},
        {"mod.zip", std::nullopt},
        {"mod.", std::nullopt},
        {"song", std::nullopt},
        {".mod", std::nullopt},
        {"wav.song", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChipTuneService::moduleFormat(QString::fromUtf8(c.name)), c.format);
    }
}

TEST(ChipModuleTest, DecodesFactsByTheMemberRules)
{
    const QByteArray head = R"({"title":"t","type":"ProTracker MOD","channels":4,"duration":7.5,)";
    // Completes the head, which ends in a comma, with one sample whose last members are the text
    // under test. The sample's index is 3 although it stands first in the list, so the decoder has
    // to take the number from the JSON and not from the place.
    const auto withSample = [&](const QByteArray &sample) {
        return head + R"("samples":[{"index":3,"name":"s","frames":100,"rate":8363,"bits":8,)" +
               R"("channels":1,)" + sample + "}]}";
    };
    const struct {
        const char *name;
        QByteArray json;
        std::optional<ChipModuleLoop> loop;
        bool pingPong;
    } good[] = {
        {"loop", withSample(R"("loop":true,"loopStart":10,"loopEnd":90,"pingPong":true)"),
         ChipModuleLoop{10, 90}, true},
        {"empty loop", withSample(R"("loop":true,"loopStart":10,"loopEnd":10)"), std::nullopt,
         false},
        {"no end", withSample(R"("loop":true,"loopStart":10)"), std::nullopt, false},
        {"bounds not read without loop", withSample(R"("loop":false,"loopStart":"x","loopEnd":1)"),
         std::nullopt, false},
        {"ping-pong whatever the loop", withSample(R"("loop":false,"pingPong":true,"extra":[])"),
         std::nullopt, true},
    };
    // A loop that is empty or lacks its end still decodes, only without a loop. The bounds are
    // ignored when "loop" is false, so even a string passes there, whereas "pingPong" is kept
    // regardless of the loop.
    for (const auto &c : good) {
        SCOPED_TRACE(c.name);
        const ModuleInfo info = ChipTuneService::decodeModuleInfo(c.json);
        EXPECT_EQ(info.title, QStringLiteral("t"));
        EXPECT_EQ(info.type, QStringLiteral("ProTracker MOD"));
        EXPECT_EQ(info.channels, 4);
        EXPECT_EQ(info.duration, 7.5);
        ASSERT_EQ(info.samples.size(), 1u);
        EXPECT_EQ(info.samples[0],
                  (ModuleSample{3, QStringLiteral("s"), 100, 8363, 8, 1, c.loop, c.pingPong}));
    }
    const QByteArray bad[] = {
        "",
        "[]",
        R"({"title":"t","type":"x","channels":4,"samples":[]})",
        R"({"title":"t","type":"x","channels":4.5,"duration":1,"samples":[]})",
        R"({"title":1,"type":"x","channels":4,"duration":1,"samples":[]})",
        R"({"title":"t","type":"x","channels":4,"duration":"1","samples":[]})",
        withSample(R"("loop":1)"),
        withSample(R"("loop":true,"loopStart":1.5,"loopEnd":4)"),
        withSample(R"("loop":false,"pingPong":"yes")"),
        withSample(R"("pingPong":false)"),
    };
    // These must be refused as a whole: a missing duration, a fractional channel count or loop
    // start, a member of the wrong type, or a sample without "loop". A wrongly typed "pingPong" is
    // refused even when there is no loop. All of them end in the same message, so the reader of it
    // never sees a JSON detail.
    for (const QByteArray &json : bad) {
        SCOPED_TRACE(json.toStdString());
        try {
            ChipTuneService::decodeModuleInfo(json);
            ADD_FAILURE() << "decoded";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("NOT A MODULE QUILLO CAN READ"));
        }
    }
}

// The path is only a name: nothing is created, so the caller's render makes the file. The prefix
// has 12 characters, the UUID without braces 36 and the extension 4, which is why the UUID is cut
// out at offset 12.
TEST(ChipModuleTest, TemporaryRenderFilesAreFreshNames)
{
    const QString first = ChipTuneService::temporaryWAVPath();
    const QString second = ChipTuneService::temporaryWAVPath();
    EXPECT_NE(first, second);
    for (const QString &path : {first, second}) {
        const QFileInfo file(path);
        EXPECT_EQ(file.path(), QDir::tempPath());
        EXPECT_TRUE(file.fileName().startsWith(u"quillo-chip-"));
        EXPECT_TRUE(file.fileName().endsWith(u".wav"));
        EXPECT_EQ(file.fileName().size(), 12 + 36 + 4);
        const QString uuid = file.fileName().mid(12, 36);
        EXPECT_EQ(uuid, uuid.toUpper());
        EXPECT_FALSE(QUuid::fromString(uuid).isNull());
        EXPECT_FALSE(file.exists());
    }
}

TEST(ChipModuleTest, DescribesModulesAndTheirSamples)
{
    test::TestTree tree;
    const ChipTuneService service = chipModuleService();
    for (const int channels : {4, 6, 8}) {
        SCOPED_TRACE(channels);
        const QString path = tree.writeFile(QStringLiteral("tones%1.mod").arg(channels),
                                            chipmods::modBytes(chipmods::toneSong(channels)));
        const ModuleInfo info = service.moduleInfo(path);
        EXPECT_EQ(info.title, QStringLiteral("tones %1").arg(channels));
        EXPECT_FALSE(info.type.isEmpty());
        EXPECT_EQ(info.channels, channels);
        // A row lasts 0.12 s, as row 32 starting at 3.84 s in the render test shows, so 7.68 s are
        // 64 rows. The duration must not depend on the number of channels.
        EXPECT_NEAR(info.duration, 7.68, 0.02);
        ASSERT_EQ(info.samples.size(), std::size_t(channels));
        for (int c = 0; c < channels; ++c) {
            const int cycle = chipmods::toneCycle(c);
            // Samples are numbered from 1 while channels count from 0. A tone with a cycle of 40
            // frames has 320 frames and loops from 80 to 320, which is a whole number of cycles
            // and therefore keeps its pitch. The second sample has a rate of its own, so a rate
            // that is merely assumed to be the same for all would show up.
            const ModuleSample expected{
                c + 1, QStringLiteral("tone %1").arg(c + 1), 8 * cycle, c == 1 ? 8424 : 8363, 8,
                1,     ChipModuleLoop{2 * cycle, 8 * cycle}, false};
            EXPECT_EQ(info.samples[std::size_t(c)], expected) << c;
        }
    }

    // A 16-bit ping-pong sample. libxmp keeps such a loop unrolled past its end, so what
    // follows the loop (never played) is not the module's: the sample ends with its loop.
    std::vector<std::int16_t> pcm;
    // The falling slope makes the wave differ from cycle to cycle, so shifted or reversed frames
    // are noticed. The largest magnitude is below 30000 + 299 * 7 = 32093, which still fits 16
    // bits.
    pcm.reserve(300);
    for (int i = 0; i < 300; ++i)
        pcm.push_back(std::int16_t(std::lround(30000 * std::sin(i * 0.37) - i * 7)));
    const QString folder = tree.path(QStringLiteral("samples"));
    const struct {
        const char *name;
        int loopLength;
        int frames;
    } pongs[] = {{"loop to the end", 200, 300}, {"loop before the end", 150, 250}};
    for (const auto &c : pongs) {
        SCOPED_TRACE(c.name);
        const QString xm = tree.writeFile(QStringLiteral("pong.xm"),
                                          chipmods::xmPingPongBytes(pcm, 100, c.loopLength));
        const ModuleInfo info = service.moduleInfo(xm);
        EXPECT_EQ(info.channels, 1);
        ASSERT_EQ(info.samples.size(), 1u);
        EXPECT_EQ(info.samples[0], (ModuleSample{1, QStringLiteral("pong"), c.frames, 16726, 16, 1,
                                                 ChipModuleLoop{100, 100 + c.loopLength}, true}));

        // The samples as written, with their loops.
        service.runRenderHelper({QStringLiteral("samples"), xm, folder},
                                ChipTuneService::kRenderOutputCap, 30);
        const ChipModuleSound pong = test::readSoundFile(folder + QStringLiteral("/01.wav"));
        ASSERT_EQ(pong.frames(), c.frames);
        EXPECT_EQ(pong.rate, 16726);
        // Reading scales 16-bit samples to floats below 1, so multiplying by 32768 gives back the
        // integers. They have to match exactly, without resampling or a change of level. The sound
        // is mono, so a frame number is also a sample number.
        for (int i = 0; i < c.frames; ++i)
            ASSERT_EQ(std::lround(pong.samples[std::size_t(i)] * 32768), pcm[std::size_t(i)]) << i;
        ASSERT_TRUE(pong.instrument);
        ASSERT_EQ(pong.instrument->loop_count, 1);
        EXPECT_EQ(pong.instrument->loops[0].mode, SF_LOOP_ALTERNATING);
        EXPECT_EQ(pong.instrument->loops[0].start, 100u);
        // The end is exclusive in the file as it is in ChipModuleLoop: a loop of 150 frames from
        // 100 ends at 250, the sample's frame count.
        EXPECT_EQ(pong.instrument->loops[0].end, unsigned(100 + c.loopLength));
    }

    // Written by the first loop of this test, so the four-channel case there has to stay. The
    // numbered files go to the folder the ping-pong sample used, and 01.wav is replaced.
    const QString mod = tree.path(QStringLiteral("tones4.mod"));
    service.runRenderHelper({QStringLiteral("samples"), mod, folder},
                            ChipTuneService::kRenderOutputCap, 30);
    const chipmods::ModSong song = chipmods::toneSong(4);
    for (int c = 0; c < 4; ++c) {
        const ChipModuleSound tone = test::readSoundFile(
            folder + QStringLiteral("/%1.wav").arg(c + 1, 2, 10, QLatin1Char('0')));
        const std::vector<std::int8_t> &data = song.samples[std::size_t(c)].data;
        ASSERT_EQ(tone.frames(), long(data.size())) << c;
        // The same exact comparison for 8-bit data, where full scale is 128 instead of 32768.
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(std::lround(tone.samples[i] * 128), data[i]) << c << " " << i;
        ASSERT_TRUE(tone.instrument);
        EXPECT_EQ(tone.instrument->loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ(tone.instrument->loops[0].start, unsigned(2 * chipmods::toneCycle(c)));
        EXPECT_EQ(tone.instrument->loops[0].end, unsigned(8 * chipmods::toneCycle(c)));
    }

    const QString junk = tree.writeFile(QStringLiteral("junk.mod"), "not a module at all");
    // Both commands have to turn an unreadable file into the same message, whether they would
    // print facts or write files.
    for (const QStringList &arguments : {QStringList{QStringLiteral("info"), junk},
                                         QStringList{QStringLiteral("samples"), junk, folder}}) {
        try {
            service.runRenderHelper(arguments, ChipTuneService::kRenderOutputCap, 30);
            ADD_FAILURE() << arguments.join(u' ').toStdString();
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("NOT A MODULE QUILLO CAN READ"));
        }
    }
}

TEST(ChipModuleTest, RendersTheChosenPartWithMutedChannelsSilent)
{
    test::TestTree tree;
    const ChipTuneService service = chipModuleService();
    const QString output = tree.path(QStringLiteral("render.wav"));

    // The start is raised to 0 and the length cut to 300 seconds, both written with three
    // decimals. Without muted channels the last argument is left out altogether, instead of being
    // passed empty.
    EXPECT_EQ(
        ChipTuneService::moduleRenderArguments(QStringLiteral("/m.mod"), output, {-1, 400, {}}),
        QStringList({QStringLiteral("render"), QStringLiteral("/m.mod"), output,
                     QStringLiteral("0.000"), QStringLiteral("300.000"), QStringLiteral("44100")}));
    EXPECT_EQ(ChipTuneService::moduleRenderArguments(QStringLiteral("/m.mod"), output,
                                                     {1.23456, 2, {0, 2}})
                  .mid(3),
              QStringList({QStringLiteral("1.235"), QStringLiteral("2.000"),
                           QStringLiteral("44100"), QStringLiteral("0,2")}));

    for (const int channels : {4, 8}) {
        SCOPED_TRACE(channels);
        const QString path = tree.writeFile(QStringLiteral("tones.mod"),
                                            chipmods::modBytes(chipmods::toneSong(channels)));
        // Each channel alone plays its own tone.
        for (int kept = 0; kept < channels; ++kept) {
            service.renderModule(path, output, {0, 1, chipModuleAllBut(channels, kept)});
            const ChipModuleSound sound = test::readSoundFile(output);
            ASSERT_EQ(sound.frames(), 44100);
            EXPECT_EQ(sound.channels, 2);
            // Four percent leaves room for the counting error and for the second sample, whose
            // rate is about 0.7 percent above the 8363 used here for all channels.
            EXPECT_NEAR(chipModuleFrequency(sound), 8363.0 / chipmods::toneCycle(kept),
                        0.04 * 8363.0 / chipmods::toneCycle(kept))
                << kept;
        }
        // No channel has the number -1, so all are muted. The peak has to be exactly zero, which
        // also rules out a faint rest of a muted channel.
        std::vector<int> all = chipModuleAllBut(channels, -1);
        service.renderModule(path, output, {0, 0.5, all});
        EXPECT_EQ(chipModulePeak(test::readSoundFile(output), 0, 22050), 0.0f);
    }

    // The loop above wrote this path twice and the eight-channel song came last. That is why the
    // mute lists below are made for 8 channels.
    const QString path = tree.path(QStringLiteral("tones.mod"));
    const struct {
        const char *name;
        double start;
        double length;
        double frequency; // of channel 0 alone
        long frames;
    } cases[] = {
        {"from the start", 0, 1.25, 8363.0 / 40, 55125},
        {"inside a note that began before the start", 1.0, 0.5, 8363.0 / 40, 22050},
        {"from row 32, an octave up", 3.84, 0.5, 2 * 8363.0 / 40, 22050},
        {"past the end: silence after it", 7.0, 2.0, 0, 88200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.renderModule(path, output, {c.start, c.length, chipModuleAllBut(8, 0)});
        const ChipModuleSound sound = test::readSoundFile(output);
        EXPECT_EQ(sound.frames(), c.frames);
        // A frequency of 0 marks the case that runs past the song. It starts at 7.0 s and the song
        // ends at 7.68 s, so the file keeps its full 88200 frames and is silent from its first
        // second on, 0.32 s after the song's end.
        if (c.frequency > 0) {
            EXPECT_NEAR(chipModuleFrequency(sound), c.frequency, 0.04 * c.frequency);
        } else {
            EXPECT_EQ(chipModulePeak(sound, 44100, sound.frames()), 0.0f);
        }
    }
}

TEST(ChipModuleTest, AFailedRenderLeavesNoFile)
{
    test::TestTree tree;
    // The helper's third argument is the output path, after "render" and the module, so the script
    // leaves a partial file there before it fails. Its line on standard error must become the
    // failure's message, and that message also proves that the script ran and the file had
    // existed.
    const QString helper =
        tree.writeFile(QStringLiteral("bin/quillo-render"), "#!/bin/sh\nprintf 'half' > \"$3\"\n"
                                                            "echo 'DISK FULL' >&2\nexit 1\n");
    // The script needs the execute bit, or it could not be started and the failure would be
    // another one.
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner);
    const ChipTuneService service({tree.path(QStringLiteral("bin"))});
    const QString output = tree.path(QStringLiteral("out.wav"));
    try {
        service.renderModule(tree.writeFile(QStringLiteral("a.mod")), output, {0, 1, {}});
        ADD_FAILURE() << "rendered";
    } catch (const ChipTuneService::Failure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("DISK FULL"));
    }
    EXPECT_FALSE(QFileInfo::exists(output));
}

// Reads blocks until one of them satisfies `done` (which gets each in turn).
std::vector<ChipStreamBlock>
chipModuleBlocks(ChipStreamTransport &transport, QByteArray &buffer,
                 const std::function<bool(const ChipStreamBlock &)> &done)
{
    // A read may end in the middle of a block, so callers pass the same buffer for the whole life
    // of a transport. Blocks parsed after the one that satisfies `done` are not returned, so
    // `done` should hold only at the last block that is due.
    std::vector<ChipStreamBlock> blocks;
    char chunk[65536];
    for (;;) {
        const qsizetype got = transport.read(chunk, sizeof chunk);
        if (got <= 0) {
            ADD_FAILURE() << "the stream ended";
            return blocks;
        }
        for (ChipStreamBlock &block : ChipStreamParser::parse(QByteArrayView(chunk, got), buffer)) {
            blocks.push_back(std::move(block));
            // The block was moved into the list, so `done` has to look at it there.
            if (done(blocks.back()))
                return blocks;
        }
    }
}

// Sends `commands`, then "more 4410" until `frames` frames or an end block came back.
std::vector<ChipStreamBlock> chipModuleAsk(ChipStreamTransport &transport, QByteArray &buffer,
                                           const QByteArray &commands, long frames)
{
    transport.send(commands);
    std::vector<ChipStreamBlock> all;
    long got = 0;
    // Only one request is open at a time: the next goes out once 4410 frames or an end block have
    // answered the last. Whole requests are counted, so asking for 100 frames returns at least
    // 4410. A huge count such as 1 << 30 means reading up to the end block.
    while (got < frames) {
        transport.send(ChipStreamCommand::more(4410).line());
        long answered = 0;
        const auto blocks = chipModuleBlocks(transport, buffer, [&](const ChipStreamBlock &block) {
            answered += block.frames;
            return block.isEnd() || answered >= 4410;
        });
        for (const ChipStreamBlock &block : blocks) {
            got += block.frames;
            all.push_back(block);
            if (block.isEnd())
                return all;
        }
    }
    return all;
}

// Compares with exact zero. Blocks without samples, and an empty list, count as silent.
bool chipModuleSilent(const std::vector<ChipStreamBlock> &blocks)
{
    for (const ChipStreamBlock &block : blocks) {
        for (const float sample : block.samples) {
            if (sample != 0)
                return false;
        }
    }
    return true;
}

TEST(ChipModuleTest, StreamsAnswerEachCommand)
{
    test::TestTree tree;
    const QString path =
        tree.writeFile(QStringLiteral("tones.mod"), chipmods::modBytes(chipmods::toneSong(4)));
    // The service is a temporary that is gone after this statement, so the transport has to work
    // without it.
    const auto transport = chipModuleService().makeStreamTransport(ChipTuneKind::module, path, {});
    QByteArray buffer;
    using Command = ChipStreamCommand;

    // A window plays to its end: contiguous stereo blocks of epoch 0, then the end block.
    auto blocks = chipModuleAsk(*transport, buffer, Command::range(0, 0.5, false).line(), 1 << 30);
    long frames = 0;
    for (const ChipStreamBlock &block : blocks) {
        EXPECT_EQ(block.epoch, 0u);
        EXPECT_EQ(block.channels, 2);
        if (!block.isEnd()) {
            // The position is that of the block's first frame, so it equals the frames received
            // before it divided by the rate. A gap or an overlap between blocks would break this.
            EXPECT_DOUBLE_EQ(block.position, frames / 44100.0);
        }
        frames += block.frames;
    }
    EXPECT_EQ(frames, 22050);
    ASSERT_TRUE(blocks.back().isEnd());
    EXPECT_FALSE(chipModuleSilent(blocks));

    // A loop wraps to the window's start and never ends.
    blocks =
        chipModuleAsk(*transport, buffer,
                      Command::range(0, 0.1, true).line() + Command::seek(1, 0).line(), 3 * 4410);
    // The window of 0.1 s is 4410 frames, exactly one request, so each block starts at the
    // window's beginning again. The seek restarts playback after the end block and raises the
    // epoch, which tells these blocks from earlier ones.
    ASSERT_GE(blocks.size(), 3u);
    for (const ChipStreamBlock &block : blocks) {
        EXPECT_FALSE(block.isEnd());
        EXPECT_EQ(block.epoch, 1u);
        EXPECT_EQ(block.position, 0.0);
    }

    // Seek and song jump with their epochs.
    blocks =
        chipModuleAsk(*transport, buffer,
                      Command::range(0, 3600, false).line() + Command::seek(2, 2.0).line(), 100);
    EXPECT_EQ(blocks.front().epoch, 2u);
    // The tolerance is a little more than one row of 0.12 s, so a seek may land on a row border
    // near the wanted time. The range is far longer than the song and stays in force for the steps
    // below.
    EXPECT_NEAR(blocks.front().position, 2.0, 0.13);
    blocks = chipModuleAsk(*transport, buffer, Command::song(3, 1).line(), 100);
    EXPECT_EQ(blocks.front().epoch, 3u);
    EXPECT_EQ(blocks.front().position, 0.0);

    // Mutes.
    blocks = chipModuleAsk(*transport, buffer, Command::mute({0, 1, 2, 3}).line(), 4410);
    // Exact silence from the first frame on shows that a mute sent before a request already holds
    // for its whole answer. An empty list then lifts all mutes.
    EXPECT_TRUE(chipModuleSilent(blocks));
    blocks = chipModuleAsk(*transport, buffer, Command::mute({}).line(), 4410);
    EXPECT_FALSE(chipModuleSilent(blocks));

    // The song's own end ends a longer window.
    blocks = chipModuleAsk(*transport, buffer, Command::seek(4, 7.5).line(), 1 << 30);
    ASSERT_TRUE(blocks.back().isEnd());
    EXPECT_EQ(blocks.back().epoch, 4u);
    long tail = 0;
    for (const ChipStreamBlock &block : blocks)
        tail += block.frames;
    // From 7.5 s only about 0.18 s of the song are left. One second is a generous limit that still
    // tells the song's end from the window's end at 3600 s.
    EXPECT_LT(tail, 44100);

    // Quit ends the helper and its output.
    transport->send(Command::quit().line());
    char chunk[64];
    // The end block above was read and no request is open, so the next thing to come is the end of
    // the output, which read reports as 0.
    EXPECT_EQ(transport->read(chunk, sizeof chunk), 0);
    transport->shutdown();
}

} // namespace
} // namespace quillo
