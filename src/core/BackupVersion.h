#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo {

// One published version folder ("backup-yyyy-MM-dd-HHmmss") inside a backup set.
struct BackupVersion {
    QString url;        // the version folder, absolute
    QString folderName; // last path component of url
    std::optional<QDateTime>
        date; // parsed from folderName in local time; absent when it does not parse
    bool isLatest = false;

    BackupVersion() = default;
    BackupVersion(QString url, QString folderName, std::optional<QDateTime> date, bool isLatest);
    // Builds a version from its folder path: folder name and date are derived from it.
    BackupVersion(const QString &url, bool isLatest);

    // Identity: the cleaned path, so "." / ".." components and a trailing "/" do not matter.
    QString id() const;

    // Removes every "backup-" from the name and parses the rest as "yyyy-MM-dd-HHmmss"
    // in the current local time zone; absent when it does not parse.
    static std::optional<QDateTime> dateFromFolderName(const QString &folderName);

    // The folder name for a moment: "backup-" and its local time as "yyyy-MM-dd-HHmmss".
    static QString folderNameForDate(const QDateTime &date);

    friend bool operator==(const BackupVersion &, const BackupVersion &) = default;
};

size_t qHash(const BackupVersion &version, size_t seed = 0);

} // namespace quillo
