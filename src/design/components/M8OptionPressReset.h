#pragma once

#include <QObject>

class QMouseEvent;
class QWidget;

namespace quillo {

// Gives a widget the Alt-click reset: a press that starts with Alt held, or with the middle
// button (window managers often take Alt+click for themselves), emits resetRequested() once, at
// the start of the press. The press still reaches the widget and its children as usual; moving
// with the button down, or pressing Alt only after the button went down, resets nothing.
//
// Watches the target and every widget inside it. Owned by the target. GUI thread.
class M8OptionPressReset : public QObject
{
    Q_OBJECT

public:
    explicit M8OptionPressReset(QWidget *target);

    // A press is under way on the target (from its button-down until every button is up).
    bool isPressed() const { return m_pressed; }

    // Whether a press starting with `event` asks for the reset: Alt held or the middle button.
    static bool asksForReset(const QMouseEvent &event);

Q_SIGNALS:
    void resetRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    void pressed(const QMouseEvent &event);

    bool m_pressed = false;
    // The event that started the press: a press that a child ignores reaches its parents as a copy
    // with the same time and button.
    quint64 m_pressTime = 0;
    int m_pressButton = 0;
};

} // namespace quillo
