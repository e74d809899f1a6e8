#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quillo {

namespace {

// Calls `method` with the one URI of `path`; opens `fallback` when no file manager answers.
void askFileManager(QDBusConnection bus, const QString &method, const QString &path,
                    const QUrl &fallback)
{
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(fallback);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             QDesktopServices::openUrl(fallback);
                         finished->deleteLater();
                     });
}

} // namespace

void revealInFolder(const QString &path)
{
    revealInFolder(QDBusConnection::sessionBus(), path);
}

void revealInFolder(const QDBusConnection &bus, const QString &path)
{
    askFileManager(bus, QStringLiteral("ShowItems"), path,
                   QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void showFolder(const QString &folder)
{
    askFileManager(QDBusConnection::sessionBus(), QStringLiteral("ShowFolders"), folder,
                   QUrl::fromLocalFile(folder));
}

} // namespace quillo
