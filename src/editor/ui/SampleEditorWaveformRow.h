#pragma once

#include <QWidget>

namespace quillo {

class SampleEditorSheet;
class SampleEditorWaveform;

// The waveform row: the input column, the waveform, the LEVEL column and the output column.
// Holds no state of its own: reads the sheet and its model. GUI thread.
class SampleEditorWaveformRow : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorWaveformRow(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    SampleEditorWaveform *waveform() const { return m_waveform; }

private:
    SampleEditorSheet &m_sheet;
    SampleEditorWaveform *m_waveform = nullptr;
};

} // namespace quillo
