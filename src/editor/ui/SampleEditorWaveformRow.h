#pragma once

#include "editor/ui/waveform/WaveformViewState.h"

#include <QWidget>

namespace quillo {

class SampleEditorInputColumn;
class SampleEditorLevelColumn;
class SampleEditorLimiterPopover;
class SampleEditorOutputColumn;
class SampleEditorSheet;
class SampleEditorWaveform;

// The waveform row: the input column, the waveform, the LEVEL column and the output column.
// Holds no state of its own: reads the sheet and its model, and hands the waveform its inputs
// whenever what they come from changes. GUI thread.
class SampleEditorWaveformRow : public QWidget
{
public:
    static constexpr int kMinimumHeight = 174;

    explicit SampleEditorWaveformRow(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    SampleEditorWaveform *waveform() const { return m_waveform; }
    SampleEditorInputColumn *inputColumn() const { return m_input; }
    SampleEditorLevelColumn *levelColumn() const { return m_level; }
    SampleEditorOutputColumn *outputColumn() const { return m_output; }
    SampleEditorLimiterPopover *limiterPopover() const { return m_popover; }

    // What the waveform is handed now.
    WaveformViewInputs waveformInputs() const;
    // Hands the waveform its inputs again.
    void refreshWaveformInputs();

private:
    SampleEditorSheet &m_sheet;
    SampleEditorInputColumn *m_input = nullptr;
    SampleEditorWaveform *m_waveform = nullptr;
    SampleEditorLevelColumn *m_level = nullptr;
    SampleEditorOutputColumn *m_output = nullptr;
    SampleEditorLimiterPopover *m_popover = nullptr;
};

} // namespace quillo
