#include "edits/EditManifestStore.h"

#include "core/FileOps.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace quillo {
namespace {

[[noreturn]] void fail(const QString &text)
{
    throw EditManifestError(text.toStdString());
}

QString requiredString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        fail(QStringLiteral("Manifest decoding failed: missing or invalid \"%1\"")
                 .arg(QLatin1String(key)));
    return value.toString();
}

QDateTime parseDate(const QJsonValue &value, const char *key)
{
    const QDateTime date =
        value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODate) : QDateTime();
    if (!date.isValid())
        fail(QStringLiteral("Manifest decoding failed: invalid date in \"%1\"")
                 .arg(QLatin1String(key)));
    return date.toUTC();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        fail(QStringLiteral("Manifest decoding failed: invalid \"%1\"").arg(QLatin1String(key)));
    return value.toObject();
}

// A card path as manifests store it: "/" for the card root, then a path that stays inside it.
bool isCardPath(const QString &path)
{
    return path.startsWith(u'/') && PathRules::isContainedRelativePath(QStringView(path).sliced(1));
}

QString cardPath(const QJsonObject &object, const char *key)
{
    const QString path = requiredString(object, key);
    if (!isCardPath(path))
        fail(QStringLiteral("Invalid path: ") + path);
    return path;
}

// A field that names one folder or file: a version folder, "mac-folder", a staged file.
QString plainName(const QJsonObject &object, const char *key)
{
    const QString name = requiredString(object, key);
    if (!PathRules::isPlainName(name))
        fail(QStringLiteral("Invalid path: ") + name);
    return name;
}

EditEntry decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        fail(QStringLiteral("Manifest decoding failed: an edit is not an object"));
    const QJsonObject object = value.toObject();
    EditEntry entry;
    entry.id = QUuid::fromString(requiredString(object, "id"));
    if (entry.id.isNull())
        fail(QStringLiteral("Manifest decoding failed: invalid \"id\""));
    entry.kind = requiredString(object, "kind");
    if (entry.kind != u"sampleTrim" && entry.kind != u"sampleProcess")
        fail(QStringLiteral("Manifest decoding failed: unknown kind ") + entry.kind);
    entry.mode = requiredString(object, "mode");
    if (entry.mode != u"overwrite" && entry.mode != u"saveAsNew")
        fail(QStringLiteral("Manifest decoding failed: unknown mode ") + entry.mode);
    entry.createdAt = parseDate(object.value(QLatin1String("createdAt")), "createdAt");
    if (object.contains(QLatin1String("appliedAt")))
        entry.appliedAt = parseDate(object.value(QLatin1String("appliedAt")), "appliedAt");
    if (object.contains(QLatin1String("applyError")))
        entry.applyError = requiredString(object, "applyError");
    entry.sourceVersionFolder = plainName(object, "sourceVersionFolder");
    entry.sourceRelativePath = cardPath(object, "sourceRelativePath");
    entry.targetRelativePath = cardPath(object, "targetRelativePath");
    entry.stagedFileName = plainName(object, "stagedFileName");
    const QJsonValue songs = object.value(QLatin1String("affectedSongs"));
    if (!songs.isArray())
        fail(QStringLiteral("Manifest decoding failed: missing or invalid \"affectedSongs\""));
    for (const QJsonValue &song : songs.toArray()) {
        if (!song.isString() || !isCardPath(song.toString()))
            fail(QStringLiteral("Manifest decoding failed: invalid \"affectedSongs\""));
        entry.affectedSongs.append(song.toString());
    }
    const std::optional<QJsonObject> parameters = optionalObject(object, "parameters");
    if (!parameters || parameters->size() != 1)
        fail(QStringLiteral("Manifest decoding failed: invalid \"parameters\""));
    entry.parameters = *parameters;
    entry.sourceFingerprint = optionalObject(object, "sourceFingerprint");
    entry.sourceOrigin = optionalObject(object, "sourceOrigin");
    return entry;
}

} // namespace

EditManifestStore::EditManifestStore(QString baseURL) : m_baseURL(std::move(baseURL))
{}

QString EditManifestStore::manifestURL(const QString &setFolderName) const
{
    return QDir(m_baseURL).filePath(QStringLiteral(".edits/") + setFolderName +
                                    QStringLiteral("/manifest.json"));
}

