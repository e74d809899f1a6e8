#pragma once

#include "design/M8Control.h"
#include "design/components/M8Adjustable.h"

#include <QPointF>

#include <optional>

namespace quillo {

class M8Knob;
class M8OptionPressReset;
class M8ScrollCatcher;

// The face of an M8Knob: ticks, track, value arc, body, pointer and ghost marker, with the MIDI
// dot and the focus ring over them. It takes the knob's keyboard focus, drags, double-clicks,
// wheel (through its scroll catcher) and Alt-click resets, and stands for the knob to assistive
// technology as an adjustable element. Its bounds are the dial's square frame; the knob places
// it. Made by its knob only. GUI thread.
class M8KnobDial : public M8Control, public M8Adjustable
{
    Q_OBJECT

public:
    explicit M8KnobDial(M8Knob *knob);
    ~M8KnobDial() override;

    M8ScrollCatcher &scrollCatcher() const { return *m_catcher; }
    M8OptionPressReset &optionPressReset() const { return *m_reset; }

    QString accessibleValueText() const override;
    void accessibleAdjust(int direction) override;
    std::optional<M8AccessibleRange> accessibleRange() const override;
    void accessibleSetValue(double value) override;

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void hoverChanged(bool hovered) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class M8Knob;

    // Shows the vertical-resize cursor while hovered or dragging.
    void updateCursor();

    M8Knob *m_knob;
    M8ScrollCatcher *m_catcher;
    M8OptionPressReset *m_reset;
    // Where the left-button press began, in window coordinates; none between presses.
    std::optional<QPointF> m_press;
    bool m_moved = false;
};

} // namespace quillo
