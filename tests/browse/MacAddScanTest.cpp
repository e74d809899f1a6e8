/*
 * Covers the first half of an add, from the chosen paths to a verdict for each file. One case
 * probes sounds written in many formats; the others drive the walk that turns files, folders and
 * unpacked archives into an ordered list of items, and the scan that joins walk and probe. The
 * walk goes by names and not by contents, so its files hold no sound. An item is known by its
 * relative path, which leads through the archive when the file lies in an unpacked folder.
 */
#include "browse/MacAddFixture.h"
#include "browse/MacAddService.h"
#include "support/ByteNamedFile.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

using test::SoundSpec;
using test::TestTree;
using Kind = MacAddService::Handling::Kind;

// One row of the probe table, filled by position, so the order of the fields matters. The defaults
// describe an accepted file with no ping-pong loop and no clipping. They are compared too, so a
// stray flag or refusal fails a row.
struct ProbeCase {
    const char *name;
    const char *file;
    SoundSpec spec;
    Kind kind;
    const char *refusal = "";
    bool pingPong = false;
    bool clips = false;
};

// Every verdict of the probe on files written by libsndfile (and two that are no audio).
TEST(MacAddScanTest, ProbeTellsCopyConvertAndRefuse)
{
    TestTree tree;
    const auto spec = [](int format, int rate, int channels, long frames = 4410) {
        SoundSpec s;
        s.format = format;
        s.rate = rate;
        s.channels = channels;
        s.frames = frames;
        return s;
    };
    SoundSpec pingPong = spec(test::kCardWav | 0, 48000, 2);
    pingPong.loop = SoundSpec::Loop{0, 4410, true};
    // The 24 bits alone call for conversion; the forward loop is there to show that the ping-pong
    // flag stays off.
    SoundSpec forwardLoop24 = spec(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1);
    forwardLoop24.loop = SoundSpec::Loop{100, 200, false};
    // A peak of exactly 1.0 does not clip, while the copy made below at 1.01 does. Both are
    // converted, so the flag warns without changing the verdict.
    SoundSpec floatFull = spec(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1);
    floatFull.peak = 1.0F;
    SoundSpec floatOver = floatFull;
    floatOver.peak = 1.01F;
    const std::vector<ProbeCase> cases = {
        {"card format", "a.wav", spec(test::kCardWav, 44100, 2), Kind::copy},
        {"card format mono", "b.wav", spec(test::kCardWav, 44100, 1), Kind::copy},
        {"extensible PCM", "c.wav", spec(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2), Kind::copy},
        {"48 kHz", "d.wav", spec(test::kCardWav, 48000, 2), Kind::convert},
        {"24 bit", "e.wav", spec(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2), Kind::convert},
        {"AIFF", "f.aiff", spec(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2), Kind::convert},
        {"FLAC", "g.flac", spec(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2), Kind::convert},
        {"ping-pong loop", "h.wav", pingPong, Kind::convert, "", true},
        {"forward loop", "i.wav", forwardLoop24, Kind::convert},
        {"float at full scale", "j.wav", floatFull, Kind::convert},
        {"float over full scale", "k.wav", floatOver, Kind::convert, "", false, true},
        {"six channels", "l.wav", spec(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6), Kind::refuse,
         "UNSUPPORTED: >2 CHANNELS"},
        {"no frames", "m.wav", spec(test::kCardWav, 44100, 2, 0), Kind::refuse, "EMPTY FILE"},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.path(QString::fromUtf8(c.file));
        ASSERT_TRUE(test::writeSound(path, c.spec));
        const MacAddService::Probe probe = MacAddService::probe(path);
        EXPECT_EQ(probe.handling.kind, c.kind);
        EXPECT_EQ(probe.handling.refusal, QString::fromUtf8(c.refusal));
        EXPECT_EQ(probe.handling.pingPongLoop, c.pingPong);
        EXPECT_EQ(probe.clipsOverFullScale, c.clips);
        // A copy takes as much room as its source and a refused file none. The estimate for a
        // conversion is checked once, after the loop.
        if (c.kind == Kind::copy) {
            EXPECT_EQ(probe.estimatedBytes, QFile(path).size());
        } else if (c.kind == Kind::refuse) {
            EXPECT_EQ(probe.estimatedBytes, 0);
        }
    }

    // The estimate of a conversion: the frames at 44.1 kHz, 2 bytes a sample, 4096 more.
    const MacAddService::Probe at48 = MacAddService::probe(tree.path("d.wav"));
    // For d.wav, 4410 frames at 48 kHz are 4051.69 at 44.1 kHz, rounded to 4052; two channels of 2
    // bytes make 16208, and with 4096 more the estimate is 20304.
    EXPECT_EQ(at48.estimatedBytes, qint64(std::llround(4410.0 * 44100 / 48000)) * 2 * 2 + 4096);

    // The second entry starts with zero bytes, so its length of 12 is given by hand; a plain C
    // string would end at once. The literal is split after the hex escape because the f that
    // follows would be read as part of it.
    const std::vector<std::pair<const char *, QByteArray>> notAudio = {
        {"text.wav", "this is no sound"},
        {"song.m4a", QByteArray("\0\0\0\x20"
                                "ftypM4A ",
                                12) +
                         QByteArray(64, '\0')},
    };
    for (const auto &[name, bytes] : notAudio) {
        SCOPED_TRACE(name);
        const MacAddService::Probe probe = MacAddService::probe(tree.writeFile(name, bytes));
        EXPECT_EQ(probe.handling, (MacAddService::Handling{Kind::refuse, false,
                                                           QStringLiteral("UNSUPPORTED FORMAT")}));
    }
}

