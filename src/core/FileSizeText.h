#pragma once

#include <QString>
#include <QtGlobal>

namespace quillo {

// The one text for a size in bytes on every screen and in every message: decimal units with one
// decimal and en_US digits, whatever the user's locale ("1.5 MB", "999 bytes"). Any thread.
QString fileSizeText(qint64 bytes);

} // namespace quillo
