/*
 * Keeps the rows of the selected sample set, changes sets on request and prepares their members
 * for staging. Work that reads the disk takes a snapshot of the members, the known places and the
 * locator on the GUI thread, runs on the workers and comes back through a callback. Row rebuilds
 * carry a generation number, so only the newest one publishes. Adding a file goes from fingerprint
 * to set item to store and ends in a toast. The last removal is held for undo and expires with the
 * toast.
 */
#include "browse/BrowseSetsModel.h"

#include "browse/BrowseLabels.h"
#include "browse/BrowseSessionViewModel.h"
#include "core/PathRules.h"
#include "samples/SampleEditStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace quillo {

namespace {

using Availability = SampleEditStore::Availability;
using Member = SampleSetStore::Member;

// Also the time a removal can be undone, since the timer that hides the toast drops the removal as
// well.
constexpr std::chrono::seconds kToastDuration{3};

// Shown when makeSetItem gives neither an item nor a refusal text.
const QString kSaveACopyFirst = QStringLiteral("SAVE A COPY FIRST");

// Empty sections are skipped, so "/a/b/" gives "b" and an empty path gives an empty string.
QString lastComponent(const QString &path)
{
    return path.section(u'/', -1, -1, QString::SectionSkipEmpty);
}

// The row of one member, with everything the disk tells; isEdited is the GUI thread's.
BrowseSetRow locatedRow(const SetItem &item, const QUuid &setID,
                        const BrowseHistory::Places &places, const SampleSetStore::Locator &locate)
{
    // The URL falls back in steps: where the locator found the file, then the stored path, then
    // just the file name. A missing backup member with the relative path "Kits/kick.wav" thus
    // still gets a row, built from "kick.wav".
    const SampleSetStore::Found found = locate(item, places.backupBase);
    QString url;
    if (found.url)
        url = *found.url;
    else if (item.path)
        url = *item.path;
    else
        url = lastComponent(item.relativePath.value_or(QString()));
    // makeSetItem standardizes its URL the same way before looking up a row, and setRow() compares
    // plain strings, so both sides need this form.
    url = SampleEditStore::standardized(url);

    BrowseSetRow row;
    row.item = item;
    row.setID = setID;
    row.node.url = url;
    row.node.name = lastComponent(url);
    row.availability = found.availability;
    if (found.availability == Availability::present) {
        const QFileInfo info(url);
        row.node.fileSize = info.isFile() ? info.size() : 0;
    }
    // A backup member's origin comes from its stored names, so it is known even when the file is
    // not found.
    if (item.kind == SetItem::Kind::mac)
        row.origin = BrowseHistory::originOfURL(url, places);
    else
        row.origin = BrowseOrigin::backup(item.setFolder.value_or(QString()),
                                          item.versionFolder.value_or(QString()),
                                          item.relativePath.value_or(QString()));
    // Needs both origin and availability, so it comes last.
    row.sourceLabel = BrowseHistory::sourceLabel(row.origin, row.availability, places);
    return row;
}

// What the workers learn of the members before saved edits of moved files are looked for.
struct PreparedMembers {
    QList<SetStagingService::Item> items;
    QList<qsizetype> moved; // members with a file but no edit of their own
    // File size by index into `items`, with the same indexes as in `moved`.
    QHash<qsizetype, qint64> sizes;
};

PreparedMembers prepareMembers(const QList<Member> &members, const BrowseHistory::Places &places,
                               const SampleSetStore::Locator &locate,
                               const std::optional<QString> &cardFolder, SampleEditStore &edits,
                               SetStagingService::FingerprintCache &fingerprints,
                               std::stop_token stop)
{
    using namespace SetStagingService;
    // One item is appended per member, in order, whatever is found on disk; the indexes in `moved`
    // and `sizes` depend on that.
    PreparedMembers prepared;
    for (const auto &[member, holder] : members) {
        Q_UNUSED(holder);
        Item item;
        item.id = member.id;
        item.name = lastComponent(member.path ? *member.path : member.relativePath.value_or(""));
        // The starting value, under the member's own ID; it is replaced below when the file lies
        // in a known folder of this computer or on the chosen card.
        item.source = MacLike{member.id};
        const SampleSetStore::Found found = locate(member, places.backupBase);
        // From here on an empty `url` means that there is no file to work with.
        std::optional<QString> url =
            found.availability == Availability::present ? found.url : std::nullopt;
        if (member.kind == SetItem::Kind::mac) {
            if (url) {
                const BrowseOrigin origin = BrowseHistory::originOfURL(*url, places);
                if (const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value))
                    item.source = MacLike{mac->folderID};
            }
        } else if (PathRules::isPlainName(member.setFolder.value_or(QString())) &&
                   PathRules::isPlainName(member.versionFolder.value_or(QString()))) {
            // Names read from the sets file: a version folder only for plain names.
            const QString versionURL = QDir::cleanPath(
                places.backupBase + u'/' + *member.setFolder + u'/' + *member.versionFolder);
            // Set even when the file itself is missing.
            item.versionURL = versionURL;
            // Only members from the chosen card's own set become CardVersion. The test of
            // `setFolder` keeps two absent names from counting as a match.
            if (url && member.setFolder && member.setFolder == cardFolder) {
                if (const auto relative = PathRules::cardRelativePath(*url, versionURL))
                    item.source = CardVersion{member.versionFolder.value_or(""), *relative};
            }
        }
        if (url) {
            item.edit = edits.loadSavedEdit(*url);
            if (!item.edit) {
                const QFileInfo info(*url);
                if (info.isFile()) {
                    // The item is not appended yet, so the current size is its future index: for
                    // the third member, 2.
                    prepared.moved.append(prepared.items.size());
                    prepared.sizes.insert(prepared.items.size(), info.size());
                }
            } else if (const auto &saved = item.edit->fingerprint) {
                // The content is hashed again, because a saved edit may have been made for an
                // earlier state of the file. A difference in size or hash marks the item as
                // changed but keeps the edit.
                try {
                    const FileFingerprint now = fingerprints.fingerprint(*url, stop);
                    item.fileChanged = now.size != saved->size || now.sha256 != saved->sha256;
                } catch (const std::system_error &) {
                    // Unreadable now: planned as a member whose file is missing.
                    url.reset();
                    // `saved` refers into this edit, so it must not be read after the reset.
                    item.edit.reset();
                }
            }
        }
        // Stored last, because a failed read above may have emptied it.
        item.url = url;
        prepared.items.append(std::move(item));
    }
    return prepared;
}

} // namespace

