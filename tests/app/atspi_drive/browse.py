"""BROWSE: a version open, its lists, the search field, the pending edits, the sidebar by keys, a
song's preview and a song put back from it."""

import json
import os
import re
import shutil
import struct

from .session import (CARD_LABEL, COMPUTER_FILE, MAC_FOLDER, PENDING_TARGET, SAMPLE,
                      SAMPLE_SET, SID_TUNE, SONG_FOLDER, TIMEOUT, FocusMoves, add_setting, fail,
                      ini_string, settles, wait_for, write_wav)
from .tree import (Page, Tree, check_lists, check_pressable, click_when_there, describe,
                   description_of, enabled, focused_elements, focused_in, has_focus,
                   has_state, is_row_of, press, press_row, press_when_there, selected_row,
                   value_of, window_of)
from .keys import (focus_element, focus_window, hear_focus, key, press_tab, send_keys,
                   type_text)
from .rounds import HOLDERS, focus_per_key, tab_round, tab_until
from .sheets import SHEET_TITLE, to_apply
from .windows import walk_windows


def stage_pending_edit(backups, version):
    """A trim of the version's /Samples/kick.wav staged as PENDING_TARGET, as the app keeps
    it on disk: the set's manifest and the staged file."""
    set_name = os.path.basename(os.path.dirname(version))
    with open(os.path.join(version, "Samples", "kick.wav"), "wb") as f:
        f.write(b"RIFF")
    edits = os.path.join(backups, ".edits", set_name)
    os.makedirs(os.path.join(edits, "staged"), exist_ok=True)
    with open(os.path.join(edits, "staged", "edit0.wav"), "wb") as f:
        f.write(b"RIFF")
    edit = {"id": "11111111-1111-1111-1111-111111111111", "kind": "sampleTrim",
            "mode": "saveAsNew", "createdAt": "2026-01-02T03:04:05Z",
            "sourceVersionFolder": os.path.basename(version),
            "sourceRelativePath": "/Samples/kick.wav", "targetRelativePath": PENDING_TARGET,
            "stagedFileName": "edit0.wav", "affectedSongs": [],
            "parameters": {"sampleTrim": {"start": 0, "end": 1, "originalDuration": 1}}}
    with open(os.path.join(edits, "manifest.json"), "w") as f:
        json.dump({"schemaVersion": 2, "backupRootName": set_name, "edits": [edit]}, f)


def walk_browse(checker, session, version):
    """BROWSE with the version open, a folder entered and the keys moving the row; the set's
    pending edits in the panel and in the sheet that applies them: every list names itself
    and reads its chosen row as selected, the sheet's rows as checked."""
    stage_pending_edit(os.path.join(session.root, "backups"), version)
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        tab = wait_for("the BROWSE tab", lambda: Page(node, "browse").find(
            "page tab", lambda n: n.lower() == "browse"))
        press(tab)
        press_row(node, lambda n: n.startswith(CARD_LABEL), "browse")
        press_row(node, lambda n: n.startswith("01-02"), "browse")
        checker.look(node, "browse, a version open", ["Samples, "])
        # The sidebar draws these inside its rows; a reader still presses them as buttons.
        check_pressable(checker, node, "browse, a version open", ["New Set…", "ADD FOLDER…"])
        # The sidebar has the keys: Return hands them to the list, in one focus event, End
        # takes the last row (System), Return enters it, Down steps to its file.
        where = "browse, Return in the sidebar"
        files = wait_for("the file list", lambda: Page(node, where).find(
            "list", lambda n: n == "Files"))
        # The window active, as a user's is: its sidebar tells its row as it takes the keys.
        Tree.focus.clear()
        focus_window("Quillo")
        hear_focus({"list item"}, lambda n: n.startswith("01-02"))
        Tree.focus.clear()
        key("Return")
        one_move_then(checker, where, files, ("Return", lambda n: True),
                      ("End", lambda n: n.startswith("System")))
        wait_for("End to reach System", lambda: (selected_row(node, "Files") or "")
                 .startswith("System"))
        key("Return")
        checker.look(node, "browse, a folder entered", ["STARTUP.m8s"])
        key("Down")
        wait_for("Down to reach STARTUP.m8s", lambda: (selected_row(node, "Files") or "")
                 .startswith("STARTUP.m8s"))
        check_lists(checker, "browse, a folder entered", lambda: Tree.walk(node))
        tab_round(checker, node, "Quillo", "browse, a folder entered")
        check_search_focus(checker, node)
        open_pending_by_keys(checker, node)

        press_row(node, lambda n: n.startswith("PENDING"), "browse")
        checker.look(node, "browse, pending edits", [PENDING_TARGET, "kick0.wav"])
        check_lists(checker, "browse, pending edits", lambda: Tree.walk(node))
        tab_round(checker, node, "Quillo", "browse, pending edits")
        walk_windows(checker, node, "browse, pending edits", checker)

        # The sheet that applies them, from the RESTORE tab's pending block (WINDOWS' rows).
        # The edit's target taken on the card first: the sheet, which reads the card as it opens,
        # offers to rename it.
        target = os.path.join(session.root, CARD_LABEL, PENDING_TARGET.lstrip("/"))
        write_wav(target)
        walk_windows(checker, node, "restore, pending edits")
        # The target free again and the edit's source on the card: the edit applied from the
        # sheet.
        os.remove(target)
        shutil.copy(os.path.join(version, "Samples", "kick.wav"),
                    os.path.join(session.root, CARD_LABEL, "Samples", "kick.wav"))
        apply_pending_edits(checker, node)
    finally:
        session.stop_app(app)


