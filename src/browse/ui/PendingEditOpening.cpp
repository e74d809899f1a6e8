/*
 * Turns a pending edit and its resolved source file into a plain PendingEditOpening, then into the
 * request the sample editor takes. backupSourced and macSourced share openingFor and add what
 * differs: a selected version, or a staging context with a view of the file's own folder. showing
 * compares the opening's identity with the open file, and editorBrowser picks the browser that the
 * caller passes on to editorRequest. A recipe that does not read ends as an empty result in both
 * builders.
 */
#include "browse/ui/PendingEditOpening.h"

#include "backup/BackupRepository.h"
#include "browse/BrowseSearchModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "samples/RecipeJson.h"

#include <QFileInfo>

#include <algorithm>

namespace quillo::PendingEditOpenings {

namespace {

// Lets RecipeJsonError from restoringRecipe pass through, so a caller must catch it.
PendingEditOpening openingFor(const EditEntry &entry, const QString &sourceURL,
                              const QString &backupBase)
{
    PendingEditOpening made;
    made.sourceURL = sourceURL;
    made.restoring = restoringRecipe(entry.parameters);
    made.replacing = {entry.id, entry.targetRelativePath};
    // The identity repeats the source URL and the edit's id because showing compares identities
    // alone and sees nothing else of the opening.
    made.identity.url = sourceURL;
    made.identity.displayName = QFileInfo(sourceURL).fileName();
    made.identity.replacingID = entry.id;
    made.claimedVersion = BackupRepository::versionFolderContaining(sourceURL, backupBase);
    return made;
}

} // namespace

SampleProcessing restoringRecipe(const EditParameters &parameters)
{
    if (const auto *process = std::get_if<ProcessParameters>(&parameters))
        return RecipeJson::sampleProcessingFromJson(process->processing);
    const auto &trim = std::get<TrimParameters>(parameters);
    // A stored trim with start 2.5 and end 1.0 gives the range 1.0 to 2.5.
    return SampleProcessing::defaultRecipe(
        {std::min(trim.start, trim.end), std::max(trim.start, trim.end)});
}

std::optional<PendingEditOpening> backupSourced(const EditEntry &entry, const BackupSet &set,
                                                const QString &sourceURL, const QString &backupBase)
{
    // Matched by folder name, as backupSourceURL does, so both settle on the same version of a
    // set.
    const auto version =
        std::find_if(set.versions.cbegin(), set.versions.cend(), [&](const BackupVersion &v) {
            return v.folderName == entry.sourceVersionFolder;
        });
    if (version == set.versions.cend())
        return std::nullopt;
    try {
        PendingEditOpening made = openingFor(entry, sourceURL, backupBase);
        // A copy of the version, so the opening stays valid after `set` is gone.
        made.selectedVersion = *version;
        return made;
    } catch (const RecipeJsonError &) {
        return std::nullopt;
    }
}

std::optional<PendingEditOpening> macSourced(const EditEntry &entry, const BackupSet &set,
                                             const QString &macFile, const QString &backupBase)
{
    try {
        PendingEditOpening made = openingFor(entry, macFile, backupBase);
        // The context carries the edit's stored source path, not macFile; the real file travels as
        // sourceURL.
        made.macContext = MacStagingContext{set, entry.sourceRelativePath, entry.targetRelativePath,
                                            std::nullopt};
        made.identity.macContext = made.macContext;
        made.browsesFileFolder = true;
        return made;
    } catch (const RecipeJsonError &) {
        return std::nullopt;
    }
}

EditorShowing showing(const std::optional<EditorIdentity> &openFile, const EditorIdentity &next)
{
    if (!openFile)
        return EditorShowing::present;
    return openFile->isSameEdit(next) ? EditorShowing::bringForward : EditorShowing::ask;
}

BackupBrowserViewModel *editorBrowser(const PendingEditOpening &opening,
                                      BrowseSessionViewModel &session)
{
    // A shown browser wins even when it shows another version than the edit's source.
    if (BackupBrowserViewModel *shown = session.browser())
        return shown;
    // macSourced leaves selectedVersion empty, so with no shown browser such an opening gets null,
    // which callers must expect.
    if (opening.selectedVersion)
        return session.search().historyBrowser(opening.selectedVersion->url,
                                               /*isMacFolder=*/false);
    return nullptr;
}

SampleEditorRequest editorRequest(const PendingEditOpening &opening, const BackupSet &set,
                                  std::shared_ptr<EditManifestStore> editStore,
                                  BackupBrowserViewModel *browser)
{
    SampleEditorRequest request;
    request.url = opening.sourceURL;
    request.browser = browser;
    request.backupSet = set;
    request.selectedVersion = opening.selectedVersion;
    request.editStore = std::move(editStore);
    // Carries the source and context already resolved; macContext is empty for a backup-sourced
    // edit.
    request.prepared = SampleEditorRequest::Prepared{opening.sourceURL, opening.macContext};
    // Rework names the edit and target to replace, and its browsesFileFolder flag is what tells
    // the two kinds of source apart in the choice of folder view.
    request.rework = SampleEditorRequest::Rework{opening.replacing.id, opening.replacing.target,
                                                 opening.restoring, opening.browsesFileFolder};
    return request;
}

} // namespace quillo::PendingEditOpenings
