"""The windows a keyboard opens and closes, as one table (WINDOWS), each gone round by
window_by_keys(): the main window's small windows (Settings, About, Report a Problem, the backup
note), RESTORE's backup browser, Compare Versions, the quit question, the setup's folder chooser,
BACKUP's changes window, the sample editor with its MIDI window and staging sheet, the licences,
the pending-edits sheet and BROWSE's sheets. Each closes with a window active and the focus
back on its opener."""

from typing import Callable, NamedTuple, Optional

from .session import CARD_LABEL, TIMEOUT, fail, settles, wait_for
from .tree import Page, ROWS, Tree, describe, focus_key, press, window_of
from .keys import focus_element, focus_window, send_keys
from .rounds import by_button, tab_reachability, tab_to, window_by_keys
from .backup import changes_first_focus, is_changes, reach_show_changes
from .restore import BROWSER_TITLE, back_to_first_step, to_browse_button, to_version_step
from .sheets import (SHEET_TITLE, pending_sheet, reach_add_to_card, reach_change_target,
                     reach_computer_file_edit, reach_rename_target, reach_stage_set,
                     reach_trash, to_apply, trash_kept)
from .editor import (STAGE_TITLE, back_on_first_tab, is_computer_file_editor, is_editor,
                     learning_ended, learning_on, midi_mappings, stage_computer_file,
                     staging_opens_named, to_edit_button, to_editor_button, to_stage_for_card,
                     walk_editor)
from .settings import NOTICES_TITLE, notices_open_named, to_the_licences


class Window(NamedTuple):
    """A window opened by keys at `stage` of the walk: reach(node, *context) puts the focus on
    its opener (None: it is there already) and answers what `after` needs; `keys` open the
    window titled `title` (or whose title `title` takes; keys(node) where a key cannot);
    opened(checker, node, where, window) checks it before any key; Tab goes round it
    (`go_round`); then(checker, node, where, window) runs in it; `close` closes it (keys, or a
    close of by_button()); after(checker, node, where, reached) runs once the focus is back on
    the opener. A window that does not take the focus as it opens (`takes_focus` false) is given
    it, as a user goes to it. `where` names the window in failures."""
    stage: str
    where: str
    reach: Optional[Callable]
    keys: object
    title: object
    close: object = ("Escape",)
    then: Optional[Callable] = None
    after: Optional[Callable] = None
    opened: Optional[Callable] = None
    takes_focus: bool = True
    go_round: bool = True


def tab_to_button(name, what):
    """A reach: Tab to the main window's push button `name` (`what` in failures)."""
    def reach(node):
        button = wait_for(what, lambda: Page(node, what, lambda t: t == "Quillo").find(
            "push button", lambda n: n == name))
        tab_to(node, button, what)
    return reach


def to_restore_by_key(node):
    """RESTORE by its shortcut from a tab, the focus on its first stop."""
    focus_window("Quillo")
    Tree.focus.clear()
    send_keys("ctrl+2")
    wait_for("the focus on RESTORE's first stop", lambda: focus_key(node) is not None)


def to_the_note(node):
    """RESTORE's version step, the focus on the version's note button."""
    main = lambda title: title == "Quillo"
    to_version_step(node)
    note = wait_for("the version's note button", lambda: Page(node, "restore", main).find(
        "push button", lambda n: n.startswith("Add note, ") or n.startswith("Edit note, ")))
    tab_to(node, note, repr(describe(note)[1]))


def to_compare(node):
    """RESTORE from its first step on to the version step, the focus on Compare."""
    main = lambda title: title == "Quillo"
    press(wait_for("the RESTORE tab", lambda: Page(node, "restore", main).find(
        "page tab", lambda n: n.lower() == "restore")))
    back_to_first_step(node)
    to_version_step(node)
    compare = wait_for("RESTORE's Compare", lambda: Page(node, "restore", main).find(
        "push button", lambda n: n == "Compare"))
    tab_to(node, compare, "RESTORE's Compare")


def back_to_the_first_step(checker, node, where, reached):
    """RESTORE's wizard back on its first step."""
    back_to_first_step(node)


def compare_results(checker, node, where, window):
    """COMPARE by Return puts the focus on the results, a named list whose rows Down reaches;
    the results gone round with Tab."""
    title = describe(window)[1]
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
        checker.failures.append("%s: COMPARE puts the focus on a %s %r, not the named "
                                "results" % (where, role, name))
    Tree.focus.clear()
    send_keys("Down")
    row = next_of(ROWS)
    role, name, _ = describe(row) if row is not None else ("nothing", "", "")
    if role not in ROWS or not name:
        checker.failures.append("%s: Down takes the focus to a %s %r, not a named row"
                                % (where, role, name))
    tab_reachability(checker, window, where + ", the results")


