#include "editor/ui/waveform/SampleEditorWaveformNavigator.h"

#include "editor/SampleEditorViewModel.h"

namespace quillo {

SampleEditorWaveformNavigator::SampleEditorWaveformNavigator(SampleEditorViewModel &model,
                                                             QWidget *parent)
    : QWidget(parent), m_model(model)
{}

QSize SampleEditorWaveformNavigator::sizeHint() const
{
    return {600, 0};
}

} // namespace quillo
