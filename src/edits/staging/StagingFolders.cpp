/*
 * Finds the sample folders of a version on disk and builds the list of staging choices.
 * cardFolders() reads the disk through walkVisibleTree(), while sampleFolderChoices() works purely
 * on the paths it is given.
 */
#include "edits/staging/StagingFolders.h"

#include "core/ListingOrder.h"
#include "core/PathRules.h"
#include "edits/staging/VisibleTreeWalk.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>

namespace quillo::StagingFolders {

namespace {

// "/samples" itself or a folder below it, in lower case.
bool isSamplesFolder(const QString &lower)
{
    // The trailing slash in the prefix keeps out siblings such as "/samples2".
    return lower == u"/samples" || lower.startsWith(u"/samples/");
}

QString parentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/Samples/kick.wav" gives "/Samples"; "/kick.wav", with its slash at 0, and a path without a
    // slash give "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QStringList cardFolders(const QString &versionFolder)
{
    const QString samples = QDir::cleanPath(versionFolder) + QStringLiteral("/Samples");
    struct stat status;
    // lstat() does not follow links, so a link named "Samples" yields an empty list, as a missing
    // folder or a plain file does.
    if (::lstat(QFile::encodeName(samples).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    QStringList folders{QStringLiteral("/Samples")};
    walkVisibleTree(samples, [&](const QString &relative, const struct stat &entry) {
        if (S_ISDIR(entry.st_mode))
            folders.append(PathRules::normalCardPath(QStringLiteral("/Samples/") + relative));
        return true;
    });
    return folders;
}

QStringList sampleFolderChoices(const QStringList &folders, const QStringList &files)
{
    QStringList choices{QStringLiteral("/Samples")};
    // "/samples" counts as seen from the start, so no other spelling of it is added beside the
    // fixed first choice.
    QSet<QString> seen{QStringLiteral("/samples")};
    const auto offer = [&](const QString &folder) {
        const QString lower = folder.toLower();
        // The first spelling offered wins, and the given folders come before those derived from
        // files.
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
        // Climbs from the file's folder to the top: "/Samples/Drums/Kicks/a.wav" offers
        // "/Samples/Drums/Kicks", "/Samples/Drums" and "/Samples", then stops at "/".
        for (QString folder = parentFolder(normal); isSamplesFolder(folder.toLower());) {
            offer(folder);
            const QString up = parentFolder(folder);
            if (up == folder)
                break;
            folder = up;
        }
    }
    // Sorting starts at the second element to keep "/Samples" in front.
    std::sort(choices.begin() + 1, choices.end(),
              [](const QString &a, const QString &b) { return ListingOrder::compare(a, b) < 0; });
    return choices;
}

} // namespace quillo::StagingFolders