BrowseSetsModel::BrowseSetsModel(BrowseSessionViewModel &session, SampleSetStore *store,
                                 Clock &clock, QObject *parent)
    : QObject(parent), m_session(session), m_clock(clock),
      m_sampleSets(store ? store : new SampleSetStore(SampleSetStore::defaultFilePath(), {}, this))
{
    // Each change the store reports rebuilds the rows, whoever made it.
    connect(m_sampleSets, &SampleSetStore::setsChanged, this, &BrowseSetsModel::rebuildSetRows);
    for (auto listing : {&BrowseSessionViewModel::availableSetsChanged,
                         &BrowseSessionViewModel::otherCardSetNamesChanged})
        connect(&session, listing, this, &BrowseSetsModel::stagingCardChoicesChanged);
}

BrowseSetsModel::~BrowseSetsModel()
{
    // The clock is not owned here and can outlive this model.
    m_clock.cancel(m_toastTask);
}

void BrowseSetsModel::showSetToast(const QString &text, bool told)
{
    m_setToast = text;
    m_setToastTold = told;
    Q_EMIT setToastChanged();
    // The earlier timer must go, or it would hide the new text too soon. With toasts at 0 and 2
    // seconds, the second stays until second 5. A removal still held for undo gets the longer time
    // too.
    m_clock.cancel(m_toastTask);
    m_toastTask = m_clock.callAfter(kToastDuration, this, [this] {
        m_toastTask = 0;
        m_setToast.reset();
        m_lastSetRemoval.reset();
        Q_EMIT setToastChanged();
    });
}

