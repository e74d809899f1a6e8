/*
 * Forms the short texts of the browse rows, cuts paths relative to a folder and picks what opening
 * a row does. The functions are independent and depend only on their arguments.
 */
#include "browse/BrowseLabels.h"

#include "browse/BrowseNodeKind.h"

#include <QDir>
#include <QLocale>

namespace quillo::BrowseLabels {

QString relativeTimeLabel(const QDateTime &date, const QDateTime &now, const QTimeZone &zone)
{
    const qint64 elapsedMs = date.msecsTo(now);
    if (elapsedMs < 60'000)
        return QStringLiteral("just now");
    // Whole minutes, rounded down: 119,999 ms gives "1 min ago".
    if (elapsedMs < 3'600'000)
        return QString::number(elapsedMs / 60'000) + QStringLiteral(" min ago");
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime today = now.toTimeZone(zone);
    // From an hour on, calendar days in `zone` decide, not elapsed time: 23:30 seen at 00:45 is
    // "yesterday" after 75 minutes.
    if (local.date() == today.date())
        return QStringLiteral("today ") + QLocale::c().toString(local, QStringLiteral("HH:mm"));
    if (local.date() == today.date().addDays(-1))
        return QStringLiteral("yesterday");
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd"));
}

QString relativeSearchPath(const QString &path, const QString &prefix)
{
    if (prefix.isEmpty())
        return path;
    if (path == prefix)
        return {};
    // The "/" check keeps "Songs2/a" from counting as below "Songs".
    if (path.size() > prefix.size() && path.startsWith(prefix) && path[prefix.size()] == u'/')
        return path.mid(prefix.size() + 1);
    return path;
}

std::optional<QString> relativePathInFolder(const QString &file, const QString &folder)
{
    QString folderPath = QDir::cleanPath(folder);
    // The closing "/" rules out the folder itself and siblings such as "/a/b2" for "/a/b"; "/"
    // already has one.
    if (!folderPath.endsWith(u'/'))
        folderPath += u'/';
    const QString filePath = QDir::cleanPath(file);
    if (!filePath.startsWith(folderPath))
        return std::nullopt;
    return filePath.mid(folderPath.size());
}

RowAction rowActionKind(const FileNode &node)
{
    if (BrowseNodeKind::isContainer(node))
        return RowAction::open;
    if (BrowseNodeKind::isAudioFile(node))
        return RowAction::audition;
    return RowAction::none;
}

} // namespace quillo::BrowseLabels