def is_applied(text):
    """The words of a result that applied every edit, read without the mark drawn before them."""
    return " APPLIED TO " in text and not text.startswith(("\u2713", "\u2717", "\u26a0"))


def apply_pending_edits(checker, node):
    """RESTORE → APPLY… → APPLY SELECTED → Apply, by keys: the result "… APPLIED TO …" (its "✓"
    drawn, not read) shows in the sheet with the focus on a named stop, and is told once, as it
    appears."""
    where = "pending-edits sheet, applied"
    only = lambda t: t == SHEET_TITLE
    to_apply(node)
    send_keys("Return")
    sheet = wait_for("the pending-edits sheet", lambda: window_of(node, only))
    if not settles(lambda: focused_in(node, SHEET_TITLE) is not None):
        checker.failures.append("%s: opens with the focus outside it" % where)
        focus_window(SHEET_TITLE)
    apply = wait_for("an enabled APPLY SELECTED", lambda: next(
        (e for e, _ in Tree.walk(sheet) if describe(e)[:2] == ("push button", "APPLY SELECTED")
         and enabled(e)), None))
    if not tab_until(apply):
        checker.failures.append("%s: Tab does not reach APPLY SELECTED" % where)
        focus_element(apply)
    told = []

    def heard(event):
        try:
            name = describe(event.source)[1] if event.source is not None else ""
            said = event.any_data if isinstance(event.any_data, str) else ""
        except Exception:
            return
        if event.type.startswith("object:state-changed:showing") and event.detail1 == 1 \
                and describe(event.source)[0] == "notification" and is_applied(name):
            told.append(name)
        elif event.type.startswith("object:announcement") and is_applied(said):
            told.append(said)
    listener = Tree.Atspi.EventListener.new(heard)
    listener.register("object:state-changed:showing")
    listener.register("object:announcement")
    try:
        send_keys("Return")
        asked = lambda t: t == "Apply pending edits?"
        question = wait_for("the question before applying", lambda: window_of(node, asked))
        confirm = wait_for("the question's Apply", lambda: next(
            (e for e, _ in Tree.walk(question) if describe(e)[:2] == ("push button", "Apply")),
            None))
        if not tab_until(confirm):
            checker.failures.append("%s: Tab does not reach the question's Apply" % where)
            focus_element(confirm)
        send_keys("Return")

        def result():
            for element, _ in Tree.walk(sheet):
                name = describe(element)[1]
                if " APPLIED" in name or " FAILED" in name:
                    return name
            return None
        shown = wait_for("the result of the apply", result)
        if not is_applied(shown):
            checker.failures.append("%s: the edits were not applied: %s" % (where, shown))

        def on_a_stop():
            focused = focused_in(node, SHEET_TITLE)
            return focused is not None and describe(focused)[1].strip() != "" \
                and describe(focused)[0] not in HOLDERS | {"filler", "panel"}
        if not settles(on_a_stop):
            focused = focused_in(node, SHEET_TITLE)
            checker.failures.append("%s: the focus is on %s, not a named stop" % (
                where, describe(focused)[:2] if focused is not None else "nothing"))
        # Told by now, as told once the Tab after it moves the focus: the program tells in order.
        Tree.focus.clear()
        press_tab()
        Tree.focus.next_focus(TIMEOUT)
        Tree.focus.pump()
        if len(told) != 1:
            checker.failures.append("%s: %r is told %d times, not once" % (
                where, shown, len(told)))
    finally:
        listener.deregister("object:state-changed:showing")
        listener.deregister("object:announcement")
    send_keys("Escape")
    wait_for("the pending-edits sheet to close", lambda: window_of(node, only) is None)


def check_search_focus(checker, node):
    """A folder's list holding its cursor, then its search field typed in by the keys: only the
    field reads as focused while the results come (their count told as its description), and
    the "Search in" row's Right leaves the focus on that row; Down from the field enters the
    results. The search is emptied again."""
    where = "browse, searching"
    field = wait_for("the search field", lambda: Page(node, where).find_any(
        {"text", "entry"}, lambda n: n == "SEARCH THIS FOLDER"))
    focus_window("Quillo")
    focus_element(field)
    send_keys("s", "t")
    # System holds one match, STARTUP.m8s; a count read before the search ends is the last one.
    wait_for("the results told in the field", lambda: description_of(field) == "1 RESULT")
    focused = focused_elements(node)
    if focused != [describe(field)[:2]]:
        checker.failures.append("%s: typing, these read as focused: %s" % (where, focused))

    scope = wait_for("the Search in row", lambda: Page(node, where).find_any(
        {"panel", "grouping", "filler"}, lambda n: n.startswith("Search in, ")))
    focus_element(scope)
    shown = description_of(field)
    send_keys("Right")
    # More rows match in the whole backup than in System alone.
    wait_for("the whole backup's results told", lambda: description_of(field) != shown)
    outside = [f for f in focused_elements(node)
               if not f[1].startswith("Search in, ")
               and f[1] not in ("THIS FOLDER", "WHOLE BACKUP")]
    if outside:
        checker.failures.append("%s: after Right on Search in, these read as focused: %s"
                                % (where, outside))
    send_keys("Left")

    wait_for("this folder's results told", lambda: description_of(field) == shown)
    focus_element(field)
    send_keys("Down")

    def one_result():
        # The list reads as focused with its row.
        rows = [f for f in focused_elements(node) if f[0] != "list"]
        return len(rows) == 1 and rows[0][0] == "list item" and rows[0][1].startswith("STARTUP")
    if not settles(one_result):
        checker.failures.append("%s: Down from the field does not focus one result (%s)"
                                % (where, focused_elements(node)))
    focus_element(field)
    send_keys("Escape")
    wait_for("the search emptied", lambda: "RESULT" not in description_of(field))


