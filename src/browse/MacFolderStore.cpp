#include "browse/MacFolderStore.h"

#include <QFileInfo>

namespace quillo {

MacFolderStore::MacFolderStore(QList<MacFolder> folders, QObject *parent)
    : QObject(parent), m_folders(std::move(folders))
{}

MacFolderStore &MacFolderStore::shared()
{
    static MacFolderStore store;
    return store;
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
