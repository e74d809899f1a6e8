/*
 * Resolves links in the deepest existing part of a path and appends the missing rest, climbing
 * parent by parent until one resolves or a path is its own parent.
 */
#include "backup/CanonicalPath.h"

#include <QDir>
#include <QFileInfo>

namespace quillo {

QString canonicalPath(const QString &path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().filePath(path);
    const QString resolved = QFileInfo(absolute).canonicalFilePath();
    if (!resolved.isEmpty())
        return resolved;
    const QFileInfo info(absolute);
    const QString parent = info.path();
    if (parent == absolute)
        return QDir::cleanPath(absolute);
    return QDir::cleanPath(canonicalPath(parent) + QLatin1Char('/') + info.fileName());
}

} // namespace quillo
