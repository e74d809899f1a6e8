/*
 * Derives what can be offered and checked for a pending edit from the edit and its backup set.
 * backupSourceURL looks for the source file on disk, and its result is the `backupSource` that
 * actions takes to choose the source item. Nothing is kept between calls, so a changed file system
 * shows only after asking again.
 */
#include "browse/ui/PendingEditActions.h"

#include "edits/EditPathValidator.h"

#include <QFileInfo>

namespace quillo::PendingEditActions {

QList<PendingEditAction> actions(const std::optional<EditEntry> &entry, bool macSourceGone,
                                 const std::optional<QString> &backupSource, bool canOpenEditor)
{
    using Kind = PendingEditAction::Kind;
    if (!entry)
        return {};
    QList<PendingEditAction> items{{Kind::changeTarget, kChangeTarget, true}};
    // The two origins use different evidence: an edit with a sourceOrigin ignores backupSource,
    // and one without ignores macSourceGone.
    const bool sourceThere = entry->sourceOrigin ? !macSourceGone : backupSource.has_value();
    if (sourceThere) {
        if (canOpenEditor)
            items.append({Kind::openInEditor, kOpenInEditor, true});
    } else if (entry->sourceOrigin) {
        items.append({Kind::macFileMissing, kMacFileMissing, false});
    } else {
        items.append({Kind::sourceVersionGone, kSourceVersionGone, false});
    }
    items.append({Kind::divider, QString(), true});
    items.append({Kind::discard, kDiscard, true});
    return items;
}

std::optional<QString> backupSourceURL(const EditEntry &entry, const BackupSet &set)
{
    // The first version with the exact folder name decides; when its path is refused or its file
    // is absent, no later version is tried.
    for (const BackupVersion &version : set.versions) {
        if (version.folderName != entry.sourceVersionFolder)
            continue;
        // The manifest is outside input: a path that could leave the version names nothing.
        QString relative = entry.sourceRelativePath;
        try {
            // The recorded path may come with or without its leading slash; the validator is given
            // the form with one.
            EditPathValidator::validate(relative.startsWith(u'/') ? relative : u'/' + relative);
        } catch (const EditPathValidator::Error &) {
            return std::nullopt;
        }
        // "/Samples/a.wav" becomes "Samples/a.wav", since the join below adds the slash itself.
        if (relative.startsWith(u'/'))
            relative.remove(0, 1);
        const QString url = version.url + u'/' + relative;
        if (!QFileInfo::exists(url))
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

QString discardMessage(const EditEntry &entry)
{
    return entry.targetRelativePath + QStringLiteral(" will not be written to the card.");
}

ChangeTargetInputs changeTargetInputs(const BackupSet &set, const QStringList &appliedTargets,
                                      const QStringList &otherPendingTargets)
{
    ChangeTargetInputs inputs;
    inputs.backupPaths = appliedTargets;
    inputs.pendingPaths = otherPendingTargets;
    // Relies on the set listing its versions newest first.
    if (!set.versions.isEmpty())
        inputs.newestVersion = set.versions.first().url;
    return inputs;
}

} // namespace quillo::PendingEditActions