def open_pending_by_keys(checker, node):
    """The sidebar's PENDING row reached by the arrows (a reader hears it focused) and opened
    by Return: the set's pending edits show."""
    where = "browse, sidebar keys"
    sidebar = wait_for("the sidebar's list", lambda: Page(node, where).find(
        "list", lambda n: n == "Sets, backups and folders"))
    focus_window("Quillo")
    # Back from the version pane to the sidebar's list by Shift+Tab.
    Tree.focus.clear()
    for _ in range(12):
        if has_focus(sidebar):
            break
        send_keys("shift+Tab")
        Tree.focus.next_focus(TIMEOUT)
    if not has_focus(sidebar):
        checker.failures.append("%s: the sidebar does not take the keys (focused: %s)"
                                % (where, focused_elements(node)))
        return

    def focused_row():
        for i in range(sidebar.get_child_count()):
            row = sidebar.get_child_at_index(i)
            if row is not None and has_focus(row):
                return describe(row)[1]
        return ""
    for _ in range(8):
        if focused_row().startswith("PENDING"):
            break
        shown = focused_row()
        send_keys("Up")
        if not settles(lambda: focused_row() != shown):
            break
    if not focused_row().startswith("PENDING"):
        checker.failures.append("%s: Up never reaches the PENDING row (stops at %r)"
                                % (where, focused_row()))
        return
    if not (selected_row(node, "Sets, backups and folders") or "").startswith("PENDING"):
        checker.failures.append("%s: the PENDING row under the keys does not read as selected"
                                % where)
    if Page(node, where).find("list", lambda n: n == "Pending edits") is not None:
        checker.failures.append("%s: the arrows open the pending edits before Return" % where)
    send_keys("Return")
    if not settles(lambda: Page(node, where).find(
            "list", lambda n: n == "Pending edits") is not None):
        checker.failures.append("%s: Return does not open the PENDING row" % where)


SAMPLED_SONG = "SAMPLED.m8s"


SECOND_SAMPLE = "SNARE.wav"


# The song's samples: the version's KICK.wav as the card spells it, and its SNARE.wav in other
# letter cases, which the card's file system matches all the same.
SAMPLED_PATHS = ("/Samples/" + SAMPLE, "/samples/snare.WAV")


def write_sampled_song(path, samples):
    """An M8 song whose first instruments are samplers playing `samples`: the header with the
    layout of 215-byte records, the tempo, and the instrument table at 80446."""
    record, table, path_size = 215, 80446, 128
    head = b"M8VERSION\0" + bytes([0x40, 0x01, 0, 0]) + struct.pack("<H", 1200)
    records = bytearray()
    for slot in range(128):
        entry = bytearray(record)
        entry[0] = 0xFF
        if slot < len(samples):
            entry[0] = 2  # a sampler
            entry[1:13] = ("S%d" % slot).encode().ljust(12, b"\0")
            entry[record - path_size:] = samples[slot].encode().ljust(path_size, b"\0")
        records += entry
    with open(path, "wb") as f:
        f.write(head + bytes(table - len(head)) + bytes(records))


def walk_browse_sidebar(checker, node):
    """The card's set in BROWSE's sidebar: closed at first, its header a Tab stop that reads as
    expandable and opens and closes on Space and Return; opened, Down steps to a version. Then
    Ctrl+F from the sidebar puts the focus into the version pane's search field."""
    S = Tree.Atspi.StateType
    where = "browse, sidebar"
    press(wait_for("the BROWSE tab", lambda: Page(node, where).find(
        "page tab", lambda n: n.lower() == "browse")))
    header = lambda: Page(node, where).find("push button", lambda n: n.startswith(CARD_LABEL))
    first = wait_for("the set's header", header)
    # Expandable and not expanded is collapsed (no collapsed state a reader would keep).
    if not (has_state(first, S.EXPANDABLE) and not has_state(first, S.EXPANDED)):
        checker.failures.append("%s: the set's header does not read as expandable and collapsed"
                                % where)
    checker.look(node, where, [CARD_LABEL])
    tab_round(checker, node, "Quillo", where)

    focus_element(wait_for("the set's header", header))
    for name, open_after in (("space", True), ("Return", False), ("space", True)):
        send_keys(name)
        if not settles(lambda: has_state(header(), S.EXPANDED) == open_after):
            checker.failures.append("%s: %s on the set's header does not %s it"
                                    % (where, name, "open" if open_after else "close"))
    where = "browse, sidebar, set open"
    checker.look(node, where, ["01-02"])
    tab_round(checker, node, "Quillo", where)

    # Down on the sidebar's list steps through the set's versions, newest first.
    sidebar = wait_for("the sidebar's list", lambda: Page(node, where).find(
        "list", lambda n: n == "Sets, backups and folders"))
    # Qt's lists take no focus from a reader's request: Tab goes there, as a user does.
    if not tab_until(sidebar):
        fail("%s: Tab does not reach the sidebar's list" % where)
    chosen = lambda: selected_row(node, "Sets, backups and folders") or ""
    for _ in range(4):
        shown = chosen()
        send_keys("Down")
        wait_for("Down to take the next version", lambda: chosen() != shown)
        if chosen().startswith("01-02"):
            break
    wait_for("the version's files", lambda: Page(node, where).find(
        "list item", lambda n: n.startswith("Songs")))
    focus_element(sidebar)
    send_keys("ctrl+f")
    wait_for("Ctrl+F from the sidebar to focus the search field", lambda: any(
        describe(e)[0] in ("text", "entry") and has_focus(e) for e, _ in Page(node, where).nodes))
    send_keys("Escape")


