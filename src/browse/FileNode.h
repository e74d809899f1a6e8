#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace quillo {

// One entry of a browsed folder tree. A value; its identity is its path, so a folder whose
// children were filled in equals its unread copy.
struct FileNode {
    QString url; // absolute path as listed under its parent
    QString name;
    bool isDirectory = false;
    qint64 fileSize = 0;
    // Absent: not read yet; empty: read and empty. Always absent for files.
    std::optional<QList<FileNode>> children;
    bool isSelected = false;
    std::optional<QDateTime> modified;

    const QString &id() const { return url; }

    friend bool operator==(const FileNode &a, const FileNode &b) { return a.url == b.url; }
};

inline size_t qHash(const FileNode &node, size_t seed = 0)
{
    return qHash(node.url, seed);
}

} // namespace quillo
