#pragma once

#include <QString>

namespace quillo {

// Shows `path` selected in the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus); when no file manager answers, opens the folder that holds it. Returns at once;
// reports nothing. GUI thread.
void revealInFolder(const QString &path);

} // namespace quillo
