#pragma once

#include "browse/SampleEditorOpening.h"

namespace quillo {

class BrowseSessionViewModel;
class SampleEditorWindowController;

// The browse tab's one way into the sample editor window: stops the preview, resolves the file
// and its staging context, then shows it in `editor` at once (nothing open, or the check
// skipped), only brings the window forward (the same edit is open), or asks first and shows it
// on a yes. A file inside a backup version keeps its version claimed while it is shown. GUI
// thread; `session` must outlive what it starts.
void openSampleEditor(const SampleEditorRequest &request, BrowseSessionViewModel &session,
                      SampleEditorWindowController &editor);

} // namespace quillo
