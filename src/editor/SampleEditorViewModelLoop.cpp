// Loop, grid and tempo of the sample editor's view model.
#include "editor/SampleEditorViewModel.h"

namespace quillo {

void SampleEditorViewModel::setTimeSignature(TimeSignature signature)
{
    // Autosave is scheduled only when the grid returns true.
    if (m_loopGrid->setTimeSignature(signature))
        m_loader->scheduleAutosave();
}

bool SampleEditorViewModel::setLoopLengthFromBPM(double bpm)
{
    // The grid works out the range within the loaded file's duration; when it yields none, the
    // trim stays untouched and the caller gets false.
    const std::optional<ClosedRange> trim =
        m_loopGrid->trimForBPM(bpm, m_loader->durationSeconds());
    if (!trim)
        return false;
    m_trim->setTrimRange(trim->lower, trim->upper);
    return true;
}

void SampleEditorViewModel::clearLoopRegion()
{
    mutateProcessing([](SampleProcessing &recipe) { recipe.loopRegion.reset(); });
}

} // namespace quillo
