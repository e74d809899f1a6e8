#pragma once

#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QProcess>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillo::test {

// A PulseAudio server of the test's own whose default output is a null sink, reached through
// PULSE_SERVER (set for the life of the fixture, with its own XDG_RUNTIME_DIR). What is played
// can be recorded from the sink's monitor with parec. whyNot() tells why there is no server
// (pulseaudio or parec missing, or it did not start); tests skip then, and in CI the running test
// fails as well (support/RequiredInCI.h).
class PulseServer
{
public:
    static constexpr int recordRate = 48000;

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    const QString &whyNot() const { return m_whyNot; }
    qint64 pid() const { return m_server.processId(); }

    // Records the sink's monitor as stereo float frames at recordRate; true once parec runs.
    bool startRecording();
    // What was recorded so far, interleaved left/right (reads what parec has sent).
    const std::vector<float> &recorded();
    // Stops recording; everything recorded.
    const std::vector<float> &stopRecording();
    // Ends the server at once (SIGKILL) and waits for it.
    void kill();
    // Kills the server and starts a new one on the same socket, as a user restarting it does;
    // why not, or empty.
    QString restart();
    // Runs pactl on this server; its trimmed output, or none when it failed.
    std::optional<QString> pactl(const QStringList &arguments);

    // Counts the playback streams opened on the server (its sink inputs, through pactl
    // subscribe) from now on; false when it does not listen.
    bool countStreams();
    // The streams opened since countStreams(), every one opened before this call included: a
    // sink of the test's own is made and its event awaited behind theirs. None on a failure.
    std::optional<int> streamsOpened();

private:
    // Starts the server; why not, or empty.
    QString start();
    // Runs the server on m_socket; why not, or empty.
    QString launch();
    // Makes another null sink; its index, or none.
    std::optional<QString> mark();

    TestTree m_tree;
    QProcessEnvironment m_environment;
    QProcess m_server;
    QProcess m_recorder;
    QProcess m_events;
    QByteArray m_eventText;
    int m_marks = 0;
    QString m_whyNot;
    QString m_socket;
    QString m_parec;
    QByteArray m_bytes;
    std::vector<float> m_samples;
    std::unique_ptr<ScopedEnv> m_serverVariable;
    std::unique_ptr<ScopedEnv> m_runtimeVariable;
};

// A base listed before a fixture's own bases, for fixtures whose players outlive the test's body:
// the server then ends after them. A player still opening its device when the server goes away
// can spin for good inside the sound library.
struct PulseServerFirst {
    PulseServer server;
};

// One channel of a recorded steady tone: its frequency (the median period between rising zero
// crossings, so dropped blocks do not count) and the RMS level of the samples above `floor`.
struct ToneFacts {
    double frequency = 0;
    double rms = 0;
    qint64 soundingFrames = 0;
};
ToneFacts toneFacts(const std::vector<float> &interleaved, int channels, int channel, int rate,
                    float floor = 1e-3f);

} // namespace quillo::test