// Signals are sent only for real changes, but the rows are rebuilt even when the same set is
// chosen again. The ID is stored first because the rebuild reads it.
void BrowseSetsModel::selectSet(const QUuid &id)
{
    if (m_selectedSetID != id) {
        m_selectedSetID = id;
        Q_EMIT selectedSetIDChanged();
    }
    if (!m_openSetNodes.contains(id)) {
        m_openSetNodes.insert(id);
        Q_EMIT openSetNodesChanged();
    }
    rebuildSetRows();
}

void BrowseSetsModel::setIncludeSubsets(bool include)
{
    if (std::exchange(m_includeSubsets, include) != include)
        Q_EMIT includeSubsetsChanged();
    rebuildSetRows();
}

void BrowseSetsModel::setSetSort(SetSort sort)
{
    // The rows are not sorted in place: the rebuild below sorts them when its result arrives, by
    // the order in force at that moment.
    if (std::exchange(m_setSort, sort) != sort)
        Q_EMIT setSortChanged();
    rebuildSetRows();
}

void BrowseSetsModel::rebuildSetRows()
{
    // Raised before the early returns as well, so a rebuild still running cannot bring back rows
    // after the selection is gone.
    const quint64 generation = ++m_setRowsGeneration;
    m_setRowsTask.request_stop();
    if (!m_selectedSetID) {
        if (!m_setRows.isEmpty()) {
            m_setRows.clear();
            Q_EMIT setRowsChanged();
        }
        return;
    }
    // The selected set may have been deleted since it was chosen; the selection then goes with it.
    if (!m_sampleSets->findSet(*m_selectedSetID)) {
        clearSetSelection();
        return;
    }
    const QList<Member> members = m_sampleSets->items(*m_selectedSetID, m_includeSubsets);
    // A stop source cannot be rearmed once stopped, so each run needs a new one.
    m_setRowsTask = std::stop_source();
    m_workers.run(
        m_setRowsTask,
        [members, places = m_session.search().historyPlaces(),
         locate = m_sampleSets->locator()](std::stop_token stop) {
            QList<BrowseSetRow> rows;
            // `setID` is the set that holds the item, which may be a subset of the selected one.
            // The row keeps it so that a removal reaches the right set.
            for (const auto &[item, setID] : members) {
                if (stop.stop_requested())
                    break;
                // A stop leaves the list incomplete. That does no harm, because the generation is
                // raised wherever this task is stopped and the callback then drops the result.
                rows.append(locatedRow(item, setID, places, locate));
            }
            return rows;
        },
        [this, generation](QList<BrowseSetRow> rows) {
            if (generation != m_setRowsGeneration)
                return;
            for (BrowseSetRow &row : rows)
                row.isEdited = m_session.sampleEdits().hasSavedEdit(row.node.url);
            sortSetRows(rows, m_setSort);
            // Equal rows send no signal, so a rebuild that finds nothing new does not disturb the
            // view.
            if (rows == m_setRows)
                return;
            m_setRows = std::move(rows);
            Q_EMIT setRowsChanged();
        });
}

void BrowseSetsModel::clearSetSelection()
{
    if (!m_selectedSetID)
        return;
    m_selectedSetID.reset();
    Q_EMIT selectedSetIDChanged();
    // Makes a rebuild in progress publish nothing, even if its workers have already finished.
    ++m_setRowsGeneration;
    m_setRowsTask.request_stop();
    if (!m_setRows.isEmpty()) {
        m_setRows.clear();
        Q_EMIT setRowsChanged();
    }
}

// Returns a copy of the first match. With subsets included the same file can appear more than
// once, and the sort order then decides which row is found.
std::optional<BrowseSetRow> BrowseSetsModel::setRow(const QString &url) const
{
    const auto row = std::find_if(m_setRows.cbegin(), m_setRows.cend(),
                                  [&](const BrowseSetRow &held) { return held.node.url == url; });
    if (row == m_setRows.cend())
        return std::nullopt;
    return *row;
}

void BrowseSetsModel::toast(const QString &text, const ToastDone &done)
{
    // With a callback the toast is marked as not told, and the caller receives the text as well.
    showSetToast(text, !done);
    if (done)
        done(text);
}

void BrowseSetsModel::addToTargetSet(const FileNode &node, ToastDone done)
{
    const std::optional<QUuid> target = m_sampleSets->targetID();
    if (!target) {
        toast(QStringLiteral("NO TARGET SET"), done);
        return;
    }
    addItemToSet(node, *target, std::move(done));
}

