"""The small windows of the main window opened by keys (Settings, About, Report a Problem, the
backup note) and Compare Versions."""


from .session import TIMEOUT, wait_for
from .tree import Page, ROWS, Tree, describe, focus_key, press
from .keys import focus_element, focus_window, send_keys
from .rounds import tab_reachability, tab_to, window_by_keys
from .restore import back_to_first_step, to_version_step


def walk_small_windows(checker, node):
    """The small windows a keyboard opens from the main window: Settings by its shortcut from
    a tab, About Quillo and Report a Problem from their menus (F10 opens the first, Right steps
    on to the next, each opened on its first item), and the note box of RESTORE's version by
    Return on its note button."""
    main = lambda title: title == "Quillo"
    focus_window("Quillo")
    Tree.focus.clear()
    send_keys("ctrl+2")
    wait_for("the focus on RESTORE's first stop", lambda: focus_key(node) is not None)
    window_by_keys(checker, node, "settings, by its key", ["ctrl+comma"], "Quillo Settings")
    window_by_keys(checker, node, "about, from the Quillo menu", ["F10", "Down", "Return"],
                   "About Quillo")
    window_by_keys(checker, node, "report a problem, from the Help menu",
                   ["F10"] + ["Right"] * 4 + ["Return"], "Report a Problem")
    to_version_step(node)
    note = wait_for("the version's note button", lambda: Page(node, "restore", main).find(
        "push button", lambda n: n.startswith("Add note, ") or n.startswith("Edit note, ")))
    tab_to(node, note, repr(describe(note)[1]))
    window_by_keys(checker, node, "the backup note", ["Return"], "Backup Note")
    back_to_first_step(node)


def walk_compare(checker, node):
    """RESTORE's Compare, by keys, with two versions in the set: the window opens on its
    pickers; COMPARE by Return puts the focus on the results, a named list whose rows Down
    reaches; the results gone round with Tab; Escape closes it."""
    main = lambda title: title == "Quillo"
    title = "Compare Versions"
    press(wait_for("the RESTORE tab", lambda: Page(node, "restore", main).find(
        "page tab", lambda n: n.lower() == "restore")))
    back_to_first_step(node)
    to_version_step(node)
    compare = wait_for("RESTORE's Compare", lambda: Page(node, "restore", main).find(
        "push button", lambda n: n == "Compare"))
    tab_to(node, compare, "RESTORE's Compare")

    def results(window):
        run = wait_for("COMPARE", lambda: Page(node, "compare", lambda t: t == title).find(
            "push button", lambda n: n == "COMPARE"))
        focus_element(run)
        Tree.focus.clear()
        send_keys("Return")

        def next_of(roles):
            """The next element to take the focus, past the status line while it compares."""
            while True:
                element = Tree.focus.next_focus(TIMEOUT)
                if element is None or describe(element)[0] in roles:
                    return element
                if not describe(element)[1].startswith("Comparing"):
                    return element
        first = next_of({"list", "list item"})
        role, name, _ = describe(first) if first is not None else ("nothing", "", "")
        if role not in ("list", "list item") or not name:
            checker.failures.append("compare: COMPARE puts the focus on a %s %r, not the named "
                                    "results" % (role, name))
        Tree.focus.clear()
        send_keys("Down")
        row = next_of(ROWS)
        role, name, _ = describe(row) if row is not None else ("nothing", "", "")
        if role not in ROWS or not name:
            checker.failures.append("compare: Down takes the focus to a %s %r, not a named row"
                                    % (role, name))
        tab_reachability(checker, window, "compare, the results")
    window_by_keys(checker, node, "compare", ["Return"], title, then=results)
    back_to_first_step(node)
