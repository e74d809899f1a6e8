#pragma once

#include "editor/ui/waveform/WaveformViewState.h"
#include "samples/dsp/SampleProcessing.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillo {

class SampleEditorViewModel;
class SampleEditorWaveformNavigator;
class WaveformInput;

// The editor's waveform in its least form: the model's geometry as bars over the whole file in
// display time, the trim window bright and the rest dim, the play cursor as a line. A click
// seeks there; its width is the model's visible width; it takes the keyboard by click. GUI
// thread.
class SampleEditorWaveform : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 120;

    explicit SampleEditorWaveform(SampleEditorViewModel &model, QWidget *parent = nullptr);
    ~SampleEditorWaveform() override;

    SampleEditorViewModel *model() const;
    const WaveformViewInputs &inputs() const { return m_inputs; }
    void setInputs(WaveformViewInputs inputs);
    const WaveformViewState &state() const { return m_state; }
    // For the input side; call stateChanged() after a change that shows.
    WaveformViewState &state() { return m_state; }
    void stateChanged();
    SampleEditorWaveformNavigator *navigator() const { return m_navigator; }

    // Display seconds at `x` (0 at the left edge); 0 without a file.
    double displaySecondsAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The parts of the recipe this form draws.
    struct Drawn {
        ClosedRange trim;
        bool reverse = false;
        bool normalize = false;
        std::optional<double> inputGainDB;
        friend bool operator==(const Drawn &, const Drawn &) = default;
    };
    Drawn drawn() const;
    double duration() const;

    Drawn m_drawn;
    QPointer<SampleEditorViewModel> m_model;
    WaveformViewInputs m_inputs;
    WaveformViewState m_state;
    std::unique_ptr<WaveformInput> m_input;
    SampleEditorWaveformNavigator *m_navigator = nullptr; // child
};

} // namespace quillo
