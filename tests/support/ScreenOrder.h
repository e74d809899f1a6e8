#pragma once

#include "design/components/KeyboardFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <typeinfo>

namespace quillo::test {

// While it lives, Tab and Backtab move the focus in any window as the application's own windows
// move it (KeyboardFocus::focusNext, in reading order), for a screen tested in a window of its own.
class TabsInTreeOrder : public QObject
{
public:
    TabsInTreeOrder() { QCoreApplication::instance()->installEventFilter(this); }
    ~TabsInTreeOrder() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return false;
        return KeyboardFocus::focusNext(*static_cast<QWidget *>(watched)->window(),
                                        key == Qt::Key_Tab);
    }
};

// Where `widget` is on the screen.
inline QRect screenRect(const QWidget &widget)
{
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

// A stop as a failure message names it: its accessible name, else its class.
inline QString stopName(QWidget &widget)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&widget);
    const QString name = element ? element->text(QAccessible::Name) : QString();
    return name.isEmpty() ? QString::fromLatin1(typeid(widget).name()) : name;
}

// The widgets real Tab presses give the focus to, from the focused one round its window until
// the focus is back where the first press put it (at most `presses`), turned to start at the
// stop that is top left on the screen (the highest, then the leftmost), so that only the wrap
// from the last stop to the first is left out.
inline QList<QWidget *> tabRound(int presses = 300)
{
    QList<QWidget *> round;
    for (int press = 0; press < presses; ++press) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (!next || (!round.isEmpty() && next == round.first()))
            break;
        round.append(next);
    }
    const auto first = std::min_element(round.begin(), round.end(), [](QWidget *a, QWidget *b) {
        const QRect ra = screenRect(*a);
        const QRect rb = screenRect(*b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    std::rotate(round.begin(), first, round.end());
    return round;
}

// Where the Tab order `stops` goes against the screen: each stop must be below the one before
// it (its top at or under that one's bottom), or on the same row (its top above that one's
// bottom) and to the right of it (its left edge right of that one's). One line each.
inline QStringList againstTheScreen(const QList<QWidget *> &stops)
{
    QStringList problems;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect before = screenRect(*stops[i - 1]);
        const QRect next = screenRect(*stops[i]);
        const bool below = next.top() >= before.top() + before.height();
        const bool rightOnTheRow =
            next.top() < before.top() + before.height() && next.left() > before.left();
        if (!below && !rightOnTheRow)
            problems << QStringLiteral("%1 (%2, %3) after %4 (%5, %6)")
                            .arg(stopName(*stops[i]))
                            .arg(next.left())
                            .arg(next.top())
                            .arg(stopName(*stops[i - 1]))
                            .arg(before.left())
                            .arg(before.top());
    }
    return problems;
}

} // namespace quillo::test
