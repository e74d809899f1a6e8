#pragma once

#include "support/ScopedEnv.h"

#include <QProcess>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// JACK's own names for its client and port types.
struct _jack_client; // NOLINT(bugprone-reserved-identifier)
struct _jack_port;   // NOLINT(bugprone-reserved-identifier)

namespace quillo::test {

// A JACK server of the test's own on the dummy driver (48 kHz, 512-frame periods), made the
// default server through JACK_DEFAULT_SERVER for the life of the fixture, and a client of the
// test's that records the output ports of another client. whyNot() tells why there is none.
class JackServer
{
public:
    static constexpr int rate = 48000;

    JackServer();
    ~JackServer();
    JackServer(const JackServer &) = delete;
    JackServer &operator=(const JackServer &) = delete;

    const QString &whyNot() const { return m_whyNot; }

    // Connects the first two output ports of the client named `client` to the recorder; false
    // while it has none.
    bool record(const QString &client);
    // Recorded frames so far (interleaved left/right, at most 20 s).
    qint64 recordedFrames() const { return m_frames.load(); }
    std::vector<float> recorded() const;

private:
    static int process(unsigned int frames, void *self);

    QProcess m_server;
    QString m_name;
    QString m_whyNot;
    std::unique_ptr<ScopedEnv> m_defaultServer;
    _jack_client *m_client = nullptr;
    _jack_port *m_inputs[2] = {nullptr, nullptr};
    std::vector<float> m_samples;
    std::atomic<qint64> m_frames{0};
};

} // namespace quillo::test
