/*
 * Plans where each member of a sample set lands on the card, bundles the service callables and
 * caches file fingerprints. Planning takes two passes: the first probes the files and settles each
 * row's status and desired path, the second gives free targets to the rows that go. Targets are
 * handed out in member order, so the earlier of two members wanting one name picks first. The
 * cache takes no part in the planning and guards its own table.
 */
#include "browse/SetStagingService.h"

#include "core/PathRules.h"
#include "edits/EditNameSuggester.h"
#include "edits/staging/StagingFolders.h"

#include <QFile>

#include <sys/stat.h>

namespace quillo::SetStagingService {

namespace {

// More entries than this and the cache starts over.
constexpr qsizetype kCacheLimit = 4096;

// The file's path, size, modification time and inode; empty when it cannot be examined.
QString fileKey(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // The device belongs in the key because inode numbers are unique only within one file system.
    // Nanoseconds tell apart two writes in the same second that leave the size equal.
    return path + u'|' + QString::number(info.st_size) + u'|' +
           QString::number(info.st_mtim.tv_sec) + u'.' + QString::number(info.st_mtim.tv_nsec) +
           u'|' + QString::number(info.st_ino) + u'|' + QString::number(info.st_dev);
}

// The order of the tests decides: a missing file outranks everything, and a refusal outranks a
// saved edit. A member whose file changed after its edit counts as asIs once its id is in
// `includeChanged`, and stageRow() then stages it without that edit.
Status statusOf(const Item &member, const std::optional<Handling> &handling,
                const QSet<QUuid> &includeChanged)
{
    if (!member.url)
        return {Status::Kind::missing, {}};
    if (handling && handling->kind == Handling::Kind::refuse)
        return {Status::Kind::refused, handling->refusal};
    if (member.edit && !member.fileChanged)
        return {Status::Kind::edited, {}};
    if (!member.edit || includeChanged.contains(member.id))
        return {Status::Kind::asIs, {}};
    return {Status::Kind::fileChanged, {}};
}

// The other kinds keep an empty target, which stage() counts as skipped.
bool isStageable(const Status &status)
{
    return status.kind == Status::Kind::edited || status.kind == Status::Kind::asIs;
}

// The first variant of `desired` that no earlier row chose and the test finds free.
QString freeTarget(const QString &desired, QSet<QString> &chosenKeys,
                   const MacAddService::OccupancyTest &isOccupied)
{
    QSet<QString> tried;
    for (;;) {
        const QString candidate = EditNameSuggester::suggestVariantName(desired, tried, {});
        const QString key = MacAddService::cardPathKey(candidate);
        // Names are compared by card path key, not by spelling. A rejected candidate goes into
        // `tried`, so the next round asks for another variant; an accepted key stays in
        // `chosenKeys` for the rows after this one.
        if (!chosenKeys.contains(key) && !isOccupied(candidate)) {
            chosenKeys.insert(key);
            return candidate;
        }
        tried.insert(candidate);
    }
}

} // namespace

QList<Row> plan(const QList<Item> &members, const QString &folder, const Context &context,
                const QSet<QUuid> &includeChanged)
{
    const QString base = PathRules::normalCardPath(folder);
    const QString lower = base.toLower();
    // The slash in the prefix test matters: "/Samples/Kicks" passes, while "/SamplesOld" neither
    // equals "/samples" nor starts with "/samples/" and is turned down.
    if (lower != QLatin1String("/samples") && !lower.startsWith(QLatin1String("/samples/")))
        throw EditStagingService::TargetError(
            EditStagingService::TargetError::Kind::outsideSamples);

    QList<Row> rows;
    rows.reserve(members.size());
    for (const Item &member : members) {
        Row row;
        row.item = member;
        if (member.url)
            row.handling = MacAddService::probe(*member.url).handling;
        // Without a file there is no handling either; statusOf() tests the file first and returns
        // missing.
        row.status = statusOf(member, row.handling, includeChanged);
        row.desired = MacAddService::targetPath(base, member.name);
        rows.append(std::move(row));
    }

    // Taken afresh even when no row goes, so a store that cannot be read fails the plan.
    const MacAddService::OccupancyTest isOccupied = MacAddService::occupiedPaths(context);
    QSet<QString> chosenKeys;
    for (Row &row : rows) {
        if (isStageable(row.status))
            row.target = freeTarget(row.desired, chosenKeys, isOccupied);
    }
    return rows;
}

Services services(BackupVersionsInUse *versionsInUse)
{
    Services made;
    made.plan = plan;
    made.stage = [versionsInUse](const QList<Row> &rows, bool skipTaken, const Context &context,
                                 const std::function<void(int done)> &progress,
                                 const std::function<bool()> &cancelled, std::stop_token stop) {
        return stage(rows, skipTaken, context, progress, cancelled, std::move(stop), versionsInUse);
    };
    made.cardFolders = StagingFolders::cardFolders;
    return made;
}

FileFingerprint FingerprintCache::fingerprint(const QString &path, std::stop_token stop)
{
    const QString key = fileKey(path);
    if (!key.isEmpty()) {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_fingerprints.constFind(key); found != m_fingerprints.cend())
            return *found;
    }
    // Computed outside the lock, so a long read does not hold up other lookups. Two threads that
    // miss on the same file both compute it, and the later insert replaces an equal value.
    const FileFingerprint computed = FileFingerprint::compute(path, stop);
    // Kept only when the file did not change while it was read.
    if (!key.isEmpty() && fileKey(path) == key) {
        const std::lock_guard lock(m_mutex);
        // A changed file gets a new key and its old entry stays behind, so the table grows until
        // this clears it.
        if (m_fingerprints.size() >= kCacheLimit)
            m_fingerprints.clear();
        m_fingerprints.insert(key, computed);
    }
    return computed;
}

} // namespace quillo::SetStagingService
