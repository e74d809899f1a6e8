#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace quillo {

// Gives a switch, button or readout the Alt-click (or middle-click) reset in place of its own
// click: such a press runs `reset` and never reaches the widget, so it does not toggle. Owned
// by the widget. GUI thread.
class EditorResetPress : public QObject
{
public:
    EditorResetPress(QWidget *target, std::function<void()> reset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_reset;
    bool m_swallowing = false;
};

} // namespace quillo
