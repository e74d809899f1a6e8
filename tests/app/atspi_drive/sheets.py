"""BROWSE's sheets as a keyboard comes to them: the focus put on the control that opens each
(Change Target, Rename Target, Move to Trash, Add to Card, Stage Set for Card, the pending-edits
sheet); WINDOWS (windows.py) opens and closes them."""

from .session import COMPUTER_FILE, MAC_FOLDER, PENDING_TARGET, SAMPLE_SET, wait_for
from .tree import (Page, Tree, check_lists, describe, description_of, enabled, has_focus,
                   holds_focus, press, press_row, selected_row)
from .keys import focus_window, send_keys
from .rounds import tab_to, tab_until
from .backup import versions_in


def reach_change_target(node, checker):
    """BROWSE's pending edit chosen by Down in its list, reached by Tab, then its CHANGE TARGET…
    reached by Tab, for Return to open. A list that does not take the focus is recorded, and its edit pressed
    instead, for the window to be opened all the same."""
    where = "browse, change target"
    edits = wait_for("the pending edits' list", lambda: Page(node, where).find(
        "list", lambda n: n == "Pending edits"))
    # Qt's lists offer no focus action: Tab to it, as a user goes there.
    focus_window("Quillo")
    if tab_until(edits, holds=holds_focus):
        send_keys("Down")
    else:
        checker.failures.append("%s: the pending edits' list does not take the focus" % where)
        press_row(node, lambda n: PENDING_TARGET.rsplit("/", 1)[1] in n, where)
    change = wait_for("CHANGE TARGET…", lambda: Page(node, where).find(
        "push button", lambda n: n == "CHANGE TARGET…"))
    tab_to(node, change, "CHANGE TARGET…")


def reach_rename_target(node, sheet):
    """The pending-edits sheet `sheet`, whose edit's target is taken on the card: Tab to its
    list of edits once the row tells the collision, for the menu key to list the row's buttons
    on RENAME; the focus comes back to the row's list."""
    where = "pending-edits sheet, rename"
    title = describe(sheet)[1]
    edits = wait_for("the staged edits", lambda: Page(node, where, lambda t: t == title).find(
        "list", lambda n: n == "Staged edits"))
    wait_for("the row to tell the collision", lambda: any(
        description_of(e) == "COLLISION" for e, _ in Tree.walk(edits)
        if describe(e)[0] == "list item"))
    tab_to(node, edits, "the staged edits", title)


def reach_trash(node, backup_set):
    """The set's newest version (without pending edits) chosen in the sidebar, which keeps the
    keys, for the menu key to list its row's items; the row's name, the set `backup_set` and
    its versions, for trash_kept()."""
    where = "browse, move to trash"
    sidebar = wait_for("the sidebar's list", lambda: Page(node, where).find(
        "list", lambda n: n == "Sets, backups and folders"))
    focus_window("Quillo")
    newest = lambda n: n.lower().endswith(" latest")  # its mark, or its word when wide
    press_row(node, newest, where)
    row = wait_for("the newest version chosen", lambda: newest(
        selected_row(node, "Sets, backups and folders") or "")
        and has_focus(sidebar) and selected_row(node, "Sets, backups and folders"))
    return row, backup_set, versions_in(backup_set)


def trash_kept(checker, node, where, reached):
    """Move to Trash cancelled by Escape: the versions stay, and the version's row."""
    row, backup_set, kept = reached
    if versions_in(backup_set) != kept:
        checker.failures.append("%s: Escape does not keep the versions (%s, then %s)"
                                % (where, kept, versions_in(backup_set)))
    if Page(node, where).find("list item", lambda n: n == row) is None:
        checker.failures.append("%s: the version's row is gone after Escape" % where)


def reach_add_to_card(node, *_):
    """A folder of this computer opened from the sidebar; its "Add to Card…" reached by Tab,
    for Return to open."""
    where = "browse, add to card"
    press_row(node, lambda n: n.startswith(MAC_FOLDER) and "NOT FOUND" not in n, where)
    add = wait_for("Add to Card…", lambda: Page(node, where).find(
        "push button", lambda n: n == "Add to Card…"))
    tab_to(node, add, "Add to Card…")


def reach_stage_set(node, *_):
    """The sample set with a member opened from the sidebar; its "Stage Set for Card…" reached
    by Tab, for Return to open."""
    where = "browse, stage set"
    press_row(node, lambda n: n.startswith(SAMPLE_SET), where)
    stage = wait_for("an enabled Stage Set for Card…", lambda: next(
        (b for b in Page(node, where).all("push button")
         if describe(b)[1] == "Stage Set for Card…" and enabled(b)), None))
    tab_to(node, stage, "Stage Set for Card…")


SHEET_TITLE = "Pending Edits"


def to_apply(node):
    """RESTORE's pending block, the focus on its APPLY… by Tab, for Return to open the sheet."""
    press(wait_for("the RESTORE tab", lambda: Page(node, "restore").find(
        "page tab", lambda n: n.lower() == "restore")))
    apply = wait_for("APPLY…", lambda: Page(node, "restore", lambda t: t == "Quillo").find(
        "push button", lambda n: n.startswith("APPLY")))
    tab_to(node, apply, "RESTORE's APPLY…")


def pending_sheet(checker, node, where, sheet):
    """The pending-edits sheet: its lists named, the edits read as checked by the count it
    shows; Rename Target opened over it (WINDOWS' rows over the sheet)."""
    only = lambda t: t == SHEET_TITLE
    page = checker.look(node, where, [PENDING_TARGET, "SELECTED OF"], only)
    counts = next(w for w in page.words if " SELECTED OF " in w)
    check_lists(checker, where, lambda: Tree.walk(sheet),
                {"Staged edits": int(counts.split()[0])})
    from .windows import walk_windows  # windows reaches the sheets through here
    walk_windows(checker, node, "pending-edits sheet", sheet)


def reach_computer_file_edit(node, *_):
    """The folder of this computer opened from the sidebar, its file chosen and its Edit reached
    by Tab, for Return to open the sample editor."""
    where = "browse, a file of this computer"
    press_row(node, lambda n: n.startswith(MAC_FOLDER) and "NOT FOUND" not in n, where)
    press_row(node, lambda n: n.startswith(COMPUTER_FILE), where)
    edit = wait_for("the file's Edit", lambda: Page(node, where).find(
        "push button", lambda n: n == "Edit"))
    tab_to(node, edit, "the file's Edit")