def end_of_line_in_the_note(checker, node, where, window):
    """In the note's field: a word typed, Home, then Ctrl+E, which the field ends its line with
    (the menus' Eject key elsewhere): the caret must be at the end of the field's text. The
    word is taken out again. That no eject ran the program's output tells (runs.py)."""
    field = wait_for("the note's field", lambda: next(
        (e for e, _ in Tree.walk(window) if describe(e)[:2] == ("text", "Backup note")), None))
    focus_element(field)
    text = field.get_text_iface()
    send_keys("k", "i", "c", "k", "Home")
    if not settles(lambda: text.get_character_count() == 4 and text.get_caret_offset() == 0):
        checker.failures.append("%s: the field reads %r, the caret at %d, after a word and Home"
                                % (where, describe(field)[2], text.get_caret_offset()))
    send_keys("ctrl+e")
    if not settles(lambda: text.get_caret_offset() == text.get_character_count()):
        checker.failures.append("%s: Ctrl+E in the field leaves the caret at %d of %d" % (
            where, text.get_caret_offset(), text.get_character_count()))
    if Page(node, where, lambda t: t == "Quillo").find(
            "push button", lambda n: n.startswith("Add note, ") or n.startswith("Edit note, ")) \
            is None:
        checker.failures.append("%s: after Ctrl+E in the field the version's note button is gone"
                                % where)
    send_keys("End", *["BackSpace"] * 4)
    if not settles(lambda: text.get_character_count() == 0):
        checker.failures.append("%s: BackSpace in the field does not take the word out" % where)


def press_edit(node):
    """Presses the sample's Edit in the main window, as a reader does."""
    press(wait_for("the sample's Edit", lambda: Page(node, "browse", lambda t: t == "Quillo").find(
        "push button", lambda n: n == "Edit")))


def main_window_stays(checker, node, where, reached):
    """The quit cancelled: the main window is still there."""
    if window_of(node, lambda title: title == "Quillo") is None:
        fail("the quit question: Escape leaves no main window")


