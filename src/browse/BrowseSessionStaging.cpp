#include "browse/BrowseSessionViewModel.h"
#include "chip/ArchiveStore.h"
#include "core/PathRules.h"
#include "edits/EditNames.h"
#include "samples/GeneratedAudioStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace quillo {

namespace {

// "/samples" itself or a folder below it, in lower case.
bool isSamplesFolder(const QString &lower)
{
    return lower == u"/samples" || lower.startsWith(u"/samples/");
}

QString parentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QList<MacAddService::Unpacked> BrowseSessionViewModel::openedUnpacked() const
{
    QList<MacAddService::Unpacked> unpacked;
    for (auto it = m_openedArchives.cbegin(); it != m_openedArchives.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    for (auto it = m_openedModules.cbegin(); it != m_openedModules.cend(); ++it)
        unpacked.append({it.key(), it.value()});
    return unpacked;
}

void BrowseSessionViewModel::openSampleEditor(const SampleEditorRequest &request) const
{
    if (m_openSampleEditor)
        m_openSampleEditor(request);
}

QStringList BrowseSessionViewModel::sampleFolderChoices(const QStringList &folders,
                                                        const QStringList &files)
{
    QStringList choices{QStringLiteral("/Samples")};
    QSet<QString> seen{QStringLiteral("/samples")};
    const auto offer = [&](const QString &folder) {
        const QString lower = folder.toLower();
        if (!seen.contains(lower)) {
            seen.insert(lower);
            choices.append(folder);
        }
    };
    for (const QString &folder : folders) {
        const QString normal = PathRules::normalCardPath(folder);
        if (isSamplesFolder(normal.toLower()))
            offer(normal);
    }
    for (const QString &file : files) {
        const QString normal = PathRules::normalCardPath(file);
        if (!normal.toLower().startsWith(u"/samples/"))
            continue;
        for (QString folder = parentFolder(normal); isSamplesFolder(folder.toLower());) {
            offer(folder);
            const QString up = parentFolder(folder);
            if (up == folder)
                break;
            folder = up;
        }
    }
    std::sort(choices.begin() + 1, choices.end(), [](const QString &a, const QString &b) {
        return BackupBrowserTree::compareNames(a, b) < 0;
    });
    return choices;
}

} // namespace quillo
