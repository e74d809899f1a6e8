#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <Qt>

class QAbstractButton;
class QDialog;
class QKeyEvent;
class QMenu;
class QPoint;
class QWidget;

namespace quillo::KeyboardFocus {

// Whether `widget` should draw its focus ring: it has the focus and its window's focus last
// moved by the keyboard (Tab, Backtab or a shortcut), not by a click or by the window opening.
bool showsRing(const QWidget &widget);

// The menu key, or Shift+F10: opens the focused row's menu.
bool opensMenu(const QKeyEvent &event);
// Shows `menu`, opened by a key, at `at` (global) on its first item it may take, which a reader
// speaks as the menu opens and Return chooses.
void popUpByKey(QMenu &menu, const QPoint &at);

// Return or Enter (keypad) without other modifiers: presses the focused control.
bool isReturn(const QKeyEvent &event);
// Space (without modifiers) or Return: presses a focused control that is not a button.
bool isPress(const QKeyEvent &event);
// Escape alone, or the desktop's close key (Ctrl+W): closes the window the focus is in.
bool closesWindow(const QKeyEvent &event);
// For a window's hideEvent: unless another window has taken the keys, they go back to the window
// it came from (its parent's, which gives them to its own focused control), as no window manager
// may be there to hand them on.
void handBack(QWidget &window);
// handBack() each time `window` hides while the program has the keys. A window without a
// parent gives them back to the window of the control that had them as it showed, and to that
// control. Lasts as long as `window`.
void handBackOnHide(QWidget &window);
// For a window of handBackOnHide that, already shown, opens again for the control that has the
// keys now (another file): its keys go back to that control as it hides.
void openedAgain(QWidget &window);
// Hides `window` as the program loses the keys to another program: handBackOnHide gives nothing
// back then, as the keys are not the program's to give.
void hideAsTheProgramLeaves(QWidget &window);
// Runs `dialog` modally and hands its keys back (handBack()) as it closes: its result code.
int runModal(QDialog &dialog);
// For a question that waits for its answer: while `window` shows, the focus going to another
// window of the program (one closing under it hands its keys back) comes back to the control it
// left in `window`. Lasts as long as `window`.
void holdWhileShown(QWidget &window);
// Whether `widget` is a text field (a line edit or a text edit) that edits with `key`: moves its
// caret or selection, copies, or (unless read-only) deletes, undoes or pastes by it, as the
// platform binds those keys (Ctrl+E ends the line on Linux), or types it. A key a field edits with
// is the field's in every window: no shortcut (a menu's card actions among them) takes it there.
bool fieldEditsWith(const QWidget *widget, const QKeyEvent &key);
// For a button's keyPressEvent: Return clicks `button` (once, not again while the key repeats).
// True when the key was Return and is taken.
bool clickOnReturn(QAbstractButton &button, const QKeyEvent &event);

// The controls of `root`'s window under `root` that Tab reaches (shown, enabled, taking the
// focus by Tab), in reading order: the order of the widget tree, whatever order they were made in.
QList<QWidget *> tabStops(const QWidget &root);

// Tab (`forward`) or Backtab in `window`: the focus goes to the next or previous tab stop in
// reading order after the focused widget (also one that is being hidden or disabled; while
// another window has the keys, the one `window` gives them back to), wrapping around, and
// scroll areas show it. False when the window has no tab stop.
bool focusNext(QWidget &window, bool forward);

// Gives the focus to `widget` and scrolls the scroll areas it is in to show it.
void focus(QWidget &widget, Qt::FocusReason reason);

// Whether the focus is on `area` or inside it.
bool isInside(const QWidget &area);

// Whether `widget` has the keys: the focus, in the active window. A list's current row reads
// focused only while its list has them.
bool holdsKeys(const QWidget &widget);
// Keeps each item view whose rows Qt's accessibility reads (which reads its current row focused
// whatever has the keys) without a current row while the view has not the keys: the row goes as
// the focus or the window's activation leaves the view (not for its own menu, which acts on it),
// and comes back as the view takes the keys again. Views that read their rows themselves follow
// holdsKeys(); a view whose current row a ListSelectionMirror keeps follows the mirror.
// Installed once; GUI thread.
void keepCurrentRowsWithTheKeys();

// Gives the focus to `preferred` when it is a tab stop, else to the first tab stop of `area`.
// The ring shows as the window's last focus move decided. False when there is none.
bool moveInto(QWidget &area, QWidget *preferred = nullptr);

// For a widget (a step) replaced by a new one: hides `old` at once and keeps it, hidden, in
// `kept` until the next one is replaced there, when the one kept before goes. A reader told
// of an element in it a moment ago (a step that ended as it was reached) still finds it.
void retire(QPointer<QWidget> &kept, QWidget *old);

// Where the focus is among the tab stops of an area that is about to replace its controls, so
// that it can go back to the same place among the new ones.
struct Place {
    QPointer<QWidget> area;
    qsizetype index = -1; // none: the focus is not in the area
    QString name;         // the focused control's object name
};
Place placeIn(QWidget &area);
// Gives the focus to the area's tab stop named as the focused one was, else to the stop at
// `place` among the area's tab stops now (the last when there are fewer); nothing when the
// focus was not in the area.
void restore(const Place &place);

} // namespace quillo::KeyboardFocus
