#pragma once

#include "browse/VolumeLocation.h"
#include "edits/EditEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

// One file referenced by a sample set: a file of a folder on this computer (by its path) or a
// file of a backup version (by set folder, version folder and the path below it). A value;
// equal when every field is.
struct SetItem {
    enum class Kind { mac, backup };

    QUuid id;
    Kind kind = Kind::mac;
    std::optional<QString> path; // mac: absolute, standardised
    // mac: a bookmark read from a file written elsewhere; kept and written back as it is, never
    // made here.
    std::optional<QByteArray> bookmark;
    // mac, on a removable drive: where the file lies on that drive.
    std::optional<VolumeLocation> volume;
    std::optional<QString> setFolder;
    std::optional<QString> versionFolder;
    std::optional<QString> relativePath;
    QDateTime addedAt;
    // The file's fingerprint when it was added; absent when it could not be read.
    std::optional<FileFingerprint> fingerprint;

    // Whether both items refer to one file: mac items by their paths (both absent, or equal
    // standardised texts up to Unicode composition); backup items by set folder, version folder
    // (likewise) and relative path in its normal, lower-cased form. Items of two kinds never do.
    bool isSameFile(const SetItem &other) const;
    // The file of a backup item below `backupBase`: nothing for another kind, a missing field,
    // a folder name that is not one plain name or a relative path that would leave the version
    // folder. Existence is not checked.
    std::optional<QString> backupFileURL(const QString &backupBase) const;

    friend bool operator==(const SetItem &, const SetItem &) = default;
};

} // namespace quillo
