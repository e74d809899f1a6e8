#pragma once

#include "backup/BackupRepository.h"
#include "browse/MacFolderStore.h"
#include "browse/SampleSetStore.h"
#include "core/BackupSet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillo {

class AppSettings;
class BrowseSessionViewModel;
struct BrowseSidebarRow;

// Everything the browse sidebar shows, taken at one moment. The sidebar rebuilds its rows only
// when a new key differs from the one it shows. A plain value.
struct BrowseSidebarKey {
    std::optional<QString> loadError;
    bool isLoadingSets = false;
    QList<BackupSet> sets;
    QList<std::optional<QString>> labels; // one per set: the user's label, none when empty
    QSet<QString> otherCardSetNames;
    QSet<QString> openSetIDs;
    std::optional<QString> selectedVersionID;
    QHash<QString, int> pendingEditCounts;
    QHash<QString, QHash<QString, int>> pendingEditPerVersion;
    QHash<QString, QHash<QString, QStringList>> pendingFilesPerVersion;
    std::optional<QString> pendingSetName;
    QList<bool> busySets; // one per set
    QList<MacFolder> macFolders;
    QHash<QUuid, QString> resolvedMacFolders;
    std::optional<QUuid> macSelectionFolder;
    std::optional<QString> macSelectionSet;
    QList<SampleSet> sampleSets;
    std::optional<QUuid> targetSetID;
    std::optional<QUuid> selectedSetID;
    QSet<QUuid> openSetNodes;
    std::optional<QString> setsError;    // the sets store's load error, else its save error
    bool setsUnread = false;             // the sets store's file failed to load
    std::optional<QString> restingRowID; // the entry the keys rest on, not opened

    friend bool operator==(const BrowseSidebarKey &a, const BrowseSidebarKey &b);
};

// The key as the session, its stores and the settings hold it now; `isSetBusy` answers for a
// set folder name whether a backup or restore runs on it. GUI thread.
BrowseSidebarKey browseSidebarKey(const BrowseSessionViewModel &session,
                                  const AppSettings &settings,
                                  const std::function<bool(const QString &)> &isSetBusy);

// One row of the browse sidebar, ready to paint. A plain value.
struct BrowseSidebarEntry {
    enum class Kind {
        setsHeader,       // "Sets", with "New Set…" at its trailing end
        setsError,        // the sets store's error
        sampleSet,        // a sample set: a node of the sets' tree
        backupSetsHeader, // "Backup Sets"
        loadError,        // the listing's error
        placeholder,      // "loading…" or "no sets"
        treeHeader,       // a backup set: opens and closes its tree
        pendingEdits,     // "PENDING (n)"
        version,
        macHeader, // "FOLDERS" and their number
        macFolder, // a folder of this computer
        macAdd     // "ADD FOLDER…"
    };
    // What leads the row's text.
    enum class Lead { none, dot, disclosure, plus };

    Kind kind = Kind::placeholder;
    QString id;    // unique within the list
    QString setID; // the backup set a tree row belongs to
    Lead lead = Lead::none;
    QString text;
    QString badge;       // "OTHER CARD"
    QString mark;        // staged edits: "●3"
    QString markSpoken;  // the mark in words: "3 pending"
    QString markTooltip; // what the mark stands for
    QString trailing;    // "LATEST", "NOT FOUND", a count, "New Set…"
    bool latestDot = false;
    QString trailingTooltip;
    bool trailingEnabled = true; // "New Set…": false while the sets file is unread
    QString tooltip;
    bool isRow = false; // drawn and clicked as a sidebar row
    bool isSelected = false;
    bool indented = false;
    bool isOpen = false;   // a tree header's open state
    bool reachable = true; // false: drawn at half opacity, a click does nothing
    std::optional<BackupVersion> version;
    std::optional<MacFolder> folder;
    // A sample set's node: its id, its depth in the tree (0 at the top), whether it has
    // subsets (its disclosure mark shows) and whether it is the TARGET (a dot after the name).
    std::optional<QUuid> sampleSetID;
    int depth = 0;
    bool hasSubsets = false;
    bool isTarget = false;

    friend bool operator==(const BrowseSidebarEntry &, const BrowseSidebarEntry &) = default;
};

// The id of the sidebar entry that shows `row`.
QString sidebarEntryID(const BrowseSidebarRow &row);

// The sidebar's rows for a key, top to bottom; `compact` is the narrow sidebar.
QList<BrowseSidebarEntry> browseSidebarEntries(const BrowseSidebarKey &key, bool compact);

// The nodes of `sets` at `depth` and, below each open node, those of its subsets: name, own
// member count, selection, open state and the TARGET dot.
QList<BrowseSidebarEntry> sampleSetEntries(const QList<SampleSet> &sets, int depth,
                                           const std::optional<QUuid> &selectedSetID,
                                           const QSet<QUuid> &openSetNodes,
                                           const std::optional<QUuid> &targetSetID);
// The tooltip of the TARGET set's dot.
QString targetDotTooltip();
// The sidebar's button that asks for a new top-level set.
QString newSetButtonText();
QString newSetButtonTooltip();

// The rows of one backup set's tree: its header, while open its pending-edits row and its
// versions, and (unless `isOtherCard`), open or closed, its folders section.
struct BackupSetTreeInput {
    BackupSet set;
    QString label;
    bool isOtherCard = false;
    bool isOpen = false;
    std::optional<QString> selectedVersionID;
    int pendingEditCount = 0;
    QHash<QString, int> pendingPerVersion;
    QHash<QString, QStringList> pendingFilesPerVersion;
    bool pendingSelected = false;
    QList<MacFolder> macFolders;
    QHash<QUuid, QString> resolvedMacFolders;
    std::optional<QUuid> selectedMacFolder; // none when no folder of this set is selected
};
QList<BrowseSidebarEntry> backupSetTreeEntries(const BackupSetTreeInput &tree, bool compact);

// "MM-dd · HH:mm" of the version's date in local time ("MM-dd HH:mm" when compact); its folder
// name when the date is unknown.
QString versionRowLabel(const BackupVersion &version, bool compact);
// The tooltip of a set's staged-edits mark.
QString setPendingTooltip(int count, const QHash<QString, QStringList> &filesPerVersion);
// The tooltip of a version's staged-edits mark.
QString versionPendingTooltip(int count, const QStringList &files);
// The last name of a folder's stored path; the path itself when it has none.
QString macFolderName(const QString &path);

// Why a version may not go to the Trash, as the screens know it before asking the repository:
// the last version of its set, then edits staged from it, then a backup or restore running on
// the set; none when nothing stands in the way.
std::optional<VersionTrashRefusal> versionTrashRefusal(qsizetype versionCount,
                                                       int pendingFromVersion, bool setBusy);

} // namespace quillo
