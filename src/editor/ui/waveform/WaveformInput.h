#pragma once

#include "editor/ui/waveform/WaveformHitZones.h"
#include "editor/ui/waveform/WaveformWheel.h"

#include <QPointF>
#include <QString>
#include <Qt>

#include <optional>

class QContextMenuEvent;
class QMenu;
class QMouseEvent;
class QNativeGestureEvent;
class QWheelEvent;

namespace quillo {

class SampleEditorViewModel;
class SampleEditorWaveform;

// What the pointer and the wheel do on the waveform: seeks, flag, marker and fade drags, the
// context menu, scroll and zoom. The view hands it every pointer event; each call answers
// whether it used the event. The top 26 points are the lane, the bottom 28 the navigator, the
// rest the waveform area. GUI thread.
class WaveformInput
{
public:
    static inline const QString kLaneHelp = QStringLiteral(
        "Click or drag to place the playhead; Shift-click moves the nearer trim flag; drag a "
        "marker or a flag; Alt-click a flag puts it back on the file's edge");

    explicit WaveformInput(SampleEditorWaveform &view);

    bool mousePress(QMouseEvent &event);
    bool mouseMove(QMouseEvent &event);
    bool mouseRelease(QMouseEvent &event);
    bool mouseDoubleClick(QMouseEvent &event);
    bool wheel(QWheelEvent &event);
    bool contextMenu(QContextMenuEvent &event);
    bool nativeGesture(QNativeGestureEvent &event);
    // The pointer left the view.
    void leave();

    // The menu for the slice under the pointer, built now; the caller shows and owns it.
    QMenu *buildContextMenu();
    // The slice the menu acts on, from the hovered time; written only on a change.
    void refreshContextTarget();

    // The fade handles, trim handles last (they lie above), in content points.
    std::vector<WaveformHitZones::FadeTarget> sliceFadeTargets() const;
    std::vector<WaveformHitZones::FadeTarget> trimFadeTargets() const;

private:
    // A press of the left button until its release.
    struct Press {
        QPointF start;
        bool inLane = false;
        std::optional<WaveformHitZones::FadeTarget> fade;
        bool dragging = false; // moved 4 points (always for the lane)
        bool consumed = false; // an Alt-click reset took it
    };

    SampleEditorViewModel *model() const;
    WaveformHitZones::Axis axis() const;
    double offset() const;
    double areaHeight() const;
    double trimStart() const;
    double trimEnd() const;
    std::vector<double> markers() const;
    double dragX(const QPointF &position, Qt::KeyboardModifiers modifiers) const;
    void takeFocus();
    void holdCursor(WaveformHitZones::Cursor cursor);
    void releaseCursor();
    std::optional<WaveformHitZones::FadeTarget> handleAt(QPointF position) const;
    void requestAnchor(double seconds, double fraction);

    void hover(QPointF position);
    void laneDragChanged(const QMouseEvent &event);
    void laneDragEnded();
    void laneClick(double c, Qt::KeyboardModifiers modifiers);
    void waveformClick(double c);
    void scrub(const QMouseEvent &event);
    void fadeDragChanged(const QMouseEvent &event);
    void fadeDragEnded();
    void clearFade(const WaveformHitZones::FadeTarget &target);
    bool resetPress(QPointF position);

    SampleEditorWaveform &m_view;
    WaveformWheel m_wheel;
    std::optional<Press> m_press;
    bool m_gestureBegun = false;
    double m_pinchScale = 1;
};

} // namespace quillo
