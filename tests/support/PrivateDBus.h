#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quillo::test {

// A message bus of the test's own: a dbus-daemon child process listening on a socket in a
// temporary folder, with no access rules and no services to start unless a folder of service
// files is given. Connections made through
// it are closed and the daemon is killed when the guard goes away.
class PrivateDBus
{
public:
    // Starts the daemon. Nothing, with `whyNot` set, when it cannot be started.
    static std::unique_ptr<PrivateDBus> start(QString *whyNot, const QString &serviceFolder = {});

    ~PrivateDBus();
    PrivateDBus(const PrivateDBus &) = delete;
    PrivateDBus &operator=(const PrivateDBus &) = delete;

    const QString &address() const { return m_address; }

    // A new connection to the bus with a unique name of its own (a separate client).
    QDBusConnection connect();

private:
    PrivateDBus() = default;

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connectionNames;
};

} // namespace quillo::test
