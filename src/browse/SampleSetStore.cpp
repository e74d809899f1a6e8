#include "browse/SampleSetStore.h"

#include "core/AtomicFileExport.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"
#include "edits/EditJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <mutex>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcSets, "quillo.browse.sets")

const QString kSetsUnreadable = QStringLiteral("SETS COULD NOT BE READ");

// MARK: the sets file

[[noreturn]] void fail(const QString &text)
{
    throw SetsFile::DecodingError(text.toStdString());
}

// Undefined for a missing key and for null: both read as absent.
QJsonValue member(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

QJsonObject asObject(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        fail(what + QStringLiteral(" is not an object"));
    return value.toObject();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const char *key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined())
        return std::nullopt;
    return asObject(value, QStringLiteral("\"%1\"").arg(QLatin1String(key)));
}

QJsonArray requiredArray(const QJsonObject &object, const char *key)
{
    const QJsonValue value = member(object, key);
    if (!value.isArray())
        fail(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return value.toArray();
}

std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return value.toString();
}

QUuid uuidOf(const QString &text, const char *key)
{
    // QUuid also takes braces and other forms; the file holds the plain 36 characters.
    const QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || (id.isNull() && text != QUuid().toString(QUuid::WithoutBraces)))
        fail(QStringLiteral("\"%1\" is not a UUID").arg(QLatin1String(key)));
    return id;
}

QUuid requiredUuid(const QJsonObject &object, const char *key)
{
    return uuidOf(EditJson::requiredString(object, key), key);
}

SetItem decodeItem(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, QStringLiteral("an item"));
    SetItem item;
    item.id = requiredUuid(object, "id");
    const QString kind = EditJson::requiredString(object, "kind");
    if (kind == u"mac")
        item.kind = SetItem::Kind::mac;
    else if (kind == u"backup")
        item.kind = SetItem::Kind::backup;
    else
        fail(QStringLiteral("unknown kind \"%1\"").arg(kind));
    item.addedAt = EditJson::parseDate(member(object, "addedAt"), "addedAt");
    item.path = optionalString(object, "path");
    if (const std::optional<QString> bookmark = optionalString(object, "bookmark")) {
        const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
            bookmark->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            fail(QStringLiteral("\"bookmark\" is not Base64"));
        item.bookmark = *bytes;
    }
    if (const std::optional<QJsonObject> fingerprint = optionalObject(object, "fingerprint"))
        item.fingerprint = EditJson::decodeFingerprint(*fingerprint);
    if (const std::optional<QJsonObject> volume = optionalObject(object, "volume"))
        item.volume = VolumeLocation{EditJson::requiredString(*volume, "uuid"),
                                     EditJson::requiredString(*volume, "path")};
    item.setFolder = optionalString(object, "setFolder");
    item.versionFolder = optionalString(object, "versionFolder");
    item.relativePath = optionalString(object, "relativePath");
    return item;
}

SampleSet decodeSet(const QJsonValue &value)
{
    const QJsonObject object = asObject(value, QStringLiteral("a set"));
    SampleSet set;
    set.id = requiredUuid(object, "id");
    set.name = EditJson::requiredString(object, "name");
    set.createdAt = EditJson::parseDate(member(object, "createdAt"), "createdAt");
    for (const QJsonValue child : requiredArray(object, "children"))
        set.children.append(decodeSet(child));
    for (const QJsonValue item : requiredArray(object, "items"))
        set.items.append(decodeItem(item));
    return set;
}

QJsonObject encodeItem(const SetItem &item)
{
    QJsonObject object{{"id", EditJson::uuidText(item.id)},
                       {"kind", item.kind == SetItem::Kind::mac ? "mac" : "backup"},
                       {"addedAt", EditJson::dateText(item.addedAt)}};
    const auto put = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("path", item.path);
    put("setFolder", item.setFolder);
    put("versionFolder", item.versionFolder);
    put("relativePath", item.relativePath);
    if (item.bookmark)
        object.insert(QLatin1String("bookmark"), QString::fromLatin1(item.bookmark->toBase64()));
    if (item.fingerprint)
        object.insert(QLatin1String("fingerprint"), EditJson::encode(*item.fingerprint));
    if (item.volume)
        object.insert(QLatin1String("volume"),
                      QJsonObject{{"uuid", item.volume->uuid}, {"path", item.volume->path}});
    return object;
}