void BrowseSetsModel::addItemToSet(const FileNode &node, const QUuid &setID, ToastDone done)
{
    // A folder is treated like an unknown set: both end in the same refusal before any file is
    // read.
    const std::optional<SampleSet> set =
        node.isDirectory ? std::nullopt : m_sampleSets->findSet(setID);
    if (!set) {
        toast(QStringLiteral("NO SUCH SET"), done);
        return;
    }
    // The lambda may capture plain `this`, because makeSetItem calls back only while its QPointer
    // still holds the model. The name is taken now, so the toast shows the one the set had when
    // the request was made.
    makeSetItem(node, [this, setID, name = set->name.toUpper(),
                       done](std::optional<SetItem> item, std::optional<QString> refusal) {
        finishAddingItem(setID, name, std::move(item), std::move(refusal), done);
    });
}

void BrowseSetsModel::finishAddingItem(const QUuid &setID, const QString &name,
                                       std::optional<SetItem> item, std::optional<QString> refusal,
                                       const ToastDone &done)
{
    if (refusal || !item) {
        toast(refusal.value_or(kSaveACopyFirst), done);
        return;
    }
    // The result only chooses the text; the rows are rebuilt in all three cases.
    const SampleSetStore::AddResult result = m_sampleSets->addItem(*item, setID);
    rebuildSetRows();
    switch (result) {
    case SampleSetStore::AddResult::added:
        toast(QStringLiteral("ADDED TO ") + name, done);
        return;
    case SampleSetStore::AddResult::alreadyPresent:
        toast(QStringLiteral("ALREADY IN ") + name, done);
        return;
    case SampleSetStore::AddResult::refused:
        break;
    }
    toast(m_sampleSets->loadError().value_or(QStringLiteral("SETS COULD NOT BE CHANGED")), done);
}

// Answers through `done` in one of three ways: an item, a refusal text, or neither, which callers
// report as a file to be copied first. The answer waits for the fingerprint. If that fails, its
// error is ignored and the item is made without one.
void BrowseSetsModel::makeSetItem(const FileNode &node, SetItemDone done)
{
    const QString url = SampleEditStore::standardized(node.url);
    QPointer<BrowseSetsModel> self(this);
    m_session.sampleEdits().fingerprint(
        url, [self, url, done](std::optional<FileFingerprint> fingerprint, std::exception_ptr) {
            if (!self)
                return;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // A file already listed as a set row is copied from its item, which keeps the stored
            // kind and origin. Only ID and time are new, and the fresh fingerprint fills in only
            // where none was stored.
            if (const std::optional<BrowseSetRow> row = self->setRow(url)) {
                SetItem copy = row->item;
                copy.id = QUuid::createUuid();
                copy.addedAt = now;
                if (!copy.fingerprint)
                    copy.fingerprint = fingerprint;
                done(copy, std::nullopt);
                return;
            }
            const BrowseHistory::Places places = self->m_session.search().historyPlaces();
            BrowseOrigin origin;
            const std::optional<BrowseVersionSelection> &selection = self->m_session.selection();
            const std::optional<QString> inVersion =
                selection ? BrowseLabels::relativePathInFolder(url, selection->versionURL)
                          : std::nullopt;
            const std::optional<BrowseHistoryEntry> hit =
                self->m_session.search().searchFilter() == BrowseSearchFilter::history
                    ? self->m_session.search().historyEntry(url)
                    : std::nullopt;
            // The origin is taken from the most specific source: the history entry while history
            // is the filter, then the shown version if the file lies in it, and last the path
            // alone.
            if (hit)
                origin = hit->origin;
            else if (inVersion)
                origin = BrowseOrigin::backup(selection->backupSet.folderName,
                                              selection->version.folderName, *inVersion);
            else
                origin = BrowseHistory::originOfURL(url, places);

            SetItem item;
            item.id = QUuid::createUuid();
            item.addedAt = now;
            item.fingerprint = fingerprint;
            // Backup files are stored by set, version and relative path, with no absolute path, so
            // the locator can look for them under the current backup folder.
            if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value)) {
                item.kind = SetItem::Kind::backup;
                item.setFolder = backup->setFolder;
                item.versionFolder = backup->versionFolder;
                item.relativePath = backup->relativePath;
                done(item, std::nullopt);
                return;
            }
            if (std::holds_alternative<BrowseOrigin::Generated>(origin.value) ||
                std::holds_alternative<BrowseOrigin::Archive>(origin.value)) {
                done(std::nullopt, std::nullopt);
                return;
            }
            // Checked after the origins above, so only a file with none of those origins gets this
            // text.
            if (isInAppStorage(url, places.generatedFolder, places.cachesFolder)) {
                done(std::nullopt, SetItemRefused().text());
                return;
            }
            item.kind = SetItem::Kind::mac;
            item.path = url;
            done(item, std::nullopt);
        });
}

