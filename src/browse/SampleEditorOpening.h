#pragma once

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseTypes.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "edits/EditorIdentity.h"
#include "samples/dsp/SampleProcessing.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class EditManifestStore;

// A request of the browse tab to show a file in the sample editor window, with what the editor
// is handed besides the file. A value; GUI thread.
struct SampleEditorRequest {
    // A file the caller has already resolved, with its staging context.
    struct Prepared {
        QString url;
        std::optional<MacStagingContext> context;
    };
    // A pending edit being reworked: the editor starts from its recipe, and staging from the
    // editor replaces it.
    struct Rework {
        QUuid id;
        QString target;
        SampleProcessing restoring;
        // Browse the file's own folder (a file of this computer) instead of `browser`.
        bool browsesFileFolder = false;
    };

    QString url;
    QPointer<BackupBrowserViewModel> browser;
    std::optional<BackupSet> backupSet;
    std::optional<BackupVersion> selectedVersion;
    std::shared_ptr<EditManifestStore> editStore;
    std::optional<BrowseMacSelection> macSelection;
    std::optional<Prepared> prepared;
    // Present without looking at what the editor shows (a render the editor agreed to).
    bool skipOpenCheck = false;
    std::optional<Rework> rework;
};

// Shows a request in the editor; set by the application.
using SampleEditorOpener = std::function<void(const SampleEditorRequest &request)>;

namespace SampleEditorOpenings {

// The staging context of `url`, a file inside the folder of `selection`: the selection's set, a
// placeholder path of the folder and the file's path in it, a target under "/Samples/" named
// after the folder. None for a file outside the folder, or the folder itself.
std::optional<MacStagingContext> macSelectionContext(const BrowseMacSelection &selection,
                                                     const QString &url);

// The staging context that goes with a file the resolution answered: its own when it has one,
// else the Mac selection's for `url`, else none.
std::optional<MacStagingContext>
stagingContext(const std::optional<MacStagingContext> &resolved,
               const std::optional<BrowseMacSelection> &macSelection, const QString &url);

// Whether the editor may stage into the pending edits: for a file of an M8 version, or one
// with a staging context.
bool takesEditStore(bool isM8Version, const std::optional<MacStagingContext> &context);

// What the editor window is asked to show for the resolved file.
EditorIdentity identity(const QString &resolvedURL, const std::optional<QUuid> &replacingID,
                        const std::optional<MacStagingContext> &context);

} // namespace SampleEditorOpenings

} // namespace quillo
