/*
 * Unmounts and ejects the drive behind a mount path by calling UDisks2 over D-Bus.
 * unmountAndEject() fetches one snapshot of the service's objects, reduces it to the block devices
 * with a file system, finds the one mounted at the path, unmounts it together with its siblings on
 * the same drive, and then ejects or powers off the drive. Each call goes through callOrThrow(),
 * which turns error replies into EjectError and a stop into Cancelled. The steps are not undone
 * when a later one fails.
 */
#include "platform/UDisks2Ejector.h"

#include "core/Cancellation.h"
#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QMetaObject>

#include <algorithm>

namespace quillo {

namespace {

using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRootPath = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kNoService = QStringLiteral("The disk service (UDisks2) is not available.");

// Unmounting flushes the card's buffered writes, which can take long on slow cards.
constexpr int kSlowCallTimeoutMs = 120'000;

// One block device that holds a file system, as read from the snapshot; mountPoints is empty while
// it is not mounted.
struct BlockObject {
    QDBusObjectPath path;
    QDBusObjectPath drive;
    QStringList mountPoints;
};

void registerTypes()
{
    // Initialising a function's static runs once, even when several threads get here together.
    static const bool registered = [] {
        qDBusRegisterMetaType<InterfaceProperties>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered);
}

bool isMissingService(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoNetwork:
        return true;
    default:
        // QDBusError has no enum value for this error, so it is recognised by its name.
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

[[noreturn]] void throwFor(const QDBusError &error)
{
    if (isMissingService(error))
        throw EjectError(kNoService.toStdString());
    // Some errors carry no message; their D-Bus name is shown instead.
    const QString text = error.message().isEmpty() ? error.name() : error.message();
    throw EjectError(text.toStdString());
}

// Waits for the reply, or until `stop` fires: then quillo::Cancelled, while the service may still
// finish the call. The wait is a local event loop that the reply and the stop both end.
QDBusMessage callOrThrow(QDBusConnection &bus, const QString &path, const QString &interface,
                         const QString &method, const QVariantList &arguments,
                         const std::stop_token &stop, int timeoutMs = -1)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(arguments);
    // A timeout of -1 leaves the default of the D-Bus library in force.
    const QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    if (!pending.isFinished()) {
        // The local loop handles the calling thread's other events too, so unrelated slots may run
        // during the wait.
        QEventLoop loop;
        const QDBusPendingCallWatcher watcher(pending);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The callback runs on the thread that requests the stop, or right here if that has
        // already happened, so quit is queued to the loop's own thread. Being declared after the
        // loop, the callback is destroyed first, and its destructor waits for a run in progress on
        // another thread; the loop therefore outlives each use of it.
        const std::stop_callback wake(stop, [&loop] {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!stop.stop_requested() && !pending.isFinished())
            loop.exec();
        // The loop can end by a reply or by a stop. A reply that is already there wins, even if a
        // stop came as well.
        if (!pending.isFinished())
            throw Cancelled();
    }
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        throwFor(QDBusError(reply));
    return reply;
}

// The mount points of a Filesystem's "MountPoints": NUL-terminated byte strings.
QStringList mountPointsOf(const QVariant &value)
{
    QStringList points;
    for (QByteArray bytes : qdbus_cast<QByteArrayList>(value)) {
        // The terminator would become part of the string and defeat the exact comparison with the
        // wanted path: "/media/card" plus NUL has to become "/media/card".
        while (bytes.endsWith('\0'))
            bytes.chop(1);
        points.append(QDir::cleanPath(QFile::decodeName(bytes)));
    }
    return points;
}

QList<BlockObject> blocksWithFileSystems(const ManagedObjects &objects)
{
    QList<BlockObject> blocks;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const InterfaceProperties &interfaces = it.value();
        // Both interfaces are needed: a disk that holds just a partition table is a Block without
        // a Filesystem and has nothing to unmount.
        if (!interfaces.contains(kBlock) || !interfaces.contains(kFilesystem))
            continue;
        // A missing property gives an empty drive path or an empty list, not an error.
        blocks.append(
            {it.key(),
             qdbus_cast<QDBusObjectPath>(interfaces[kBlock].value(QStringLiteral("Drive"))),
             mountPointsOf(interfaces[kFilesystem].value(QStringLiteral("MountPoints")))});
    }
    return blocks;
}

// UDisks2 writes "/" for a block device that belongs to no drive, since a D-Bus object path cannot
// be empty.
bool hasDrive(const QDBusObjectPath &drive)
{
    return !drive.path().isEmpty() && drive.path() != QLatin1String("/");
}

} // namespace

VolumeEjector &VolumeEjector::system()
{
    static UDisks2Ejector ejector(QDBusConnection::systemBus());
    return ejector;
}

UDisks2Ejector::UDisks2Ejector(QDBusConnection bus) : m_bus(std::move(bus))
{
    registerTypes();
}

void UDisks2Ejector::unmountAndEject(const QString &mountPath, std::stop_token stop)
{
    throwIfStopped(stop);
    if (!m_bus.isConnected())
        throw EjectError(kNoService.toStdString());

    const QDBusMessage reply =
        callOrThrow(m_bus, kRootPath, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                    QStringLiteral("GetManagedObjects"), {}, stop);
    // A reply without arguments yields an empty map, which ends below as "No disk is mounted".
    const auto objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
    const QList<BlockObject> blocks = blocksWithFileSystems(objects);

    // Cleaned in the same way as the reported mount points, so "/media/card/" finds "/media/card".
    // Symbolic links are not resolved; a path through one does not match.
    const QString wanted = QDir::cleanPath(mountPath);
    const auto target = std::find_if(blocks.cbegin(), blocks.cend(), [&](const BlockObject &b) {
        return b.mountPoints.contains(wanted);
    });
    if (target == blocks.cend())
        throw EjectError(QStringLiteral("No disk is mounted at %1.").arg(mountPath).toStdString());

    // Every mounted file system of the drive goes, so the drive can be ejected safely; a
    // device without a drive (a loop device) has only its own file system.
    QList<BlockObject> toUnmount;
    for (const BlockObject &block : blocks) {
        const bool sameDevice = block.path == target->path;
        // Without the hasDrive() test two unrelated loop devices, both with drive "/", would count
        // as one drive. On a card with two mounted partitions and a third unmounted one, naming
        // either mount point selects the two mounted ones.
        const bool sameDrive = hasDrive(target->drive) && block.drive == target->drive;
        if ((sameDevice || sameDrive) && !block.mountPoints.isEmpty())
            toUnmount.append(block);
    }
    for (const BlockObject &block : toUnmount) {
        // A stop or a failure here leaves the file systems handled earlier unmounted.
        throwIfStopped(stop);
        qCDebug(lcPlatform) << "Unmounting" << block.path.path() << block.mountPoints;
        callOrThrow(m_bus, block.path.path(), kFilesystem, QStringLiteral("Unmount"),
                    {QVariantMap()}, stop, kSlowCallTimeoutMs);
    }

    if (!hasDrive(target->drive))
        return;
    // Taken from the snapshot made before unmounting. A drive missing there gives an empty map, so
    // both properties read as false and the work ends with the unmounting. Eject is preferred when
    // a drive offers both.
    const QVariantMap drive = objects.value(target->drive).value(kDrive);
    QString method;
    if (drive.value(QStringLiteral("Ejectable")).toBool())
        method = QStringLiteral("Eject");
    else if (drive.value(QStringLiteral("CanPowerOff")).toBool())
        method = QStringLiteral("PowerOff");
    else
        return;
    // A stop at this point leaves the file systems unmounted and the drive neither ejected nor
    // powered off.
    throwIfStopped(stop);
    qCDebug(lcPlatform) << method << target->drive.path();
    callOrThrow(m_bus, target->drive.path(), kDrive, method, {QVariantMap()}, stop,
                kSlowCallTimeoutMs);
}

} // namespace quillo