def walk_song_preview(checker, node):
    """A song's preview from the version's Songs folder: its sample list read, stepped by the
    arrows (a reader hears each row as selected) and gone round with Tab."""
    where = "browse, a song's preview"
    click_when_there(node, "the Songs folder", {"list item"}, lambda n: n.startswith("Songs"),
                     "b1d")
    click_when_there(node, "the song", {"list item"}, lambda n: n.startswith(SAMPLED_SONG))
    samples = wait_for("the song's samples", lambda: Page(node, where).find(
        "list", lambda n: n == "Samples"))
    checker.look(node, where, list(SAMPLED_PATHS))
    # Both spellings name a file that plays.
    plays = [e for e, _ in Tree.walk(samples)
             if describe(e)[0] == "push button" and describe(e)[1] == "Play"]
    if len(plays) != len(SAMPLED_PATHS):
        checker.failures.append("%s: %d of %d samples offer Play"
                                % (where, len(plays), len(SAMPLED_PATHS)))
    # Entered, the list makes its first row current; Down steps on from it.
    Tree.focus.clear()
    focus_element(samples)
    for index, path in enumerate(SAMPLED_PATHS):
        step = "Down" if index else "entering the list"
        if index:
            Tree.focus.clear()
            send_keys("Down")
        if not settles(lambda path=path: selected_row(node, "Samples") == path):
            checker.failures.append("%s: %s does not read %r as selected (%r is)"
                                    % (where, step, path, selected_row(node, "Samples")))
        # A reader hears the row: the focus moves to it.
        heard = []
        while not heard or heard[-1] != path:
            element = Tree.focus.next_focus(TIMEOUT)
            if element is None:
                checker.failures.append("%s: no focus event names %r after %s (heard %s)"
                                        % (where, path, step, heard))
                break
            heard.append(describe(element)[1])
    send_keys("Escape")
    check_lists(checker, where, lambda: Tree.walk(node))
    tab_round(checker, node, "Quillo", where)


def return_on_crumb(checker, node):
    """Return on the path bar's root crumb from the Songs folder: the keys go on in the file
    list, on the Songs row, in one focus event as a reader hears it; no element elsewhere on the
    way (a window that holds no focus for a moment has its other lists tell their rows), nor the
    list's own event beside its row's."""
    where = "browse, Return on a crumb"
    files = wait_for("the file list", lambda: Page(node, where).find(
        "list", lambda n: n == "Files"))
    crumb = wait_for("the root crumb", lambda: Page(node, where).find(
        "push button", lambda n: n == "backup"))
    if Page(node, where).find("push button", lambda n: n == "Songs") is None:
        checker.failures.append("%s: the path bar shows no Songs crumb" % where)
        return
    focus_window("Quillo")
    Tree.focus.clear()
    focus_element(crumb)
    if hear_focus({"push button"}, lambda n: n == "backup")[0] is None:
        checker.failures.append("%s: the root crumb's focus is never told" % where)
        return
    send_keys("Return")
    one_move_then(checker, where, files, ("Return", lambda n: n.startswith("Songs")),
                  ("Up", lambda n: not n.startswith("Songs")))


def one_move_then(checker, where, files, sent, then):
    """After the key of `sent` (its name, a test on the row's name), one focus event, on a row of
    `files` the test accepts; the key of `then` then tells its row, and nothing may come between
    the two (the list's own event, a row told twice, an element elsewhere)."""
    heard = []
    for step, (name, accepts) in (("sent", sent), ("then", then)):
        while True:
            element = Tree.focus.next_focus(TIMEOUT)
            if element is None:
                checker.failures.append("%s: no focus event on the row %s brings; heard %s" % (
                    where, name, [describe(e)[:2] for e in heard]))
                return
            heard.append(element)
            if is_row_of(element, files) and accepts(describe(element)[1]):
                break
        if step == "sent":
            send_keys(then[0])
    if len(heard) != 2:
        checker.failures.append("%s: heard %s, not one move to the file list's row by %s and "
                                "one more by %s" % (where, [describe(e)[:2] for e in heard],
                                                    sent[0], then[0]))


