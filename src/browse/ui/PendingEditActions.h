#pragma once

#include "core/BackupSet.h"
#include "edits/EditEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

// One item of the actions on a pending edit, shown alike in the preview's actions and as a
// row's context menu.
struct PendingEditAction {
    enum class Kind {
        changeTarget,
        openInEditor,
        macFileMissing,
        sourceVersionGone,
        divider,
        discard
    };

    Kind kind = Kind::divider;
    QString label; // empty for the divider
    bool enabled = true;

    friend bool operator==(const PendingEditAction &, const PendingEditAction &) = default;
};

// What the change-target sheet checks a new target against, from the edit's own set: the
// targets already applied to a card, the other pending targets, and the set's newest version
// (its files and folders refuse a target; its folders under "/Samples" are offered).
struct ChangeTargetInputs {
    QStringList backupPaths;
    QStringList pendingPaths;
    std::optional<QString> newestVersion;
};

namespace PendingEditActions {

inline const QString kChangeTarget = QStringLiteral("CHANGE TARGET\u2026");
inline const QString kOpenInEditor = QStringLiteral("OPEN IN EDITOR");
inline const QString kMacFileMissing = QStringLiteral("FILE MISSING / CHANGED");
inline const QString kSourceVersionGone = QStringLiteral("SOURCE VERSION NO LONGER EXISTS");
inline const QString kDiscard = QStringLiteral("DISCARD");
inline const QString kDiscardTitle = QStringLiteral("DISCARD THIS EDIT?");

// The items for `entry` (none without one): CHANGE TARGET…, the source item, a divider and
// DISCARD. The source item of an edit made outside the backup is OPEN IN EDITOR unless its file
// was found missing or changed (`macSourceGone`); of a backup-sourced edit, OPEN IN EDITOR while
// `backupSource` names its file, else the disabled SOURCE VERSION NO LONGER EXISTS. Without an
// editor to open in (`canOpenEditor` false) OPEN IN EDITOR is left out; the disabled forms stay.
QList<PendingEditAction> actions(const std::optional<EditEntry> &entry, bool macSourceGone,
                                 const std::optional<QString> &backupSource, bool canOpenEditor);

// The source file of a backup-sourced edit inside the set's version it was taken from (exact
// folder name); none when the version is gone, the recorded path is no valid card path, or no
// item stands there. Reads the file system.
std::optional<QString> backupSourceURL(const EditEntry &entry, const BackupSet &set);

// The discard confirmation's message: the target exactly as stored, then the fixed text.
QString discardMessage(const EditEntry &entry);

// The sheet's inputs for `entry` from its set, never from whatever tree the browse tab shows.
ChangeTargetInputs changeTargetInputs(const BackupSet &set, const QStringList &appliedTargets,
                                      const QStringList &otherPendingTargets);

} // namespace PendingEditActions

} // namespace quillo
