/*
 * Turns the state of the browse session into the flat list of entries the sidebar paints. It works
 * in two steps: browseSidebarKey copies the session, its stores and the settings into a plain key,
 * and browseSidebarEntries builds the entries from that key alone, without going back to the
 * session. Entries are tied to keyboard rows by string ids, so sidebarEntryID and the entry
 * builders share the same id helpers. A row the keys rest on takes part in both steps: the first
 * clears the ordinary selection, the second marks the entry with the resting id. The functions
 * keep no state between calls.
 */
#include "browse/BrowseSidebarRows.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseTypes.h"
#include "core/AppSettings.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

namespace quillo {

// The sidebar keeps its present rows while two keys compare equal, so a field added to the key
// must be compared here too. Without that, a change in that field alone would leave stale rows on
// screen.
bool operator==(const BrowseSidebarKey &a, const BrowseSidebarKey &b)
{
    return a.loadError == b.loadError && a.isLoadingSets == b.isLoadingSets && a.sets == b.sets &&
           a.labels == b.labels && a.otherCardSetNames == b.otherCardSetNames &&
           a.openSetIDs == b.openSetIDs && a.selectedVersionID == b.selectedVersionID &&
           a.pendingEditCounts == b.pendingEditCounts &&
           a.pendingEditPerVersion == b.pendingEditPerVersion &&
           a.pendingFilesPerVersion == b.pendingFilesPerVersion &&
           a.pendingSetName == b.pendingSetName && a.busySets == b.busySets &&
           a.macFolders == b.macFolders && a.resolvedMacFolders == b.resolvedMacFolders &&
           a.macSelectionFolder == b.macSelectionFolder && a.macSelectionSet == b.macSelectionSet &&
           sameSets(a.sampleSets, b.sampleSets) && a.targetSetID == b.targetSetID &&
           a.selectedSetID == b.selectedSetID && a.openSetNodes == b.openSetNodes &&
           a.setsError == b.setsError && a.setsUnread == b.setsUnread &&
           a.restingRowID == b.restingRowID;
}

// Has to read all its sources in one go on the GUI thread, so that the parts of the key describe
// the same moment. Selection is copied first and then cleared again if the keys rest on a row,
// which makes the order of the last steps matter.
BrowseSidebarKey browseSidebarKey(const BrowseSessionViewModel &session,
                                  const AppSettings &settings,
                                  const std::function<bool(const QString &)> &isSetBusy)
{
    BrowseSidebarKey key;
    key.loadError = session.loadError();
    key.isLoadingSets = session.isLoadingSets();
    key.sets = session.availableSets();
    // One read of the stored labels for all sets.
    const QMap<QString, QString> labels = settings.backupSetLabels();
    // Labels and busy flags get exactly one element per set, in the order of the sets.
    // browseSidebarEntries finds a set's label by its index, so skipping a set here would shift
    // the labels of those after it.
    for (const BackupSet &set : key.sets) {
        // A set without a stored label and one with an empty label both give an empty string here,
        // and both end as no label, for which the rows show the folder name.
        const QString label = labels.value(set.folderName);
        key.labels.append(label.isEmpty() ? std::nullopt : std::optional<QString>(label));
        // The callback may be an empty function; then each set counts as not busy instead of the
        // call throwing.
        key.busySets.append(isSetBusy && isSetBusy(set.folderName));
    }
    key.otherCardSetNames = session.otherCardSetNames();
    key.openSetIDs = session.sidebar().openSetIDs();
    key.selectedVersionID = session.selectedVersionID();
    key.pendingEditCounts = session.pendingEdits().pendingEditCounts();
    key.pendingEditPerVersion = session.pendingEdits().pendingEditPerVersion();
    key.pendingFilesPerVersion = session.pendingEdits().pendingFilesPerVersion();
    key.pendingSetName = session.pendingEdits().pendingSetName();
    key.macFolders = session.macFolders().folders();
    key.resolvedMacFolders = session.sidebar().resolvedMacFolders();
    // Both ids are needed: the same folder is listed under each set that is not another card's,
    // and the set id tells which of those rows is the selected one.
    if (const std::optional<BrowseMacSelection> &mac = session.macSelection()) {
        key.macSelectionFolder = mac->folder.id;
        key.macSelectionSet = mac->backupSet.id;
    }
    const SampleSetStore &store = session.sets().sampleSets();
    key.sampleSets = store.sets();
    key.targetSetID = store.targetID();
    key.selectedSetID = session.sets().selectedSetID();
    key.openSetNodes = session.sets().openSetNodes();
    // A load error hides a save error, as there is one line for both. The flag below follows the
    // load error alone, so after a failed save the button for a new set stays enabled.
    key.setsError = store.loadError() ? store.loadError() : store.saveError();
    key.setsUnread = store.loadError().has_value();
    // The keys resting on a row show it as the selected row until it opens.
    if (const std::optional<QString> &resting = session.sidebar().restingRowID()) {
        // All five fields that can mark an entry as selected are emptied together. One left set
        // would highlight a second row beside the resting one. The target set stays, because it is
        // drawn as a dot and not as a selection.
        key.selectedVersionID.reset();
        key.macSelectionFolder.reset();
        key.macSelectionSet.reset();
        key.selectedSetID.reset();
        key.pendingSetName.reset();
        key.restingRowID = resting;
    }
    return key;
}

namespace {

// The prefix keeps ids of sample sets apart from those of backup sets, which stand in the same
// list. The id is written without braces here but with them in folderEntryID; ids are compared as
// plain strings, so they should be built by these helpers only.
QString sampleSetEntryID(const QUuid &id)
{
    return QStringLiteral("#set:") + id.toString(QUuid::WithoutBraces);
}

QString pendingEntryID(const QString &setID)
{
    return setID + QStringLiteral("#pending");
}

// Contains the set id because one folder appears under several sets, and the folder id alone would
// occur more than once in the list. For a set "A" the ids are "A" for its header, "A#pending",
// "A#folder:{…}" and "A#add".
QString folderEntryID(const QString &setID, const QUuid &folder)
{
    return setID + QStringLiteral("#folder:") + folder.toString();
}

QString addEntryID(const QString &setID)
{
    return setID + QStringLiteral("#add");
}

} // namespace

// Must give the same id that the entry builders give for the same row, since the resting row is
// found by comparing the two.
QString sidebarEntryID(const BrowseSidebarRow &row)
{
    using Row = BrowseSidebarRow;
    if (const auto *id = std::get_if<QUuid>(&row.value))
        return sampleSetEntryID(*id);
    if (const auto *version = std::get_if<Row::Version>(&row.value))
        return version->version.id();
    if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        return folderEntryID(mac->backupSet.id, mac->folder.id);
    if (const auto *pending = std::get_if<Row::Pending>(&row.value))
        return pendingEntryID(pending->backupSet.id);
    if (const auto *header = std::get_if<Row::Header>(&row.value))
        return header->backupSet.id;
    // What remains after the tests above is an Add row. A further row type needs its own branch
    // before this line, or std::get throws for it.
    return addEntryID(std::get<Row::Add>(row.value).backupSet.id);
}

namespace {

using Entry = BrowseSidebarEntry;
using EntryKind = BrowseSidebarEntry::Kind;

// The noun brings its own leading space: 1 and " staged edit" give "1 staged edit", 3 gives "3
// staged edits", and 0 takes the plural as well.
QString plural(int count, const QString &noun)
{
    return QString::number(count) + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString stagedMark(int count)
{
    return QStringLiteral("●") + QString::number(count);
}

QString stagedMarkSpoken(int count)
{
    return QString::number(count) + QStringLiteral(" pending");
}

// Leaves isRow false, so headings, errors and the placeholder are not drawn or clicked as rows.
Entry textEntry(EntryKind kind, const QString &id, const QString &text)
{
    Entry entry;
    entry.kind = kind;
    entry.id = id;
    entry.text = text;
    return entry;
}

// Sets what the rows of a backup set's tree have in common. Rows start indented; the tree's own
// header turns that off again.
Entry treeRow(EntryKind kind, const QString &setID, const QString &id)
{
    Entry entry;
    entry.kind = kind;
    entry.setID = setID;
    entry.id = id;
    entry.isRow = true;
    entry.indented = true;
    return entry;
}

// The heading and the row for adding a folder appear even when the list is empty; only the number
// at the heading is left out then.
void appendMacSection(QList<Entry> &entries, const BackupSetTreeInput &tree)
{
    const QString &setID = tree.set.id;
    Entry header = textEntry(EntryKind::macHeader, setID + QStringLiteral("#folders"),
                             QStringLiteral("FOLDERS"));
    header.setID = setID;
    if (!tree.macFolders.isEmpty())
        header.trailing = QString::number(tree.macFolders.size());
    entries.append(header);

    for (const MacFolder &folder : tree.macFolders) {
        Entry row = treeRow(EntryKind::macFolder, setID, folderEntryID(setID, folder.id));
        // The map holds just the folders that the last check found, so a missing key is what makes
        // a folder unreachable. This also covers a folder that has been added but not yet
        // resolved.
        const auto resolved = tree.resolvedMacFolders.constFind(folder.id);
        row.reachable = resolved != tree.resolvedMacFolders.cend();
        // An unreachable folder is not marked selected here even if its id matches, but
        // browseSidebarEntries can still mark it when the keys rest on it.
        row.isSelected = row.reachable && tree.selectedMacFolder == folder.id;
        row.lead = Entry::Lead::dot;
        row.text = macFolderName(folder.path);
        // The iterator may be dereferenced only when the folder was found. The tooltip then shows
        // the place where it was found, which can differ from the stored path; otherwise the
        // stored path tells the user which folder is meant.
        row.tooltip = row.reachable ? *resolved : folder.path;
        if (!row.reachable)
            row.trailing = QStringLiteral("NOT FOUND");
        row.folder = folder;
        entries.append(row);
    }

    Entry add = treeRow(EntryKind::macAdd, setID, addEntryID(setID));
    add.lead = Entry::Lead::plus;
    // One text in both widths: without "Mac" the wide one is no longer.
    add.text = QStringLiteral("ADD FOLDER…");
    add.tooltip = QStringLiteral("Add a folder on this computer to browse, edit and add samples "
                                 "to this card");
    entries.append(add);
}

// Puts the pending row above the versions and keeps the versions in the order the set holds them,
// without sorting.
void appendVersions(QList<Entry> &entries, const BackupSetTreeInput &tree, bool compact)
{
    const QString &setID = tree.set.id;
    if (tree.pendingEditCount >= 1) {
        Entry pending = treeRow(EntryKind::pendingEdits, setID, pendingEntryID(setID));
        pending.isSelected = tree.pendingSelected;
        pending.lead = Entry::Lead::dot;
        pending.text = QStringLiteral("PENDING (%1)").arg(tree.pendingEditCount);
        pending.tooltip = QStringLiteral("Edits staged for this backup, waiting for the card");
        entries.append(pending);
    }

    for (const BackupVersion &version : tree.set.versions) {
        Entry row = treeRow(EntryKind::version, setID, version.id());
        // Selection goes by the version's id, while the staged edits below are looked up by its
        // folder name. The two keys are not interchangeable.
        row.isSelected = tree.selectedVersionID == version.id();
        row.lead = Entry::Lead::dot;
        row.text = versionRowLabel(version, compact);
        const int count = tree.pendingPerVersion.value(version.folderName, 0);
        if (count >= 1) {
            row.mark = stagedMark(count);
            row.markSpoken = stagedMarkSpoken(count);
            row.markTooltip =
                versionPendingTooltip(count, tree.pendingFilesPerVersion.value(version.folderName));
        }
        if (version.isLatest) {
            // The narrow sidebar has a dot in place of the word, so the meaning moves to the
            // tooltip.
            if (compact) {
                row.latestDot = true;
                row.trailingTooltip = QStringLiteral("Latest version");
            } else {
                row.trailing = QStringLiteral("LATEST");
            }
        }
        row.version = version;
        entries.append(row);
    }
}

} // namespace

// Builds header, then pending row and versions if open, then folders unless the set is another
// card's. A closed set of another card therefore gives a single entry. The header is not marked
// selected here; that happens only when the keys rest on it.
QList<BrowseSidebarEntry> backupSetTreeEntries(const BackupSetTreeInput &tree, bool compact)
{
    QList<Entry> entries;
    const QString &setID = tree.set.id;

    Entry header = treeRow(EntryKind::treeHeader, setID, setID);
    header.indented = false;
    header.lead = Entry::Lead::disclosure;
    header.isOpen = tree.isOpen;
    header.text = tree.label;
    if (tree.isOtherCard)
        header.badge = QStringLiteral("OTHER CARD");
    // The header carries the set's total whether the tree is open or not, so staged edits stay
    // noticeable while the pending row is hidden.
    if (tree.pendingEditCount >= 1) {
        header.mark = stagedMark(tree.pendingEditCount);
        header.markSpoken = stagedMarkSpoken(tree.pendingEditCount);
        header.markTooltip = setPendingTooltip(tree.pendingEditCount, tree.pendingFilesPerVersion);
    }
    entries.append(header);
    if (tree.isOpen)
        appendVersions(entries, tree, compact);
    // The folders of this computer are the card's whether its backups show or not.
    if (!tree.isOtherCard)
        appendMacSection(entries, tree);
    return entries;
}

// Walks the tree depth first, each parent directly before its subsets. With A open and holding B,
// and B closed and holding C, the result is A at depth 0 and B at depth 1; C is left out. An open
// node inside a closed one keeps its place in openSetNodes and shows open again once its parent is
// opened.
QList<BrowseSidebarEntry> sampleSetEntries(const QList<SampleSet> &sets, int depth,
                                           const std::optional<QUuid> &selectedSetID,
                                           const QSet<QUuid> &openSetNodes,
                                           const std::optional<QUuid> &targetSetID)
{
    QList<Entry> entries;
    for (const SampleSet &set : sets) {
        Entry node;
        node.kind = EntryKind::sampleSet;
        node.id = sampleSetEntryID(set.id);
        node.isRow = true;
        node.indented = depth > 0;
        node.lead = Entry::Lead::disclosure;
        node.text = set.name;
        // Counts the set's own items; those of its subsets are not added.
        node.trailing = QString::number(set.items.size());
        node.isSelected = selectedSetID == set.id;
        node.isOpen = openSetNodes.contains(set.id);
        node.sampleSetID = set.id;
        node.depth = depth;
        node.hasSubsets = !set.children.isEmpty();
        node.isTarget = targetSetID == set.id;
        if (node.isTarget)
            node.markTooltip = targetDotTooltip();
        entries.append(node);
        if (node.isOpen)
            entries.append(sampleSetEntries(set.children, depth + 1, selectedSetID, openSetNodes,
                                            targetSetID));
    }
    return entries;
}

QString targetDotTooltip()
{
    return QStringLiteral("TARGET: F adds the file under the cursor here");
}

QString newSetButtonText()
{
    return QStringLiteral("New Set…");
}

QString newSetButtonTooltip()
{
    return QStringLiteral(
        "A set collects samples from any card and any folder of this computer — references, "
        "never copies");
}

// Works from the key alone, so equal keys give equal rows for the same width. Sample sets come
// first, then the backup sets, each group below its heading and its error if there is one.
QList<BrowseSidebarEntry> browseSidebarEntries(const BrowseSidebarKey &key, bool compact)
{
    QList<Entry> entries;
    Entry setsHeader =
        textEntry(EntryKind::setsHeader, QStringLiteral("#sets"), QStringLiteral("Sets"));
    setsHeader.trailing = newSetButtonText();
    setsHeader.trailingTooltip = newSetButtonTooltip();
    // While the sets file could not be read, no new set can be asked for from here.
    setsHeader.trailingEnabled = !key.setsUnread;
    entries.append(setsHeader);
    if (key.setsError)
        entries.append(
            textEntry(EntryKind::setsError, QStringLiteral("#setsError"), *key.setsError));
    entries.append(
        sampleSetEntries(key.sampleSets, 0, key.selectedSetID, key.openSetNodes, key.targetSetID));

    entries.append(textEntry(EntryKind::backupSetsHeader, QStringLiteral("#backupSets"),
                             QStringLiteral("Backup Sets")));
    if (key.loadError)
        entries.append(
            textEntry(EntryKind::loadError, QStringLiteral("#loadError"), *key.loadError));
    // Sets listed stay while they are read again: the rows, and a list's current one, remain.
    if (key.sets.isEmpty()) {
        // Can follow a load error directly, since a failed listing may leave no sets: the error
        // line is then followed by "no sets".
        entries.append(
            textEntry(EntryKind::placeholder, QStringLiteral("#placeholder"),
                      key.isLoadingSets ? QStringLiteral("loading…") : QStringLiteral("no sets")));
        return entries;
    }

    for (qsizetype i = 0; i < key.sets.size(); ++i) {
        const BackupSet &set = key.sets[i];
        BackupSetTreeInput tree;
        tree.set = set;
        // QList::value returns an empty optional for an index past the end, so a set without an
        // element in labels falls back to its folder name.
        const std::optional<QString> label = key.labels.value(i);
        tree.label = label.value_or(set.folderName);
        // Card membership and pending edits are keyed by the set's folder name, open state and
        // folder selection by its id. Swapping the two would make the lookups miss silently, as
        // they return defaults.
        tree.isOtherCard = key.otherCardSetNames.contains(set.folderName);
        tree.isOpen = key.openSetIDs.contains(set.id);
        tree.selectedVersionID = key.selectedVersionID;
        tree.pendingEditCount = key.pendingEditCounts.value(set.folderName, 0);
        tree.pendingPerVersion = key.pendingEditPerVersion.value(set.folderName);
        tree.pendingFilesPerVersion = key.pendingFilesPerVersion.value(set.folderName);
        tree.pendingSelected = key.pendingSetName == set.folderName;
        if (!tree.isOtherCard)
            tree.macFolders = key.macFolders;
        tree.resolvedMacFolders = key.resolvedMacFolders;
        // Pending edits take precedence: while they are shown for any set, no folder is passed on
        // as selected, so the two are not highlighted together.
        if (!key.pendingSetName && key.macSelectionSet == set.id)
            tree.selectedMacFolder = key.macSelectionFolder;
        entries.append(backupSetTreeEntries(tree, compact));
    }
    // Runs after all entries exist, because the resting id can belong to any kind of row. If that
    // row is hidden at the moment, for instance in a closed set, no entry matches and nothing is
    // highlighted.
    if (key.restingRowID) {
        for (Entry &entry : entries) {
            if (entry.id == *key.restingRowID)
                entry.isSelected = true;
        }
    }
    return entries;
}

QString versionRowLabel(const BackupVersion &version, bool compact)
{
    if (!version.date || !version.date->isValid())
        return version.folderName;
    // The C locale keeps digits and layout the same whatever the user's language is. A version of
    // 5 March, 14:07 local time, reads "03-05 · 14:07", or "03-05 14:07" in the narrow sidebar.
    return QLocale::c().toString(version.date->toLocalTime(),
                                 compact ? QStringLiteral("MM-dd HH:mm")
                                         : QStringLiteral("MM-dd · HH:mm"));
}

// The count is used only when no file names are known. With "b" holding y and "a" holding x and z,
// the text is "Pending edits across 2 rotations:" followed by x, z and y on lines of their own:
// versions are sorted, files keep their order within a version.
QString setPendingTooltip(int count, const QHash<QString, QStringList> &filesPerVersion)
{
    // Versions in name order, so the text is the same from one build of the rows to the next.
    QStringList versions = filesPerVersion.keys();
    std::sort(versions.begin(), versions.end());
    QStringList files;
    for (const QString &version : versions)
        files.append(filesPerVersion.value(version));
    if (files.isEmpty())
        return plural(count, QStringLiteral(" staged edit")) + QStringLiteral(" awaiting apply");
    return QStringLiteral("Pending edits across ") +
           plural(static_cast<int>(filesPerVersion.size()), QStringLiteral(" rotation")) +
           QStringLiteral(":\n") + files.join(QLatin1Char('\n'));
}

// As for a set, the file names replace the count when there are any; they are listed in the order
// given.
QString versionPendingTooltip(int count, const QStringList &files)
{
    if (files.isEmpty())
        return plural(count, QStringLiteral(" staged edit")) +
               QStringLiteral(" from this rotation");
    return QStringLiteral("Pending from this rotation:\n") + files.join(QLatin1Char('\n'));
}

QString macFolderName(const QString &path)
{
    // Cleaning first removes a trailing slash, so "/a/b/" gives "b" and not an empty name. The
    // root "/" keeps its slash, its last section is empty, and the whole path is returned instead.
    const QString cleaned = QDir::cleanPath(path);
    const QString name = cleaned.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? cleaned : name;
}

// The order of the tests decides which reason is given when several apply: a set with 1 version
// and 2 edits staged from it answers lastVersion, not pendingEdits. With 2 versions, no staged
// edits and no running work, nothing is refused.
std::optional<VersionTrashRefusal> versionTrashRefusal(qsizetype versionCount,
                                                       int pendingFromVersion, bool setBusy)
{
    using Reason = VersionTrashRefusal::Reason;
    if (versionCount < 2)
        return VersionTrashRefusal(Reason::lastVersion);
    if (pendingFromVersion > 0)
        return VersionTrashRefusal(Reason::pendingEdits);
    if (setBusy)
        return VersionTrashRefusal(Reason::busy);
    return std::nullopt;
}

} // namespace quillo
