#pragma once

#include <QString>

#include <functional>

class QDBusConnection;

namespace quillo {

// The desktop's file manager (org.freedesktop.FileManager1 on the session bus). When none
// answers, the folder opens through the desktop's default handler. Both return at once.
// GUI thread.

// Shows `path` selected in its folder ("Reveal in File Manager").
void revealInFolder(const QString &path);
// The same through `bus`.
void revealInFolder(const QDBusConnection &bus, const QString &path);

// Opens the folder `folder` itself; `unavailable` runs, later or at once, when neither a file
// manager nor the default handler could open it.
void showFolder(const QString &folder, std::function<void()> unavailable = {});

} // namespace quillo
