#pragma once

#include "support/MachineLock.h"
#include "support/ScopedEnv.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

// JACK's own names for its client and port types.
struct _jack_client; // NOLINT(bugprone-reserved-identifier)
struct _jack_port;   // NOLINT(bugprone-reserved-identifier)

namespace quillo::test {

// A JACK server of the test's own on the dummy driver (48 kHz, 512-frame periods), made the
// default server through JACK_DEFAULT_SERVER for the life of the fixture, and a client of the
// test's that records the output ports of another client. whyNot() tells why there is none; in
// CI that is a failure of the running test as well (support/RequiredInCI.h).
//
// The server runs synchronously and waits for a late client as long as a test waits for an
// event: a cycle starts only when every client has finished the last one. In JACK's default
// mode every period triggers the clients again, finished or not, so on a loaded machine a client
// not finished in time (an xrun) can miss what another client wrote for it: MIDI sent to it is
// lost. Here it comes late instead.
//
// One fixture at a time on the machine: JACK names a client's notification socket after the
// client alone (/dev/shm/jack_<client>_<uid>_0), not after its server, so two processes opening
// clients of one name at once, each on a server of its own, take each other's socket and one
// open fails ("Cannot create new client"). RtAudio's probing client is always "RtApiJackCount",
// and the recorder here is "quillo-recorder" in every test program.
class JackServer
{
public:
    static constexpr int rate = 48000;

    JackServer();
    ~JackServer();
    JackServer(const JackServer &) = delete;
    JackServer &operator=(const JackServer &) = delete;

    const QString &whyNot() const { return m_whyNot; }
    // Shuts the server down (SIGTERM) and waits for it, as the fixture's end does. A killed
    // server keeps its entry in JACK's registry of servers, which holds eight: once it is full,
    // no JACK server starts on the machine again.
    void stop();

    // Connects the first two output ports of the client named `client` to the recorder, and
    // once both connections are in the graph the server runs, starts the recording afresh:
    // everything recorded from then on passed through both. False until then (the client has no
    // ports yet, or JACK has not made the connections part of a cycle); call again to go on.
    bool record(const QString &client);
    // The ports connected to `port` (full names) in the graph the server runs. JACK makes a new
    // connection part of it at the start of a later cycle than the one jack_connect() returns
    // in: what is sent through it before then is lost.
    QStringList connections(const QString &port) const;
    // Frames recorded since record() last started the recording (at most 20 s); 0 until the
    // recorder has begun afresh.
    qint64 recordedFrames() const;
    // Those frames, interleaved left/right.
    std::vector<float> recorded() const;

private:
    // Starts the server and the recorder; why not, or empty.
    QString start();
    static int process(unsigned int frames, void *self);

    // First, so that it is let go last, after the server has ended.
    std::unique_ptr<MachineLock> m_clientNames;
    QProcess m_server;
    QString m_name;
    QString m_whyNot;
    std::unique_ptr<ScopedEnv> m_defaultServer;
    _jack_client *m_client = nullptr;
    _jack_port *m_inputs[2] = {nullptr, nullptr};
    std::vector<float> m_samples;
    std::atomic<qint64> m_frames{0};
    // Fresh starts asked by record() and begun by the process callback.
    std::atomic<int> m_startsAsked{0};
    std::atomic<int> m_startsBegun{0};
};

} // namespace quillo::test
