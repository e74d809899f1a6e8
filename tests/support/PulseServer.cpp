/*
 * Runs a private pulseaudio process with a null sink, records that sink's monitor through parec
 * and counts playback streams through pactl subscribe. The constructor builds one environment and
 * launches the server; every child process gets that environment, so all of them reach this
 * server. Recording goes from startRecording() over recorded(), as often as wanted, to
 * stopRecording(). Counting needs countStreams() before streamsOpened(), as both read the same
 * growing event text. toneFacts() stands apart and measures samples such as a recording returns.
 */
#include "support/PulseServer.h"

#include "support/RequiredInCI.h"
#include "support/SystemProgram.h"
#include "support/Wait.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

namespace quillo::test {

PulseServer::PulseServer()
{
    m_whyNot = start();
    failInCI("PulseAudio", m_whyNot);
}

QString PulseServer::start()
{
    const QString pulse = findProgram(QStringLiteral("pulseaudio"));
    m_parec = findProgram(QStringLiteral("parec"));
    if (pulse.isEmpty() || m_parec.isEmpty())
        return QStringLiteral("pulseaudio or parec is not installed");
    const QString runtime = m_tree.mkdir(QStringLiteral("runtime"));
    // XDG_RUNTIME_DIR has to be accessible to its owner alone (mode 0700).
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = runtime + QStringLiteral("/native");
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("HOME"), m_tree.mkdir(QStringLiteral("home")));
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    // The inherited address would lead the children to the session bus of whoever runs the tests.
    m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_socket = socket;
    if (const QString why = launch(); !why.isEmpty())
        return why;
    // The test's own process gets the variables only after a successful launch; an early return
    // leaves its environment untouched. restart() needs no new guards, because the socket path
    // stays the same.
    m_serverVariable = std::make_unique<ScopedEnv>(
        "PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
    m_runtimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    return {};
}

QString PulseServer::launch()
{
    const QString pulse = findProgram(QStringLiteral("pulseaudio"));
    const QString &socket = m_socket;
    m_server.setProcessEnvironment(m_environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // "-n" skips the default startup script, so just the two modules given here are loaded.
    // Staying in the foreground keeps the server the direct child of m_server, which pid() and
    // kill() rely on, and the idle time of -1 keeps it alive while no client is connected.
    m_server.start(
        pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=error"),
                QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                QStringLiteral("-L"),
                QStringLiteral("module-null-sink sink_name=quillo_test rate=%1 channels=2")
                    .arg(recordRate),
                QStringLiteral("-L"),
                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_server.waitForStarted())
        return QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
    // The socket file is the sign of readiness. The wait also ends when the process does, so a
    // failed start is reported at once and not after 20 seconds; that is why the state is checked
    // again afterwards.
    if (!waitUntil(
            [&] { return QFileInfo::exists(socket) || m_server.state() == QProcess::NotRunning; },
            20000) ||
        m_server.state() == QProcess::NotRunning) {
        return m_server.state() == QProcess::NotRunning
                   ? QStringLiteral("pulseaudio ended with status %1 before it opened its socket")
                         .arg(m_server.exitCode())
                   : QStringLiteral("pulseaudio opened no socket");
    }
    return {};
}

PulseServer::~PulseServer()
{
    // The clients end before the server they are connected to. Each process is waited for, since
    // QProcess warns when it is destroyed with its process still running.
    if (m_events.state() != QProcess::NotRunning) {
        m_events.kill();
        m_events.waitForFinished();
    }
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished();
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

bool PulseServer::startRecording()
{
    m_bytes.clear();
    m_samples.clear();
    m_recorder.setProcessEnvironment(m_environment);
    m_recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.start(
        m_parec, {QStringLiteral("--device=quillo_test.monitor"), QStringLiteral("--raw"),
                  QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(recordRate),
                  QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    if (!m_recorder.waitForStarted())
        return false;
    // parec is recording once the first (silent) bytes arrive.
    return waitUntil(
               [&] {
                   return m_recorder.bytesAvailable() > 0 ||
                          m_recorder.state() == QProcess::NotRunning;
               },
               20000) &&
           m_recorder.state() == QProcess::Running;
}

const std::vector<float> &PulseServer::recorded()
{
    // A read can end in the middle of a float, so the raw bytes are kept and converted anew each
    // time: 4099 bytes give 1024 floats, and the 3 bytes left over count once the rest of their
    // float arrives. The returned reference is to m_samples, which the next call or recording
    // rewrites.
    m_bytes += m_recorder.readAllStandardOutput();
    m_samples.resize(static_cast<size_t>(m_bytes.size()) / sizeof(float));
    std::memcpy(m_samples.data(), m_bytes.constData(), m_samples.size() * sizeof(float));
    return m_samples;
}

const std::vector<float> &PulseServer::stopRecording()
{
    m_recorder.terminate();
    // Waiting before the last read lets recorded() include what parec wrote until its end.
    m_recorder.waitForFinished();
    return recorded();
}

void PulseServer::kill()
{
    m_server.kill();
    m_server.waitForFinished();
}

QString PulseServer::restart()
{
    kill();
    // The killed server's socket stays behind: the new one is awaited in its place.
    QFile::remove(m_socket);
    // Not start(): the folders, the environment and the socket path are kept, so clients find the
    // new server at the old address.
    return launch();
}

std::optional<QString> PulseServer::pactl(const QStringList &arguments)
{
    const QString program = findProgram(QStringLiteral("pactl"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    // waitForFinished() is also false for a program that never started, so this covers a failed
    // start, a timeout, a crash and a nonzero exit code.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool PulseServer::countStreams()
{
    const QString program = findProgram(QStringLiteral("pactl"));
    if (program.isEmpty() || !m_whyNot.isEmpty())
        return false;
    m_events.setProcessEnvironment(m_environment);
    m_events.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_events.start(program, {QStringLiteral("subscribe")});
    if (!m_events.waitForStarted())
        return false;
    // It listens once the event of a sink made after its start comes; a sink made before it
    // subscribed is never told.
    return waitUntil([&] {
               m_eventText += m_events.readAllStandardOutput();
               if (m_eventText.contains("Event 'new' on sink #"))
                   return true;
               // Each round makes another sink, because one made too early brings no event. A
               // failed mark or an ended pactl stops the wait, and the checks after it turn that
               // into false.
               return !mark() || m_events.state() == QProcess::NotRunning;
           }) &&
           m_events.state() == QProcess::Running && m_eventText.contains("Event 'new' on sink #");
}

std::optional<QString> PulseServer::mark()
{
    // The counter gives every mark its own name, so the lookup below cannot find an earlier one.
    const QString name = QStringLiteral("quillo_mark_%1").arg(++m_marks);
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=") + name}))
        return std::nullopt;
    // "<index>\t<name>\t<module>…" a line.
    const std::optional<QString> sinks =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    // load-module prints the index of the module, not of the sink, so the sink is looked up by
    // name: "7\tquillo_mark_3\t…" gives "7" for the third mark. A failed listing leaves one empty
    // line, which matches nothing.
    for (const QString &line : sinks.value_or(QString()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 1 && fields[1] == name)
            return fields[0];
    }
    return std::nullopt;
}

std::optional<int> PulseServer::streamsOpened()
{
    const std::optional<QString> index = mark();
    if (!index)
        return std::nullopt;
    // Events come in the order the server made them: each stream opened before the mark, before
    // its event.
    const QString marked = QStringLiteral("Event 'new' on sink #") + *index;
    const QString opened = QStringLiteral("Event 'new' on sink-input #");
    std::optional<int> streams;
    // Each round counts the whole text again, so the result runs from countStreams() and not from
    // the previous call: two streams give 2, and one more gives 3 the next time. When pactl ends
    // or the wait times out before the mark's event, streams stays empty.
    waitUntil([&] {
        m_eventText += m_events.readAllStandardOutput();
        int count = 0;
        QStringList lines = QString::fromUtf8(m_eventText).split(u'\n');
        lines.removeLast(); // not ended yet
        for (const QString &line : std::as_const(lines)) {
            // The whole line has to match: by its start alone, a mark with index 7 would also be
            // found in the event of sink 71.
            if (line == marked) {
                streams = count;
                return true;
            }
            if (line.startsWith(opened))
                ++count;
        }
        return m_events.state() == QProcess::NotRunning;
    });
    return streams;
}

ToneFacts toneFacts(const std::vector<float> &interleaved, int channels, int channel, int rate,
                    float floor)
{
    ToneFacts facts;
    double squares = 0;
    std::vector<double> periods;
    double lastCrossing = -1;
    float previous = 0;
    const auto frames = static_cast<qint64>(interleaved.size()) / channels;
    for (qint64 f = 0; f < frames; ++f) {
        const float value = interleaved[static_cast<size_t>(f * channels + channel)];
        const bool sounding = std::fabs(value) > floor;
        if (sounding) {
            ++facts.soundingFrames;
            squares += static_cast<double>(value) * value;
        }
        // A crossing goes from zero or below to above zero. With -0.1 at frame 99 and 0.3 at frame
        // 100 it lies at 100 - 0.3 / 0.4 = 99.25; the fraction makes the period finer than whole
        // frames.
        if (previous <= 0 && value > 0 && value - previous > 1e-6f) {
            // Where the line between the two samples crosses zero.
            const double at =
                static_cast<double>(f) - value / static_cast<double>(value - previous);
            // A gap (a dropped block) starts the count afresh.
            if (lastCrossing >= 0 && at - lastCrossing < rate / 20.0)
                periods.push_back(at - lastCrossing);
            // Moves on even when the period was dropped, so the next one is measured from this
            // side of the gap. At 48000 Hz the limit is 2400 frames, so a tone of 20 Hz or less
            // yields no periods and its frequency stays 0.
            lastCrossing = at;
        }
        previous = value;
    }
    // Averaged over the sounding frames alone, so silence around the tone does not lower the
    // level.
    if (facts.soundingFrames > 0)
        facts.rms = std::sqrt(squares / static_cast<double>(facts.soundingFrames));
    if (!periods.empty()) {
        // Only the middle element has to be in its sorted place; for an even number of periods it
        // is the upper of the two middle ones. A median of 120 frames at 48000 Hz gives 400 Hz.
        std::nth_element(periods.begin(),
                         periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2),
                         periods.end());
        facts.frequency = rate / periods[periods.size() / 2];
    }
    return facts;
}

} // namespace quillo::test
