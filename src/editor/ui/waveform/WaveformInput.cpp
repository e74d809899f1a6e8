#include "editor/ui/waveform/WaveformInput.h"

#include "editor/SampleEditorViewModel.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include <QMouseEvent>

namespace quillo {

bool WaveformInput::mousePress(QMouseEvent &event)
{
    SampleEditorViewModel *model = m_view.model();
    if (event.button() != Qt::LeftButton || !model || !(model->loader().durationSeconds() > 0))
        return false;
    model->seek(model->sourceSeconds(m_view.displaySecondsAt(event.position().x())));
    return true;
}

bool WaveformInput::mouseMove(QMouseEvent &)
{
    return false;
}

bool WaveformInput::mouseRelease(QMouseEvent &)
{
    return false;
}

bool WaveformInput::mouseDoubleClick(QMouseEvent &)
{
    return false;
}

bool WaveformInput::wheel(QWheelEvent &)
{
    return false;
}

bool WaveformInput::contextMenu(QContextMenuEvent &)
{
    return false;
}

bool WaveformInput::nativeGesture(QNativeGestureEvent &)
{
    return false;
}

void WaveformInput::leave()
{}

} // namespace quillo