// A file whose folder is not named in UTF-8, found by the walk or chosen itself, is refused
// with the cause.
TEST(MacAddScanTest, ANameThatIsNotUtf8IsRefusedWithTheCause)
{
    TestTree tree;
    const QString root = tree.mkdir("Root");
    SoundSpec spec;
    spec.format = test::kCardWav;
    ASSERT_TRUE(test::writeSound(tree.path("Root/kick.wav"), spec));
    // The sound is written under a plain name and moved afterwards, so the refusal comes from the
    // folder's name and not from the contents.
    const QString file = test::moveToByteNames(tree.path("Root/kick.wav"), "Bad\xff", "kick.wav");
    ASSERT_FALSE(file.isEmpty());
    for (const QString &chosen : {root, file}) {
        SCOPED_TRACE(chosen.toStdString());
        const MacAddService::ScanResult found = MacAddService::scan({chosen}, root, {});
        ASSERT_EQ(found.probed.size(), 1);
        EXPECT_EQ(found.probed.first().first.url, file);
        // The text names the folder, not the file inside it, with U+FFFD in place of the byte that
        // cannot be decoded.
        EXPECT_EQ(
            found.probed.first().second.handling,
            (MacAddService::Handling{Kind::refuse, false,
                                     QStringLiteral("Bad\uFFFD: the name is not valid UTF-8")}));
    }
}

// The walk: audio extensions only, hidden entries and links skipped, Finder order, a later
// chosen file with the same relative path replacing the earlier one, unpacked archives under
// the archive's own path.
TEST(MacAddScanTest, CollectsVisibleAudioFilesInFinderOrder)
{
    TestTree tree;
    const QString root = tree.mkdir("Root");
    for (const char *name :
         {"Take 10.wav", "Take 2.wav", "take 1.WAV", "Kits/808/Kick.aif", "notes.txt",
          ".hidden.wav", ".hiddenFolder/x.wav", "Deep/a/b/c/d/e/f/g/h/i/j.wav"})
        tree.writeFile(QStringLiteral("Root/") + QString::fromUtf8(name), "x");
    tree.writeFile("outside.wav", "outside");
    tree.symlink(tree.path("outside.wav"), "Root/link.wav");
    tree.symlink(tree.path("Root/Kits"), "Root/LinkedKits");
    tree.writeFile("Archives/key/Drums/Snare.wav", "s");
    // Each pair is an archive and the folder it was unpacked to. This archive is reached twice, by
    // the walk of Root and as a choice of its own, yet its file is listed once.
    const QList<MacAddService::Unpacked> unpacked = {
        {tree.path("Root/packs/Drums.zip"), tree.path("Archives/key")}};
    tree.writeFile("Root/packs/Drums.zip", "zip");

    const QList<MacAddService::Item> items =
        MacAddService::collectItems({root, tree.path("Root/packs/Drums.zip")}, root, unpacked);
    QStringList paths;
    for (const MacAddService::Item &item : items)
        paths << item.relativePath;
    // Case is ignored and numbers are compared by value, so take 1 comes before Take 2, and Take
    // 10 is last. The doubled Drums is the archive's name without .zip, followed by the folder
    // inside it.
    EXPECT_EQ(paths, (QStringList{"Deep/a/b/c/d/e/f/g/h/i/j.wav", "Kits/808/Kick.aif",
                                  "packs/Drums/Drums/Snare.wav", "take 1.WAV", "Take 2.wav",
                                  "Take 10.wav"}));
    EXPECT_EQ(items[0].size, 1);
    EXPECT_EQ(items[2].url, tree.path("Archives/key/Drums/Snare.wav"));

    // Chosen directly: a link is skipped, a file outside the root too; the same relative path
    // chosen twice keeps the later file.
    tree.writeFile("Other/Take 2.wav", "other");
    const QList<MacAddService::Item> chosen =
        MacAddService::collectItems({tree.path("Root/link.wav"), tree.path("outside.wav"),
                                     tree.path("Root/Take 2.wav"), tree.path("Root/Take 2.wav")},
                                    root, {});
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].url, tree.path("Root/Take 2.wav"));
    // With the wider root the two files have different relative paths, Root/Take 2.wav and
    // Other/Take 2.wav, so both are kept. A slash at the end of the root is accepted.
    const QList<MacAddService::Item> twins = MacAddService::collectItems(
        {tree.path("Root/Take 2.wav"), tree.path("Other/Take 2.wav")}, tree.root() + "/", {});
    EXPECT_EQ(twins.size(), 2);
}

