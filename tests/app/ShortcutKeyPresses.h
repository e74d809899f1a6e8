#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace quillo::test {

// Presses and releases a key in `window` as the platform plug-in delivers it: first the shortcut
// check (which may run a shortcut and end there), then the key press, carrying the X key code,
// to the focus widget (the window when nothing has the focus).
inline void pressKey(QWidget &window, quint32 xkbCode, int key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
    if (qt_sendShortcutOverrideEvent(target, 0, key, modifiers, text))
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, xkbCode, 0, 0, text);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::instance()->notify(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, xkbCode, 0, 0, text);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(target, &release);
}

} // namespace quillo::test
