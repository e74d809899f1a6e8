#pragma once

#include "browse/SampleEditorOpening.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "edits/EditEntry.h"
#include "edits/EditorIdentity.h"
#include "samples/dsp/SampleProcessing.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillo {

class BrowseSessionViewModel;

// What reopening a pending edit in the sample editor hands the editor: its source file (never
// the staged file), the recipe to start from, the edit that staging from the editor replaces,
// and the version folder claimed while the editor shows the file. A plain value.
struct PendingEditOpening {
    // The pending edit being reworked.
    struct Replacing {
        QUuid id;
        QString target;

        friend bool operator==(const Replacing &, const Replacing &) = default;
    };

    EditorIdentity identity;
    QString sourceURL;
    SampleProcessing restoring;
    Replacing replacing;
    std::optional<MacStagingContext> macContext;  // only for a file from outside the backup
    std::optional<BackupVersion> selectedVersion; // only for a backup-sourced edit
    // The editor browses a new folder view over the file's folder (a file from outside the
    // backup), else the browse tab's own browser.
    bool browsesFileFolder = false;
    // The version folder that holds the source, claimed from presenting to teardown.
    std::optional<QString> claimedVersion;
};

// How the one editor window takes a new identity.
enum class EditorShowing {
    present,      // it shows nothing: present at once
    bringForward, // it shows this very edit: only bring the window forward
    ask,          // it shows something else: ask before replacing it
};

namespace PendingEditOpenings {

// The recipe an edit's parameters restore: a processing edit's stored recipe as it is; a trim
// edit's range in ascending order with everything else at its initial value. Throws
// RecipeJsonError for a stored recipe that does not read.
SampleProcessing restoringRecipe(const EditParameters &parameters);

// Reopening a backup-sourced edit from `sourceURL`, its file in the set's version: none when
// the version is no longer in `set` or the stored recipe does not read. Reads the file system
// (the version claim) below `backupBase`.
std::optional<PendingEditOpening> backupSourced(const EditEntry &entry, const BackupSet &set,
                                                const QString &sourceURL,
                                                const QString &backupBase);

// Reopening an edit made outside the backup from `macFile`, the file its source check found
// unchanged: staged again under the set with its placeholder path and target. None when the
// stored recipe does not read. Reads the file system (the version claim) below `backupBase`.
std::optional<PendingEditOpening> macSourced(const EditEntry &entry, const BackupSet &set,
                                             const QString &macFile, const QString &backupBase);

// Whether the window showing `openFile` (none: nothing) presents `next`, only comes forward,
// or asks first.
EditorShowing showing(const std::optional<EditorIdentity> &openFile, const EditorIdentity &next);

// The tree the editor browses for `opening`: the session's shown one; with none shown, a
// backup-sourced edit's own version (one of the session's kept browsers); else none.
BackupBrowserViewModel *editorBrowser(const PendingEditOpening &opening,
                                      BrowseSessionViewModel &session);

// What the browse tab asks of the editor for `opening`: its source as resolved, with its
// staging context, under the panel's set and store, reworking the edit.
SampleEditorRequest editorRequest(const PendingEditOpening &opening, const BackupSet &set,
                                  std::shared_ptr<EditManifestStore> editStore,
                                  BackupBrowserViewModel *browser);

} // namespace PendingEditOpenings

} // namespace quillo
