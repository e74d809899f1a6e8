/*
 * Converts between version folder names and local times, with one shared format so that writing
 * and parsing agree on the layout.
 */
#include "core/BackupVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>

namespace quillo {

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
}

BackupVersion::BackupVersion(QString url_, QString folderName_, std::optional<QDateTime> date_,
                             bool isLatest_)
    : url(std::move(url_)), folderName(std::move(folderName_)), date(std::move(date_)),
      isLatest(isLatest_)
{}

// folderName is declared before date, so it is already set when date is parsed from it.
// cleanPath() drops a trailing slash, which would otherwise leave an empty file name.
BackupVersion::BackupVersion(const QString &url_, bool isLatest_)
    : url(url_), folderName(QFileInfo(QDir::cleanPath(url_)).fileName()),
      date(dateFromFolderName(folderName)), isLatest(isLatest_)
{}

QString BackupVersion::id() const
{
    return QDir::cleanPath(url);
}

std::optional<QDateTime> BackupVersion::dateFromFolderName(const QString &name)
{
    QString rest = name;
    rest.remove(QStringLiteral("backup-"));
    const QDateTime parsed = QDateTime::fromString(rest, kStampFormat);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString BackupVersion::folderNameForDate(const QDateTime &moment)
{
    return QStringLiteral("backup-") + moment.toLocalTime().toString(kStampFormat);
}

size_t qHash(const BackupVersion &version, size_t seed)
{
    seed = qHashMulti(seed, version.url, version.folderName);
    // The leading 1 or 0 records whether a date exists, so a missing date is not mixed in like a
    // date at the epoch.
    seed =
        version.date ? qHashMulti(seed, 1, version.date->toMSecsSinceEpoch()) : qHashMulti(seed, 0);
    return qHashMulti(seed, version.isLatest);
}

} // namespace quillo
