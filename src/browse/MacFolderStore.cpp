#include "browse/MacFolderStore.h"

#include "core/M8SongParser.h"
#include "core/MountTable.h"
#include "core/PathRules.h"

#include <QFileInfo>

#include <algorithm>

namespace quillo {

namespace {

QString reasonText(MacFolderAddError::Reason reason)
{
    switch (reason) {
    case MacFolderAddError::Reason::insideBackups:
        return QStringLiteral("THAT FOLDER IS INSIDE THE BACKUPS");
    case MacFolderAddError::Reason::onM8Card:
        return QStringLiteral("THAT FOLDER IS ON AN M8 CARD");
    case MacFolderAddError::Reason::alreadyAdded:
        return QStringLiteral("THAT FOLDER IS ALREADY ADDED");
    case MacFolderAddError::Reason::notAFolder:
        break;
    }
    return QStringLiteral("THAT IS NOT A FOLDER");
}

bool holdsPath(const QList<MacFolder> &folders, const QString &path)
{
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&](const MacFolder &folder) { return folder.path == path; });
}

} // namespace

MacFolderAddError::MacFolderAddError(Reason reason)
    : UserFacingError(reasonText(reason)), m_reason(reason)
{}

MacFolderStore::MacFolderStore(QList<MacFolder> folders, QObject *parent)
    : QObject(parent), m_folders(std::move(folders))
{}

MacFolderStore &MacFolderStore::shared()
{
    static MacFolderStore store;
    return store;
}

MacFolder MacFolderStore::check(const QString &path, const QString &backupBase,
                                const QList<MacFolder> &existing)
{
    using Reason = MacFolderAddError::Reason;
    if (path.isEmpty() || !QFileInfo(path).isDir())
        throw MacFolderAddError(Reason::notAFolder);
    const QString folder = PathRules::canonicalPath(path);
    if (!backupBase.isEmpty() &&
        PathRules::isAtOrBelow(folder, PathRules::canonicalPath(backupBase)))
        throw MacFolderAddError(Reason::insideBackups);
    const QString drive = MountTable::driveRoot(folder);
    if (!drive.isEmpty() && looksLikeM8Card(drive))
        throw MacFolderAddError(Reason::onM8Card);
    if (holdsPath(existing, folder))
        throw MacFolderAddError(Reason::alreadyAdded);
    return MacFolder{QUuid::createUuid(), folder, std::nullopt};
}

void MacFolderStore::append(const MacFolder &folder)
{
    if (holdsPath(m_folders, folder.path))
        throw MacFolderAddError(MacFolderAddError::Reason::alreadyAdded);
    m_folders.append(folder);
    Q_EMIT foldersChanged();
}

void MacFolderStore::remove(const QUuid &id)
{
    const qsizetype removed =
        m_folders.removeIf([&](const MacFolder &folder) { return folder.id == id; });
    if (removed > 0)
        Q_EMIT foldersChanged();
}

std::optional<QString> MacFolderStore::resolve(const MacFolder &folder)
{
    if (folder.path.isEmpty() || !QFileInfo(folder.path).isDir())
        return std::nullopt;
    return folder.path;
}

} // namespace quillo
