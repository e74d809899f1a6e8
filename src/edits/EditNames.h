#pragma once

#include <QString>
#include <QUuid>

namespace quillo {

// A single name that is safe on a card: the nine characters : * ? " < > | \ / and every ASCII
// control character (CR LF counting as one) become "_", trailing dots and spaces go; never
// empty, "." or "..".
QString sanitizedFileName(const QString &text);

// "/.quillo-mac/<FOLDER-ID>/<sanitised pieces>" for a file from outside the backup; "/_" ends
// it when the relative path has no pieces.
QString macPlaceholderPath(const QUuid &folderID, const QString &relativePath);

} // namespace quillo