// Nested archives resolve through unpacked folders, at most eight deep.
TEST(MacAddScanTest, RelativePathsThroughUnpackedArchives)
{
    const QString root = QStringLiteral("/music");
    QList<MacAddService::Unpacked> chain;
    QString source = QStringLiteral("/music/a0.zip");
    // Builds a0.zip unpacked to /tmp/x1, which holds a1.zip unpacked to /tmp/x2, and so on to
    // /tmp/x9. These are paths alone, with nothing on disk.
    for (int i = 1; i <= 9; ++i) {
        const QString folder = QStringLiteral("/tmp/x%1").arg(i);
        chain.append({source, folder});
        source = folder + QStringLiteral("/a%1.zip").arg(i);
    }
    EXPECT_EQ(MacAddService::relativePath("/music/sub/k.wav", root, {}), "sub/k.wav");
    EXPECT_EQ(MacAddService::relativePath("/tmp/x1/k.wav", root, chain), "a0/k.wav");
    EXPECT_EQ(MacAddService::relativePath("/tmp/x2/k.wav", root, chain), "a0/a1/k.wav");
    EXPECT_EQ(MacAddService::relativePath("/tmp/x8/k.wav", root, chain),
              "a0/a1/a2/a3/a4/a5/a6/a7/k.wav");
    // x8 is reached through eight archives, a0 to a7, and resolves; x9 needs a ninth and gets no
    // path.
    EXPECT_EQ(MacAddService::relativePath("/tmp/x9/k.wav", root, chain), std::nullopt);
    // The path starts with the letters of the root but is not below it, so the comparison has to
    // stop at a whole folder name.
    EXPECT_EQ(MacAddService::relativePath("/musical/k.wav", root, {}), std::nullopt);
    EXPECT_EQ(MacAddService::relativePath("/music/../etc/k.wav", root, {}), std::nullopt);
}

// 200 files are probed; 201 are only counted.
TEST(MacAddScanTest, ProbesAtMostTwoHundredFiles)
{
    TestTree tree;
    for (int i = 0; i < 200; ++i)
        test::writeCardWav(tree, QStringLiteral("Many/%1.wav").arg(i), 10);
    const MacAddService::ScanResult two = MacAddService::scan({tree.path("Many")}, tree.root(), {});
    EXPECT_EQ(two.count, 200);
    ASSERT_EQ(two.probed.size(), 200);
    EXPECT_EQ(two.probed[0].second.handling.kind, Kind::copy);
    // By value 199 is the last of 0 to 199; sorted as text, 99.wav would be.
    EXPECT_EQ(two.probed[199].first.relativePath, "Many/199.wav");

    // One file over the limit empties the whole probed list instead of cutting it at 200. The file
    // counts by its extension alone, though it holds no sound.
    tree.writeFile("Many/broken.wav", "no sound");
    const MacAddService::ScanResult more =
        MacAddService::scan({tree.path("Many")}, tree.root(), {});
    EXPECT_EQ(more.count, 201);
    EXPECT_TRUE(more.probed.isEmpty());
}

} // namespace
} // namespace quillo
