#pragma once

#include "browse/SampleEditorOpening.h"

namespace quillo {

class BrowseSessionViewModel;
class SampleEditorWindowController;
struct EditorSetActions;

// The browse tab's one way into the sample editor window: stops the preview, resolves the file
// and its staging context, then shows it in `editor` at once (nothing open, or the check
// skipped), only brings the window forward (the same edit is open), or asks first and shows it
// on a yes. A file inside a backup version keeps its version claimed while it is shown. GUI
// thread; `session` must outlive what it starts.
void openSampleEditor(const SampleEditorRequest &request, BrowseSessionViewModel &session,
                      SampleEditorWindowController &editor);

// The editor's add-to-set hooks over `session`, held weakly: adding and creating go through the
// session and answer with its toast; without the session every file counts as one of the
// application's storage (the control stays disabled) and nothing is added.
EditorSetActions editorSetActions(BrowseSessionViewModel &session);

} // namespace quillo
