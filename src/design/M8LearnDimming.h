#pragma once

#include "design/AnimatedValue.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillo {

// Dims a widget and everything below it while MIDI learn is on: the design controls inside
// paint at kOpacity (dimmings above one another multiply) and the widget takes no pointer
// input. Changes fade over kFadeMs, or jump with reduce motion on. Owned by the widget; GUI
// thread.
class M8LearnDimming : public QObject
{
    Q_OBJECT

public:
    static constexpr double kOpacity = 0.4;
    static constexpr int kFadeMs = 250;

    // The one on `widget`, made when it has none.
    static M8LearnDimming &on(QWidget *widget);
    // The one on `widget` itself; null when none.
    static M8LearnDimming *find(const QWidget *widget);
    // What the dimmings of `widget` and its ancestors leave of its opacity.
    static double opacity(const QWidget *widget);

    bool isDimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    // 1 undimmed, kOpacity dimmed, between while fading.
    double amount() const { return m_amount.value(); }
    AnimatedValue &animation() { return m_amount; }

private:
    explicit M8LearnDimming(QWidget *widget);
    void repaint();

    QWidget *m_widget;
    bool m_dimmed = false;
    AnimatedValue m_amount{1.0};
};

} // namespace quillo
