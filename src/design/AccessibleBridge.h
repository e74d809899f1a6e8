#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillo {

// What the application lets through to Qt's bridge to assistive technology (AT-SPI).
//
// Qt tells assistive technology of every widget a page shows or hides with it (hundreds on a
// page switch), and a screen reader asks each one's role over the bus before it drops all but a
// few kinds; meanwhile keys wait on it and Qt gives them up after 0.1 s. The filter lets through
// the show and hide of the kinds a screen reader speaks as they appear (windows, dialogs, alerts,
// notifications, menus, tooltips, status bars) and every other change as it is, but a name or
// description told again unchanged, or of a control made and not shown yet (a window being built,
// the rows a list adds): a control is named several times as it is built, and a reader reads it
// whole once it shows.
//
// A key a screen reader did not answer within Qt's 0.1 s reaches the application all the same,
// and Qt warns of it on the terminal, and again when the late answer comes; those warnings go to
// Quillo's debug output (quillo.design); each move of the program's own focus goes to
// quillo.design.focus. A list's current row reads focused only while the list has the keys
// (KeyboardFocus::keepCurrentRowsWithTheKeys).
// Installed once, before the first window; GUI thread.
void installAccessibleBridgeFilters();

// Tells of `widget` taking the focus as its child element `child()` taking it (a list's current
// row), so that a reader lands on the row in one move: the filter keeps back Qt's own focus event
// of the widget, and once the widget has taken the focus the child's is told through
// M8Accessible::tell, unless the filter passed one meanwhile (Qt's own, of a row made current as
// the list took the focus). A negative child leaves Qt's own as it is. GUI thread.
void tellFocusOnChild(QWidget &widget, std::function<int()> child);

// The focus as a reader is told it: of the focus events a turn of the event loop sends (a key's,
// a page switch's, a window closing's), only the last, once the events that turn posted have run
// too, so that a reader hears one move per key, to where the focus stays: on a list's current row
// (an element's focus child) where the list holds it. An element gone or hidden by then is told
// nothing, nor the element told last again while the keys stayed with the program's controls;
// where the last is gone, an earlier one of the turn that holds the keys still is told.
// A reader gets the other events in the order they came, never one of a control's text, caret or
// selection before the focus on it: while a focus is held, every other event waits with it, and
// so does a text event of the control with the keys that the reader was not told has the focus
// (a field entered by Tab tells its caret as it takes the focus, before Qt tells the focus); the
// settled focus is told first, then what waited, in order (of elements not gone meanwhile).
// The filter's one tells Qt's bridge. GUI thread.
class SettledFocus : public QObject
{
public:
    explicit SettledFocus(std::function<void(QAccessibleEvent &)> tell);

    // A focus event of `event`'s element (a child of its object, or the object itself).
    void hold(const QAccessibleEvent &event);
    // Any other event: told at once, or after the focus it waits for.
    void pass(QAccessibleEvent &event);

private:
    using Held = QList<QPair<QPointer<QObject>, int>>;
    void due();
    void settle();
    void tellFocus(const Held &held);
    // Whether `event` is of the control with the keys while the reader was told another focus.
    bool ofUntoldFocus(const QAccessibleEvent &event) const;

    std::function<void(QAccessibleEvent &)> m_tell;
    // The turn's focus events, the last one last.
    Held m_held;
    // The other events that wait for the turn's focus, made again as they came.
    QList<std::function<void(const std::function<void(QAccessibleEvent &)> &)>> m_waiting;
    bool m_due = false;
    QAccessible::Id m_told = 0;
};

// Whether the filter passes `event` on to Qt's bridge (focus events it then settles:
// SettledFocus). A change of a widget inside an item view that the view does not list among its
// elements (its scroll bars, its viewport) stays back: a reader would look for it among the
// view's rows. It keeps the last name and description it passed of each element until the
// element is destroyed.
bool accessibleBridgePasses(QAccessibleEvent *event);

} // namespace quillo