QJsonObject encodeSet(const SampleSet &set)
{
    QJsonArray children;
    for (const SampleSet &child : set.children)
        children.append(encodeSet(child));
    QJsonArray items;
    for (const SetItem &item : set.items)
        items.append(encodeItem(item));
    return {{"id", EditJson::uuidText(set.id)},
            {"name", set.name},
            {"createdAt", EditJson::dateText(set.createdAt)},
            {"children", children},
            {"items", items}};
}

// Writes `bytes` over the file at `path` so that a reader sees the old or the new file whole:
// a new temporary beside it, synced, renamed over it, the folder synced. Throws.
void writeSetsFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("the folder of the sets file could not be made");
    AtomicFileExport::exportFile(std::nullopt, path, [&](const QString &temporary) {
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            out.write(bytes) != bytes.size() || !out.flush())
            throw std::runtime_error(out.errorString().toStdString());
    });
}

// MARK: the tree

SampleSet *findIn(QList<SampleSet> &sets, const QUuid &id)
{
    for (SampleSet &set : sets) {
        if (set.id == id)
            return &set;
        if (SampleSet *found = findIn(set.children, id))
            return found;
    }
    return nullptr;
}

const SampleSet *findIn(const QList<SampleSet> &sets, const QUuid &id)
{
    return findIn(const_cast<QList<SampleSet> &>(sets), id);
}

void collect(const SampleSet &set, bool includeSubsets, QList<SampleSetStore::Member> &into)
{
    for (const SetItem &item : set.items)
        into.append({item, set.id});
    if (!includeSubsets)
        return;
    for (const SampleSet &child : set.children)
        collect(child, true, into);
}

bool holdsID(const SampleSet &set, const QUuid &id)
{
    return set.id == id || std::any_of(set.children.cbegin(), set.children.cend(),
                                       [&](const SampleSet &child) { return holdsID(child, id); });
}

void removeFrom(QList<SampleSet> &sets, const QUuid &id)
{
    sets.removeIf([&](const SampleSet &set) { return set.id == id; });
    for (SampleSet &set : sets)
        removeFrom(set.children, id);
}

QString trimmedName(const QString &name)
{
    return name.trimmed();
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return !a && !b;
    return UnicodeText::precomposed(*a) == UnicodeText::precomposed(*b);
}

std::optional<QString> relativeKey(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return PathRules::normalCardPath(*path).toLower();
}

} // namespace

// MARK: SetsFile

