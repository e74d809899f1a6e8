"""The menu bar, its menus by keys, and quitting (the quit question cancelled from the main
window is a row of WINDOWS, windows.py)."""

from .session import TIMEOUT, fail, wait_for
from .tree import Page, Tree, describe, focused_in, has_focus, has_state, press, window_of
from .keys import focus_window, send_keys


def menu_item(node, pattern):
    """A menu item under the menu bar, shown or not (menus are closed)."""
    def search(element, depth):
        role, name, text = describe(element)
        if role == "menu item" and pattern(name):
            return element
        if depth > 8:
            return None
        try:
            count = element.get_child_count()
        except Exception:
            return None
        for i in range(count):
            child = element.get_child_at_index(i)
            found = search(child, depth + 1) if child is not None else None
            if found is not None:
                return found
        return None
    bar = Page(node, "menu").find("menu bar", lambda n: True)
    return search(bar, 0) if bar is not None else None


def menu_items(node):
    """The names of the menu bar's items, menu by menu, in order (shown or not)."""
    bar = Page(node, "menu").find("menu bar", lambda n: True)
    if bar is None:
        fail("no menu bar")
    names = []

    def walk(element, depth):
        for i in range(element.get_child_count()):
            child = element.get_child_at_index(i)
            if child is None:
                continue
            role, name, _ = describe(child)
            if role == "menu item":
                names.append(name)
            if depth < 8:
                walk(child, depth + 1)
    walk(bar, 0)
    return names


def menus_stay_whole(node):
    """F10 opens the first menu in the main window, Down and Escape close it again, F10 opens it
    once more: every menu item is still there, and shown in the open menu."""
    before = menu_items(node)
    if "Quit" not in before:
        fail("the menus have no Quit: %r" % before)
    about = menu_item(node, lambda n: n == "About Quillo")
    if about is None:
        fail("no About Quillo menu item")
    shown = Tree.Atspi.StateType.SHOWING
    focus_window("Quillo")
    for keys in (("F10", "Down"), ("Escape", "Escape")):
        send_keys(*keys)
        opened = keys[0] == "F10"
        wait_for("the Quillo menu %s" % ("open" if opened else "closed"),
                 lambda: has_state(about, shown) == opened)
    after = menu_items(node)
    if after != before:
        fail("keys pressed in a menu changed the menus: %r became %r" % (before, after))
    send_keys("F10")
    wait_for("the Quillo menu open again with its items",
             lambda: has_state(about, shown) and menu_items(node) == before)
    send_keys("Escape", "Escape")
    wait_for("the Quillo menu closed", lambda: not has_state(about, shown))


def is_quit_question(title):
    """The quit question with the card in, named by what it asks."""
    return title.endswith(" before quitting?")


def quit_cancelled_by_keys(checker, node, window, opener, where):
    """Ctrl+Q in `window` with the card in: the one focus move that follows goes to the quit
    question's Cancel; Escape there cancels the quit, and the one move after it goes back to
    the element of `window` that had the focus (a list, or the row of it the user was on), the
    window kept under the question. Escape then closes `window`, the focus back on `opener` (the
    element that opened it)."""
    focus_window(window)
    inside = wait_for("the focus in %r" % window, lambda: focused_in(node, window))
    # A list that has the focus tells it back on the row the user was on, and on no other.
    below = [row for row, depth in Tree.walk(inside) if depth > 0]
    was_on = next((describe(row)[:2] for row in below if has_focus(row)), None) or next(
        (describe(row)[:2] for row in below if has_state(row, Tree.Atspi.StateType.SELECTED)),
        None)
    Tree.focus.clear()
    send_keys("ctrl+q")
    # Each element read as it is heard: the question's are gone once it closes.
    first = Tree.focus.next_focus(TIMEOUT)
    heard = [describe(first)[:2]] if first is not None else []
    wait_for("the quit question", lambda: window_of(node, is_quit_question))
    send_keys("Escape")
    closed = lambda: window_of(node, is_quit_question) is None and has_focus(inside)
    while (element := Tree.focus.next_focus_or(closed)) is not None:
        heard.append(describe(element)[:2])
    back = closed()
    heard += [describe(e)[:2] for e in Tree.focus.take()]
    wanted = [("push button", "Cancel"), describe(inside)[:2]]
    if was_on is not None and len(heard) == 2 and heard[1] == was_on:
        wanted[1] = was_on
    if heard != wanted or not back:
        message = ("%s: Ctrl+Q, then Escape in the quit question, moves the focus to %s, not "
                   "once to the question's Cancel and once back to %r in %r"
                   % (where, heard, wanted[1][1], window))
        if not back:
            fail(message + " (the question is %s)" % (
                "still open" if window_of(node, is_quit_question) else "closed"))
        checker.failures.append(message)
    send_keys("Escape")
    wait_for("%r closed, the focus back on %r" % (window, describe(opener)[1]),
             lambda: window_of(node, lambda t: t == window) is None and has_focus(opener))


def quit_from_keyboard(session, app, node, window="Quillo"):
    """Ctrl+Q in `window`, then Quit in the question it asks with the card in; the program must
    then end by itself with exit status 0."""
    focus_window(window)
    send_keys("ctrl+q")
    button = wait_for("the quit question's Quit", lambda: Page(node, "quit").find(
        "push button", lambda n: n == "Quit"))

    def answer():
        try:
            press(button)
        except Exception:
            pass  # the program may end before it answers the press

    session.stop_app(app, answer)
