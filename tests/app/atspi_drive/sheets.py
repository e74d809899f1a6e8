"""BROWSE's sheets opened by keys: Change Target, Rename Target, Move to Trash, Add to Card and
Stage Set for Card."""


from .session import MAC_FOLDER, SAMPLE_SET, wait_for
from .tree import Page, Tree, describe, description_of, enabled, has_focus, press_row, selected_row
from .keys import focus_element, focus_window, send_keys
from .rounds import tab_to, window_by_keys
from .backup import versions_in


def walk_change_target(checker, node):
    """BROWSE's pending edit chosen by Down in its list, then its CHANGE TARGET… reached by Tab
    and pressed by Return: the sheet by window_by_keys()."""
    where = "browse, change target"
    edits = wait_for("the pending edits' list", lambda: Page(node, where).find(
        "list", lambda n: n == "Pending edits"))
    focus_window("Quillo")
    focus_element(edits)
    send_keys("Down")
    change = wait_for("CHANGE TARGET…", lambda: Page(node, where).find(
        "push button", lambda n: n == "CHANGE TARGET…"))
    tab_to(node, change, "CHANGE TARGET…")
    window_by_keys(checker, node, where, ["Return"], "Change Target")


def walk_rename_target(checker, node, sheet):
    """The pending-edits sheet's edit, whose target is taken on the card, renamed from its row:
    the menu key lists the row's buttons on RENAME, Return opens the sheet over the sheet, by
    window_by_keys(); the focus comes back to the row's list."""
    where = "pending-edits sheet, rename"
    title = describe(sheet)[1]
    edits = wait_for("the staged edits", lambda: Page(node, where, lambda t: t == title).find(
        "list", lambda n: n == "Staged edits"))
    wait_for("the row to tell the collision", lambda: any(
        description_of(e) == "COLLISION" for e, _ in Tree.walk(edits)
        if describe(e)[0] == "list item"))
    tab_to(node, edits, "the staged edits", title)
    window_by_keys(checker, node, where, ["Menu", "Return"], "Rename Target")


def walk_trash_by_keys(checker, node, backup_set):
    """The set's newest version (without pending edits) chosen in the sidebar, which keeps the
    keys; the menu key lists its row's items on MOVE TO TRASH…, Return opens the sheet, by
    window_by_keys(); Escape cancels it, and the version stays."""
    where = "browse, move to trash"
    sidebar = wait_for("the sidebar's list", lambda: Page(node, where).find(
        "list", lambda n: n == "Sets, backups and folders"))
    focus_window("Quillo")
    newest = lambda n: n.lower().endswith(" latest")  # its mark, or its word when wide
    press_row(node, newest, where)
    row = wait_for("the newest version chosen", lambda: newest(
        selected_row(node, "Sets, backups and folders") or "")
        and has_focus(sidebar) and selected_row(node, "Sets, backups and folders"))
    kept = versions_in(backup_set)
    window_by_keys(checker, node, where, ["Menu", "Return"], "Move to Trash")
    if versions_in(backup_set) != kept:
        checker.failures.append("%s: Escape does not keep the versions (%s, then %s)"
                                % (where, kept, versions_in(backup_set)))
    if Page(node, where).find("list item", lambda n: n == row) is None:
        checker.failures.append("%s: the version's row is gone after Escape" % where)


def walk_add_to_card(checker, node):
    """A folder of this computer opened from the sidebar; its "Add to Card…" reached by Tab
    and pressed by Return: the sheet by window_by_keys()."""
    where = "browse, add to card"
    press_row(node, lambda n: n.startswith(MAC_FOLDER) and "NOT FOUND" not in n, where)
    add = wait_for("Add to Card…", lambda: Page(node, where).find(
        "push button", lambda n: n == "Add to Card…"))
    tab_to(node, add, "Add to Card…")
    window_by_keys(checker, node, where, ["Return"], "Add to Card")


def walk_stage_set(checker, node):
    """The sample set with a member opened from the sidebar; its "Stage Set for Card…" reached
    by Tab and pressed by Return: the sheet by window_by_keys()."""
    where = "browse, stage set"
    press_row(node, lambda n: n.startswith(SAMPLE_SET), where)
    stage = wait_for("an enabled Stage Set for Card…", lambda: next(
        (b for b in Page(node, where).all("push button")
         if describe(b)[1] == "Stage Set for Card…" and enabled(b)), None))
    tab_to(node, stage, "Stage Set for Card…")
    window_by_keys(checker, node, where, ["Return"], "Stage Set for Card")