namespace SetsFile {

Content decode(const QByteArray &bytes)
{
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    // The version alone first: a newer file is refused whatever else it holds.
    const QJsonValue version = member(root, "version");
    if (!version.isDouble() || version.toVariant().typeId() != QMetaType::LongLong)
        fail(QStringLiteral("no whole-number \"version\""));
    if (version.toInteger() > kVersion)
        throw NewerVersion("the sets file is from a newer version");
    Content content;
    for (const QJsonValue set : requiredArray(root, "sets"))
        content.sets.append(decodeSet(set));
    if (const std::optional<QString> target = optionalString(root, "targetID"))
        content.targetID = uuidOf(*target, "targetID");
    return content;
}

QByteArray encode(const Content &content)
{
    QJsonArray sets;
    for (const SampleSet &set : content.sets)
        sets.append(encodeSet(set));
    QJsonObject root{{"version", kVersion}, {"sets", sets}};
    if (content.targetID)
        root.insert(QLatin1String("targetID"), EditJson::uuidText(*content.targetID));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace SetsFile

// MARK: records

bool SetItem::isSameFile(const SetItem &other) const
{
    if (kind != other.kind)
        return false;
    // Items are made with standardised paths; one written otherwise is compared the same way.
    if (kind == Kind::mac)
        return sameText(path ? std::optional(SampleEditStore::standardized(*path)) : path,
                        other.path ? std::optional(SampleEditStore::standardized(*other.path))
                                   : other.path);
    return sameText(setFolder, other.setFolder) && sameText(versionFolder, other.versionFolder) &&
           relativeKey(relativePath) == relativeKey(other.relativePath);
}

std::optional<QString> SetItem::backupFileURL(const QString &backupBase) const
{
    // The names come from a file on disk: checked before they are joined.
    if (kind != Kind::backup || !setFolder || !versionFolder || !relativePath ||
        !PathRules::isPlainName(*setFolder) || !PathRules::isPlainName(*versionFolder))
        return std::nullopt;
    const std::optional<QString> below = PathRules::rootRelative(*relativePath);
    if (!below)
        return std::nullopt;
    return QDir::cleanPath(backupBase + u'/' + *setFolder + u'/' + *versionFolder + u'/' + *below);
}

bool operator==(const SampleSet &a, const SampleSet &b)
{
    return a.id == b.id && a.name == b.name && a.createdAt == b.createdAt && a.items == b.items &&
           sameSets(a.children, b.children);
}

bool sameSets(const QList<SampleSet> &a, const QList<SampleSet> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

void SampleSet::removeItem(const QUuid &itemID)
{
    items.removeIf([&](const SetItem &item) { return item.id == itemID; });
}

void SampleSet::insertItem(const SetItem &item, qsizetype index)
{
    if (std::any_of(items.cbegin(), items.cend(),
                    [&](const SetItem &held) { return held.id == item.id; }))
        return;
    items.insert(std::clamp<qsizetype>(index, 0, items.size()), item);
}

std::optional<QStringList> SampleSet::namePath(const QList<SampleSet> &sets,
                                               const QStringList &prefix, const QUuid &id)
{
    for (const SampleSet &set : sets) {
        const QStringList path = prefix + QStringList{set.name};
        if (set.id == id)
            return path;
        if (std::optional<QStringList> found = namePath(set.children, path, id))
            return found;
    }
    return std::nullopt;
}

bool isInAppStorage(const QString &path, const QString &generatedFolder,
                    const QString &cachesFolder)
{
    const QString file = SampleEditStore::standardized(path);
    const QString roots[] = {generatedFolder, cachesFolder};
    return std::any_of(std::cbegin(roots), std::cend(roots), [&](const QString &root) {
        return !root.isEmpty() && file.startsWith(SampleEditStore::standardized(root) + u'/');
    });
}

// MARK: the store

// The newest state waiting to be written; one worker writes at a time.
struct SampleSetStore::SaveQueue {
    std::mutex lock;
    std::optional<QByteArray> next;
    bool running = false;
};

SampleSetStore::SampleSetStore(QList<SampleSet> sets, QObject *parent)
    : QObject(parent), m_sets(std::move(sets)), m_saveQueue(std::make_shared<SaveQueue>())
{}

SampleSetStore::SampleSetStore(const QString &filePath, Sources sources, QObject *parent)
    : QObject(parent), m_filePath(filePath), m_sources(std::move(sources)),
      m_saveQueue(std::make_shared<SaveQueue>())
{
    load();
}

SampleSetStore::~SampleSetStore() = default;

QString SampleSetStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillo/sets.json");
}

bool SampleSetStore::isSaving() const
{
    const std::lock_guard guard(m_saveQueue->lock);
    return m_saveQueue->running;
}

void SampleSetStore::setLoadError(std::optional<QString> error)
{
    m_loadError = std::move(error);
}

void SampleSetStore::load()
{
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(m_filePath, SetsFile::kMaxBytes);
    if (file.error == std::errc::no_such_file_or_directory)
        return;
    if (!file) {
        qCWarning(lcSets) << "sets file" << m_filePath
                          << "unreadable:" << file.error.message().c_str();
        m_loadError = QStringLiteral("SETS FILE COULD NOT BE READ");
        return;
    }
    try {
        SetsFile::Content content = SetsFile::decode(file.bytes);
        m_sets = std::move(content.sets);
        if (content.targetID && findIn(m_sets, *content.targetID))
            m_targetID = content.targetID;
    } catch (const SetsFile::NewerVersion &) {
        m_loadError = QStringLiteral("SETS ARE FROM A NEWER QUILLO");
    } catch (const std::exception &failure) {
        qCWarning(lcSets) << "sets file" << m_filePath << "does not decode:" << failure.what();
        m_loadError = kSetsUnreadable;
    }
}

void SampleSetStore::save()
{
    if (m_loadError || m_filePath.isEmpty())
        return;
    const QByteArray bytes = SetsFile::encode({m_sets, m_targetID});
    {
        const std::lock_guard guard(m_saveQueue->lock);
        m_saveQueue->next = bytes;
        if (m_saveQueue->running)
            return;
        m_saveQueue->running = true;
    }
    // The writes finish also when the store goes first: a quit waits for the workers.
    const std::function<void(std::optional<QString>)> showError =
        [this](const std::optional<QString> &error) { setSaveError(error); };
    m_workers.run([queue = m_saveQueue, path = m_filePath,
                   reportError = m_workers.reporter(showError)](std::stop_token) {
        for (;;) {
            QByteArray written;
            {
                const std::lock_guard guard(queue->lock);
                if (!queue->next) {
                    queue->running = false;
                    return;
                }
                written = *std::exchange(queue->next, std::nullopt);
            }
            std::optional<QString> error;
            try {
                writeSetsFile(path, written);
            } catch (const std::exception &failure) {
                qCWarning(lcSets) << "sets file" << path << "not written:" << failure.what();
                error = QStringLiteral("SETS COULD NOT BE SAVED");
            }
            reportError(error);
        }
    });
}

void SampleSetStore::setSaveError(std::optional<QString> error)
{
    if (std::exchange(m_saveError, error) != error)
        Q_EMIT saveErrorChanged();
}

void SampleSetStore::replaceSets(QList<SampleSet> sets)
{
    Q_EMIT aboutToChange();
    m_sets = std::move(sets);
    Q_EMIT setsChanged();
}

std::optional<SampleSet> SampleSetStore::findSet(const QUuid &id) const
{
    if (const SampleSet *set = findIn(m_sets, id))
        return *set;
    return std::nullopt;
}

QList<SampleSetStore::Member> SampleSetStore::items(const QUuid &id, bool includeSubsets) const
{
    QList<Member> members;
    if (const SampleSet *set = findIn(m_sets, id))
        collect(*set, includeSubsets, members);
    return members;
}

SampleSetStore::Found SampleSetStore::locate(const QUuid &itemID, const QUuid &setID,
                                             const QString &backupBase)
{
    const SampleSet *set = findIn(m_sets, setID);
    if (!set)
        return {};
    const auto item = std::find_if(set->items.cbegin(), set->items.cend(),
                                   [&](const SetItem &held) { return held.id == itemID; });
    if (item == set->items.cend())
        return {};
    const Found found = locateItem(*item, backupBase, m_sources);
    if (found.movedTo && !m_loadError) {
        update(setID, [&](SampleSet &held) {
            for (SetItem &moved : held.items) {
                if (moved.id == itemID)
                    moved.path = *found.movedTo;
            }
        });
    }
    return found;
}

SampleSetStore::Found SampleSetStore::locateItem(const SetItem &item, const QString &backupBase,
                                                 const Sources &sources)
{
    using Availability = SampleEditStore::Availability;
    if (item.kind == SetItem::Kind::backup) {
        const std::optional<QString> file = item.backupFileURL(backupBase);
        if (!file)
            return {};
        return {file, SampleEditStore::availability(*file, sources.mountInfoPath), std::nullopt};
    }
    const QString stored = item.path.value_or(QString());
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        return {SampleEditStore::standardized(stored), Availability::present, std::nullopt};
    if (item.volume) {
        if (const std::optional<QString> moved = VolumeLocator::find(*item.volume, sources.volumes))
            return {moved, Availability::present, moved};
    }
    if (stored.isEmpty() || !QDir::isAbsolutePath(stored))
        return {std::nullopt, Availability::notFound, std::nullopt};
    return {SampleEditStore::standardized(stored),
            SampleEditStore::availability(stored, sources.mountInfoPath), std::nullopt};
}

SampleSetStore::Locator SampleSetStore::locator() const
{
    return [sources = m_sources](const SetItem &item, const QString &backupBase) {
        return locateItem(item, backupBase, sources);
    };
}

SampleSetStore::AddResult SampleSetStore::addItem(const SetItem &item, const QUuid &setID)
{
    if (m_loadError)
        return AddResult::refused;
    const SampleSet *set = findIn(m_sets, setID);
    if (!set)
        return AddResult::refused;
    if (std::any_of(set->items.cbegin(), set->items.cend(),
                    [&](const SetItem &held) { return held.isSameFile(item); }))
        return AddResult::alreadyPresent;
    SetItem added = item;
    // Only paths under a drive root read the mount table; nothing touches a drive.
    if (added.kind == SetItem::Kind::mac && added.path && !added.volume)
        added.volume = VolumeLocator::locationOf(*added.path, m_sources.volumes);
    return update(setID, [&](SampleSet &changed) { changed.items.append(added); })
               ? AddResult::added
               : AddResult::refused;
}

std::optional<QUuid> SampleSetStore::createSet(const QString &name,
                                               const std::optional<QUuid> &parent)
{
    const QString trimmed = trimmedName(name);
    if (m_loadError || trimmed.isEmpty() || (parent && !findIn(m_sets, *parent)))
        return std::nullopt;
    const SampleSet made{QUuid::createUuid(),
                         trimmed,
                         QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC),
                         {},
                         {}};
    if (parent) {
        update(*parent, [&](SampleSet &held) { held.children.append(made); });
        return made.id;
    }
    Q_EMIT aboutToChange();
    m_sets.append(made);
    save();
    Q_EMIT setsChanged();
    return made.id;
}

void SampleSetStore::setTarget(const std::optional<QUuid> &id)
{
    if (m_loadError || (id && !findIn(m_sets, *id)))
        return;
    Q_EMIT aboutToChange();
    const bool changed = std::exchange(m_targetID, id) != id;
    save();
    if (changed)
        Q_EMIT targetIDChanged();
}

void SampleSetStore::renameSet(const QUuid &id, const QString &name)
{
    const QString trimmed = trimmedName(name);
    if (!trimmed.isEmpty())
        update(id, [&](SampleSet &set) { set.name = trimmed; });
}

void SampleSetStore::deleteSet(const QUuid &id)
{
    const SampleSet *set = m_loadError ? nullptr : findIn(m_sets, id);
    if (!set)
        return;
    const bool clearsTarget = m_targetID && holdsID(*set, *m_targetID);
    Q_EMIT aboutToChange();
    removeFrom(m_sets, id);
    if (clearsTarget)
        m_targetID.reset();
    save();
    Q_EMIT setsChanged();
    if (clearsTarget)
        Q_EMIT targetIDChanged();
}

bool SampleSetStore::update(const QUuid &id, const std::function<void(SampleSet &)> &change)
{
    if (m_loadError || !findIn(m_sets, id))
        return false;
    Q_EMIT aboutToChange();
    change(*findIn(m_sets, id));
    save();
    Q_EMIT setsChanged();
    return true;
}

} // namespace quillo
