#include "platform/SoundLibraryLog.h"

#include "support/LogCapture.h"

#include <QTemporaryFile>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace quillo {
namespace {

// What the process writes to its standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray taken()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// ALSA's error lines (a device that does not exist, and its configuration's evaluation) reach the
// log's debug messages whole, with no line of their own on the terminal.
TEST(SoundLibraryLogTest, ALSAErrorLinesGoToTheLogNotTheTerminal)
{
    routeSoundLibraryMessages();
    test::LogCapture log("quillo.platform.soundlibrary");
    StderrCapture terminal;
    snd_pcm_t *pcm = nullptr;
    EXPECT_LT(snd_pcm_open(&pcm, "quillo_no_such_device", SND_PCM_STREAM_PLAYBACK, 0), 0);
    snd_ctl_t *control = nullptr;
    EXPECT_LT(snd_ctl_open(&control, "hw:99", 0), 0);
    EXPECT_EQ(terminal.taken(), QByteArray());
    EXPECT_TRUE(log.has(
        {QStringLiteral("ALSA lib pcm.c:"), QStringLiteral("Unknown PCM quillo_no_such_device")}))
        << log.lines().join(u'\n').toStdString();
    for (const QString &line : log.lines()) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("ALSA lib "))) << line.toStdString();
        EXPECT_FALSE(line.endsWith(u'\n')) << line.toStdString();
    }
}

} // namespace
} // namespace quillo