def walk_browse_keyboard(checker, session, version):
    """BROWSE's sidebar and a song's preview as a keyboard and a screen reader use them; the
    sheets of a folder of this computer, of a sample set with a member and of a version opened
    by keys."""
    write_wav(os.path.join(version, "Samples", SECOND_SAMPLE))
    write_sampled_song(os.path.join(version, "Songs", SAMPLED_SONG), SAMPLED_PATHS)
    folder = os.path.join(session.root, "home", MAC_FOLDER)
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, COMPUTER_FILE))
    add_setting(session, "m8MacFolders", ini_string(json.dumps(
        [{"id": "7A3E1C55-0000-4000-8000-000000000001", "path": folder}])))
    sets = os.path.join(session.env["XDG_DATA_HOME"], "Quillo")
    os.makedirs(sets, exist_ok=True)
    with open(os.path.join(sets, "sets.json"), "w") as f:
        json.dump({"version": 1, "sets": [{
            "id": "6F1D3C2A-0000-4000-8000-000000000001", "name": SAMPLE_SET,
            "createdAt": "2026-01-02T03:04:05Z", "children": [], "items": [{
                "id": "6F1D3C2A-0000-4000-8000-000000000002", "kind": "backup",
                "addedAt": "2026-01-02T03:04:05Z",
                "setFolder": os.path.basename(os.path.dirname(version)),
                "versionFolder": os.path.basename(version),
                "relativePath": "Samples/" + SAMPLE}]}]}, f)
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        walk_browse_sidebar(checker, node)
        walk_song_preview(checker, node)
        return_on_crumb(checker, node)
        walk_windows(checker, node, "browse, by keys", os.path.dirname(version))
        follow_computer_folder(checker, node, folder)
    finally:
        session.stop_app(app)


def follow_computer_folder(checker, node, folder):
    """The folder of this computer shown follows its disk: a file copied in shows by itself;
    renamed away, the folder is told as not found in the list and in the sidebar; back in place
    it shows again."""
    where = "browse, a folder of this computer"
    press_row(node, lambda n: n.startswith(MAC_FOLDER) and "NOT FOUND" not in n, where)
    wait_for("the folder's file", lambda: Page(node, where).find(
        "list item", lambda n: n.startswith(COMPUTER_FILE)))
    added = "added " + COMPUTER_FILE
    write_wav(os.path.join(folder, added))
    wait_for("the file copied in", lambda: Page(node, where).find(
        "list item", lambda n: n.startswith(added)))
    moved = folder + " moved"
    os.rename(folder, moved)
    try:
        gone = "Folder not found: %s is no longer at %s." % (MAC_FOLDER, folder)
        told = wait_for("the folder told as gone", lambda: next(
            (e for e, _ in Tree.walk(node) if describe(e)[1] == gone), None))
        if describe(told)[0] != "notification":
            checker.failures.append("%s: %r reads as a %s, not told as it appears"
                                    % (where, gone, describe(told)[0]))
        wait_for("the sidebar's NOT FOUND", lambda: Page(node, where).find(
            "list item", lambda n: n.startswith(MAC_FOLDER) and "NOT FOUND" in n))
        if Page(node, where).find("list item", lambda n: n.startswith(added)):
            checker.failures.append("%s: the gone folder's rows still show" % where)
        add = Page(node, where).find("push button", lambda n: n == "Add to Card…")
        if add is not None and enabled(add):
            checker.failures.append("%s: Add to Card… is offered from the gone folder" % where)
    finally:
        os.rename(moved, folder)
        os.remove(os.path.join(folder, added))
    wait_for("the folder back", lambda: Page(node, where).find(
        "list item", lambda n: n.startswith(COMPUTER_FILE)))


