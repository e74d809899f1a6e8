/*
 * Checks how a sound name leads to a theme file, how that file is decoded into float samples, and
 * which outcome the player reports. SoundThemeTest points the XDG data variables at folders of a
 * temporary tree, and its tests write the sound files they look up. The tone that writeTone()
 * stores comes from sampleAt(), which the decoding test calls again for the expected values. Tests
 * that need the installed freedesktop theme skip where it is missing.
 */
#include "platform/ThemeSoundPlayer.h"

#include "platform/AudioOutput.h"
#include "platform/DecodedSound.h"
#include "platform/SoundTheme.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <sndfile.h>

namespace quillo {
namespace {

constexpr int kRate = 22050;
// 22050 frames per second for 0.1 s give 2205 frames.
constexpr int kFrames = 2205; // 0.1 s

// The second channel is the first one inverted, so swapped or mixed channels show up in a
// comparison. Frame 100 gives 0.5 * sin(5.0), about -0.48, on channel 0 and +0.48 on channel 1;
// frame 0 is zero on both.
float sampleAt(int frame, int channel)
{
    return 0.5f * std::sin(static_cast<float>(frame) * 0.05f) * (channel == 0 ? 1.0f : -1.0f);
}

// Writes a stereo 16-bit WAV of a short tone with libsndfile.
void writeTone(const QString &path)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Samples are interleaved: frame f lies at 2f and 2f + 1, so 2205 frames take 4410 floats.
    std::vector<float> samples;
    for (int frame = 0; frame < kFrames; ++frame) {
        samples.push_back(sampleAt(frame, 0));
        samples.push_back(sampleAt(frame, 1));
    }
    // sf_writef_float() counts in frames, not in single samples, hence kFrames both as the length
    // and as the expected result.
    EXPECT_EQ(sf_writef_float(file, samples.data(), kFrames), kFrames);
    sf_close(file);
}

// A sound theme of the test's own in a temporary data folder, and an empty home data folder.
class SoundThemeTest : public ::testing::Test
{
protected:
    QString themeFile(const QString &base, const QString &name)
    {
        return m_tree.path(base + QLatin1String("/sounds/freedesktop/stereo/") + name);
    }

