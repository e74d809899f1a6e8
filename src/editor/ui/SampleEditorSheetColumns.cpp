/*
 * Opens and closes the limiter, at once or eased, and lets the waveform ask for one slice to be
 * staged.
 */
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"

namespace quillo {

void SampleEditorSheet::setShowLimiter(bool show)
{
    if (show == m_showLimiter)
        return;
    m_showLimiter = show;
    // Set before the signal, so a slot that reads limiterChangeEases() sees the kind of this
    // change.
    m_limiterChangeEases = false;
    Q_EMIT showLimiterChanged();
}

void SampleEditorSheet::toggleLimiterPanelAnimated()
{
    m_showLimiter = !m_showLimiter;
    m_limiterChangeEases = true;
    Q_EMIT showLimiterChanged();
}

bool SampleEditorSheet::stageSliceFromWaveform(int slice)
{
    if (!canStage() || !m_model->sliceProcessing(slice))
        return false;
    m_stagingSlice = slice;
    m_showStageSheet = true;
    Q_EMIT stageSheetRequested();
    return true;
}

} // namespace quillo