def restore_song_from_preview(checker, node, card_song, backup_song):
    """The card's song changed, then put back from BROWSE as a user does: the card's set, its
    latest version, Songs, the song's folder and the song; Return on the preview's "↓ Restore
    to …" opens the question with the focus on its Cancel alone; Tab takes it to Restore alone
    and Return answers, which leaves the focus in the preview. The song is on the card again as
    the backup holds it, and the preview tells "Copied … to …" in its visible part. BROWSE is
    left as it was found."""
    where = "browse, a song restored"
    with open(card_song, "wb") as f:
        f.write(b"M8VERSION changed on the card")
    press_when_there(node, "the BROWSE tab", {"page tab"}, lambda n: n.lower() == "browse")
    click_when_there(node, "the card's set", {"list item"}, lambda n: CARD_LABEL in n)
    click_when_there(node, "the version", {"list item"}, lambda n: "Latest" in n)
    click_when_there(node, "the Songs folder", {"list item"}, lambda n: n.startswith("Songs"),
                     "b1d")
    click_when_there(node, "the song's folder", {"list item"},
                     lambda n: n.startswith(SONG_FOLDER), "b1d")
    song = os.path.basename(card_song)
    click_when_there(node, "the song", {"list item"}, lambda n: n.startswith(song))
    restore = wait_for("the preview's restore", lambda: Page(node, where).find(
        "push button", lambda n: n.startswith("Restore to ")))
    preview = Page(node, where).find("filler", lambda n: n == "Preview")
    focus_window("Quillo")
    focus_element(restore)
    Tree.focus.clear()
    send_keys("Return")
    asked = lambda title: title.startswith("Restore %s to " % song)
    question = wait_for("the restore's question", lambda: window_of(node, asked))
    checker.look(node, where + ", the question", ["Cancel", "Restore"], asked)
    for pressed, wanted in ((None, "Cancel"), ("Tab", "Restore")):
        if pressed:
            send_keys(pressed)
        button, heard = hear_focus({"push button"}, lambda n: n == wanted)
        focused = [describe(e)[:2] for e, _ in Tree.walk(question) if has_focus(e)]
        if button is None or focused != [("push button", wanted)]:
            checker.failures.append("%s: the question's focus%s is not on %s alone (heard %s; "
                                    "these read as focused: %s)"
                                    % (where, " after " + pressed if pressed else "", wanted, heard,
                                       focused))
    send_keys("Return")
    wait_for("the question to close", lambda: window_of(node, asked) is None)
    # The outcome shows for a few seconds: only the preview is read meanwhile.
    copied = "Copied %s to " % song
    line = wait_for("the copy's outcome", lambda: next(
        (e for e, _ in Tree.walk(preview)
         if describe(e)[1].startswith((copied, "Copy failed"))), None))
    role, told, _ = describe(line)
    if not told.startswith(copied):
        fail("%s: the copy failed: %s" % (where, told))
    if role != "notification":
        checker.failures.append("%s: %r reads as a %s, not told as it appears"
                                % (where, told, role))
    box = line.get_extents(Tree.Atspi.CoordType.SCREEN)
    area = preview.get_extents(Tree.Atspi.CoordType.SCREEN)
    if box.y < area.y or box.y + box.height > area.y + area.height:
        checker.failures.append("%s: %r lies outside the preview's visible part (%d..%d of %d..%d)"
                                % (where, told, box.y, box.y + box.height, area.y,
                                   area.y + area.height))
    with open(card_song, "rb") as f, open(backup_song, "rb") as g:
        if f.read() != g.read():
            fail("%s: the card's %s is not the backup's" % (where, song))
    # The window gets the keys back, as a window manager gives them (none runs here): in the
    # preview still.
    focus_window("Quillo")
    if not settles(lambda: any(has_focus(e) for e, _ in Tree.walk(preview))):
        checker.failures.append("%s: after the question the focus is outside the preview (%s)"
                                % (where, focused_elements(node)))
    # On the button the restore was started from, through the copy.
    elif not settles(lambda: has_focus(restore)):
        checker.failures.append("%s: after the copy the focus is not on %r (%s)"
                                % (where, describe(restore)[1], focused_elements(node)))
    # BROWSE left as it was found: at the version's top, the set closed.
    for folder in (SONG_FOLDER, "Songs"):
        click_when_there(node, "the folder above", {"list item"}, lambda n: n == "..")
        wait_for("the folder above, with " + folder, lambda folder=folder: Page(node, where).find(
            "list item", lambda n: n.startswith(folder + ",")))
    click_when_there(node, "the card's set", {"list item"}, lambda n: CARD_LABEL in n)
    wait_for("the set closed", lambda: Page(node, where).find(
        "list item", lambda n: "Latest" in n) is None)


def sidebar_rows_by_keys(checker, session, node):
    """BROWSE's sidebar by its arrows alone, the card's set closed: from the header Ctrl+3 reads
    to ADD FOLDER…, which adds a folder of this computer (told once); then up to the folder, which
    shows, to the header, whose Return opens the set, down to a version, and the header's Return
    again, which closes the set and keeps its FOLDERS (the folder and ADD FOLDER…). One focus
    event per key, each on the row it names. The set is left closed."""
    where = "browse, the sidebar's rows by keys"
    folder = os.path.join(session.root, "home", MAC_FOLDER)
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, COMPUTER_FILE))
    focus_window("Quillo")
    header = lambda role, name: role == "list item" and name.startswith(CARD_LABEL)
    add = lambda role, name: role == "list item" and name == "ADD FOLDER…"
    if len(focus_per_key(checker, where, [(["ctrl+2"], lambda role, name: True),
                                          (["ctrl+3"], header), (["End"], add)])) < 3:
        return
    send_keys("Return")
    wait_for("the folder chooser", lambda: next(
        (e for e, _ in Tree.walk(node) if describe(e)[:2] == ("text", "Directory:")
         and has_focus(e)), None))
    type_text(folder)
    told = lambda: [e for e, _ in Tree.walk(node)
                    if describe(e)[:2] == ("notification", "Added folder " + MAC_FOLDER)]
    # The chooser's Return gives the keys back to ADD FOLDER…; the folder is added after.
    focus_per_key(checker, where, [(["Return"], add)])
    wait_for("the added folder told", told)
    if len(told()) != 1:
        checker.failures.append("%s: the added folder is told %d times" % (where, len(told())))
    rows = lambda: [describe(r)[1] for r in Page(node, where).all("list item")]
    folder_row = lambda role, name: role == "list item" and name == MAC_FOLDER
    wait_for("the added folder's row", lambda: MAC_FOLDER in rows())
    version = lambda role, name: (role == "list item" and not header(role, name)
                                  and name not in (MAC_FOLDER, "ADD FOLDER…"))
    focus_per_key(checker, where, [
        (["Up"], folder_row),
        (["Up"], header),
        (["Return"], header),
        (["Down"], version),
        (["Up"], header),
        (["Return"], header),
        (["Down"], folder_row),
    ])
    wait_for("the folder's file", lambda: Page(node, where).find(
        "list item", lambda n: n.startswith(COMPUTER_FILE)))
    shown = rows()
    for name in (MAC_FOLDER, "ADD FOLDER…"):
        if name not in shown:
            checker.failures.append("%s: the closed set's %s is gone from the sidebar (rows: %s)"
                                    % (where, name, shown))


