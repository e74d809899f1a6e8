/*
 * Holds the list of folders added for browsing and keeps it in step with the settings. A new
 * folder goes through check(), which does the disk work and builds the value, and then append(),
 * which looks for a duplicate once more because the list can change in between. Changes are saved
 * before foldersChanged is emitted, so a listener finds list and settings in agreement. resolve()
 * only reports where a folder is now; updateLocation() is what records it.
 */
#include "browse/MacFolderStore.h"

#include "core/AppSettings.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"
#include "edits/EditJson.h"
#include "samples/SampleEditStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
        // Leaves the switch for the return below, which also gives a text to a value without a
        // case.
        break;
    }
    return QStringLiteral("THAT IS NOT A FOLDER");
}

// `path` must already be standardised, as check() makes it; only the stored paths are standardised
// here. Both sides are precomposed, so an "é" typed as one character equals an "e" followed by a
// combining accent.
bool holdsPath(const QList<MacFolder> &folders, const QString &path)
{
    const QString wanted = UnicodeText::precomposed(path);
    return std::any_of(folders.cbegin(), folders.cend(), [&](const MacFolder &folder) {
        return UnicodeText::precomposed(SampleEditStore::standardized(folder.path)) == wanted;
    });
}

// The mount point of the file system that holds `canonical`; empty when the table cannot be
// read.
QString volumeRoot(const QString &canonical, const QString &mountInfoPath)
{
    QStringList points;
    try {
        for (const MountEntry &entry : MountTable::read(mountInfoPath))
            points.append(entry.mountPoint);
    } catch (const MountTableError &) {
        // With an empty root check() skips the card test and goes on.
        return {};
    }
    return MountTable::mountPointOf(canonical, points);
}

std::optional<MacFolder> decodeFolder(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QString id = object.value(QLatin1String("id")).toString();
    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue bookmark = object.value(QLatin1String("bookmark"));
    const QJsonValue volume = object.value(QLatin1String("volume"));
    // Built before the tests because bad values do no harm here: unreadable id text gives a null
    // id and a path that is not a string gives an empty one, and the next test drops both.
    MacFolder folder{QUuid::fromString(id), path.toString(), std::nullopt, std::nullopt};
    // QUuid also reads the form in braces, 38 characters long; the length test admits only the
    // bare 36.
    if (id.size() != 36 || folder.id.isNull() || !path.isString())
        return std::nullopt;
    if (bookmark.isString()) {
        // By default Qt skips characters that are not Base64, which would change the bookmark
        // unnoticed. With this option it fails instead, and the element is dropped.
        const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
            bookmark.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        folder.bookmark = *bytes;
    } else if (!bookmark.isUndefined() && !bookmark.isNull()) {
        // A missing or null bookmark is fine, but a number, object or other type drops the
        // element.
        return std::nullopt;
    }
    // A locator that does not read only loses the drive's other mount points.
    const QJsonObject drive = volume.toObject();
    // A "volume" that is not an object reads as an empty one, so this test fails and the folder is
    // kept without a drive.
    if (drive.value(QLatin1String("uuid")).isString() &&
        drive.value(QLatin1String("path")).isString())
        folder.volume = VolumeLocation{drive.value(QLatin1String("uuid")).toString(),
                                       drive.value(QLatin1String("path")).toString()};
    return folder;
}

} // namespace

MacFolderAddError::MacFolderAddError(Reason reason)
    : UserFacingError(reasonText(reason)), m_reason(reason)
{}

MacFolderStore::MacFolderStore(QList<MacFolder> folders, QObject *parent)
    : QObject(parent), m_folders(std::move(folders))
{}

// Loading does not save: elements that decode() drops stay in the settings until the next change
// overwrites them.
MacFolderStore::MacFolderStore(AppSettings &settings, Sources sources, QObject *parent)
    : QObject(parent), m_settings(&settings), m_sources(std::move(sources)),
      m_folders(decode(settings.macFoldersJSON().value_or(QString())))
{}