void BrowseSetsModel::addFileToNewSet(const QString &name, const QString &url, ToastDone done)
{
    FileNode node;
    node.url = url;
    node.name = lastComponent(url);
    // Run first only to learn whether the file can be added: a refused file must not leave a new
    // empty set behind. The item itself is not used, as addItemToSet below makes its own.
    makeSetItem(node, [this, name, node, done](std::optional<SetItem> item,
                                               std::optional<QString> refusal) {
        if (refusal || !item) {
            toast(refusal.value_or(kSaveACopyFirst), done);
            return;
        }
        const std::optional<QUuid> id = m_sampleSets->createSet(name, std::nullopt);
        if (!id) {
            toast(m_sampleSets->loadError().value_or(QStringLiteral("SETS COULD NOT BE CHANGED")),
                  done);
            return;
        }
        // The new set becomes the target only when there is none, so an existing choice stays.
        if (!m_sampleSets->targetID())
            m_sampleSets->setTarget(id);
        addItemToSet(node, *id, done);
    });
}

void BrowseSetsModel::removeSetRow(const BrowseSetRow &row)
{
    // The position in the holding set, not in the sorted rows. It has to be read before the
    // removal: with items a, b, c, removing b notes 1, and undo puts it back between a and c.
    int index = 0;
    if (const std::optional<SampleSet> set = m_sampleSets->findSet(row.setID)) {
        const auto held = std::find_if(set->items.cbegin(), set->items.cend(),
                                       [&](const SetItem &item) { return item.id == row.id(); });
        if (held != set->items.cend())
            index = int(held - set->items.cbegin());
    }
    m_sampleSets->update(row.setID, [&](SampleSet &set) { set.removeItem(row.id()); });
    // Replaces any earlier removal, so only the latest can be undone.
    m_lastSetRemoval = SetRemoval{row.item, row.setID, index};
    rebuildSetRows();
    showSetToast(QStringLiteral("REMOVED ") + row.node.name.toUpper());
}

void BrowseSetsModel::undoSetRemoval()
{
    if (!m_lastSetRemoval)
        return;
    // Taken out before use, so a second undo finds nothing and does not insert the item twice.
    const SetRemoval removal = *std::exchange(m_lastSetRemoval, std::nullopt);
    m_sampleSets->update(removal.setID,
                         [&](SampleSet &set) { set.insertItem(removal.item, removal.index); });
    rebuildSetRows();
    const std::optional<SampleSet> set = m_sampleSets->findSet(removal.setID);
    showSetToast(QStringLiteral("BACK IN ") +
                 (set ? set->name.toUpper() : QStringLiteral("THE SET")));
}

QList<BackupSet> BrowseSetsModel::stagingCardChoices() const
{
    QList<BackupSet> choices;
    for (const BackupSet &set : m_session.availableSets()) {
        // A set without versions, or one named among the other-card sets, is not offered; the rest
        // keep their listed order.
        if (!set.versions.isEmpty() && !m_session.otherCardSetNames().contains(set.folderName))
            choices.append(set);
    }
    return choices;
}

void BrowseSetsModel::setSampleSetNodeOpen(const QUuid &id, bool open)
{
    if (m_openSetNodes.contains(id) == open)
        return;
    if (open)
        m_openSetNodes.insert(id);
    else
        m_openSetNodes.remove(id);
    Q_EMIT openSetNodesChanged();
}

