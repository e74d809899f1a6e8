"""BACKUP: a backup run as a user runs one, one started by keys, and the changes window (a row of
WINDOWS, windows.py)."""

import os
import shutil

from .session import TIMEOUT, fail, settles, wait_for
from .tree import Page, Tree, WINDOW_ROLES, describe, focus_key, has_focus, press, press_when_there
from .keys import focus_element, focus_window, press_tab, send_keys
from .rounds import tab_round, tab_to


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
        from .windows import walk_windows  # windows reaches BACKUP's windows through here
        walk_windows(checker, node, "backup, a change on the card", card)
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


def reach_show_changes(node, card):
    """A song of the card `card` written again (the same bytes, a new date), then BACKUP's Show
    changes given the focus, for Return to open the changes window."""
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


def is_changes(title):
    return title.endswith(" \u2014 CHANGES")


def changes_first_focus(checker, node, where, window):
    """The changes window as it opens: its first focus is its list, named; Down moves the focus
    to a named row; it reads the song's change."""
    checker.look(node, where, ["MODIFIED"], is_changes)
    first = Tree.focus.next_focus(TIMEOUT)
    while first is not None and describe(first)[0] in WINDOW_ROLES:
        first = Tree.focus.next_focus(TIMEOUT)
    role, name, _ = describe(first) if first is not None else ("nothing", "", "")
    if role not in ("list", "list item") or not name:
        checker.failures.append("%s: the first focus is a %s %r, not the named list"
                                % (where, role, name))
    Tree.focus.clear()
    send_keys("Down")
    row = Tree.focus.next_focus(TIMEOUT)
    role, name, _ = describe(row) if row is not None else ("nothing", "", "")
    if role != "list item" or not name:
        checker.failures.append("%s: Down takes the focus to a %s %r, not a named row"
                                % (where, role, name))


def held_rsync(root):
    """An rsync for the program that waits, before it copies anything, while the file it names
    is there: the drive holds a backup running until it lets it go. (rsync, its hold file)."""
    hold = os.path.join(root, "rsync-hold")
    path = os.path.join(root, "rsync")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "[ \"$1\" = --version ] || while [ -e '%s' ]; do sleep 0.05; done\n"
                "exec '%s' \"$@\"\n" % (hold, shutil.which("rsync") or "/usr/bin/rsync"))
    os.chmod(path, 0o755)
    return path, hold


def backup_by_keys(checker, node, backup_set, hold):
    """A backup started by keys as a user starts one, rsync held (`hold`) meanwhile: Tab to Run
    Backup, Return, the focus on Confirm, Return. The focus must land on a named stop that is not
    Cancel Backup; a second Return there cancels nothing: Tab then reaches Cancel Backup, past
    Show only the progress. Let go, the backup runs to its outcome and writes its version."""
    where = "a backup by keys"
    main = lambda title: title == "Quillo"
    before = versions_in(backup_set)
    press(wait_for("the BACKUP tab", lambda: Page(node, "backup", main).find(
        "page tab", lambda n: n.lower() == "backup")))
    run = wait_for("Run Backup", lambda: Page(node, where, main).find(
        "push button", lambda n: n in ("Run Backup", "Start Backup")))
    tab_to(node, run, "Run Backup")
    open(hold, "w").close()
    try:
        send_keys("Return")
        confirm = wait_for("Confirm", lambda: Page(node, where, main).find(
            "push button", lambda n: n == "Confirm"))
        if not settles(lambda: has_focus(confirm)):
            checker.failures.append("%s: Return on Run Backup leaves the focus off Confirm (on %s)"
                                    % (where, focus_key(node)))
            tab_to(node, confirm, "Confirm")
        Tree.focus.clear()
        send_keys("Return")
        landed = Tree.focus.next_focus(TIMEOUT)
        while landed is not None and (describe(landed)[0] in WINDOW_ROLES
                                      or describe(landed)[1] == "Confirm"):
            landed = Tree.focus.next_focus(TIMEOUT)
        role, name, _ = describe(landed) if landed is not None else ("nothing", "", "")
        if name == "Cancel Backup" or not name.strip():
            checker.failures.append("%s: Return on Confirm puts the focus on the %s %r, which "
                                    "the next Return presses" % (where, role, name))
        send_keys("Return")
        Tree.focus.clear()
        # As the title tells: Tab past Show only the progress to Cancel Backup.
        press_tab()
        cancel = Tree.focus.next_focus(TIMEOUT)
        role, name, _ = describe(cancel) if cancel is not None else ("nothing", "", "")
        if name == "Show only the progress":
            press_tab()
            cancel = Tree.focus.next_focus(TIMEOUT)
            role, name, _ = describe(cancel) if cancel is not None else ("nothing", "", "")
        if name != "Cancel Backup":
            page = Page(node, where, main)
            checker.failures.append("%s: after a second Return, Tab reaches the %s %r, not Cancel "
                                    "Backup%s" % (where, role, name, " (the backup was cancelled)"
                                                  if page.contains("Backup was cancelled")
                                                  else ""))
    finally:
        os.remove(hold)

    def outcome():
        page = Page(node, where, main)
        if page.contains("Backup was cancelled"):
            return "cancelled"
        return page.find("push button", lambda n: n in ("Close", "Retry"))
    done = wait_for("the backup's outcome", outcome)
    if done == "cancelled":
        checker.failures.append("%s: a second Return cancelled the backup" % where)
        return
    if describe(done)[1] == "Retry":
        fail("%s: the backup failed" % where)
    if not versions_in(backup_set) - before:
        fail("%s: the backup wrote no new version" % where)
    press(done)
    wait_for("the outcome to close", lambda: Page(node, where, main).find(
        "push button", lambda n: n == "Run Backup"))


def label_edit_by_keys(checker, node):
    """The card's label edited by keys: Return on Edit label opens the card-name field, Escape
    there closes it again. Each key sends one focus event, on the field, then on Edit label."""
    where = "the card's label by keys"
    main = lambda title: title == "Quillo"
    press(wait_for("the BACKUP tab", lambda: Page(node, "backup", main).find(
        "page tab", lambda n: n.lower() == "backup")))
    edit = wait_for("Edit label", lambda: Page(node, where, main).find(
        "push button", lambda n: n == "Edit label"))
    focus_window("Quillo")
    focus_element(edit)
    if not settles(lambda: has_focus(edit)):
        fail("%s: Edit label takes no focus" % where)
    for key, lands in (("Return", "Card name"), ("Escape", "Edit label")):
        Tree.focus.clear()
        send_keys(key)
        wait_for("the focus on %r" % lands, lambda: any(
            has_focus(e) and describe(e)[1] == lands for e, _ in Page(node, where, main).nodes))
        Tree.focus.pump()
        told = [describe(e)[:2] for e in Tree.focus.focused
                if describe(e)[0] not in WINDOW_ROLES]
        Tree.focus.focused.clear()
        if len(told) != 1 or told[0][1] != lands:
            checker.failures.append("%s: %s sends %d focus events (%s), not one on %r" % (
                where, key, len(told), ", ".join("%s %r" % t for t in told), lands))