# Each window a keyboard opens, in the order the walk comes to them. Every one must take the
# focus at once, keep it while Tab goes round it, and give it back to its opener as it closes.
WINDOWS = [
    # Step 2's folder chooser, by Return on its button.
    Window("setup, step 2", "setup, step 2, Select where M8 backups should be stored",
           tab_to_button("Choose Folder…", "the setup's Choose Folder…"), ["Return"],
           "Select where M8 backups should be stored"),
    # Settings by its shortcut from a tab; About Quillo and Report a Problem from their menus
    # (F10 opens the first, Right steps on to the next, each opened on its first item); the
    # note box of RESTORE's version by Return on its note button.
    Window("main window", "settings, by its key", to_restore_by_key, ["ctrl+comma"],
           "Quillo Settings"),
    Window("main window", "about, from the Quillo menu", None, ["F10", "Down", "Return"],
           "About Quillo"),
    Window("main window", "report a problem, from the Help menu", None,
           ["F10"] + ["Right"] * 4 + ["Return"], "Report a Problem"),
    Window("main window", "the backup note", to_the_note, ["Return"], "Backup Note",
           then=end_of_line_in_the_note, after=back_to_the_first_step),
    # RESTORE's backup browser closed by its CLOSE (by Escape: walk_backup_browser()).
    Window("main window", "backup browser, by its CLOSE", to_browse_button, ["Return"],
           BROWSER_TITLE, close=by_button("CLOSE"), go_round=False,
           after=back_to_the_first_step),
    # The sample editor from BROWSE's Edit, reached by Tab and pressed (the focus does not
    # always stay on it for Return), walked whole (walk_editor()), closed by its CLOSE.
    Window("main window, the editor", "the sample editor", to_edit_button, press_edit,
           is_editor, close=by_button("CLOSE"), then=walk_editor, after=back_on_first_tab,
           go_round=False),
    # The editor's MIDI window, from MIDI and from MIDI learn, which opens it: it takes the
    # focus. Escape ends MIDI learn as it closes; Ctrl+W closes it too.
    Window("editor", "MIDI window, mappings open", to_editor_button("MIDI"), ["Return"], "MIDI",
           then=midi_mappings, go_round=False),
    Window("editor", "MIDI window, from MIDI learn", to_editor_button("MIDI learn"), ["Return"],
           "MIDI", then=learning_on, after=learning_ended, go_round=False),
    Window("editor", "MIDI window, by Ctrl+W", to_editor_button("MIDI"), ["Return"], "MIDI",
           close=["ctrl+w"], go_round=False),
    Window("editor", "MIDI window, by Space", to_editor_button("MIDI"), ["space"], "MIDI",
           go_round=False),
    # The staging sheet over the editor with slices, cancelled, then staged: STAGE closes it
    # with the focus back on STAGE FOR CARD.
    Window("editor, sliced", "staging sheet", to_stage_for_card, ["Return"], STAGE_TITLE,
           close=by_button("CANCEL"), opened=staging_opens_named),
    Window("editor, sliced", "staging sheet, by STAGE", to_stage_for_card, ["Return"],
           STAGE_TITLE, close=by_button("STAGE"), go_round=False),
    # The licences from the settings' About, closed by Done and by Escape.
    Window("settings", "notices", to_the_licences, ["Return"], NOTICES_TITLE,
           close=by_button("Done"), opened=notices_open_named),
    Window("settings", "notices, by Escape", to_the_licences, ["Return"], NOTICES_TITLE,
           go_round=False),
    # RESTORE's Compare with two versions in the set: the window opens on its pickers.
    Window("main window, two versions", "compare", to_compare, ["Return"], "Compare Versions",
           then=compare_results, after=back_to_the_first_step),
    # Ctrl+Q with the card in asks whether to eject it first (the question reads as the
    # window's name); Escape cancels the quit.
    Window("main window, two versions", "the quit question, by Ctrl+Q", None, ["ctrl+q"],
           "Eject %s before quitting?" % CARD_LABEL, after=main_window_stays),
    # BACKUP's Show changes with a change on the card: the window opens on its list.
    Window("backup, a change on the card", "changes", reach_show_changes, ["Return"],
           is_changes, opened=changes_first_focus),
    Window("browse, pending edits", "browse, change target", reach_change_target, ["Return"],
           "Change Target"),
    # The pending-edits sheet from RESTORE's APPLY…, closed by Escape and by the button that
    # closes it while it has edits to apply (CANCEL; CLOSE once they are applied).
    Window("restore, pending edits", "pending-edits sheet", to_apply, ["Return"], SHEET_TITLE,
           then=pending_sheet),
    Window("restore, pending edits", "pending-edits sheet, by its CANCEL", to_apply, ["Return"],
           SHEET_TITLE, close=by_button("CANCEL"), go_round=False),
    # Over the pending-edits sheet: the menu key lists the row's buttons on RENAME.
    Window("pending-edits sheet", "pending-edits sheet, rename", reach_rename_target,
           ["Menu", "Return"], "Rename Target"),
    # The menu key lists the version row's items on MOVE TO TRASH…; Escape cancels it.
    Window("browse, by keys", "browse, move to trash", reach_trash, ["Menu", "Return"],
           "Move to Trash", after=trash_kept),
    Window("browse, by keys", "browse, add to card", reach_add_to_card, ["Return"],
           "Add to Card"),
    Window("browse, by keys", "browse, stage set", reach_stage_set, ["Return"],
           "Stage Set for Card"),
    # The sample editor of a file of this computer, by Edit and its CLOSE; its staging sheet
    # ("Stage for Card") closed by STAGE, the focus back on STAGE FOR CARD.
    Window("browse, by keys", "the editor of a file of this computer", reach_computer_file_edit,
           ["Return"], is_computer_file_editor, close=by_button("CLOSE"),
           then=stage_computer_file, go_round=False),
    Window("editor, a file of this computer", "stage for card, by STAGE", to_stage_for_card,
           ["Return"], "Stage for Card", close=by_button("STAGE")),
]

# The rows the walk has gone through.
OPENED = set()


def walk_windows(checker, node, stage, *context):
    """The windows of WINDOWS opened at `stage`, in order, each by window_by_keys(); `context`
    goes to each one's reach."""
    for window in (w for w in WINDOWS if w.stage == stage):
        reached = window.reach(node, *context) if window.reach is not None else None

        def hook(run, window=window):
            if run is None:
                return None
            return lambda shown: run(checker, node, window.where, shown)
        window_by_keys(checker, node, window.where,
                       window.keys if callable(window.keys) else list(window.keys), window.title,
                       window.close if callable(window.close) else tuple(window.close),
                       hook(window.then), hook(window.opened), window.takes_focus,
                       window.go_round)
        if window.after is not None:
            window.after(checker, node, window.where, reached)
        OPENED.add(window.where)


def windows_not_opened():
    """The rows of WINDOWS the walk never came to, by their names."""
    return [w.where for w in WINDOWS if w.where not in OPENED]