    // The tree must be declared before the two variables, whose initialisers make folders in it;
    // members are initialised in the order of declaration.
    test::TestTree m_tree;
    test::ScopedEnv m_home{"XDG_DATA_HOME", m_tree.mkdir(QStringLiteral("home")).toUtf8()};
    // A colon separates the folders and their order is the search order, so "first" is asked
    // before "second".
    test::ScopedEnv m_dirs{"XDG_DATA_DIRS", (m_tree.mkdir(QStringLiteral("first")) + ":" +
                                             m_tree.mkdir(QStringLiteral("second")))
                                                .toUtf8()};
};

TEST(SoundThemeNamesTest, ClassicAlertNamesMapToThemeSounds)
{
    EXPECT_EQ(SoundTheme::themeName(QStringLiteral("Glass")), QStringLiteral("complete"));
    EXPECT_EQ(SoundTheme::themeName(QStringLiteral("Basso")), QStringLiteral("dialog-error"));
    // A name that is already a theme name comes back unchanged.
    EXPECT_EQ(SoundTheme::themeName(QStringLiteral("bell")), QStringLiteral("bell"));
    // Every classic name names a sound of the installed theme.
    if (!QFile::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/complete.oga")))
        GTEST_SKIP() << "the freedesktop sound theme is not installed";
    // Points the lookup at the folder that was just checked, whatever the environment of the
    // machine says.
    const test::ScopedEnv dirs("XDG_DATA_DIRS", QByteArray("/usr/share"));
    for (const char *name : {"Basso", "Blow", "Bottle", "Frog", "Funk", "Glass", "Hero", "Morse",
                             "Ping", "Pop", "Purr", "Sosumi", "Submarine", "Tink"}) {
        EXPECT_TRUE(SoundTheme::find(QString::fromLatin1(name))) << name;
    }
}

TEST_F(SoundThemeTest, FindsTheSoundInTheFirstDataFolderThatHasIt)
{
    m_tree.writeFile(QStringLiteral("second/sounds/freedesktop/stereo/complete.oga"));
    m_tree.writeFile(QStringLiteral("second/sounds/freedesktop/stereo/bell.wav"));
    m_tree.writeFile(QStringLiteral("first/sounds/freedesktop/stereo/bell.ogg"));
    m_tree.writeFile(QStringLiteral("home/sounds/freedesktop/stereo/message.wav"));
    m_tree.writeFile(QStringLiteral("first/sounds/freedesktop/stereo/message.oga"));

    // "Glass" stands for "complete", which neither "home" nor "first" holds, so the search goes on
    // to "second".
    EXPECT_EQ(SoundTheme::find(QStringLiteral("Glass")), themeFile("second", "complete.oga"));
    EXPECT_EQ(SoundTheme::find(QStringLiteral("complete")), themeFile("second", "complete.oga"));
    // Both data folders hold a bell; the earlier folder decides, although the two files have
    // different suffixes.
    EXPECT_EQ(SoundTheme::find(QStringLiteral("Ping")), themeFile("first", "bell.ogg"));
    // The home data folder comes before those in XDG_DATA_DIRS, so its .wav is taken over the .oga
    // in "first".
    EXPECT_EQ(SoundTheme::find(QStringLiteral("message")), themeFile("home", "message.wav"));
}

TEST_F(SoundThemeTest, NamesThatNameNoSoundFindNothing)
{
    m_tree.writeFile(QStringLiteral("first/sounds/freedesktop/stereo/complete.oga"));
    m_tree.writeFile(QStringLiteral("first/sounds/secret.oga"));
    // "Hero" is a known classic name, but this tree has no file for its theme sound.
    // "complete.oga" does exist as a file, yet a name has to come without its suffix.
    for (const char *name :
         {"Hero", "NoSuchSound", "", "../secret", "stereo/complete", ".complete", "complete.oga"}) {
        EXPECT_FALSE(SoundTheme::find(QString::fromLatin1(name))) << name;
    }
}

TEST_F(SoundThemeTest, DecodesAWavFromTheTheme)
{
    const QString path = themeFile("first", "complete.wav");
    // libsndfile creates the file but not the folders above it, so they must exist before
    // writeTone() runs.
    m_tree.mkdir(QStringLiteral("first/sounds/freedesktop/stereo"));
    writeTone(path);
    ASSERT_EQ(SoundTheme::find(QStringLiteral("Glass")), path);

    QString whyNot;
    const std::optional<DecodedSound> sound = DecodedSound::read(path, &whyNot);
    ASSERT_TRUE(sound) << whyNot.toStdString();
    EXPECT_EQ(sound->sampleRate, kRate);
    EXPECT_EQ(sound->channels, 2);
    // Fatal on a mismatch, because the loop below indexes the samples by frame number, up to 2 *
    // 2204 + 1 = 4409.
    ASSERT_EQ(sound->frames(), kFrames);
    for (int frame : {0, 100, kFrames - 1}) {
        // Storing a sample in 16 bits shifts it by about 1/32768, far below the tolerance of
        // 0.001, while an inverted channel would be off by about 0.96 at frame 100.
        EXPECT_NEAR(sound->samples[static_cast<size_t>(frame * 2)], sampleAt(frame, 0), 1e-3);
        EXPECT_NEAR(sound->samples[static_cast<size_t>(frame * 2 + 1)], sampleAt(frame, 1), 1e-3);
    }
}

TEST(DecodedSoundTest, DecodesTheInstalledOggVorbisSound)
{
    const QString path = QStringLiteral("/usr/share/sounds/freedesktop/stereo/complete.oga");
    if (!QFile::exists(path))
        GTEST_SKIP() << "the freedesktop sound theme is not installed";
    QString whyNot;
    const std::optional<DecodedSound> sound = DecodedSound::read(path, &whyNot);
    ASSERT_TRUE(sound) << whyNot.toStdString();
    EXPECT_GT(sound->sampleRate, 0);
    EXPECT_GE(sound->channels, 1);
    // A tenth of the sample rate is 0.1 s of sound: at 44100 Hz there must be more than 4410
    // frames.
    EXPECT_GT(sound->frames(), sound->sampleRate / 10);
    // Compares magnitudes, so a negative peak counts as much as a positive one. The bounds below
    // then rule out silence and samples beyond full scale.
    const auto loudest =
        std::max_element(sound->samples.cbegin(), sound->samples.cend(),
                         [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 0.01f);
    EXPECT_LE(std::abs(*loudest), 1.0f);
}

TEST_F(SoundThemeTest, PlayerOutcomes)
{
    m_tree.mkdir(QStringLiteral("first/sounds/freedesktop/stereo"));
    writeTone(themeFile("first", "complete.wav"));
    // "Ping" leads to this bell file. It is found but cannot be decoded, which must be told apart
    // from a name without a file.
    m_tree.writeFile(QStringLiteral("first/sounds/freedesktop/stereo/bell.wav"),
                     QByteArray("not a sound"));

    ThemeSoundPlayer player;
    EXPECT_EQ(player.playNow(QStringLiteral("NoSuchSound")), ThemeSoundPlayer::Outcome::noSound);
    EXPECT_EQ(player.playNow(QStringLiteral("Ping")), ThemeSoundPlayer::Outcome::unreadable);
    // Whether this machine has an output device decides; the sound itself was found and read.
    const ThemeSoundPlayer::Outcome outcome = player.playNow(QStringLiteral("Glass"));
    EXPECT_TRUE(outcome == ThemeSoundPlayer::Outcome::played ||
                outcome == ThemeSoundPlayer::Outcome::noOutput);

    // Queued sounds are dropped or cut short when the player goes; it does not hang.
    player.play(QStringLiteral("Glass"));
    player.play(QStringLiteral("NoSuchSound"));
}

TEST(AudioOutputTest, EmptySoundIsNotPlayed)
{
    QString whyNot;
    // A default DecodedSound holds no frames. The refusal has to come with a reason, on machines
    // with and without an output device.
    EXPECT_FALSE(AudioOutput::playToEnd(DecodedSound{}, {}, &whyNot));
    EXPECT_FALSE(whyNot.isEmpty());
}

} // namespace
} // namespace quillo
