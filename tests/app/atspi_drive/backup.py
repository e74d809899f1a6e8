"""BACKUP: a backup run as a user runs one, and the changes window."""

import os

from .session import TIMEOUT, fail, wait_for
from .tree import Page, Tree, WINDOW_ROLES, describe, press, press_when_there, window_of
from .keys import focus_element, focus_window, send_keys
from .rounds import tab_reachability, tab_round


def versions_in(backup_set):
    """The version folders of a backup set; none before its first backup."""
    if not os.path.isdir(backup_set):
        return set()
    return set(os.listdir(backup_set)) - {"latest"}


def run_backup(checker, node, backup_set, card=None):
    """A backup of the card from BACKUP, as a user runs one: Run Backup, the confirmation's
    Confirm, the outcome once the new version is in `backup_set`, and its Close. The tab bar
    marks BACKUP running meanwhile. With the card's folder `card` and a backup of it already
    there, a change on the card first, read in the changes window. The new version's folder
    name."""
    main = lambda title: title == "Quillo"
    before = versions_in(backup_set)
    press(wait_for("the BACKUP tab", lambda: Page(node, "backup", main).find(
        "page tab", lambda n: n.lower() == "backup")))
    if card is not None and before:
        read_changes(checker, node, card)
    # Start Backup names it on a card without a backup yet.
    press_when_there(node, "Run Backup", {"push button"},
                     lambda n: n in ("Run Backup", "Start Backup"), "backup", main)
    checker.look(node, "backup, confirmation", ["Confirm"], main)
    if card is not None:
        tab_round(checker, node, "Quillo", "backup, confirmation")
    press_when_there(node, "an enabled Confirm", {"push button"}, lambda n: n == "Confirm",
                     "backup", main)
    outcome = wait_for("the backup's outcome", lambda: Page(node, "backup", main).find(
        "push button", lambda n: n in ("Close", "Retry")))
    if describe(outcome)[1] == "Retry":
        fail("the backup failed")
    written = versions_in(backup_set) - before
    if not written:
        fail("the backup wrote no new version")
    checker.look(node, "backup, done", only=main)
    if card is not None:
        tab_round(checker, node, "Quillo", "backup, done")
    press(outcome)
    wait_for("the outcome to close", lambda: Page(node, "backup", main).find(
        "push button", lambda n: n == "Run Backup"))
    return max(written)


def read_changes(checker, node, card):
    """A song of the card written again (the same bytes, a new date), then BACKUP's Show changes
    by Return, as a user opens the changes window: its first focus is its list, named; Down
    moves the focus to a named row; Escape closes it."""
    songs = os.path.join(card, "Songs")
    song = next(os.path.join(d, f) for d, _, files in sorted(os.walk(songs))
                for f in sorted(files) if f.endswith(".m8s"))
    with open(song, "rb") as f:
        kept = f.read()
    with open(song, "wb") as f:
        f.write(kept)
    main = lambda title: title == "Quillo"
    show = wait_for("Show changes", lambda: Page(node, "backup", main).find(
        "push button", lambda n: n == "Show changes"))
    focus_window("Quillo")
    focus_element(show)
    Tree.focus.clear()
    send_keys("Return")
    changes = lambda title: title.endswith(" \u2014 CHANGES")
    window = wait_for("the changes window", lambda: window_of(node, changes))
    focus_window(describe(window)[1])
    checker.look(node, "changes", ["MODIFIED"], changes)
    first = Tree.focus.next_focus(TIMEOUT)
    while first is not None and describe(first)[0] in WINDOW_ROLES:
        first = Tree.focus.next_focus(TIMEOUT)
    role, name, _ = describe(first) if first is not None else ("nothing", "", "")
    if role not in ("list", "list item") or not name:
        checker.failures.append("changes: the first focus is a %s %r, not the named list"
                                % (role, name))
    Tree.focus.clear()
    send_keys("Down")
    row = Tree.focus.next_focus(TIMEOUT)
    role, name, _ = describe(row) if row is not None else ("nothing", "", "")
    if role != "list item" or not name:
        checker.failures.append("changes: Down takes the focus to a %s %r, not a named row"
                                % (role, name))
    tab_reachability(checker, window, "changes")
    send_keys("Escape")
    wait_for("the changes window to close", lambda: window_of(node, changes) is None)
    focus_window("Quillo")
