"""The first-start setup gone through by keys."""

from .session import CARD_LABEL, TIMEOUT, fail, settles, wait_for
from .tree import Page, Tree, describe, focus_key, focused_in, has_focus
from .keys import focus_window, send_keys
from .rounds import tab_round, tab_to
from .windows import walk_windows


# The setup's steps: how the name of each one's first stop starts, what that name reads once
# the step has what it waits for (the folder's free space, the notification service's answer,
# the card), and what else the step shows then. The windows Return opens from a step's buttons
# are WINDOWS' rows at the step (windows.py).
SETUP_STEPS = (
    ("Step 1 of 4: WELCOME TO QUILLO.", lambda name: True, ["Next"]),
    ("Step 2 of 4: Folder.", lambda name: "Free: " in name and "Free: —" not in name,
     ["Choose Folder"]),
    ("Step 3 of 4: Notifications.", lambda name: "NOTIFICATIONS O" in name, []),
    ("Step 4 of 4: Connect.", lambda name: "M8 DETECTED" in name,
     ["Card name", "Back up when connected", "Finish"]),
)


# Roles of an element that holds a page or a window rather than being a stop of it.
NO_STOP = {"filler", "panel", "scroll pane", "viewport", "frame", "window", "dialog"}


def setup_step(checker, node, where, first, starts, settled, shows):
    """The setup's step on screen whose first stop `first` (the element the focus went to, or
    None) must hold the focus, read `starts` first and, once settled(its name), hold it still:
    no focus moves without a key while the step reads what it waits for. Then Tab goes round
    it."""
    role, name, _ = describe(first) if first is not None else ("nothing", "", "")
    if role in NO_STOP or not name.startswith(starts) or not has_focus(first):
        fail("%s: the focus is on the %s %r%s, not the step's first stop" % (
            where, role, name, "" if first is None or has_focus(first) else " (let go)"))
    if not settles(lambda: settled(describe(first)[1])):
        fail("%s: its first stop never reads what the step waits for: %r" % (
            where, describe(first)[1]))
    checker.look(node, where, shows, only=lambda title: title == "Quillo")
    Tree.focus.pump()
    moved = [describe(e)[:2] for e in Tree.focus.focused]
    if moved or not has_focus(first):
        checker.failures.append("%s: the focus moves without a key to %s" % (
            where, moved or focus_key(node)))
    tab_round(checker, node, "Quillo", where)


def walk_setup(checker, node):
    """The first-start setup by keys, as a new user goes through it: each step shows with the
    focus on its first stop (setup_step()), Tab goes round it, the windows its buttons open
    are opened by Return (WINDOWS' rows at the step), Tab to Next and Return show the next
    step; on the last, Tab to Finish and Return show the main window with the focus on a named
    stop in it."""
    main = lambda title: title == "Quillo"
    focus_window("Quillo")
    first = wait_for("the focus on the setup's first stop", lambda: focused_in(node, "Quillo"))
    Tree.focus.clear()
    for i, (starts, settled, shows) in enumerate(SETUP_STEPS):
        where = "setup, step %d" % (i + 1)
        setup_step(checker, node, where, first, starts, settled, shows)
        walk_windows(checker, node, where)
        last = i + 1 == len(SETUP_STEPS)
        button = wait_for("the setup's " + ("Finish" if last else "Next"), lambda: Page(
            node, where, main).find("push button", lambda n: n == ("Finish" if last else "Next")))
        tab_to(node, button, "the setup's %s on step %d" % (describe(button)[1], i + 1))
        Tree.focus.clear()
        send_keys("Return")
        if not last:
            first = Tree.focus.next_focus(TIMEOUT)
    wait_for("the main window", lambda: not Page(node, "", main).contains("Set up Quillo"))
    checker.look(node, "setup, finished", [CARD_LABEL], only=main)

    def on_a_stop():
        focused = focused_in(node, "Quillo")
        return focused is not None and describe(focused)[0] not in NO_STOP \
            and describe(focused)[1] != ""
    if not settles(on_a_stop):
        checker.failures.append("setup: Finish shows the main window with the focus on %s, not "
                                "a named stop in it" % (focus_key(node),))
