#pragma once

class QContextMenuEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QWheelEvent;

namespace quillo {

class SampleEditorWaveform;

// What the pointer and the wheel do on the waveform: seeks, flag, marker and fade drags, the
// context menu, scroll and zoom. The view hands it every pointer event; each call answers
// whether it used the event. GUI thread.
class WaveformInput
{
public:
    explicit WaveformInput(SampleEditorWaveform &view) : m_view(view) {}

    bool mousePress(QMouseEvent &event);
    bool mouseMove(QMouseEvent &event);
    bool mouseRelease(QMouseEvent &event);
    bool mouseDoubleClick(QMouseEvent &event);
    bool wheel(QWheelEvent &event);
    bool contextMenu(QContextMenuEvent &event);
    bool nativeGesture(QNativeGestureEvent &event);
    // The pointer left the view.
    void leave();

private:
    SampleEditorWaveform &m_view;
};

} // namespace quillo
