/*
 * Opens a sample in the editor window and builds the hooks through which the editor adds samples
 * to sets. openSampleEditor() takes a file and staging context prepared by the caller, or has the
 * session's chip previews resolve them and goes on in the callback. Both ways end in
 * showResolved(), which fills one presentation and hands it to the editor window. The callbacks
 * hold the session and the window through QPointer, as either may be gone when they run.
 */
#include "app/OpenSampleEditor.h"

#include "browse/BackupBrowserStagingReader.h"
#include "browse/BrowseSessionViewModel.h"
#include "chip/ArchiveStore.h"
#include "chip/ChipTuneService.h"
#include "editor/ui/SampleEditorAddToSet.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "samples/GeneratedAudioStore.h"

#include <QFileInfo>
#include <QPointer>

namespace quillo {

namespace {

// Steps 3 to 8, once the file is resolved.
void showResolved(const SampleEditorRequest &request, BrowseSessionViewModel &session,
                  SampleEditorWindowController &editor, const QString &resolvedURL,
                  const std::optional<MacStagingContext> &resolvedContext)
{
    // A rework keeps the context it was resolved with; otherwise the context is worked out from
    // the resolved one, the Mac selection and the URL first asked for, not the resolved URL.
    const std::optional<MacStagingContext> context =
        request.rework ? resolvedContext
                       : SampleEditorOpenings::stagingContext(resolvedContext, request.macSelection,
                                                              request.url);
    SampleEditorPresentation presentation;
    presentation.versionReader = stagingReader(request.browser);
    // Replaces the reader set just above: such a rework takes its versions from the folder that
    // holds the resolved file, so "/a/b/kick.wav" browses "/a/b".
    if (request.rework && request.rework->browsesFileFolder)
        presentation.versionReader = stagingReader(session.search().historyBrowser(
            QFileInfo(resolvedURL).absolutePath(), /*isMacFolder=*/true));
    // Player and settings are pointers into the session, not copies, so the session has to outlive
    // their use.
    presentation.player = &session.audition().player();
    presentation.settings = &session.settings();
    presentation.backupBase = session.settings().backupBaseURL();
    presentation.backupSet = request.backupSet;
    presentation.selectedVersion = request.selectedVersion;
    // A request may come without a browser, which counts as not being an M8 version.
    const bool isM8Version = request.browser && request.browser->isM8Version();
    if (request.rework || SampleEditorOpenings::takesEditStore(isM8Version, context))
        presentation.editStore = request.editStore;
    // Built from the resolved URL, as open() below is given this identity for its check.
    presentation.identity = SampleEditorOpenings::identity(
        resolvedURL, request.rework ? std::optional(request.rework->id) : std::nullopt, context);
    if (request.rework) {
        presentation.restoring = request.rework->restoring;
        presentation.replacing = EditorReplacing{request.rework->id, request.rework->target};
    }

    // The editor holds the store as long as it lives.
    if (request.skipOpenCheck) {
        editor.present(presentation);
        return;
    }
    QPointer<SampleEditorWindowController> window(&editor);
    // The presentation is captured by value because the answer may come after this function has
    // returned; on a no, nothing is presented.
    editor.open(presentation.identity, [window, presentation](bool go) {
        if (go && window)
            window->present(presentation);
    });
}

} // namespace

void openSampleEditor(const SampleEditorRequest &request, BrowseSessionViewModel &session,
                      SampleEditorWindowController &editor)
{
    session.audition().player().stop();
    if (request.prepared) {
        showResolved(request, session, editor, request.prepared->url, request.prepared->context);
        return;
    }
    // The request's own backup set wins; the Mac selection's set is used only when there is none.
    std::optional<BackupSet> set = request.backupSet;
    if (!set && request.macSelection)
        set = request.macSelection->backupSet;
    QPointer<BrowseSessionViewModel> live(&session);
    QPointer<SampleEditorWindowController> window(&editor);
    // The request is copied into the callback, since the caller's reference may be gone by the
    // time the file is resolved.
    session.chipPreviews().generatedStagingContext(
        request.url, set,
        [request, live, window](const QString &url, const std::optional<MacStagingContext> &ctx) {
            if (live && window)
                showResolved(request, *live, *window, url, ctx);
        });
}

EditorSetActions editorSetActions(BrowseSessionViewModel &session)
{
    QPointer<BrowseSessionViewModel> weak(&session);
    EditorSetActions actions;
    actions.store = &session.sets().sampleSets();
    // One match is enough: generated files, the chip cache, extracted archives or extracted module
    // samples.
    actions.isInAppCache = [weak](const QString &url) {
        return !weak ||
               isInAppStorage(url, weak->generatedStore().directory(),
                              ChipTuneService::chipCacheFolder()) ||
               ArchiveService::isExtractedArchivePath(url) ||
               ChipTuneService::isExtractedModuleSample(url);
    };
    actions.add = [weak](const QUuid &setID, const QString &url, EditorSetActions::Reply reply) {
        if (!weak)
            return;
        // Only the URL and the name are filled in; the other fields of the node keep their
        // defaults.
        FileNode node;
        node.url = url;
        node.name = QFileInfo(url).fileName();
        weak->sets().addItemToSet(node, setID, std::move(reply));
    };
    actions.create = [weak](const QString &name, const QString &url,
                            EditorSetActions::Reply reply) {
        // Without the session the reply is not called either, just as in add.
        if (weak)
            weak->sets().addFileToNewSet(name, url, std::move(reply));
    };
    return actions;
}

} // namespace quillo
