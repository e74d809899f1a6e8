/*
 * Starts a dbus-daemon with a configuration written for it and hands out separate client
 * connections to it. The start goes through fixed steps: find the program, write the configuration
 * into the temporary folder, launch the daemon, then read the address it prints. Each step that
 * fails fills in the reason and returns null. The object owns the daemon and its folder and
 * remembers its connection names, so that destruction can close them all.
 */
#include "support/PrivateDBus.h"

#include <QFile>
#include <QStandardPaths>

#include <sys/prctl.h>

#include <atomic>
#include <csignal>

namespace quillo::test {

namespace {

constexpr int kStartTimeoutMs = 10'000;

// The service folder line is left out when no folder is given, so the bus then has no service
// files to start programs from.
QByteArray configFor(const QString &socketPath, const QString &serviceFolder)
{
    const QByteArray services = serviceFolder.isEmpty() ? QByteArray()
                                                        : QByteArrayLiteral("  <servicedir>") +
                                                              QFile::encodeName(serviceFolder) +
                                                              QByteArrayLiteral("</servicedir>\n");
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=") +
           QFile::encodeName(socketPath) +
           QByteArrayLiteral("</listen>\n"
                             "  <auth>EXTERNAL</auth>\n") +
           services +
           QByteArrayLiteral("  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
}

} // namespace

std::unique_ptr<PrivateDBus> PrivateDBus::start(QString *whyNot, const QString &serviceFolder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *whyNot = QStringLiteral("dbus-daemon is not installed");
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. From here on an early return
    // destroys the object, which also kills a daemon that is already running.
    std::unique_ptr<PrivateDBus> bus(new PrivateDBus);
    if (!bus->m_folder.isValid()) {
        *whyNot = QStringLiteral("cannot make a temporary folder");
        return nullptr;
    }
    const QString configPath = bus->m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(configFor(bus->m_folder.filePath(QStringLiteral("socket")), serviceFolder)) <
            0) {
        *whyNot = QStringLiteral("cannot write the bus configuration");
        return nullptr;
    }
    // Closing flushes the text to disk before the daemon reads it.
    config.close();

    bus->m_daemon.setProgram(program);
    // Without forking, the daemon stays the direct child, so kill() and the death signal reach the
    // right process.
    bus->m_daemon.setArguments({QStringLiteral("--config-file=") + configPath,
                                QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    // Keeps error messages out of standard output, where the first line is taken as the address.
    bus->m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // A test that dies takes its bus with it.
    bus->m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The death signal follows the thread that starts the child, so start() belongs on a thread
    // that outlives the bus.
    bus->m_daemon.start();
    if (!bus->m_daemon.waitForStarted(kStartTimeoutMs)) {
        *whyNot = QStringLiteral("cannot start dbus-daemon: ") + bus->m_daemon.errorString();
        return nullptr;
    }
    // The daemon prints its address once it listens.
    while (!bus->m_daemon.canReadLine()) {
        // Output may arrive in pieces, so this repeats until a full line is there. The 10 seconds
        // apply to each wait, not to the whole loop.
        if (!bus->m_daemon.waitForReadyRead(kStartTimeoutMs)) {
            *whyNot = QStringLiteral("dbus-daemon printed no address: ") +
                      QString::fromLocal8Bit(bus->m_daemon.readAllStandardError());
            return nullptr;
        }
    }
    bus->m_address = QString::fromUtf8(bus->m_daemon.readLine().trimmed());
    return bus;
}

PrivateDBus::~PrivateDBus()
{
    // Qt keeps a named connection open until it is disconnected by name, even when the caller's
    // copy is gone. This is done while the daemon still runs.
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStartTimeoutMs);
    }
}

QDBusConnection PrivateDBus::connect()
{
    // Shared by all buses of the process, because connectToBus() with a name already in use
    // returns the existing connection instead of a new client.
    static std::atomic<int> counter = 0;
    const QString name = QStringLiteral("quillo-test-bus-%1").arg(++counter);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace quillo::test
