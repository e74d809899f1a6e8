#pragma once

#include <QWidget>

namespace quillo {

class SampleEditorViewModel;

// The strip under the waveform: the whole file's bars, the visible span's box to drag, its
// edges to zoom, and the zoom buttons. A child of the waveform view. GUI thread.
class SampleEditorWaveformNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit SampleEditorWaveformNavigator(SampleEditorViewModel &model, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    SampleEditorViewModel &m_model;
};

} // namespace quillo
