#pragma once

#include "design/M8Accessible.h"
#include "design/components/M8HoverModifier.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillo {

// The rotary knob of the drawn M8: title, dial and percent readout. It holds no value: it draws
// the one it is given and reports each change the user asks for, clamped to 0...1, through `set`.
// Turned by dragging up and down (120 of travel for the whole range), by the arrow keys while
// focused and by the accessibility adjust actions, in steps of 0.05; Home and End go to 0 and 1.
// Assistive technology reads it as the editor's knobs read, a spin button. GUI thread.
class M8MonitorKnob : public QWidget, public M8Accessible
{
public:
    static constexpr double kDial = 32;
    static constexpr double kSpacing = 8;
    static constexpr double kReadoutWidth = 30;
    static constexpr double kDragRange = 120;
    static constexpr double kStep = 0.05;

    // The pointer's angle in degrees, clockwise from straight up: -135 at 0, +135 at 1.
    static double angle(double value);
    // The readout's whole percent, clamped to 0...100.
    static int percent(double value);
    // The announced percent: not clamped. A value that is not finite draws and reads as 0.
    static qint64 announcedPercent(double value);
    // The value a drag that began at `start` reaches after moving `dy` down.
    static double dragged(double start, double dy);
    // One step up (+1) or down (-1) from `value`.
    static double stepped(double value, int direction);

    M8MonitorKnob(const QString &title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    double value() const { return m_value; }
    void setValue(double value);
    void setSet(std::function<void(double)> set) { m_set = std::move(set); }
    const M8HoverModifier &hover() const { return m_hover; }
    // The focus ring's opacity: 1 while focused, else 0.
    double ringOpacity() const { return hasFocus() ? 1.0 : 0.0; }
    // The dial in widget coordinates.
    QRectF dialRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::SpinBox; }
    QString accessibleValueText() const override;
    // In percent, stepped as the keys step it.
    std::optional<M8AccessibleRange> accessibleRange() const override;
    bool accessibleAdjustable() const override { return true; }
    void accessibleAdjust(int direction) override;
    void accessibleSetValue(double value) override;
    bool accessibleShowsChild(const QWidget *) const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool onDial(const QPointF &point) const;
    void send(double value);

    QString m_title;
    double m_value = 0;
    std::function<void(double)> m_set;
    std::optional<QPointF> m_pressPoint;
    std::optional<double> m_dragStart;
    M8HoverModifier m_hover;
};

} // namespace quillo
