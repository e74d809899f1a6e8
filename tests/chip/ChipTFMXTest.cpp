/*
 * Tests TFMX support from file names to sound: finding the sample file, preparing unpacked copies
 * in the cache, describing and rendering tunes through the helper program, and streaming from it.
 * Tunes are built in memory, written into a temporary tree by TfmxRig and handed to
 * ChipTuneService, which prepares a copy and passes that copy to the helper. Sound is judged by
 * counting zero crossings and taking peaks for each stereo channel, with voice 0 on the left and
 * voice 1 on the right. The last test skips files and helper and drives the player code directly
 * with songs built to break it.
 */
#include "audio/ChipStreamParser.h"
#include "chip/ChipFileNames.h"
#include "chip/ChipTuneService.h"
#include "chip/PowerPacker.h"
#include "core/FileOps.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ChipCacheRig.h"
#include "ChipTFMXBuilder.h"
#include "PowerPackerCruncher.h"
#include "TfmxPlayer.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <thread>

namespace quillo {
namespace chiptfmx {
namespace {

using namespace test::tfmxtunes;

ChipTuneService tfmxService()
{
    // The service takes folders to look in, not the program itself, so the file name is cut off
    // the helper's path.
    return ChipTuneService({QFileInfo(QStringLiteral(QUILLO_TFMX_HELPER)).path()});
}

// Gives the tests a view of the two places that must stay tidy: the cache of prepared copies, and
// the temporary folder where rendered files appear. Both lists come from the disk at the moment of
// the call, so they can be compared before and after a step.
struct TfmxRig : test::ChipCacheRig {
    QStringList prepared() const { return entries(QStringLiteral("cache/Quillo/TFMX")); }
    QStringList renders() const
    {
        return entries(QStringLiteral("run/quillo")).filter(QStringLiteral("quillo-tfmx-"));
    }
    // The test tune as "mdat.<name>" and "smpl.<name>" in the tree's folder "tunes".
    QString writeTune(const QString &name, const QByteArray &mdat = tfmxTestTune().mdat(),
                      const QByteArray &smpl = tfmxSquareSamples())
    {
        // Both files share the name after the dot, which is how the song finds its samples.
        tree.writeFile(QStringLiteral("tunes/smpl.") + name, smpl);
        return tree.writeFile(QStringLiteral("tunes/mdat.") + name, mdat);
    }
};

std::vector<float> tfmxChannel(const std::vector<float> &frames, int channel, std::size_t from)
{
    // The frames are interleaved left, right, left, right. With from = 441 and channel 1 the first
    // index is 883, the right sample of frame 441. If from lies past the end the result is empty.
    std::vector<float> samples;
    for (std::size_t i = 2 * from + std::size_t(channel); i < frames.size(); i += 2)
        samples.push_back(frames[i]);
    return samples;
}

// Upward zero crossings per second.
double tfmxFrequency(const std::vector<float> &samples)
{
    if (samples.size() < 2)
        return 0;
    // A wave crosses zero upward once per period, so crossings divided by seconds give its pitch.
    // The rate is fixed at 44100. Silence counts as 0, because a crossing needs a sample below
    // zero first.
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    return crossings * 44100.0 / double(samples.size());
}

QByteArray tfmxRead(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which then fails the comparison with the
    // expected bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

float tfmxPeak(const std::vector<float> &samples)
{
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

// A name counts either by the prefix "mdat." with something after it or by its extension, both in
// any case. A bare "tfx" has no extension, an ".info" file is refused despite its prefix, and a
// sample file is not a tune. The free function and the service must agree on each name.
TEST(ChipTFMXTest, NameRules)
{
    EXPECT_EQ(tfmxExtensions().size(), 11);
    const struct {
        const char *name;
        bool tfmx;
    } cases[] = {
        {"mdat.Turrican", true},  {"MDAT.x.info", false}, {"mdat.", false}, {"song.tfx", true},
        {"smpl.Turrican", false}, {"Tune.MDAT", true},    {"a.hipc", true}, {"b.S7G", true},
        {"mdat.x", true},         {"tune.mod", false},    {"tfx", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTFMXName(QString::fromUtf8(c.name)), c.tfmx);
        EXPECT_EQ(ChipTuneService::isTFMXName(QString::fromUtf8(c.name)), c.tfmx);
    }
}

// A sample file with the song's own name wins over the shared smpl.set, and it is returned as
// spelled on disk. Copies get lower-case names with the colon turned into an underscore. The two
// answers are separate: "song.hip" finds smpl.set but gets no name for a samples copy, while
// "mdat.Lone" finds nothing and still gets "smpl.lone".
TEST(ChipTFMXTest, FindsCompanionsAndNamesCopies)
{
    const struct {
        const char *name;
        const char *song;
        QStringList others;
        const char *companion; // "": none
        const char *songCopy;
        const char *samplesCopy; // "": none
    } cases[] = {
        {"smpl before smpl.set",
         "mdat.Title",
         {"SMPL.Title", "smpl.set"},
         "SMPL.Title",
         "mdat.title",
         "smpl.title"},
        {"only smpl.set", "Title.mdat", {"smpl.set"}, "smpl.set", "title.mdat", "smpl.set"},
        {"tfx and sam", "Song.TFX", {"song.sam", "smpl.set"}, "song.sam", "song.tfx", "song.sam"},
        {"hip with smpl.set", "song.hip", {"smpl.set"}, "smpl.set", "song.hip", ""},
        {"hip alone", "song.hip", {}, "", "song.hip", ""},
        {"no companion", "mdat.Lone", {"smpl.Other"}, "", "mdat.lone", "smpl.lone"},
        {"sanitized",
         "MDAT.My:Song",
         {"SMPL.My:Song"},
         "SMPL.My:Song",
         "mdat.my_song",
         "smpl.my_song"},
        {"sanitized with smpl.set",
         "MDAT.My:Song",
         {"smpl.set"},
         "smpl.set",
         "mdat.my_song",
         "smpl.set"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps a smpl.set of one case from being found by the next.
        test::TestTree tree;
        const QString song = tree.writeFile(QString::fromUtf8(c.song));
        for (const QString &other : c.others)
            tree.writeFile(other);
        const std::optional<QString> companion = ChipTuneService::tfmxSamplesFile(song);
        // Testing the first character tells an empty text from a name, so "" in the table becomes
        // nullopt.
        EXPECT_EQ(companion, *c.companion ? std::optional(tree.path(QString::fromUtf8(c.companion)))
                                          : std::nullopt);
        const TFMXCopyNames names = ChipTuneService::tfmxCopyNames(song);
        EXPECT_EQ(names.song, QString::fromUtf8(c.songCopy));
        EXPECT_EQ(names.samples,
                  *c.samplesCopy ? std::optional(QString::fromUtf8(c.samplesCopy)) : std::nullopt);
    }
}

TEST(ChipTFMXTest, PreparesUnpackedCopiesOnceAndTouchesThemOnReuse)
{
    TfmxRig rig;
    const QByteArray mdat = tfmxTestTune().mdat();
    const QByteArray smpl = QByteArray(64, 'x') + tfmxSquareSamples();
    const struct {
        const char *name;
        QByteArray mdat;
        QByteArray smpl;
    } cases[] = {
        {"Plain", mdat, smpl},
        {"Packed", test::pp::crunch(mdat), test::pp::crunch(smpl)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure that the packed case really starts from packed bytes; otherwise both cases
        // would test the same path.
        ASSERT_EQ(PowerPacker::isPacked(c.mdat), std::string_view(c.name) == "Packed");
        const QString song = rig.writeTune(QString::fromUtf8(c.name), c.mdat, c.smpl);
        const QString target = ChipTuneService::prepareTFMX(song);
        const QString folder = QFileInfo(target).path();
        // The folder name joins the cache keys of song and samples, so another sample file for the
        // same song leads to another folder.
        EXPECT_EQ(QFileInfo(folder).fileName(),
                  ChipTuneService::cacheKey(song) + u'-' +
                      ChipTuneService::cacheKey(*ChipTuneService::tfmxSamplesFile(song)));
        EXPECT_EQ(QFileInfo(target).fileName(),
                  QStringLiteral("mdat.") + QString::fromUtf8(c.name).toLower());
        EXPECT_EQ(tfmxRead(target), mdat);
        EXPECT_EQ(tfmxRead(folder + QStringLiteral("/smpl.") + QString::fromUtf8(c.name).toLower()),
                  smpl);

        // Reuse: the copy stays as it is, the folder's time is now.
        const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        // Puts the folder's time back to 2001. Appending to a file inside does not change the time
        // of its folder, so a recent time further down can only come from the second prepareTFMX.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), old, 0), 0);
        QFile extra(target);
        ASSERT_TRUE(extra.open(QIODevice::Append));
        // The extra byte marks this very copy: had the second call written the file anew, the size
        // would be back at that of mdat.
        extra.write("!");
        extra.close();
        EXPECT_EQ(ChipTuneService::prepareTFMX(song), target);
        EXPECT_EQ(QFileInfo(target).size(), mdat.size() + 1);
        EXPECT_GT(QFileInfo(folder).lastModified(), QDateTime::currentDateTime().addSecs(-60));
    }
    // Copies in the making carry ".partial-" in their names; none may remain, and the two songs
    // leave one folder each.
    EXPECT_EQ(rig.prepared().filter(QStringLiteral(".partial-")), QStringList());
    EXPECT_EQ(rig.prepared().size(), 2);
}

TEST(ChipTFMXTest, RefusesFilesAboveSixteenMiBAndDamagedPacking)
{
    TfmxRig rig;
    // The limit itself is still accepted and one byte more is refused, for the song as well as for
    // its samples.
    const qint64 largest = ChipTuneService::kLargestTFMXFile;
    const struct {
        const char *name;
        qint64 songSize;
        qint64 samplesSize;
        // The length of 14 is given because the bytes contain zeros, and a QByteArray made from a
        // plain C string would end at the first of them.
        QByteArray samples;  // instead of a size
        const char *message; // "": prepared
    } cases[] = {
        {"song of 16 MiB", largest, 32, {}, ""},
        {"song of 16 MiB + 1", largest + 1, 32, {}, "FILE TOO LARGE"},
        {"samples of 16 MiB + 1", 1024, largest + 1, {}, "FILE TOO LARGE"},
        {"damaged packing", 1024, 0, QByteArray("PP20\x09\x09\x09\x09\xff\xff\x00\x00\x00\x00", 14),
         "THIS POWERPACKER FILE IS DAMAGED"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name).replace(u' ', u'_');
        const QString song =
            rig.tree.writeFileOfSize(QStringLiteral("big/mdat.") + name, c.songSize);
        if (c.samples.isEmpty())
            rig.tree.writeFileOfSize(QStringLiteral("big/smpl.") + name, c.samplesSize);
        else
            rig.tree.writeFile(QStringLiteral("big/smpl.") + name, c.samples);
        try {
            const QString target = ChipTuneService::prepareTFMX(song);
            // Reached when nothing was thrown, so a case that expects a refusal fails here by its
            // non-empty message.
            EXPECT_STREQ(c.message, "");
            EXPECT_EQ(QFileInfo(target).size(), c.songSize);
            // Clears the accepted copy away, so the check for an empty cache below holds after
            // success and refusal alike.
            ChipTuneService::removeItemQuietly(QFileInfo(target).path());
        } catch (const UserFacingError &failure) {
            EXPECT_EQ(failure.text(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(rig.prepared(), QStringList());
    }
}

TEST(ChipTFMXTest, ConcurrentPreparationsReturnTheOneFolder)
{
    TfmxRig rig;
    const QString song = rig.writeTune(QStringLiteral("Race"));
    // Sized before the threads start, so each thread writes to an element of its own and nothing
    // moves in memory; no lock is needed.
    std::vector<QString> results(6);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop goes on changing its own while the threads
    // run.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = ChipTuneService::prepareTFMX(song); });
    for (std::thread &thread : threads)
        thread.join();
    for (const QString &result : results)
        EXPECT_EQ(result, results.front());
    EXPECT_TRUE(QFileInfo(results.front()).isFile());
    // One entry in all means that the threads which came too late left no partial folder behind
    // either.
    EXPECT_EQ(rig.prepared().size(), 1) << rig.prepared().join(u' ').toStdString();
}

TEST(ChipTFMXTest, AFolderThatLostItsSongFileIsMadeAgain)
{
    TfmxRig rig;
    const QString song = rig.writeTune(QStringLiteral("Lost"));
    const QString target = ChipTuneService::prepareTFMX(song);
    // The folder itself stays in place, so a cache that looked for the folder alone would hand out
    // a path to a missing file.
    ASSERT_TRUE(QFile::remove(target));
    EXPECT_EQ(ChipTuneService::prepareTFMX(song), target);
    EXPECT_EQ(QFileInfo(target).size(), tfmxTestTune().mdat().size());
    EXPECT_EQ(rig.prepared().size(), 1);
}

TEST(ChipTFMXTest, ArgumentsFollowTheRequest)
{
    TfmxRig rig;
    const QString song = rig.writeTune(QStringLiteral("Args"));
    // The expected arguments name the prepared copy and not the song that was passed in, because
    // the copy is what the helper reads.
    const QString prepared = ChipTuneService::prepareTFMX(song);
    EXPECT_EQ(ChipTuneService::tfmxInfoArguments(song),
              QStringList({QStringLiteral("info"), prepared}));
    const struct {
        const char *name;
        // A request holds the song, the start, the length and the muted voices. The second case
        // shows the limits: a start of -1 becomes 0, and a length of 1000 seconds is cut to 300.
        // The third raises song 0 to 1.
        TFMXRenderRequest request;
        QStringList tail; // start ... song
    } cases[] = {
        {"nothing muted", {1, 2.5, 10, {}}, {"2.500", "10.000", "44100", "-", "--song", "1"}},
        {"muted voices sorted",
         {3, -1, 1000, {3, 0, 2}},
         {"0.000", "300.000", "44100", "0,2,3", "--song", "3"}},
        {"song at least 1", {0, 0, 1, {1}}, {"0.000", "1.000", "44100", "1", "--song", "1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChipTuneService::tfmxRenderArguments(song, QStringLiteral("/o.wav"), c.request),
                  QStringList({QStringLiteral("render"), prepared, QStringLiteral("/o.wav")}) +
                      c.tail);
    }
}

TEST(ChipTFMXTest, DecodesFactsAndRefusesAnythingElse)
{
    // The two raw strings join into one JSON text. The unknown key "extra" must not disturb the
    // decoding, while a missing key or a value of the wrong type is refused.
    const QByteArray good =
        R"({"format":"tfmx15","formatName":"TFMX 1.5","name":"N","songs":2,"voices":4,)"
        R"("durations":[6000,3000],"extra":true})";
    EXPECT_EQ(ChipTuneService::decodeTFMXInfo(good),
              (TFMXInfo{"tfmx15", "TFMX 1.5", "N", 2, 4, {6000, 3000}}));
    const struct {
        const char *name;
        QByteArray json;
    } cases[] = {
        {"empty", ""},
        {"no durations", R"({"format":"a","formatName":"b","name":"c","songs":1,"voices":4})"},
        {"songs not integral",
         R"({"format":"a","formatName":"b","name":"c","songs":1.5,"voices":4,"durations":[]})"},
        {"a duration as text",
         R"({"format":"a","formatName":"b","name":"c","songs":1,"voices":4,"durations":["1"]})"},
        {"name as number",
         R"({"format":"a","formatName":"b","name":3,"songs":1,"voices":4,"durations":[]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ChipTuneService::decodeTFMXInfo(c.json);
            ADD_FAILURE() << "decoded";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("NOT A TFMX TUNE QUILLO CAN READ"));
        }
    }
}

TEST(ChipTFMXTest, HelperDescribesTunesAndRefusesOtherFormats)
{
    TfmxRig rig;
    // Holds the same music in the newer layout, so format and name differ in the result but songs
    // and durations do not.
    TfmxBuilder pro = tfmxTestTune();
    pro.pro = true;
    TfmxBuilder untitled = tfmxTestTune();
    untitled.text.clear();
    const struct {
        const char *name;
        QByteArray mdat;
        TFMXInfo info;
    } cases[] = {
        {"Old",
         tfmxTestTune().mdat(),
         {"tfmx15", "TFMX 1.5", "Quillo test tune", 2, 4, {6000, 3000}}},
        {"Packed",
         test::pp::crunch(tfmxTestTune().mdat()),
         {"tfmx15", "TFMX 1.5", "Quillo test tune", 2, 4, {6000, 3000}}},
        {"Pro", pro.mdat(), {"tfmxpro", "TFMX Pro", "Quillo test tune", 2, 4, {6000, 3000}}},
        {"Untitled", untitled.mdat(), {"tfmx15", "TFMX 1.5", "untitled", 2, 4, {6000, 3000}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tfmxService().tfmxInfo(rig.writeTune(QString::fromUtf8(c.name), c.mdat)), c.info);
    }

    TfmxBuilder seven = tfmxTestTune();
    seven.signature = "TFMX-7V   ";
    TfmxBuilder noSongs = tfmxTestTune();
    // The first step, 5, lies after the last, 1, so the entry describes no song and the tune is
    // left with none.
    noSongs.songs = {{5, 1, 5}};
    TfmxBuilder timeshare = tfmxTestTune();
    // Command 3 goes in front of the first step, where song 1 begins, so it is met as soon as that
    // song is followed. The signature stays that of an ordinary tune, so the refusal has to come
    // from the steps.
    timeshare.steps.insert(timeshare.steps.begin(), tfmxCommand(3));
    const struct {
        const char *name;
        QByteArray mdat;
        const char *message;
    } refusals[] = {
        {"seven", seven.mdat(), "7-VOICE TFMX IS NOT SUPPORTED"},
        {"timeshare", timeshare.mdat(), "7-VOICE TFMX IS NOT SUPPORTED"},
        {"hippel", QByteArray(64, '\x60') + "TFMX" + QByteArray(600, '\0'),
         "THIS TFMX FORMAT IS NOT SUPPORTED"},
        {"coso", "COSO" + QByteArray(600, '\0'), "THIS TFMX FORMAT IS NOT SUPPORTED"},
        {"short", tfmxTestTune().mdat().left(0x1FF), "NOT A TFMX TUNE QUILLO CAN READ"},
        {"no songs", noSongs.mdat(), "NOT A TFMX TUNE QUILLO CAN READ"},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        try {
            tfmxService().tfmxInfo(rig.writeTune(QString::fromUtf8(c.name), c.mdat));
            ADD_FAILURE() << "described";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(ChipTFMXTest, RendersExactLengthsWithMutedVoicesSilent)
{
    TfmxRig rig;
    const QString song = rig.writeTune(QStringLiteral("Render"));
    const struct {
        const char *name;
        TFMXRenderRequest request;
        // Muting voice 0 silences the left side and voice 1 the right. The tune has nothing on
        // voice 2, so muting it changes nothing. The last case starts at 6.5 s, after song 1 has
        // stopped at 6 s, and must still deliver half a second of silence.
        double leftHz; // 0: silence
        double rightHz;
    } cases[] = {
        {"song 1", {1, 0, 1, {}}, kTfmxSong1Hz, kTfmxSong1Hz},
        {"voice 0 muted", {1, 0.5, 0.75, {0}}, 0, kTfmxSong1Hz},
        {"voices 1 and 2 muted", {1, 0, 0.5, {1, 2}}, kTfmxSong1Hz, 0},
        {"song 2", {2, 1, 1.25, {}}, kTfmxSong2Hz, kTfmxSong2Hz},
        {"after the stop", {1, 6.5, 0.5, {}}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = tfmxService().renderTFMX(song, c.request);
        EXPECT_EQ(QFileInfo(output).path(), FileOps::privateTemporaryFolder());
        EXPECT_TRUE(QFileInfo(output).fileName().startsWith(QStringLiteral("quillo-tfmx-")));
        const test::SoundFileContents sound = test::readSoundFile(output);
        // Removed as soon as it is read, so the list after the loop shows just what the service
        // itself left behind.
        QFile::remove(output);
        EXPECT_EQ(sound.rate, 44100);
        EXPECT_EQ(sound.channels, 2);
        // The length is exact to the frame: 0.75 s must give 33075 frames.
        EXPECT_EQ(sound.frames(), std::lround(c.request.length * 44100));
        const double hz[] = {c.leftHz, c.rightHz};
        for (int channel = 0; channel < 2; ++channel) {
            // Skips the first 441 frames, 10 ms, so the start of the sound does not enter the
            // measurement.
            const std::vector<float> samples = tfmxChannel(sound.samples, channel, 441);
            if (hz[channel] > 0) {
                // Counting crossings ignores loudness, so the peak check makes sure that there is
                // a real tone to count.
                EXPECT_GT(tfmxPeak(samples), 0.2f) << channel;
                EXPECT_NEAR(tfmxFrequency(samples), hz[channel], 0.03 * hz[channel]) << channel;
            } else {
                // Silence means exactly zero here; a faint rest of a muted voice would fail.
                EXPECT_EQ(tfmxPeak(samples), 0.0f) << channel;
            }
        }
    }
    EXPECT_EQ(rig.renders(), QStringList());
}

TEST(ChipTFMXTest, FailedRendersLeaveNoFile)
{
    TfmxRig rig;
    const QString song = rig.writeTune(QStringLiteral("Fails"));
    const QString lone =
        rig.tree.writeFile(QStringLiteral("alone/mdat.Alone"), tfmxTestTune().mdat());
    const struct {
        const char *name;
        // Three states matter: a null pointer keeps the real helper, an empty text gives a folder
        // without any helper, and other text becomes a shell script. In a script "$3" is the
        // output path, third after "render" and the prepared song, so "half" lands where the
        // finished sound should be. With exec, sleep takes the place of the shell, so there is one
        // process to end and no child left over.
        const char *script; // of a stand-in quillo-tfmx; none: the real one
        // A reference, so song and lone must outlive the table; both are declared above it.
        const QString &path;
        double length;
        const char *message;
    } cases[] = {
        {"no sample file", nullptr, lone, 1, "THE SAMPLE FILE OF THIS TUNE IS MISSING"},
        {"a helper that stops halfway", "printf half > \"$3\"; echo 'DISK FULL' >&2; exit 1", song,
         1, "DISK FULL"},
        {"a helper that takes too long", "printf half > \"$3\"; exec sleep 30", song, -9.5,
         "TOOK TOO LONG"},
        {"a helper that writes nothing", "exit 0", song, 1, "THE TUNE DID NOT PLAY"},
        {"no helper", "", song, 1, "QUILLO-TFMX IS MISSING FROM THE APP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipTuneService chips = tfmxService();
        if (c.script) {
            const QString folder = rig.tree.mkdir(QString::fromUtf8(c.name));
            chips = ChipTuneService({folder});
            if (*c.script) {
                const QString helper =
                    rig.tree.writeFile(QString::fromUtf8(c.name) + QStringLiteral("/quillo-tfmx"),
                                       QByteArray("#!/bin/sh\n") + c.script + "\n");
                // The system needs the execute bit to start the script, and the shell has to read
                // it.
                QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner);
            }
        }
        try {
            // Should a case render after all, its file is removed here and does not also fail the
            // check for leftovers.
            QFile::remove(chips.renderTFMX(c.path, {1, 0, c.length, {}}));
            ADD_FAILURE() << "rendered";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(rig.renders(), QStringList());
        // Without a helper, streaming must fail as soon as the transport is made, with the same
        // message as a render.
        if (c.script && !*c.script) {
            try {
                chips.makeStreamTransport(c.path, std::nullopt);
                ADD_FAILURE() << "streamed";
            } catch (const ChipTuneService::Failure &failure) {
                EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
            }
        }
    }
}

// Sends `commands`, then asks for `frames` frames; returns the blocks until that many or an end.
std::vector<ChipStreamBlock> tfmxAsk(ChipStreamTransport &transport, QByteArray &buffer,
                                     const QByteArray &commands, long frames)
{
    // The commands may be empty, which simply goes on with the stream as it stands.
    transport.send(commands);
    std::vector<ChipStreamBlock> blocks;
    long got = 0;
    long asked = 0;
    char chunk[65536];
    while (got < frames) {
        // Asks again once all requested frames have come, in portions of at most 11025. For 16384
        // frames that makes 11025 and then 5359, so nothing beyond the wanted number is requested
        // and no surplus waits in the pipe for the next call.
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
        // One read may end inside a block; the rest stays in the caller's buffer, which must
        // therefore be the same for all calls on one transport.
        for (ChipStreamBlock &block :
             ChipStreamParser::parse(QByteArrayView(chunk, read), buffer)) {
            got += block.frames;
            // Taken before the block is moved into the list, because it must not be judged
            // afterwards.
            const bool end = block.isEnd();
            blocks.push_back(std::move(block));
            if (end)
                return blocks;
        }
    }
    return blocks;
}

std::vector<float> tfmxSamplesOf(const std::vector<ChipStreamBlock> &blocks)
{
    std::vector<float> samples;
    for (const ChipStreamBlock &block : blocks)
        samples.insert(samples.end(), block.samples.begin(), block.samples.end());
    return samples;
}

long tfmxFrames(const std::vector<ChipStreamBlock> &blocks)
{
    long frames = 0;
    for (const ChipStreamBlock &block : blocks)
        frames += block.frames;
    return frames;
}

TEST(ChipTFMXTest, StreamsAnswerEachCommand)
{
    TfmxRig rig;
    const QString path = rig.writeTune(QStringLiteral("Stream"));
    const auto transport = tfmxService().makeStreamTransport(path, std::nullopt);
    QByteArray buffer;
    using Command = ChipStreamCommand;

    // A window plays to its end: contiguous stereo blocks of epoch 0, then the end block.
    auto blocks = tfmxAsk(*transport, buffer, Command::range(0, 0.5, false).line(), 16384);
    // Half a second has 22050 frames. The first call took 16384 of them, so this one gets the
    // remaining 5666 and then stops at the end block, short of what it asked for.
    const auto rest = tfmxAsk(*transport, buffer, {}, 16384);
    blocks.insert(blocks.end(), rest.begin(), rest.end());
    long frames = 0;
    for (const ChipStreamBlock &block : blocks) {
        EXPECT_EQ(block.epoch, 0u);
        if (!block.isEnd()) {
            EXPECT_EQ(block.channels, 2);
            // The position follows from the frames counted so far, so a gap or an overlap between
            // blocks shows up here. The end block is left out, as its position is a marker and not
            // a time.
            EXPECT_DOUBLE_EQ(block.position, frames / 44100.0);
        }
        frames += block.frames;
    }
    EXPECT_EQ(frames, 22050);
    ASSERT_TRUE(blocks.back().isEnd());

    // The cases build on each other and must stay in this order. Each takes 11025 frames, a
    // quarter of a second, so from the start of song 2 the positions run 0, 0.25, 0.5, 0.75 and
    // 1.0. Seek and song commands carry a new epoch; mute keeps the old one. Song 9 does not
    // exist, so the epoch moves to 4 while song 2 plays on.
    const struct {
        const char *name;
        QByteArray commands;
        quint32 epoch;
        double position;
        double leftHz; // 0: silence
        double rightHz;
    } cases[] = {
        {"song 1 from its start", Command::range(0, 60, false).line() + Command::seek(1, 0).line(),
         1, 0, kTfmxSong1Hz, kTfmxSong1Hz},
        {"a seek", Command::seek(2, 1.5).line(), 2, 1.5, kTfmxSong1Hz, kTfmxSong1Hz},
        {"song 2, from its start", Command::song(3, 2).line(), 3, 0, kTfmxSong2Hz, kTfmxSong2Hz},
        {"a song beyond the last is ignored", Command::song(4, 9).line(), 4, 0.25, kTfmxSong2Hz,
         kTfmxSong2Hz},
        {"voice 0 muted", Command::mute({0}).line(), 4, 0.5, 0, kTfmxSong2Hz},
        {"every voice muted", Command::mute({0, 1, 2, 3}).line(), 4, 0.75, 0, 0},
        {"every voice again", Command::mute({}).line(), 4, 1.0, kTfmxSong2Hz, kTfmxSong2Hz},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        blocks = tfmxAsk(*transport, buffer, c.commands, 11025);
        ASSERT_FALSE(blocks.empty());
        // The very first block after a command must carry the new epoch: tfmxAsk has already taken
        // all frames it asked for, so none from before can come first.
        EXPECT_EQ(blocks.front().epoch, c.epoch);
        EXPECT_NEAR(blocks.front().position, c.position, 0.001);
        const std::vector<float> samples = tfmxSamplesOf(blocks);
        const double hz[] = {c.leftHz, c.rightHz};
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float> one = tfmxChannel(samples, channel, 441);
            if (hz[channel] > 0) {
                // After the skipped start 10584 samples remain, 0.24 s, where one crossing more or
                // less shifts the result by about 4.2 Hz. The 3 % allow 7.8 Hz at 259 Hz, so a
                // crossing lost at the edge does no harm.
                EXPECT_NEAR(tfmxFrequency(one), hz[channel], 0.03 * hz[channel]) << channel;
            } else {
                EXPECT_EQ(tfmxPeak(one), 0.0f) << channel;
            }
        }
    }

    // Song 2 repeats after 3 s: the stream ends there.
    blocks = tfmxAsk(*transport, buffer, Command::seek(5, 2.9).line(), 11025);
    ASSERT_TRUE(blocks.back().isEnd());
    // From 2.9 s to 3 s there are 4410 frames, although 11025 were asked for.
    EXPECT_EQ(tfmxFrames(blocks), 4410);

    // A looping window starts over at its start.
    blocks = tfmxAsk(*transport, buffer,
                     Command::range(1, 1.1, true).line() + Command::seek(6, 1.05).line(), 6615);
    ASSERT_FALSE(blocks.empty());
    // From 1.05 s to the end of the window are 2205 frames, and one full pass from 1.0 s has 4410,
    // together 6615. No end block may cut this short.
    EXPECT_EQ(tfmxFrames(blocks), 6615);
    // Holds only if a block begins at the start of the window, so the jump back has to start a new
    // block.
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const ChipStreamBlock &block) {
        return std::abs(block.position - 1.0) < 0.001;
    }));

    // Quit ends the helper and its output.
    transport->send(Command::quit().line());
    char chunk[64];
    // Zero means the end of the output, and also that no bytes were left over from the requests
    // before.
    EXPECT_EQ(transport->read(chunk, sizeof chunk), 0);
    transport->shutdown();
}

TEST(ChipTFMXTest, HostileSongsStayWithinTheirBounds)
{
    // One sound of 32 equal bytes, shared by the players of all cases and never changed.
    const auto samples = std::make_shared<const std::vector<std::int8_t>>(32, std::int8_t(90));
    const auto base = [] { return tfmxTestTune(); };
    struct Case {
        const char *name;
        TfmxBuilder tune;
        long long songMilliseconds; // of song 1
    };
    std::vector<Case> cases;
    {
        TfmxBuilder tune = base();
        tune.patterns[0] = tfmxEntry(0xF2, 0, 0); // jumps to itself without waiting
        cases.push_back({"a pattern that never waits stops", tune, 0});
    }
    {
        // Unlike the case before, this loop waits in each round, so time passes and the song goes
        // on. Its length comes out as 1'200'000 ms, 20 minutes, although the pattern has no end.
        TfmxBuilder tune = base();
        tune.patterns[0] = tfmxNote(24, 0, 3) + tfmxEntry(0xF1, 0, 0); // loops for ever
        cases.push_back({"a pattern that never ends", tune, 1'200'000});
    }
    {
        // The pattern is untouched, so the song still lasts 50 rows of 6 frames at 50 Hz, 6000 ms;
        // a macro has no say in the length.
        TfmxBuilder tune = base();
        tune.macros[0] = tfmxEntry(0x05, 0, 0) + tfmxEntry(0x06, 0, 0); // macro loops
        cases.push_back({"a macro that never waits", tune, 6000});
    }
    {
        TfmxBuilder tune = base();
        tune.steps[0] = tfmxCommand(1, 0, 0); // the trackstep loops to itself
        cases.push_back({"a trackstep loop to itself", tune, 0});
    }
    {
        // The note sounds for its own row and 2 more, 3 × 6 frames of 20 ms, which gives the 360
        // ms. The entry after it points far outside the file and must not add any time.
        TfmxBuilder tune = base();
        tune.patterns[0] = tfmxNote(24, 0, 2) + tfmxEntry(0xF2, 0x7F, 0xFFFF) +
                           tfmxEntry(0x80, 0x7F, 0xFF, 1) + tfmxEntry(0xF8, 0x50, 0x1234);
        tune.macros[0] = tfmxEntry(0x02, 0xFF, 0xFFFF) + tfmxEntry(0x03, 0, 0) +
                         tfmxEntry(0x01, 0, 0) + tfmxEntry(0x17, 0, 1) + tfmxEntry(0x06, 0x7F, 9);
        cases.push_back({"pointers past the file", tune, 360});
    }
    {
        TfmxBuilder tune = base();
        tune.songs = {{0, 1, 0xFFFF}};
        tune.patterns[0] = tfmxNote(63, 3, 0) + tfmxEntry(0xC0 | 63, 0, 0xF2, 255) +
                           tfmxEntry(0xF6, 255, 2, 127) + tfmxEntry(0xF7, 1, 2, 255) +
                           tfmxEntry(0xFA, 0, 0, 255) + tfmxEntry(0xF0, 0, 0);
        cases.push_back({"extreme values", tune, 30});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray mdat = c.tune.mdat();
        // The copy turns the chars of the QByteArray into unsigned bytes, so values from 0x80 up
        // arrive as 128 to 255.
        const auto module = tfmx::parseModule(std::vector<std::uint8_t>(mdat.begin(), mdat.end()));
        EXPECT_EQ(tfmx::songMilliseconds(*module, 1), c.songMilliseconds);
        tfmx::TfmxPlayer player(module, samples, 44100, 1);
        // Filled with 2.0, outside the allowed range, so a sample that render did not write fails
        // the peak check below.
        std::vector<float> frames(2 * 44100, 2.0f);
        // A full second must come back even from songs of length 0, and the call has to return at
        // all, which an endless loop in a pattern, macro or trackstep would prevent.
        EXPECT_EQ(player.render(frames.data(), 44100, false), 44100);
        EXPECT_LE(tfmxPeak(frames), 1.0f);
    }
}

} // namespace
} // namespace chiptfmx
} // namespace quillo