class SidPreview:
    """The controls of a SID tune's preview in BROWSE, as open_sid_preview() found them: `play`
    (Play, named Stop while it plays), `start` (the Start knob, a spin button), `voices` (the
    Voice N check boxes, checked while on), `chip` (the chip choice's row; its radio buttons in
    `chips`, AS TUNE, 6581, 8580), `playhead` (the Timeline, a spin button whose value is the
    playhead's seconds), `readout` (the time under it, "SEEKING…" while a start far in catches
    up) and `seeking` (the line that tells "SEEKING…", showing only then), `on_its_way` (the line
    that tells a voice or chip change on its way, showing only then) and `preview` (the whole
    preview)."""

    def __init__(self, preview):
        self.preview = preview
        found = lambda role, name: next((e for e, _ in Tree.walk(preview)
                                         if describe(e)[:2] == (role, name)), None)
        self.play = found("push button", "Play")
        self.start = found("spin button", "Start")
        self.playhead = found("spin button", "Timeline")
        self.voices = [found("check box", "Voice %d" % n) for n in (1, 2, 3)]
        self.chip = next(e for e, _ in Tree.walk(preview)
                         if describe(e)[1].startswith("Chip, ") and describe(e)[0] != "label")
        self.chips = [self.chip.get_child_at_index(i) for i in range(self.chip.get_child_count())]
        # The lines hidden until they tell something: the drive knows them by their paths.
        self.readout, self.seeking = self.playhead_lines()
        self.on_its_way = self.hidden_after(self.voices[0].get_parent())

    def playhead_lines(self):
        """The readout under the Timeline and the line beside it that tells "SEEKING…"."""
        holder = self.playhead.get_parent()
        lines = [holder.get_child_at_index(i) for i in range(holder.get_child_count())]
        return (next(e for e in lines if describe(e)[0] == "label"),
                next(e for e in lines if describe(e)[0] == "notification"))

    @staticmethod
    def hidden_after(element):
        """The element after `element` among its parent's children, showing or not."""
        holder = element.get_parent()
        children = [holder.get_child_at_index(i) for i in range(holder.get_child_count())]
        paths = [getattr(e, "path", None) for e in children]
        return children[paths.index(element.path) + 1]

    def playhead_seconds(self):
        return value_of(self.playhead) or 0.0


def version_row(role, name):
    """Whether (role, name) is a version's row of BROWSE's sidebar ("01-02 03:04 Latest")."""
    return role == "list item" and re.match(r"\d\d-\d\d (· )?\d\d:\d\d", name) is not None


def open_sid_preview(checker, node, where="browse, a SID tune's preview"):
    """By keys from the main window, as a user goes there: Ctrl+3 into BROWSE's sidebar (by
    BACKUP, Ctrl+1, where BROWSE shows already), Tab to the card's set's header, Return opening
    it where it is closed, Down to its latest version, Return into its files, Down to Samples,
    Return into it, End to SID_TUNE (the folder's last file) and Tab into its preview, on Play.
    Each key moves the focus once, onto the element it names. The version is shown from its top
    (or not yet). The preview's controls once its tune is read (SidPreview)."""
    focus_window("Quillo")
    S = Tree.Atspi.StateType
    header = lambda role, name: role == "push button" and name.startswith(CARD_LABEL)
    # Ctrl+3 moves the keys into the sidebar as it brings BROWSE up: from BACKUP when BROWSE
    # shows already.
    tab = wait_for("the BROWSE tab", lambda: Page(node, where).find(
        "page tab", lambda n: n.lower() == "browse"))
    away = [(["ctrl+1"], lambda role, name: name.startswith(CARD_LABEL))] \
        if has_state(tab, S.SELECTED) else []
    landed = focus_per_key(checker, where, away + [
        (["ctrl+3"], lambda role, name: role == "list item"),
        (["Tab"], lambda role, name: name == "New Set…"),
        (["Tab"], header),
    ])[len(away):]
    if len(landed) < 3:
        fail("%s: the keys do not reach the card's set" % where)
    if not has_state(landed[2], S.EXPANDED):
        send_keys("Return")
        wait_for("the set open", lambda: has_state(landed[2], S.EXPANDED))
    row = lambda start: lambda role, name: role == "list item" and name.startswith(start)
    landed = focus_per_key(checker, where, [
        (["Down"], version_row),
        (["Return"], row("Instruments,")),
        (["Down"], row("Samples,")),
        (["Return"], lambda role, name: role == "list item"),
        (["End"], row(SID_TUNE + ",")),
        (["Tab"], lambda role, name: (role, name) == ("push button", "Play")),
    ])
    if len(landed) < 6:
        fail("%s: the keys do not reach the tune's Play" % where)
    preview = wait_for("the tune's preview", lambda: Page(node, where).find(
        "filler", lambda n: n == "Preview"))
    # The tune read: its facts and its voices show.
    checker.look(node, where, ["PSID v2", "Voice 3"], move=False)
    return SidPreview(preview)


