#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillo {

// One top-level folder row of a backup or restore selection. Rows are told apart by `id`.
struct FolderSelection {
    QUuid id = QUuid::createUuid();
    QString name;
    std::optional<qint64> size;
    bool selected = false;
    // Set (equal to `name`) by restore listings; absent in backup selections.
    std::optional<QString> relativePath;
    // The user may not change `selected` ("System" and "Themes" in backup selections).
    bool locked = false;

    // The folder's key: its relative path when present, else its name.
    QString key() const { return relativePath.value_or(name); }
};

// One song file of a backup or restore selection. Rows are told apart by `id`.
struct SongItem {
    QUuid id = QUuid::createUuid();
    // File name without its extension.
    QString name;
    // Relative to the version (or card) root, no leading "/": "Songs/demo/track.m8s".
    QString relativePath;
    std::optional<qint64> size;
    bool selected = true;
    // The sample paths the song refers to; a leading "/" stands for the card root.
    QStringList samplePaths;
    // The song's sample paths that could lead outside the card, left out of samplePaths;
    // filled where a listing reports them.
    QStringList rejectedSamplePaths;
};

} // namespace quillo
