#pragma once

#include "browse/FileNode.h"

#include <QString>

namespace quillo::test {

// A node of a browsed tree as the lister makes it: named by its path's last part.
inline FileNode entry(const QString &url, bool isDirectory = false)
{
    FileNode node;
    node.url = url;
    node.name = url.section(u'/', -1);
    node.isDirectory = isDirectory;
    return node;
}

} // namespace quillo::test
