#include "browse/SampleSetStore.h"

#include "core/PathRules.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace quillo {

namespace {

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

// The version folder and card path a backup item names, checked before they are joined.
std::optional<QString> backupItemPath(const SetItem &item, const QString &backupBase)
{
    if (backupBase.isEmpty() || !item.setFolder || !item.versionFolder || !item.relativePath ||
        !PathRules::isPlainName(*item.setFolder) || !PathRules::isPlainName(*item.versionFolder))
        return std::nullopt;
    const std::optional<QString> below = PathRules::rootRelative(*item.relativePath);
    if (!below || below->isEmpty())
        return std::nullopt;
    return QDir::cleanPath(backupBase + u'/' + *item.setFolder + u'/' + *item.versionFolder + u'/' +
                           *below);
}

bool sameFile(const SetItem &a, const SetItem &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == SetItem::Kind::mac)
        return a.path && b.path &&
               SampleEditStore::standardized(*a.path) == SampleEditStore::standardized(*b.path);
    return a.setFolder == b.setFolder && a.versionFolder == b.versionFolder &&
           PathRules::normalCardPath(a.relativePath.value_or(QString())) ==
               PathRules::normalCardPath(b.relativePath.value_or(QString()));
}

} // namespace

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

bool isInAppStorage(const QString &path, const QString &generatedFolder,
                    const QString &cachesFolder)
{
    const QString file = SampleEditStore::standardized(path);
    return (!generatedFolder.isEmpty() && PathRules::isAtOrBelow(file, generatedFolder)) ||
           (!cachesFolder.isEmpty() && PathRules::isAtOrBelow(file, cachesFolder));
}

SampleSetStore::SampleSetStore(QList<SampleSet> sets, QObject *parent)
    : QObject(parent), m_sets(std::move(sets))
{}

SampleSetStore::~SampleSetStore() = default;

SampleSetStore &SampleSetStore::shared()
{
    static SampleSetStore *const store = [] {
        auto *made = new SampleSetStore();
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *store;
}

void SampleSetStore::setLoadError(std::optional<QString> error)
{
    m_loadError = std::move(error);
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
                                             const QString &backupBase,
                                             const QString &mountInfoPath) const
{
    const SampleSet *set = findIn(m_sets, setID);
    if (!set)
        return {};
    const auto item = std::find_if(set->items.cbegin(), set->items.cend(),
                                   [&](const SetItem &held) { return held.id == itemID; });
    if (item == set->items.cend())
        return {};
    return locateItem(*item, backupBase, mountInfoPath);
}

SampleSetStore::Found SampleSetStore::locateItem(const SetItem &item, const QString &backupBase,
                                                 const QString &mountInfoPath)
{
    std::optional<QString> path;
    if (item.kind == SetItem::Kind::mac) {
        if (item.path && QDir::isAbsolutePath(*item.path))
            path = SampleEditStore::standardized(*item.path);
    } else {
        path = backupItemPath(item, backupBase);
    }
    if (!path)
        return {};
    const auto availability = SampleEditStore::availability(*path, mountInfoPath);
    if (availability != SampleEditStore::Availability::present)
        return {std::nullopt, availability};
    return {path, availability};
}

SampleSetStore::Locator SampleSetStore::locator() const
{
    return
        [](const SetItem &item, const QString &backupBase) { return locateItem(item, backupBase); };
}

SampleSetStore::AddResult SampleSetStore::addItem(const SetItem &item, const QUuid &setID)
{
    if (m_loadError)
        return AddResult::refused;
    const SampleSet *set = findIn(m_sets, setID);
    if (!set)
        return AddResult::refused;
    if (std::any_of(set->items.cbegin(), set->items.cend(),
                    [&](const SetItem &held) { return sameFile(held, item); }))
        return AddResult::alreadyPresent;
    return update(setID, [&](SampleSet &changed) { changed.items.append(item); })
               ? AddResult::added
               : AddResult::refused;
}

std::optional<QUuid> SampleSetStore::createSet(const QString &name,
                                               const std::optional<QUuid> &parent)
{
    const QString trimmed = name.trimmed();
    if (m_loadError || trimmed.isEmpty() || (parent && !findIn(m_sets, *parent)))
        return std::nullopt;
    SampleSet made{QUuid::createUuid(), trimmed, QDateTime::currentDateTimeUtc(), {}, {}};
    const QList<SampleSet> before = m_sets;
    Q_EMIT aboutToChange();
    if (parent)
        findIn(m_sets, *parent)->children.append(made);
    else
        m_sets.append(made);
    if (!save()) {
        m_sets = before;
        return std::nullopt;
    }
    Q_EMIT setsChanged();
    return made.id;
}

void SampleSetStore::setTarget(const std::optional<QUuid> &id)
{
    if (m_loadError || id == m_targetID || (id && !findIn(m_sets, *id)))
        return;
    Q_EMIT aboutToChange();
    m_targetID = id;
    save();
    Q_EMIT targetIDChanged();
}

bool SampleSetStore::update(const QUuid &id, const std::function<void(SampleSet &)> &change)
{
    if (m_loadError || !findIn(m_sets, id))
        return false;
    const QList<SampleSet> before = m_sets;
    Q_EMIT aboutToChange();
    change(*findIn(m_sets, id));
    if (!save()) {
        m_sets = before;
        return false;
    }
    Q_EMIT setsChanged();
    return true;
}

} // namespace quillo
