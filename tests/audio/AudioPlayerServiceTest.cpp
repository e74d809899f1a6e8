#include "audio/AudioPlayerService.h"

#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;

// A PulseAudio server of this test's own with a null sink as its default output.
class NullSink
{
public:
    NullSink()
    {
        const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulse.isEmpty()) {
            m_whyNot = QStringLiteral("no pulseaudio program on this machine");
            return;
        }
        m_env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_tree.mkdir(QStringLiteral("run")));
        m_server.setProcessEnvironment(m_env);
        m_server.start(pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                               QStringLiteral("--exit-idle-time=-1"),
                               QStringLiteral("--load=module-null-sink"),
                               QStringLiteral("--load=module-native-protocol-unix")});
        if (!m_server.waitForStarted()) {
            m_whyNot = QStringLiteral("pulseaudio did not start");
            return;
        }
        const QString socket =
            m_env.value(QStringLiteral("PULSE_RUNTIME_PATH")) + QStringLiteral("/native");
        if (!waitUntil([&] { return QFileInfo::exists(socket); }, 10000)) {
            m_whyNot = QStringLiteral("pulseaudio opened no socket");
            return;
        }
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
    }
    ~NullSink()
    {
        qunsetenv("PULSE_SERVER");
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished();
        }
    }
    const QString &whyNot() const { return m_whyNot; }

private:
    TestTree m_tree;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    QProcess m_server;
    QString m_whyNot;
};

TEST(AudioPlayerServiceTest, FollowsPlayToggleAndTheEnd)
{
    NullSink sink;
    if (!sink.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << sink.whyNot().toStdString();
    TestTree tree;
    const QString shortTone = tree.path(QStringLiteral("short.wav"));
    const QString longTone = tree.path(QStringLiteral("long.wav"));
    ASSERT_TRUE(test::writeSoundFile(shortTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 4410)));
    ASSERT_TRUE(test::writeSoundFile(longTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    AudioPlayerService player;

    player.toggle(longTone);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentURL(), longTone);
    player.toggle(shortTone); // another file replaces the first
    EXPECT_EQ(player.currentURL(), shortTone);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, 10000)); // played to its end
    EXPECT_EQ(player.currentURL(), shortTone);

    player.toggle(longTone);
    player.toggle(longTone); // the sounding file stops
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentURL().has_value());
}

TEST(AudioPlayerServiceTest, AFileThatCannotBeOpenedLeavesThePlayerStopped)
{
    TestTree tree;
    const QString bogus = tree.writeFile(QStringLiteral("bogus.wav"), "not audio");
    AudioPlayerService player;
    int changes = 0;
    QObject::connect(&player, &AudioPlayerService::isPlayingChanged, [&] { ++changes; });
    player.toggle(bogus);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_EQ(changes, 2);
    player.stop();
    EXPECT_FALSE(player.currentURL().has_value());
    player.stop(); // harmless twice
}

} // namespace
} // namespace quillo
