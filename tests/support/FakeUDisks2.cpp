/*
 * Plays the disk service from tables in memory. Tests list drives and file systems, and may arm a
 * failure or a hold for one coming call. Every message on the object tree then arrives in
 * handleMessage, which either lists the tables or looks the call up by its "Method name" key. A
 * known call is held, failed or carried out, tested in that order, and only one carried out is
 * logged. The tables have no lock, so change them on the thread this object lives on.
 */
#include "support/FakeUDisks2.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>

namespace quillo::test {

namespace {

using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;

const QString kService = QStringLiteral("org.freedesktop.UDisks2");

QString blockPath(const QString &name)
{
    return FakeUDisks2::kRoot + QLatin1String("/block_devices/") + name;
}

QString drivePath(const QString &name)
{
    return FakeUDisks2::kRoot + QLatin1String("/drives/") + name;
}

} // namespace

FakeUDisks2::FakeUDisks2(QDBusConnection bus) : m_bus(std::move(bus))
{
    // QtDBus can marshal these nested types only once they are registered, so this comes before
    // the first listing can be asked for.
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<InterfaceProperties>();
    qDBusRegisterMetaType<ManagedObjects>();
    // SubPath brings calls on paths below the root here too, so drives and devices need no
    // registration of their own. The service name is taken last: a client that sees it finds the
    // tree in place.
    m_bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath);
    m_bus.registerService(kService);
}

FakeUDisks2::~FakeUDisks2()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
}

void FakeUDisks2::addDrive(const QString &name, bool ejectable, bool canPowerOff)
{
    m_drives.insert(name, {ejectable, canPowerOff});
}

void FakeUDisks2::addFileSystem(const QString &name, const QString &drive,
                                const QStringList &mountPoints)
{
    m_fileSystems.insert(name, {drive, mountPoints});
}

void FakeUDisks2::failNext(const QString &name, const QString &method, const QString &errorName,
                           const QString &message)
{
    // Arming the same call twice keeps only the later error.
    m_failures.insert(method + QLatin1Char(' ') + name, {errorName, message});
}

void FakeUDisks2::holdNext(const QString &name, const QString &method)
{
    m_holds.insert(method + QLatin1Char(' ') + name);
}

void FakeUDisks2::answerHeld()
{
    for (const QDBusMessage &message : std::exchange(m_held, {}))
        m_bus.send(message.createReply());
}

QString FakeUDisks2::introspect(const QString &) const
{
    return {};
}

bool FakeUDisks2::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    QDBusConnection bus = connection;
    const QString path = message.path();
    const QString method = message.member();

    if (path == kRoot && method == QLatin1String("GetManagedObjects")) {
        ManagedObjects objects;
        for (auto it = m_drives.cbegin(); it != m_drives.cend(); ++it) {
            objects[QDBusObjectPath(drivePath(it.key()))]
                   [QStringLiteral("org.freedesktop.UDisks2.Drive")] = {
                       {QStringLiteral("Ejectable"), it->ejectable},
                       {QStringLiteral("CanPowerOff"), it->canPowerOff}};
        }
        for (auto it = m_fileSystems.cbegin(); it != m_fileSystems.cend(); ++it) {
            QByteArrayList mountPoints;
            // UDisks2 sends paths as byte arrays with a closing NUL: "/media/a" goes out as nine
            // bytes.
            for (const QString &point : it->mountPoints)
                mountPoints.append(point.toUtf8() + '\0');
            InterfaceProperties &interfaces = objects[QDBusObjectPath(blockPath(it.key()))];
            // A D-Bus object path can't be empty, so "/" stands for no drive.
            const QString drive = it->drive.isEmpty() ? QStringLiteral("/") : drivePath(it->drive);
            interfaces[QStringLiteral("org.freedesktop.UDisks2.Block")] = {
                {QStringLiteral("Device"), QByteArray("/dev/" + it.key().toUtf8() + '\0')},
                {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(drive))}};
            interfaces[QStringLiteral("org.freedesktop.UDisks2.Filesystem")] = {
                {QStringLiteral("MountPoints"), QVariant::fromValue(mountPoints)}};
        }
        bus.send(message.createReply(QVariant::fromValue(objects)));
        return true;
    }

    // "/org/freedesktop/UDisks2/block_devices/sdb1" gives "sdb1", and Unmount on it gives "Unmount
    // sdb1", the key failNext() and holdNext() store.
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString call = method + QLatin1Char(' ') + name;
    const bool known = (method == QLatin1String("Unmount") && m_fileSystems.contains(name)) ||
                       ((method == QLatin1String("Eject") || method == QLatin1String("PowerOff")) &&
                        m_drives.contains(name));
    if (!known) {
        bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("No such method: ") + call));
        return true;
    }
    // remove() tests for the hold and disarms it in one step. With a hold and a failure both
    // armed, the first call waits here and the second one fails.
    if (m_holds.remove(call)) {
        m_held.append(message);
        return true;
    }
    if (const auto failure = m_failures.find(call); failure != m_failures.end()) {
        bus.send(message.createErrorReply(failure->first, failure->second));
        m_failures.erase(failure);
        return true;
    }
    m_calls.append(call);
    // The file system stays listed, now without mount points. Eject and PowerOff leave the tables
    // as they are.
    if (method == QLatin1String("Unmount"))
        m_fileSystems[name].mountPoints.clear();
    bus.send(message.createReply());
    return true;
}

} // namespace quillo::test
