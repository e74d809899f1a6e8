#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quillo {

namespace {

// Opens `fallback` with the desktop's default handler; `unavailable` runs when that fails.
void openFallback(const QUrl &fallback, const std::function<void()> &unavailable)
{
    if (!QDesktopServices::openUrl(fallback) && unavailable)
        unavailable();
}

// Calls `method` with the URIs of `paths`; opens `fallback` when no file manager answers.
void askFileManager(QDBusConnection bus, const QString &method, const QStringList &paths,
                    const QUrl &fallback, std::function<void()> unavailable = {})
{
    if (!bus.isConnected()) {
        openFallback(fallback, unavailable);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(path).toString());
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback, unavailable](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             openFallback(fallback, unavailable);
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
    askFileManager(bus, QStringLiteral("ShowItems"), {path},
                   QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void revealItems(const QDBusConnection &bus, const QStringList &paths, const QString &fallback)
{
    if (!paths.isEmpty())
        askFileManager(bus, QStringLiteral("ShowItems"), paths, QUrl::fromLocalFile(fallback));
}

void showFolder(const QString &folder, std::function<void()> unavailable)
{
    askFileManager(QDBusConnection::sessionBus(), QStringLiteral("ShowFolders"), {folder},
                   QUrl::fromLocalFile(folder), std::move(unavailable));
}

} // namespace quillo
