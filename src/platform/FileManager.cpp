#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace quillo {

namespace {

// Whether the desktop services have a program to open a local file with, looked for as they
// look: the desktop portal in a sandbox, else xdg-open, else the desktop's own opener. Without
// one they print a warning of their own and fail.
bool hasDefaultHandler()
{
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return true;
    const auto found = [](const char *program) {
        return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
    };
    if (found("xdg-open"))
        return true;
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    return (desktop.contains("KDE") && found("kfmclient")) ||
           (desktop.contains("GNOME") && found("gnome-open"));
}

// Opens `fallback` with the desktop's default handler; `unavailable` runs when there is none or
// it fails.
void openFallback(const QUrl &fallback, const std::function<void()> &unavailable)
{
    if ((!hasDefaultHandler() || !QDesktopServices::openUrl(fallback)) && unavailable)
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

void revealInFolder(const QString &path, std::function<void()> unavailable)
{
    revealInFolder(QDBusConnection::sessionBus(), path, std::move(unavailable));
}

void revealInFolder(const QDBusConnection &bus, const QString &path,
                    std::function<void()> unavailable)
{
    askFileManager(bus, QStringLiteral("ShowItems"), {path},
                   QUrl::fromLocalFile(QFileInfo(path).absolutePath()), std::move(unavailable));
}

void revealItems(const QDBusConnection &bus, const QStringList &paths, const QString &fallback)
{
    if (!paths.isEmpty())
        askFileManager(bus, QStringLiteral("ShowItems"), paths, QUrl::fromLocalFile(fallback));
}

void showFolder(const QString &folder, std::function<void()> unavailable)
{
    showFolder(QDBusConnection::sessionBus(), folder, std::move(unavailable));
}

void showFolder(const QDBusConnection &bus, const QString &folder,
                std::function<void()> unavailable)
{
    askFileManager(bus, QStringLiteral("ShowFolders"), {folder}, QUrl::fromLocalFile(folder),
                   std::move(unavailable));
}

QString noFileManagerText(const QString &path)
{
    return QStringLiteral("No file manager could open ") + path + u'.';
}

} // namespace quillo