def sid_voice_off_by_keys(checker, node):
    """SID_TUNE's preview by keys (open_sid_preview()): Space on Play plays it (Play reads Stop,
    the playhead moves); Tab on to Voice 2, whose Space turns it off while the sound plays on:
    it reads unchecked at once, "on its way" as its description until the change is heard, and
    the line "Voice 2 off, on its way" is told once, as it appears, while it is on its way, and
    is gone once it is heard; none of it while the change is heard already. Then Shift+Tab back
    to Stop, Space, Shift+Tab to the tune's row, Left out of Samples, Ctrl+1 and Ctrl+3 onto the
    version and Up and Return on the set's header, which closes it: BROWSE as the step found it.
    No press sends a focus event where the focus stays."""
    where = "browse, a SID tune's preview"
    S = Tree.Atspi.StateType
    sid = open_sid_preview(checker, node, where)
    voice = sid.voices[1]
    if not has_state(voice, S.CHECKED):
        fail("%s: Voice 2 reads as off before any change" % where)

    def press_in_place(name, done, what):
        """Space on the focused control until done(); no focus event on the way."""
        Tree.focus.clear()
        moves = FocusMoves()
        moves.take()
        send_keys("space")
        wait_for(what, done)
        strays = [describe(e)[:2] for e in Tree.focus.take()] + moves.take()
        if strays:
            checker.failures.append("%s: Space on %s moves the focus: %s" % (where, name, strays))

    plays = lambda: describe(sid.play)[1] == "Stop"
    press_in_place("Play", plays, "the tune to play")
    at = sid.playhead_seconds()
    wait_for("the playhead to move", lambda: sid.playhead_seconds() > at)

    named = lambda wanted: lambda role, name: name == wanted
    to_voice = [(["Tab"], named(n)) for n in ("Loop", "Timeline", "Start", "Length, seconds")]
    to_voice += [(["Tab"], lambda role, name: role == "radio button")]
    to_voice += [(["Tab"], named("Voice %d" % n)) for n in (1, 2)]
    if len(focus_per_key(checker, where, to_voice)) < len(to_voice):
        fail("%s: Tab does not reach Voice 2" % where)

    # What a reader gets, in order: the line's appearance and each new description of the
    # toggle (the bridge tells a description only as it changes: on its way, and back once heard).
    told = []
    line_path, voice_path = sid.on_its_way.path, voice.path

    def heard(event):
        path = getattr(event.source, "path", None)
        if event.type.startswith("object:state-changed:showing") and path == line_path \
                and event.detail1 == 1:
            told.append("shown")
        elif event.type.startswith("object:property-change:accessible-description") \
                and path == voice_path:
            told.append("description")
    listener = Tree.Atspi.EventListener.new(heard)
    listener.register("object:state-changed:showing")
    listener.register("object:property-change:accessible-description")
    try:
        line = "Voice 2 off, on its way"
        seen = set()  # what the toggle and the line read while polled

        def on_its_way():
            description = description_of(voice)
            showing = has_state(sid.on_its_way, S.SHOWING)
            seen.add((description, describe(sid.on_its_way)[1] if showing else None))
            return "on its way" in description or showing
        press_in_place("Voice 2", lambda: not has_state(voice, S.CHECKED), "Voice 2 off")
        wait_for("Voice 2's change heard", lambda: not on_its_way())
        Tree.focus.pump()
    finally:
        listener.deregister("object:state-changed:showing")
        listener.deregister("object:property-change:accessible-description")
    descriptions = [i for i, kind in enumerate(told) if kind == "description"]
    shown = told.count("shown")
    if shown > 1:
        checker.failures.append("%s: %r is told %d times, not once" % (where, line, shown))
    elif shown and (len(descriptions) < 2 or told.index("shown") > descriptions[-1]):
        checker.failures.append("%s: %r is told when Voice 2 does not read on its way (told, in "
                                "order: %s)" % (where, line, told))
    elif not shown and descriptions:
        checker.failures.append("%s: Voice 2 reads on its way and %r is never told"
                                % (where, line))
    wrong = [text for _, text in seen if text is not None and text != line]
    if wrong:
        checker.failures.append("%s: the line reads %r, not %r" % (where, wrong[0], line))
    odd = [d for d, _ in seen if "on its way" in d and d != "on its way"]
    if odd:
        checker.failures.append("%s: Voice 2 reads %r while on its way" % (where, odd[0]))
    left = [describe(e)[:2] for e, _ in Tree.walk(sid.preview)
            if "on its way" in describe(e)[1] or "on its way" in description_of(e)]
    if left:
        checker.failures.append("%s: once heard, these still read on its way: %s" % (where, left))
    if not plays() or has_state(voice, S.CHECKED):
        checker.failures.append("%s: after the change Play reads %r, Voice 2 %s" % (
            where, describe(sid.play)[1], "on" if has_state(voice, S.CHECKED) else "off"))

    back_to_play = [(["shift+Tab"], named("Voice 1")),
                    (["shift+Tab"], lambda role, name: role == "radio button")]
    back_to_play += [(["shift+Tab"], named(n))
                     for n in ("Length, seconds", "Start", "Timeline", "Loop", "Stop")]
    if len(focus_per_key(checker, where, back_to_play)) < len(back_to_play):
        fail("%s: Shift+Tab does not reach Stop" % where)
    press_in_place("Stop", lambda: describe(sid.play)[1] == "Play", "the tune to stop")
    focus_per_key(checker, where, [
        (["shift+Tab"], lambda role, name: role == "list item" and name.startswith(SID_TUNE)),
        (["Left"], lambda role, name: role == "list item" and name.startswith("Samples,")),
        # BROWSE left and come back to: its sidebar takes the keys on the version.
        (["ctrl+1"], lambda role, name: name.startswith(CARD_LABEL)),
        (["ctrl+3"], version_row),
        (["Up"], lambda role, name: role == "list item" and name.startswith(CARD_LABEL)),
    ])
    send_keys("Return")
    wait_for("the set closed", lambda: not any(
        version_row(*describe(e)[:2]) for e in Page(node, where).all("list item")))