QString MacFolderStore::encode(const QList<MacFolder> &folders)
{
    QJsonArray list;
    for (const MacFolder &folder : folders) {
        // The id has to be written in the 36-character form, the only one decodeFolder() takes
        // back. Optional members are left out when unset, not written as null.
        QJsonObject object{{"id", EditJson::uuidText(folder.id)}, {"path", folder.path}};
        if (folder.bookmark)
            object.insert(QLatin1String("bookmark"),
                          QString::fromLatin1(folder.bookmark->toBase64()));
        if (folder.volume)
            object.insert(QLatin1String("volume"), QJsonObject{{"uuid", folder.volume->uuid},
                                                               {"path", folder.volume->path}});
        list.append(object);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<MacFolder> MacFolderStore::decode(const QString &json)
{
    // Empty or broken text gives a document whose array is empty, so the result is an empty list
    // and not an error.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    QList<MacFolder> folders;
    for (const QJsonValue element : document.array()) {
        if (std::optional<MacFolder> folder = decodeFolder(element))
            folders.append(std::move(*folder));
    }
    return folders;
}

void MacFolderStore::save()
{
    // Null for a store kept in memory, and also once the settings object has been destroyed, as
    // QPointer then clears itself.
    if (m_settings)
        m_settings->setMacFoldersJSON(encode(m_folders));
}

MacFolder MacFolderStore::check(const QString &path, const QString &backupBase,
                                const QList<MacFolder> &existing, const Sources &sources)
{
    using Reason = MacFolderAddError::Reason;
    // A relative path would depend on the working directory, so it is refused before any disk
    // access.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        throw MacFolderAddError(Reason::notAFolder);
    const QString folder = SampleEditStore::standardized(path);
    if (!QFileInfo(folder).isDir())
        throw MacFolderAddError(Reason::notAFolder);
    // Two forms are in use from here: `canonical`, with links resolved, for the tests of where the
    // folder really lies, and `folder`, with links kept, for the duplicate test and the stored
    // value.
    const QString canonical = PathRules::canonicalPath(folder);
    // Works one way only: with backups in "/mnt/b", "/mnt/b/x" is refused but "/mnt" is accepted.
    // An empty base skips the test.
    if (!backupBase.isEmpty() &&
        PathRules::isAtOrBelow(canonical, PathRules::canonicalPath(backupBase)))
        throw MacFolderAddError(Reason::insideBackups);
    const QString root = volumeRoot(canonical, sources.mountInfoPath);
    // The whole drive is judged by its root: "/media/card/Samples" is refused when "/media/card"
    // holds the card's files, however deep the chosen folder lies.
    if (!root.isEmpty() && root != u"/" &&
        (QFileInfo::exists(root + QStringLiteral("/System/STARTUP.m8s")) || isM8Root(root)))
        throw MacFolderAddError(Reason::onM8Card);
    if (holdsPath(existing, folder))
        throw MacFolderAddError(Reason::alreadyAdded);
    return MacFolder{QUuid::createUuid(), folder, std::nullopt,
                     VolumeLocator::locationOf(folder, sources.volumes)};
}

void MacFolderStore::append(const MacFolder &folder)
{
    // Throws before anything is changed, so a duplicate leaves list and settings alone and sends
    // no signal.
    if (holdsPath(m_folders, folder.path))
        throw MacFolderAddError(MacFolderAddError::Reason::alreadyAdded);
    m_folders.append(folder);
    save();
    Q_EMIT foldersChanged();
}

void MacFolderStore::remove(const QUuid &id)
{
    const qsizetype removed =
        m_folders.removeIf([&](const MacFolder &folder) { return folder.id == id; });
    save();
    if (removed > 0)
        Q_EMIT foldersChanged();
}

void MacFolderStore::updateLocation(const QUuid &id, const QString &path)
{
    const auto folder = std::find_if(m_folders.begin(), m_folders.end(),
                                     [&](const MacFolder &held) { return held.id == id; });
    if (folder == m_folders.end())
        return;
    // Only the path changes; id, bookmark and volume stay, and with the volume the means to find
    // the folder again after another move.
    folder->path = path;
    save();
    Q_EMIT foldersChanged();
}

QString MacFolderStore::notFoundText(const QString &path)
{
    // Both values go in with one arg() call, so a folder name that itself contains "%2" is not
    // replaced. "/home/me/Kits" gives "Kits is no longer at /home/me/Kits."
    return QStringLiteral("Folder not found: %1 is no longer at %2.")
        .arg(QDir(path).dirName(), QDir::toNativeSeparators(path));
}

std::optional<QString> MacFolderStore::resolve(const MacFolder &folder, const Sources &sources)
{
    // The stored path is tried first, so the drives are searched only when it is no longer a
    // folder.
    if (!folder.path.isEmpty() && QFileInfo(folder.path).isDir())
        return folder.path;
    if (folder.volume) {
        const std::optional<QString> moved = VolumeLocator::find(*folder.volume, sources.volumes);
        // The drive may be mounted while the folder on it is gone, so the place found has to be a
        // folder as well.
        if (moved && QFileInfo(*moved).isDir())
            return moved;
    }
    return std::nullopt;
}

} // namespace quillo