QList<EditEntry> EditManifestStore::decodeManifest(const QByteArray &json,
                                                   const QString &setFolderName)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("Manifest decoding failed: ") + error.errorString());
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QLatin1String("schemaVersion"));
    if (!version.isDouble() || version.toDouble() != double(version.toInt()))
        fail(QStringLiteral("Manifest decoding failed: missing or invalid \"schemaVersion\""));
    const QString rootName = requiredString(root, "backupRootName");
    const QJsonValue edits = root.value(QLatin1String("edits"));
    if (!edits.isArray())
        fail(QStringLiteral("Manifest decoding failed: missing or invalid \"edits\""));
    QList<EditEntry> entries;
    for (const QJsonValue &value : edits.toArray())
        entries.append(decodeEntry(value));

    const int schema = version.toInt();
    if (std::ranges::find(kSupportedSchemaVersions, schema) == std::end(kSupportedSchemaVersions))
        fail(QStringLiteral("Unsupported manifest schema version %1").arg(schema));
    if (rootName != setFolderName)
        fail(QStringLiteral("Manifest belongs to \"%1\", not \"%2\"").arg(rootName, setFolderName));
    return entries;
}

QList<EditEntry> EditManifestStore::allEdits(const QString &setFolderName) const
{
    if (!PathRules::isPlainName(setFolderName))
        fail(QStringLiteral("Invalid path: ") + setFolderName);
    const QString path = manifestURL(setFolderName);
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(path, kMaxManifestBytes);
    if (file.error == std::errc::no_such_file_or_directory)
        return {};
    if (!file)
        fail(QStringLiteral("Could not read %1: %2")
                 .arg(path, QString::fromStdString(file.error.message())));
    return decodeManifest(file.bytes, setFolderName);
}

QList<EditEntry> EditManifestStore::pendingEdits(const QString &setFolderName) const
{
    QList<EditEntry> pending;
    for (EditEntry &entry : allEdits(setFolderName)) {
        if (entry.isPending())
            pending.append(std::move(entry));
    }
    return pending;
}

void EditManifestStore::checkStoragePath(const QString &path, bool missingAllowed) const
{
    const QString base = QDir::cleanPath(m_baseURL);
    const QString target = QDir::cleanPath(path);
    const QString prefix = base == u"/" ? base : base + u'/';
    if (target != base && !target.startsWith(prefix))
        fail(QStringLiteral("Invalid path: ") + target);
    QString current = base;
    for (const QString &piece : QStringView(target)
                                    .sliced(std::min(target.size(), prefix.size()))
                                    .toString()
                                    .split(u'/', Qt::SkipEmptyParts)) {
        current = current == u"/" ? current + piece : current + u'/' + piece;
        struct stat info {
        };
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0) {
            if (errno != ENOENT)
                fail(QStringLiteral("Could not inspect %1: %2")
                         .arg(current, QString::fromLocal8Bit(std::strerror(errno))));
            if (missingAllowed)
                return;
            fail(QStringLiteral("Edit storage path is missing: ") + current);
        }
        if (S_ISLNK(info.st_mode))
            fail(QStringLiteral("Edit storage contains a symbolic link: ") + current);
    }
}

void EditManifestStore::cleanupOrphanedStagedFiles(const QString &setFolderName,
                                                   const QDateTime &startedAt) const
{
    if (!PathRules::isPlainName(setFolderName))
        fail(QStringLiteral("Invalid path: ") + setFolderName);
    checkStoragePath(manifestURL(setFolderName), true);
    const QList<EditEntry> edits = allEdits(setFolderName);
    const QString stagedFolder = QDir(m_baseURL).filePath(
        QStringLiteral(".edits/") + setFolderName + QStringLiteral("/staged"));
    checkStoragePath(stagedFolder, true);
    QDir folder(stagedFolder);
    if (!folder.exists())
        return;
    QSet<QString> inUse;
    for (const EditEntry &entry : edits)
        inUse.insert(entry.stagedFileName);
    // Without QDir::Hidden the names beginning with "." are left out.
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const qint64 keepFromNs =
        (startedAt.toMSecsSinceEpoch() -
         std::chrono::duration_cast<std::chrono::milliseconds>(kChangeSlack).count()) *
        1'000'000;
    for (const QString &name : names) {
        if (inUse.contains(name))
            continue;
        const QString path = folder.filePath(name);
        struct stat info {
        };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue; // gone meanwhile
        // Something staged it while the clean-up ran; a later launch judges it again.
        const auto ns = [](const timespec &t) {
            return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        if (std::max(ns(info.st_mtim), ns(info.st_ctim)) >= keepFromNs)
            continue;
        checkStoragePath(path, false);
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                    error);
        if (error)
            std::cout << "[EditManifestStore] cleanupOrphanedStagedFiles: could not remove "
                      << name.toStdString() << ": " << error.message() << std::endl;
    }
}

} // namespace quillo
