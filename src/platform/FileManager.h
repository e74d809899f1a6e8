#pragma once

#include <QString>

namespace quillo {

// The desktop's file manager (org.freedesktop.FileManager1 on the session bus). When none
// answers, the folder opens through the desktop's default handler. Both return at once and
// report nothing. GUI thread.

// Shows `path` selected in its folder ("Reveal in File Manager").
void revealInFolder(const QString &path);

// Opens the folder `folder` itself.
void showFolder(const QString &folder);

} // namespace quillo