std::optional<BackupSet> BrowseSetsModel::preferredStagingCard() const
{
    // The backup set being browsed is preferred, but only if it is among the choices. Otherwise
    // the first choice is returned, or nothing when there are none.
    std::optional<QString> candidate;
    if (const std::optional<BrowseMacSelection> &mac = m_session.macSelection())
        candidate = mac->backupSet.id;
    else if (const std::optional<BrowseVersionSelection> &selection = m_session.selection())
        candidate = selection->backupSet.id;
    const QList<BackupSet> choices = stagingCardChoices();
    for (const BackupSet &choice : choices) {
        if (candidate && choice.id == *candidate)
            return choice;
    }
    if (choices.isEmpty())
        return std::nullopt;
    return choices.first();
}

void BrowseSetsModel::stagingItems(const QUuid &setID, bool includeSubsets,
                                   const std::optional<BackupSet> &card, StagingItemsDone done,
                                   std::stop_source stop)
{
    // Has to come before the members are prepared, so that changes still open in the editor are
    // among the saved edits read there.
    if (m_saveOpenEdit)
        m_saveOpenEdit();
    const QList<Member> members = m_sampleSets->items(setID, includeSubsets);
    if (members.isEmpty()) {
        // Here `done` runs before this call returns; in the other cases it runs later, so callers
        // must cope with both.
        done({});
        return;
    }
    // Without a card this stays empty and matches no member, so none is planned as already on the
    // card.
    const std::optional<QString> cardFolder =
        card ? std::optional<QString>(card->folderName) : std::nullopt;
    m_workers.run(
        stop,
        [members, places = m_session.search().historyPlaces(), locate = m_sampleSets->locator(),
         cardFolder, edits = &m_session.sampleEdits(),
         fingerprints = m_stagingFingerprints](std::stop_token token) {
            return prepareMembers(members, places, locate, cardFolder, *edits, *fingerprints,
                                  token);
        },
        [this, done, stop](PreparedMembers prepared) {
            // The same stop source goes along, so one stop request covers both worker passes.
            adoptMovedEdits(std::move(prepared.items), std::move(prepared.moved),
                            std::move(prepared.sizes), done, stop);
        });
}

void BrowseSetsModel::adoptMovedEdits(QList<SetStagingService::Item> items, QList<qsizetype> moved,
                                      QHash<qsizetype, qint64> sizes, const StagingItemsDone &done,
                                      std::stop_source stop)
{
    // Only members whose size matches an edit that lost its file are hashed for it.
    QList<qsizetype> candidates;
    QStringList paths;
    for (const qsizetype index : std::as_const(moved)) {
        // The size is a cheap first test. If `moved` is 0, 2, 5 and only the size at 2 fits, one
        // file is hashed and `candidates` holds just 2.
        if (m_session.sampleEdits().hasOrphanedEdit(sizes.value(index))) {
            candidates.append(index);
            // The URL is present here, because prepareMembers lists an index in `moved` only for a
            // file it found.
            paths.append(*items[index].url);
        }
    }
    if (candidates.isEmpty()) {
        done(std::move(items));
        return;
    }
    m_workers.run(
        stop,
        [paths, fingerprints = m_stagingFingerprints](std::stop_token token) {
            QList<std::optional<FileFingerprint>> computed;
            for (const QString &path : paths) {
                try {
                    computed.append(fingerprints->fingerprint(path, token));
                } catch (const std::system_error &) {
                    // The empty entry keeps `computed` in step with `candidates`, which are
                    // matched by position below.
                    computed.append(std::nullopt);
                }
            }
            return computed;
        },
        [this, items = std::move(items), candidates,
         done](QList<std::optional<FileFingerprint>> computed) {
            // A captured value is const in a lambda that is not mutable, so the items are copied
            // before they are changed.
            QList<SetStagingService::Item> found = items;
            for (qsizetype k = 0; k < candidates.size(); ++k) {
                SetStagingService::Item &item = found[candidates[k]];
                // An unreadable file simply stays without an edit; order and number of the items
                // do not change.
                if (computed[k])
                    item.edit = m_session.sampleEdits().savedEdit(*item.url, *computed[k]);
            }
            done(std::move(found));
        });
}

} // namespace quillo
