#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/components/M8PressableStyle.h"

namespace quillo {

// A button drawn with a pressable style: a click (press and release with the left button inside
// the bounds), Space (on release) or Return / Enter (on press) while it has the keyboard focus
// emits clicked(). The label is painted scaled about the centre of the bounds by the style's
// factor for the current state, easing to each new factor over 0.15 s. The pointer is tracked
// whether or not the button is enabled, so a button enabled under the pointer shows its hover scale
// at once. With the plain style (the default) nothing scales. Takes the focus by Tab only.
// Assistive technology sees a push button whose press does what a click does. A button that dims
// when disabled is drawn at kDisabledOpacity while disabled, unless it carries an opacity effect of
// its own (then that effect is its opacity). While disabled, a disabled tooltip (why nothing can
// happen) stands in for the tooltip. GUI thread.
class M8PressableButton : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    static constexpr double kDisabledOpacity = 0.4;

    explicit M8PressableButton(QWidget *parent = nullptr);

    M8PressableStyle pressableStyle() const { return m_style; }
    void setPressableStyle(const M8PressableStyle &style);

    // Held down by the mouse (inside the bounds) or by Space.
    bool isPressed() const { return m_mousePressed ? m_pointerInside : m_keyPressed; }
    // The pointer is on the button (see hitTest()), enabled or not.
    bool isPointerInside() const { return m_pointerInside; }

    // The scale the label is heading for, and the one it is drawn at now.
    double targetScale() const;
    double scale() const { return m_scale.value(); }
    AnimatedValue &scaleAnimation() { return m_scale; }

    // Shown as the tooltip while the button is disabled; empty: the tooltip as usual.
    QString disabledToolTip() const { return m_disabledToolTip; }
    void setDisabledToolTip(const QString &text) { m_disabledToolTip = text; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    void accessiblePress() override;

Q_SIGNALS:
    void clicked();

protected:
    // Whether the button is drawn dimmed while disabled (see the class comment); off by default.
    void setDimsWhenDisabled(bool dims);

    // Paints the label in bounds(); the painter is already scaled.
    virtual void paintLabel(QPainter &painter) = 0;
    // Called before clicked() is emitted.
    virtual void click() {}
    // Whether a point (widget coordinates) is on the button; the bounds by default.
    virtual bool hitTest(const QPointF &widgetPoint) const { return inBounds(widgetPoint); }
    // isPointerInside() changed. Nothing by default.
    virtual void pointerInsideChanged(bool inside);

    void paintControl(QPainter &painter) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setPointerInside(bool inside);
    void updateScale();
    void paintScaledLabel(QPainter &painter);

    M8PressableStyle m_style = M8PressableStyle::plain();
    bool m_pointerInside = false;
    bool m_mousePressed = false;
    bool m_keyPressed = false;
    bool m_dimsWhenDisabled = false;
    QString m_disabledToolTip;
    AnimatedValue m_scale{1.0};
};

} // namespace quillo
