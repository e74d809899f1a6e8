#pragma once

#include "edits/EditEntry.h"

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
    std::optional<QString> path; // mac
    std::optional<QString> setFolder;
    std::optional<QString> versionFolder;
    std::optional<QString> relativePath;
    QDateTime addedAt;
    // The file's fingerprint when it was added; absent when it could not be read.
    std::optional<FileFingerprint> fingerprint;

    friend bool operator==(const SetItem &, const SetItem &) = default;
};

} // namespace quillo
