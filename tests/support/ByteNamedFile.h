#pragma once

#include "core/PathRules.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace quillo::test {

// Moves the file at `file` into the folder named by the bytes `folder` (made when missing)
// beside it, as `name` (bytes too). Returns the file's new path as the browser names it, or
// an empty text when a step failed.
inline QString moveToByteNames(const QString &file, const QByteArray &folder,
                               const QByteArray &name)
{
    const QByteArray parent = QFile::encodeName(QFileInfo(file).path()) + '/' + folder;
    if (::mkdir(parent.constData(), 0755) != 0 && errno != EEXIST)
        return {};
    if (std::rename(QFile::encodeName(file).constData(), (parent + '/' + name).constData()) != 0)
        return {};
    return QFileInfo(file).path() + u'/' +
           PathRules::pathComponent(folder.constData(), static_cast<std::size_t>(folder.size())) +
           u'/' + PathRules::pathComponent(name.constData(), static_cast<std::size_t>(name.size()));
}

} // namespace quillo::test
