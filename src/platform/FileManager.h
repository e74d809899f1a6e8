#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDBusConnection;

namespace quillo {

// The desktop's file manager (org.freedesktop.FileManager1 on the session bus). When none
// answers, the folder opens through the desktop's default handler. Both return at once.
// GUI thread.

// Shows `path` selected in its folder ("Reveal in File Manager"); `unavailable` runs, later or
// at once, when neither a file manager nor the default handler could open its folder.
void revealInFolder(const QString &path, std::function<void()> unavailable = {});
// The same through `bus`.
void revealInFolder(const QDBusConnection &bus, const QString &path,
                    std::function<void()> unavailable = {});

// Shows every one of `paths` selected, in one call; opens `fallback` when no file manager
// answers.
void revealItems(const QDBusConnection &bus, const QStringList &paths, const QString &fallback);

// Opens the folder `folder` itself; `unavailable` runs, later or at once, when neither a file
// manager nor the default handler could open it.
void showFolder(const QString &folder, std::function<void()> unavailable = {});
// The same through `bus`.
void showFolder(const QDBusConnection &bus, const QString &folder,
                std::function<void()> unavailable = {});

// What the screen says when nothing could open `path`: "No file manager could open <path>."
QString noFileManagerText(const QString &path);

} // namespace quillo
