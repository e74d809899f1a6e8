/*
 * Runs a jackd on its dummy driver as a child process and records another client's first two
 * output ports into a fixed buffer. start() brings up the lock, server, environment variable and
 * recorder client in that order, and the first step that fails ends it with the reason. Afterwards
 * two threads share the buffer: JACK's process callback writes it, while the test calls record()
 * and reads the result. They meet in three atomics, a frame count and two counters of starts asked
 * and begun, so neither side takes a lock.
 */
#include "support/JackServer.h"

#include "support/RequiredInCI.h"
#include "support/SystemProgram.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <jack/jack.h>

#include <cerrno>
#include <unistd.h>

namespace quillo::test {

// The buffer holds 48000 * 20 * 2 = 1,920,000 floats and gets its full size before the callback
// can run, so recording never allocates on JACK's thread.
JackServer::JackServer()
    : m_name(QStringLiteral("quillo-test-%1").arg(QCoreApplication::applicationPid())),
      m_samples(static_cast<size_t>(rate) * 20 * 2)
{
    m_whyNot = start();
    failInCI("JACK", m_whyNot);
}

QString JackServer::start()
{
    m_clientNames = std::make_unique<MachineLock>("/tmp/quillo-test-jack-clients.lock");
    if (!m_clientNames->held())
        return QStringLiteral("no lock on JACK's client names");
    const QString jackd = findProgram(QStringLiteral("jackd"));
    if (jackd.isEmpty())
        return QStringLiteral("jackd is not installed");
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.start(jackd, {QStringLiteral("--no-realtime"), QStringLiteral("--sync"),
                           QStringLiteral("--timeout"), QString::number(kEventWaitMs),
                           QStringLiteral("-n"), m_name, QStringLiteral("-d"),
                           QStringLiteral("dummy"), QStringLiteral("-r"), QString::number(rate),
                           QStringLiteral("-p"), QStringLiteral("512")});
    if (!m_server.waitForStarted())
        return QStringLiteral("jackd did not start: ") + m_server.errorString();
    m_defaultServer = std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", m_name.toUtf8());
    const QByteArray name = m_name.toUtf8();
    // The server may not accept clients yet right after its process starts, so opening is retried;
    // a jackd that has exited ends the wait early.
    jack_status_t status{};
    waitUntil(
        [&] {
            m_client = jack_client_open(
                "quillo-recorder", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                &status, name.constData());
            return m_client != nullptr || m_server.state() == QProcess::NotRunning;
        },
        20000);
    if (!m_client) {
        const QString server =
            m_server.state() == QProcess::NotRunning
                ? QStringLiteral("jackd ended with status %1").arg(m_server.exitCode())
                : QStringLiteral("jackd still runs");
        return QStringLiteral("jackd took no client (status 0x%1; %2)")
            .arg(static_cast<unsigned>(status), 0, 16)
            .arg(server);
    }
    m_inputs[0] = jack_port_register(m_client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    m_inputs[1] = jack_port_register(m_client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // JACK takes a process callback only from an inactive client, so this comes before
    // jack_activate().
    jack_set_process_callback(m_client, &JackServer::process, this);
    if (!m_inputs[0] || !m_inputs[1] || jack_activate(m_client) != 0)
        return QStringLiteral("the recorder could not join jackd");
    return {};
}

// The client closes first, so no callback can touch the members once they are destroyed. With no
// client or no server those steps are skipped, which covers a start() that ended early.
JackServer::~JackServer()
{
    if (m_client) {
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }
    stop();
    // Semaphores of clients still open when the server ended are left in /dev/shm.
    QDir shm(QStringLiteral("/dev/shm"));
    const QString prefix = QStringLiteral("jack_sem.%1_%2_").arg(::getuid()).arg(m_name);
    for (const QString &left : shm.entryList({prefix + u'*'}, QDir::Files | QDir::System))
        shm.remove(left);
}

void JackServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // Only a server that will not end is killed, leaving its registry entry behind.
    if (!m_server.waitForFinished(kEventWaitMs)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

int JackServer::process(unsigned int frames, void *self)
{
    auto &server = *static_cast<JackServer *>(self);
    const auto *left = static_cast<const float *>(jack_port_get_buffer(server.m_inputs[0], frames));
    const auto *right =
        static_cast<const float *>(jack_port_get_buffer(server.m_inputs[1], frames));
    // Read once per cycle: a start asked for while this cycle runs stays unequal to the value
    // stored below, and the next cycle begins it. With asked 1 and begun 0, a 512-frame cycle
    // writes from frame 0 and leaves the count at 512; the next goes on from there.
    const int asked = server.m_startsAsked.load();
    qint64 at = asked == server.m_startsBegun.load() ? server.m_frames.load() : 0;
    // Counted in frames, 960,000 here; once full, further audio is dropped and the count stays.
    const qint64 capacity = static_cast<qint64>(server.m_samples.size()) / 2;
    for (unsigned int f = 0; f < frames && at < capacity; ++f, ++at) {
        server.m_samples[static_cast<size_t>(at * 2)] = left[f];
        server.m_samples[static_cast<size_t>(at * 2 + 1)] = right[f];
    }
    server.m_frames.store(at);
    // After the count: a reader that sees the start begun sees the count it began.
    server.m_startsBegun.store(asked);
    return 0;
}

bool JackServer::record(const QString &client)
{
    // JACK reads the pattern as a regular expression. Escaping, the anchor and the colon make
    // "synth" match "synth:out_1" but not "synth2:out_1".
    const QByteArray pattern = '^' + QRegularExpression::escape(client).toUtf8() + ':';
    const char **ports =
        jack_get_ports(m_client, pattern.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (!ports)
        return false;
    // The list ends with a null pointer, so a client with a single output fails here.
    bool live = ports[0] && ports[1];
    for (int c = 0; live && c < 2; ++c) {
        // A connection asked for earlier may not have reached the running graph yet: JACK
        // answers EEXIST to asking again.
        if (!jack_port_connected_to(m_inputs[c], ports[c])) {
            const int answer = jack_connect(m_client, ports[c], jack_port_name(m_inputs[c]));
            live = answer == 0 || answer == EEXIST;
        }
        // A left connection not yet in the graph ends the loop, so the right one is first tried in
        // a later call.
        live = live && connections(QString::fromUtf8(jack_port_name(m_inputs[c])))
                           .contains(QString::fromUtf8(ports[c]));
    }
    jack_free(ports);
    // Only asks; the callback itself resets the count, so the two threads never both write it.
    if (live)
        m_startsAsked.fetch_add(1);
    return live;
}

QStringList JackServer::connections(const QString &port) const
{
    QStringList names;
    const jack_port_t *found = jack_port_by_name(m_client, port.toUtf8().constData());
    if (!found)
        return names;
    // Null when nothing is connected, which gives an empty list.
    if (const char **connected = jack_port_get_all_connections(m_client, found)) {
        for (int c = 0; connected[c]; ++c)
            names.append(QString::fromUtf8(connected[c]));
        jack_free(connected);
    }
    return names;
}

qint64 JackServer::recordedFrames() const
{
    const int asked = m_startsAsked.load();
    // The begun counter is read before the count, the reverse of the order process() stores them
    // in, so frames of an earlier recording are not reported for a new one.
    return m_startsBegun.load() == asked ? m_frames.load() : 0;
}

std::vector<float> JackServer::recorded() const
{
    // Two floats per frame: 512 frames give 1024 values. The callback may append meanwhile, beyond
    // the part copied.
    return {m_samples.begin(), m_samples.begin() + recordedFrames() * 2};
}

} // namespace quillo::test
