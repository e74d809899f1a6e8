#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillo {

// One staged or applied edit of a backup set, as its manifest records it. Holds the fields the
// workflows read so far; `parameters` and the source records are kept as stored.
struct EditEntry {
    QUuid id;
    QString kind; // "sampleTrim" or "sampleProcess"
    QString mode; // "overwrite" or "saveAsNew"
    QDateTime createdAt;
    std::optional<QDateTime> appliedAt; // absent while the edit is pending
    std::optional<QString> applyError;
    QString sourceVersionFolder; // the version folder the source came from, or "mac-folder"
    QString sourceRelativePath;
    QString targetRelativePath;
    QString stagedFileName;
    QStringList affectedSongs;
    QJsonObject parameters;
    std::optional<QJsonObject> sourceFingerprint;
    std::optional<QJsonObject> sourceOrigin;

    bool isPending() const { return !appliedAt.has_value(); }

    friend bool operator==(const EditEntry &, const EditEntry &) = default;
};

} // namespace quillo
