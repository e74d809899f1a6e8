#!/usr/bin/env python3
"""Drives the program with Debian's screen reader, Orca, as a blind user does, and checks what
Orca speaks (the lines its debug log records as spoken), waiting for each line:

- a card's arrival with backups on connect: the card told, then the countdown with how to
  stop it, the focus on its Cancel;
- the backup's question as it opens, the backup as it runs, and its outcome, once (not again
  on a page switch back to BACKUP);
- the first control of the page Ctrl+2 and Ctrl+1 switch to, and the step a choice in RESTORE
  leads to; each RESTORE step's instruction, and the review's rows and policy as it opens;
- Export as ZIP's failure (a folder nothing can be written in), once, the focus back on its
  button;
- BACKUP's first stop with the card's status and facts, REMOTE's with what its screen says;
- a backup set's header opened and closed by Space (expanded, collapsed);
- a folder opened in BROWSE's list told before its first row; its search field read once by
  what it searches, no panel around it, and read as Shift+Tab enters it, empty, from the list;
- a knob of the sample editor named with its unit, stepped by a key to the value it shows;
  one whose values are words, stepped to each word; the editor's waveform with the sample's
  facts;
- a dropdown's rows as the arrows move in its list, and ADD TO SET's;
- the editor's page chosen by its digit; SLICE's APPLY by Return, the count of slices it made
  told once;
- the menu bar: the first menu on F10 and its item on Down, then the next menu's first item
  on Right, not the page behind;
- a sample set's Stage Set for Card… and its sheet's Stage by Return, the summary told once;
- New Set…'s sheet: its empty Name field read as the sheet opens and as Shift+Tab enters it;
- the editor's PLAY started and stopped by Space;
- an error line shown without the focus moving there (a play that cannot sound): in the
  editor's status, in BROWSE and in the backup browser's details;
- the backup browser's rows by their names and kinds as the arrows move; its Reveal in File
  Manager, from a row's menu, told as failing where no file manager could open the file;
- the quit question as it opens.

Orca runs on the program's X server, session bus and accessibility bus, all of their own, and
speaks through speech-dispatcher into a sound server of its own (PulseAudio with a null sink);
the program plays into another, which the drive stops to make a play fail. Orca is started so
that it ends no other Orca (tests/app/orca_launch.py). The drive fails when Orca's log holds a
traceback, when the program ends by itself, does not quit cleanly or Qt warns. It leaves out only
Orca's race with the element the focus left (tests/app/orca_log.py): AT-SPI answering that an
element is gone while Orca, speaking a focus change late, reads the element the focus left or
one of its ancestors. It prints each one it leaves out with that element's role and name, and
fails when there are more than three in a run. A gone element met while Orca reads the element
the focus went to, or its ancestors, fails.

Usage: orca_speech.py QUILLO_BINARY
Needs orca, speech-dispatcher with espeak-ng, pulseaudio, dbus-daemon, at-spi2-core, xdotool and
the Atspi introspection data."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_tree as at  # noqa: E402
import orca_log  # noqa: E402
from accessibility_tree import fail, wait_for, describe, send_keys  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'")


class Orca:
    """Orca on the session's display and buses, its debug log read as it grows."""

    def __init__(self, session):
        self.session = session
        self.log = os.path.join(session.root, "orca.log")
        self.run = os.path.join(session.root, "orca-run")
        os.makedirs(self.run, mode=0o700)
        prefs = os.path.join(session.root, "orca-prefs")
        os.makedirs(prefs)
        # Speech goes through speech-dispatcher, which Orca starts with its socket under
        # XDG_RUNTIME_DIR; the sound server is the session's first.
        env = dict(session.env, XDG_RUNTIME_DIR=self.run)
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "orca_launch.py"), self.log, prefs],
            env=env, stdout=subprocess.DEVNULL, stderr=open(self.log + ".err", "wb"),
            start_new_session=True)
        self.heard = 0  # how many of the spoken lines the drive has looked at

    def lines(self):
        """Every line Orca has spoken so far."""
        try:
            with open(self.log, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        said = []
        for line in text.splitlines():
            m = SPOKEN.search(line)
            if m:
                said.append(re.sub(r"'\s*(voice=\w+\s*)?\{.*$", "", m.group(1)).strip())
        return said

    def mark(self):
        """From here on: what hear() and since() look at."""
        self.heard = len(self.lines())

    def since(self):
        return self.lines()[self.heard:]

    def hear(self, what, accept):
        """Waits for a line spoken since the mark that `accept` takes; the line. The lines up to
        it count as heard."""
        return self.hear_each(what, [accept])[0]

    def hear_each(self, what, accepts):
        """Waits until, since the mark, each of `accepts` has taken a line, in any order; those
        lines. The lines up to the last of them count as heard."""
        def spoken():
            if self.process.poll() is not None:
                fail("Orca ended (%s) while waiting for %s" % (at.ending(self.process.returncode),
                                                               what))
            lines = self.lines()
            taken = [next((i for i in range(self.heard, len(lines)) if accept(lines[i])), None)
                     for accept in accepts]
            return None if None in taken else (taken, lines)
        try:
            taken, lines = wait_for(what, spoken)
        except SystemExit:
            print("Orca said since the last step: %r" % self.since(), file=sys.stderr)
            raise
        self.heard = max(taken) + 1
        return [lines[i] for i in taken]

    def tracebacks(self):
        """The lines of Orca's race with the element the focus left that its log holds, and why
        the run fails by its tracebacks (orca_log.check)."""
        with open(self.log, errors="replace") as f:
            return orca_log.check(f.read())

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(at.TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        # speech-dispatcher leaves Orca's process group as a daemon; its pid file names it.
        folder = os.path.join(self.run, "speech-dispatcher", "pid")
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            try:
                with open(os.path.join(folder, name)) as f:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass


def says(*words):
    """A test on a spoken line: it holds each of `words` (case ignored)."""
    return lambda line: all(w.lower() in line.lower() for w in words)


def main():
    binary = sys.argv[1]
    root = tempfile.mkdtemp(prefix="quillo-orca-")
    session = at.Session(binary, root)
    orca = None
    try:
        session.start()
        session.start_sound()
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        at.Tree.start(Atspi)
        orca = Orca(session)
        orca.hear("Orca to start", says("Screen reader on"))
        run(session, orca)
        left_out, failures = orca.tracebacks()
        print("Left out of Orca's tracebacks: %d of its race with the element the focus left"
              % len(left_out) + "".join("\n  " + line for line in left_out))
        if failures:
            fail("\n".join(failures))
    finally:
        if orca is not None:
            orca.stop()
        session.close()
        shutil.rmtree(root, ignore_errors=True)
    print("ok")


def run(session, orca):
    backup_set = os.path.join(session.root, "backups", at.CARD_LABEL + "_" + at.CARD_UUID[-8:])
    rsync, hold = at.held_rsync(session.root)
    session.settings({"onboardingCompleted": "true",
                      "backupBaseDirPath": os.path.dirname(backup_set),
                      "autoBackupOnConnect": "true", "autoBackupDelaySeconds": "30",
                      "rsyncPath": rsync})
    # Two sample sets for ADD TO SET's list; the first holds a file of this computer, for
    # stage_set_summary.
    computer = os.path.join(session.root, "computer")
    os.makedirs(computer)
    at.write_wav(os.path.join(computer, at.COMPUTER_FILE))
    member = {"id": "6F1D3C2A-0000-4000-8000-0000000000A0", "kind": "mac",
              "addedAt": "2026-01-02T03:04:05Z",
              "path": os.path.join(computer, at.COMPUTER_FILE)}
    sets = os.path.join(session.env["XDG_DATA_HOME"], "Quillo")
    os.makedirs(sets, exist_ok=True)
    with open(os.path.join(sets, "sets.json"), "w") as f:
        json.dump({"version": 1, "sets": [
            {"id": "6F1D3C2A-0000-4000-8000-00000000000%d" % i, "name": name,
             "createdAt": "2026-01-02T03:04:05Z", "children": [], "items": items}
            for i, (name, items) in enumerate((("DRUMS", [member]), ("PADS", [])))]}, f)
    # The card comes once the program runs (auto_backup_countdown).
    volumes = os.path.join(session.root, "volumes.json")
    with open(volumes) as f:
        card = f.read()
    with open(volumes, "w") as f:
        f.write("[]")
    # Orca turns the program's bridge on, as on a user's desktop; the program plays into a
    # sound server of its own.
    session.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    # No file manager answers on the program's own bus: nor may an opener on its PATH.
    session.env["PATH"] = path_without_openers(session.env.get("PATH", os.defpath), session.root)
    sound = session.start_sound("pulse-app")
    app = session.start_app()
    node = wait_for("the program in the accessibility tree", lambda: at.Tree.app(app.pid))
    try:
        # No window manager runs to give the new window the focus.
        at.focus_window("Quillo")
        orca.hear("the main window", says("Quillo", "frame"))
        auto_backup_countdown(orca, node, volumes, card)
        backup(orca, node, hold)
        card_facts(orca)
        menu_bar(orca)
        restore_step(orca, node)
        restore_instructions(orca, node)
        export_outcome(orca, node, session.root)
        restore_review(orca, node)
        preview_rows(orca, node, os.path.join(session.root, at.CARD_LABEL, "Songs",
                                              at.SONG_FOLDER, at.SONG + ".m8s"))
        remote_page(orca)
        set_expanded(orca, node)
        folder_opened(orca, node)
        open_editor(orca, node)
        value_step(orca, node)
        value_words(orca, node)
        editor_facts(orca, node)
        dropdown_rows(orca, node)
        editor_page_key(orca, node)
        slice_count(orca, node)
        add_to_set_rows(orca, node)
        stage_outcome(orca, node)
        play_and_stop(orca, node)
        editor_error_line(orca, sound)
        at.focus_window("Quillo")
        error_line(orca, node, sound)
        explorer_error_line(orca, node, sound)
        explorer_reveal_failure(orca, node)
        pending_edits(orca, node)
        stage_set_summary(orca, node)
        new_set_name(orca, node)
        quit(session, orca, node, app)
    finally:
        session.stop_app(app)


def in_main(node, role, pattern):
    return lambda: at.Page(node, "main window", lambda t: t == "Quillo").find(role, pattern)


def focus(orca, element):
    """The keyboard focus on `element`, as a screen reader moves it; then what Orca said of it
    counts as heard."""
    at.focus_element(element)
    name = describe(element)[1]
    orca.hear("the focus on %r" % name, lambda line: name.lower() in line.lower())


def auto_backup_countdown(orca, node, volumes, card):
    """The card arrives (listed among the volumes) with backups on connect: its arrival is
    told, then the countdown with how to stop it, the focus left where it was (a backup that
    starts by itself takes none); the focus put on its Cancel, Return cancels it."""
    orca.hear("BACKUP's first stop without a card", says("NO M8 DETECTED"))
    orca.mark()
    # Written whole and renamed into place: the program watches the list's folder.
    with open(volumes + ".new", "w") as f:
        f.write(card)
    os.replace(volumes + ".new", volumes)
    orca.hear("the card told", says("notification", "Card GROOVEBOX connected"))
    orca.hear("the auto-backup countdown", says("Auto-backup starting in 30 seconds",
                                                 "Cancel"))
    cancel = wait_for("the countdown's Cancel", in_main(
        node, "push button", lambda n: n == "Cancel Auto-backup"))
    if at.has_focus(cancel):
        fail("the auto-backup countdown took the focus to its Cancel")
    focus(orca, cancel)
    send_keys("Return")
    wait_for("the countdown to end", lambda: in_main(
        node, "push button", lambda n: n == "Cancel Auto-backup")() is None)
    orca.hear("the focus after the countdown", says("Start Backup"))


def backup(orca, node, hold):
    """Start Backup by Return: the question as it opens, then Confirm by Return; the backup, held
    (rsync waits while `hold` is there), told as it runs; let go, the outcome once, not again on
    a page switch back to BACKUP."""
    start = wait_for("Start Backup", in_main(node, "push button",
                                             lambda n: n in ("Start Backup", "Run Backup")))
    orca.mark()
    if not at.has_focus(start):  # the countdown's Cancel leaves it there
        focus(orca, start)
    send_keys("Return")
    orca.hear("the backup's question", says("alert", "Backup to"))
    orca.hear("the question's text", says("Old backups will be rotated"))
    orca.hear("the question's Confirm", says("Confirm"))
    open(hold, "w").close()
    try:
        send_keys("Return")
        # Held until Orca has read it: a backup that ends at once takes its progress away while
        # Orca still asks it for its text.
        orca.hear("the backup running", says("Backing up " + at.CARD_LABEL, "To stop it"))
    finally:
        os.remove(hold)
    orca.hear("the backup's outcome", says("Backup successful"))
    told = lambda: sum("backup successful" in line.lower() for line in orca.lines())
    switch_page(orca, "ctrl+2", "Target")
    switch_page(orca, "ctrl+1", at.CARD_LABEL + ", DONE.")
    if told() != 1:
        fail("Orca told the backup's outcome %d times: %r" % (told(), orca.lines()))


def card_facts(orca):
    """Ctrl+1 on BACKUP after the backup (its outcome still shown): the first stop, the card's
    name, says its status, the space used and the last backup."""
    switch_page(orca, "ctrl+2", "Target")
    orca.mark()
    send_keys("ctrl+1")
    orca.hear("the card's facts", says(at.CARD_LABEL + ", DONE.", " used, last backup "))


def remote_page(orca):
    """Ctrl+4 without an M8: REMOTE's first stop, the M8's screen, says what the glass says."""
    orca.mark()
    send_keys("ctrl+4")
    orca.hear("REMOTE's first stop", says("M8 screen: NO M8 CONNECTED. CONNECT THE M8 BY USB."))


def restore_step(orca, node):
    """Ctrl+2 names the page it switches to; choosing the card on RESTORE's first step names
    the step it leads to."""
    switch_page(orca, "ctrl+2", "Target")
    card = wait_for("the card on RESTORE's first step", in_main(
        node, "push button", lambda n: n.startswith(at.CARD_LABEL)))
    focus(orca, card)
    send_keys("space")
    # The focus goes into the step it leads to: its page reads the instruction.
    orca.hear("the step the card leads to", says("Set: pick the backup set to restore from"))


def restore_instructions(orca, node):
    """Each RESTORE step says what it asks for with its first stop: the set step's page as the
    focus enters it (restore_step), then its first row once the sets are listed; the version
    step the card's set leads to, as the focus lands in it."""
    row = wait_for("the card's set on RESTORE's set step", in_main(
        node, "push button", lambda n: n.startswith(at.CARD_LABEL + "_")))
    orca.hear("the set step's first row", says(at.CARD_LABEL + "_", "push button"))
    at.focus_element(row)
    send_keys("space")
    orca.hear("the version step's page", says("Version: pick the snapshot in time to restore"))


def read_only_folder(path):
    """A folder nothing can be written in: for root, who writes in any folder, a read-only file
    system mounted on it; else one without write permission. Returns how to undo it."""
    os.makedirs(path)
    if os.geteuid() != 0:
        os.chmod(path, 0o555)
        return lambda: os.chmod(path, 0o755)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "quillo-read-only", path],
                   check=True)
    return lambda: subprocess.run(["umount", path], check=True)


def export_outcome(orca, node, root):
    """Export as ZIP of the focused version into a folder nothing can be written in: the save
    dialog, then its failure told once, in words, the focus back on Export as ZIP; then the focus
    back on the version for the review."""
    version = wait_for("the version focused", in_main(
        node, "push button", lambda n: n.startswith("backup-")))
    wait_for("the focus on the version", lambda: at.has_focus(version))
    button = wait_for("the version's Export as ZIP", in_main(
        node, "push button", lambda n: n.startswith("Export as ZIP, backup-")))
    folder = os.path.join(root, "read-only")
    undo = read_only_folder(folder)
    try:
        focus(orca, button)
        send_keys("Return")
        orca.hear("the save dialog's name field", says("File name"))
        # The path given whole, as a screen reader's user pastes it: typed key by key, it floods
        # Orca with the dialog's completions, and Orca drops what comes during a flood.
        name = wait_for("the save dialog's name field", lambda: at.Page(
            node, "save dialog", lambda t: t == "Save As").find(
                "text", lambda n: n == "File name:"))
        path = os.path.join(folder, "out.zip")
        at.Tree.Atspi.EditableText.set_text_contents(name, path)
        wait_for("the path in the name field", lambda: describe(name)[2] == path)
        start = len(orca.lines())
        orca.mark()
        send_keys("Return")
        orca.hear("Export's failure", says("notification", "Export failed"))
        wait_for("the focus back on Export as ZIP", lambda: at.has_focus(button))
        focus(orca, version)
    finally:
        undo()
    told = sum("export failed" in line.lower() for line in orca.lines()[start:])
    if told != 1:
        fail("Orca told Export's outcome %d times: %r" % (told, orca.lines()[start:]))


def restore_review(orca, node):
    """The focused version chosen (the wizard goes on to the selection step), then Next: the
    review opens as an alert read with its rows and the policy for the files on the card."""
    send_keys("space")
    # The step takes the focus as it opens: its page reads the instruction.
    orca.hear("the selection step's instruction", says("Selection: choose what to restore"))
    button = wait_for("RESTORE's Next", in_main(node, "push button", lambda n: n == "Next"))
    wait_for("RESTORE's Next to be on", lambda: at.enabled(button))
    focus(orca, button)
    send_keys("space")
    orca.hear("the review's question", says("alert", "Review and start"))
    orca.hear("the review's rows and policy", says(
        "SOURCE BACKUP: " + at.CARD_LABEL, "TARGET DEVICE:", "MODE: Full Backup", "VERSION:",
        "Only files OLDER than the backup will be overwritten",
        "Files not in the backup will be kept on the SD card"))


def preview_rows(orca, node, card_song):
    """On the review, with a song of the card taken off it (a change to list): Preview by Return,
    then Tab into the list of changes it found and on to Start Restore or Back: no row of the
    list reads focused any more. Back leads to the review again, and the song goes back."""
    with open(card_song, "rb") as f:
        kept = f.read()
    os.remove(card_song)
    try:
        preview_rows_of_changes(orca, node)
    finally:
        with open(card_song, "wb") as f:
            f.write(kept)


def preview_rows_of_changes(orca, node):
    preview = wait_for("the review's Preview", in_main(node, "push button",
                                                       lambda n: n == "Preview"))
    focus(orca, preview)
    send_keys("Return")
    wait_for("the preview's outcome", lambda: in_main(
        node, "push button", lambda n: n == "Preview")() is None and at.focused_elements_in(node))
    row = None
    for _ in range(12):
        focused = at.focused_elements_in(node)
        if any(describe(e)[0] == "list item" for e in focused):
            row = [describe(e)[:2] for e in focused if describe(e)[0] == "list item"]
        elif row and any(describe(e)[1] in ("Start Restore", "Back") for e in focused):
            break
        before = at.focused_elements(node)
        send_keys("Tab")
        wait_for("Tab to move the focus from %r" % before,
                 lambda: at.focused_elements(node) != before)
    if row is None:
        fail("RESTORE's preview: Tab reaches no row of its changes")
    no_row_left_focused(node, "RESTORE's preview, the focus on %s after the row %s"
                        % ([describe(e)[:2] for e in at.focused_elements_in(node)], row))
    at.press_when_there(node, "the preview's Back", {"push button"},
                        lambda n: n.endswith("Back"), "restore")
    wait_for("the review again", in_main(node, "push button", lambda n: n == "Preview"))


# The roles of a list's rows.
ROWS = {"list item", "table cell", "tree item"}


def no_row_left_focused(node, where, title=lambda t: t == "Quillo"):
    """Fails where a row reads focused in the window titled as `title` takes (the main window)
    beside the control that has the focus: a row the focus left, its list's current row."""
    focused = [describe(e)[:2] for e in at.focused_elements_in(node, title)]
    rows = [f for f in focused if f[0] in ROWS]
    others = [f for f in focused if f[0] not in ROWS and f[0] not in ("list", "tree", "table")]
    if rows and others:
        fail("%s: rows read as focused with the focus elsewhere: %r (focused: %r)"
             % (where, rows, focused))
    print("%s: no row reads focused (focused: %r)" % (where, focused))


def switch_page(orca, keys, first):
    """`keys` switch pages: the new page's first control is spoken, the focus on it."""
    orca.mark()
    send_keys(keys)
    orca.hear("%s to speak the page's first control %r" % (keys, first), says(first))


def set_expanded(orca, node):
    """The card's set in BROWSE's sidebar opened and closed by Space: expanded, collapsed."""
    send_keys("ctrl+3")
    header = wait_for("the set's header in BROWSE", in_main(
        node, "push button", lambda n: n.startswith(at.CARD_LABEL)))
    focus(orca, header)
    send_keys("space")
    orca.hear("the set opened", says("expanded"))
    send_keys("space")
    orca.hear("the set closed", says("collapsed"))
    send_keys("space")
    orca.hear("the set opened again", says("expanded"))


def folder_opened(orca, node):
    """Return on the Samples row in BROWSE's list: the folder opened is told, then its first
    row; Left leaves it."""
    at.click_when_there(node, "the version", {"list item"}, lambda n: "Latest" in n)
    send_keys("Return")
    row = lambda: at.selected_row(node, "Files") or ""
    wait_for("the list to take the keys", row)
    for _ in range(8):
        if row().startswith("Samples"):
            break
        shown = row()
        send_keys("Down")
        wait_for("Down to leave %r" % shown, lambda: row() != shown)
    orca.mark()
    send_keys("Return")
    orca.hear("the folder opened", says("notification", "Opened Samples, 1 item"))
    orca.hear("the folder's first row", says(at.SAMPLE))
    search_field(orca, node)
    send_keys("Left")
    wait_for("Left to leave Samples", in_main(node, "list item",
                                                   lambda n: n.startswith("Samples")))


def search_field(orca, node):
    """Inside a folder, Ctrl+F from BROWSE's list: the search field reads once, by what it
    searches, with no panel around it said first; Down gives the folder's list the keys back."""
    orca.mark()
    start = orca.heard
    send_keys("ctrl+f")
    orca.hear("the search field", says("SEARCH THIS FOLDER", "text"))
    panels = [line for line in orca.lines()[start:orca.heard] if "panel" in line.lower()]
    if panels:
        fail("Entering the search field read a panel around it: %r" % panels)
    send_keys("Down")
    orca.hear("the folder's list", says("Files"))
    # Empty, entered by Tab from the list.
    field_by_tab(orca, "shift+Tab", "SEARCH THIS FOLDER", "BROWSE's search of a folder")
    send_keys("Down")
    orca.hear("the folder's list", says("Files"))


def field_by_tab(orca, key, name, where, presses=8):
    """`key` (Tab or shift+Tab) pressed until the focus enters the text field `name`: Orca must
    read the field as the key enters it, not say the key alone (a field that told its caret
    before its focus is entered in silence)."""
    at.Tree.focus.clear()
    for _ in range(presses):
        orca.mark()
        send_keys(key)
        element = at.Tree.focus.next_focus(at.TIMEOUT)
        if element is None:
            fail("%s: %s moved the focus to no element" % (where, key))
        role, told, _ = describe(element)
        if role == "text" and told.lower() == name.lower():
            said = orca.hear("%s entered by %s" % (name, key), says(name, "text"))
            print("%s entered by %s: Orca said %r" % (where, key, said))
            return element
    fail("%s: %d presses of %s did not reach the field %r" % (where, presses, key, name))


def open_editor(orca, node):
    """The card's sample from BROWSE's latest version into the sample editor."""
    at.click_when_there(node, "the version", {"list item"}, lambda n: "Latest" in n)
    at.click_when_there(node, "the Samples folder", {"list item"},
                        lambda n: n.startswith("Samples"), "b1d")
    at.click_when_there(node, "the sample", {"list item"}, lambda n: n.startswith(at.SAMPLE))
    at.press_when_there(node, "the sample's Edit", {"push button"}, lambda n: n == "Edit")
    editor = wait_for("the sample editor's window", lambda: at.window_of(node, at.is_editor))
    at.focus_window(describe(editor)[1])


def in_editor(node, roles, pattern):
    return lambda: at.Page(node, "editor", at.is_editor).find_any(roles, pattern)


def value_step(orca, node):
    """A knob of the editor stepped up by a key: its unit as it takes the focus, then its new
    value as the screen shows it (+0.1 dB)."""
    knob = wait_for("the editor's input gain", in_editor(
        node, {"spin button"}, lambda n: n.lower().startswith("input gain")))
    orca.mark()
    at.focus_element(knob)
    orca.hear("the input gain with its unit", says("Input gain, dB", "+0.0 dB", "spin button"))
    send_keys("Up")
    orca.hear("the input gain's new value", lambda line: line.strip(" .") == "+0.1 dB")


def value_words(orca, node):
    """A knob whose values are words (the fade in curve) stepped down and back: each new word
    spoken."""
    knob = wait_for("the editor's fade in curve", in_editor(
        node, {"spin button"}, lambda n: n == "Fade in curve"))
    orca.mark()
    at.focus_element(knob)
    orca.hear("the fade in curve", says("Fade in curve", "LIN"))
    orca.hear("the curve's description", says("Alt-click makes it straight"))
    # Down first: Orca speaks a value only when its number differs from the last it spoke,
    # of any control (the input gain's step left 0.1, the number behind "EXP +0.1").
    send_keys("Down")
    orca.hear("the curve stepped down", lambda line: line.strip(" .") == "LOG -0.1")
    send_keys("Up")
    orca.hear("the curve stepped back", lambda line: line.strip(" .") == "LIN")


def editor_facts(orca, node):
    """The editor's waveform, the stop its window opens on, carries the sample's facts."""
    waveform = wait_for("the editor's waveform", in_editor(
        node, {"filler"}, lambda n: n == "Waveform"))
    orca.mark()
    at.focus_element(waveform)
    orca.hear("the waveform", says("Waveform"))
    orca.hear("the sample's facts", says("WAV, 44.1 kHz, 16-bit, Mono, 0.500s"))


def walk_rows(orca, where, keys):
    """In the list that has just opened: each of `keys` moves the focus to another row, which
    Orca speaks."""
    def row_after(current):
        def moved():
            element = at.Tree.focus.next_focus(0.5)
            if element is None or describe(element)[0] != "list item":
                return None
            return element if describe(element)[1] != current else None
        return moved
    current = describe(wait_for(where + "'s current row", row_after(None)))[1]
    for key in keys:
        send_keys(key)
        current = describe(wait_for("%s's row after %s from %r" % (where, key, current),
                                    row_after(current)))[1]
        orca.hear("the row %r after %s" % (current, key), says(current))


def dropdown_rows(orca, node):
    """A dropdown of the editor (the grid's density) opened by Return: each row the arrows
    move to is spoken; Escape closes the list."""
    button = wait_for("the grid's density", in_editor(
        node, {"push button"}, lambda n: n.startswith("Grid density, ")))
    focus(orca, button)
    orca.mark()
    at.Tree.focus.clear()
    send_keys("Return")
    walk_rows(orca, "the density's list", ("Down", "Down", "Up"))
    send_keys("Escape")
    wait_for("the focus back on the density", lambda: at.has_focus(button))


def menu_bar(orca):
    """F10 opens the first menu, spoken, Down its first item; Right opens the next menu and
    speaks its first item, not the page behind; Escape twice leaves the menus."""
    orca.mark()
    send_keys("F10")
    orca.hear("the first menu", says("Quillo"))
    send_keys("Down")
    orca.hear("the first menu's first item", says("About Quillo"))
    start = orca.heard
    send_keys("Right")
    orca.hear("the next menu's first item", says("Backup Selected Card"))
    behind = [line for line in orca.lines()[start:orca.heard] if "frame" in line.lower()]
    if behind:
        fail("Right in the menu bar read the page behind: %r" % behind)
    send_keys("Escape", "Escape")


def editor_page_key(orca, node):
    """A page of the editor chosen by its digit, from the waveform: its name is told once."""
    waveform = wait_for("the editor's waveform", in_editor(
        node, {"filler"}, lambda n: n == "Waveform"))
    at.focus_element(waveform)
    orca.mark()
    send_keys("2")
    orca.hear("the SLICE page told", says("SLICE page"))
    send_keys("1")
    orca.hear("the TRIM page told", says("TRIM page"))


def slice_count(orca, node):
    """SLICE's APPLY by Return, the page chosen by its digit from the waveform: the count of
    slices it made is told once."""
    waveform = wait_for("the editor's waveform", in_editor(
        node, {"filler"}, lambda n: n == "Waveform"))
    at.focus_element(waveform)
    send_keys("2")
    apply = wait_for("SLICE's APPLY", in_editor(node, {"push button"}, lambda n: n == "APPLY"))
    focus(orca, apply)
    start = orca.heard
    send_keys("Return")
    orca.hear("the slice count", says("8 slices"))
    told = [line for line in orca.lines()[start:] if "8 slices" in line.lower()]
    if len(told) != 1:
        fail("Orca told the slice count %d times: %r" % (len(told), told))


def add_to_set_rows(orca, node):
    """ADD TO SET's list opened by Space: each row the arrows move to is spoken; Escape closes
    it and the focus is back on ADD TO SET."""
    add = wait_for("ADD TO SET", in_editor(node, {"push button"}, lambda n: n == "ADD TO SET"))
    focus(orca, add)
    at.Tree.focus.clear()
    send_keys("space")
    wait_for("ADD TO SET's list", lambda: at.window_of(node, lambda t: t == "ADD TO SET"))
    # No window manager gives the list's window the keys.
    at.focus_window("ADD TO SET")
    orca.mark()
    # The list opens on its last row, NEW SET….
    walk_rows(orca, "ADD TO SET's list", ("Up", "Up", "Down"))
    send_keys("Escape")
    wait_for("the focus back on ADD TO SET", lambda: at.has_focus(add))


STAGE_TITLE = "Stage Sample Edit"


def stage_outcome(orca, node):
    """STAGE FOR CARD by Return opens the staging sheet, STAGE by Return stages: what was staged
    for which card is told once, and the focus is back on STAGE FOR CARD."""
    button = wait_for("STAGE FOR CARD", in_editor(
        node, {"push button"}, lambda n: n == "STAGE FOR CARD"))
    focus(orca, button)
    send_keys("Return")
    only = lambda t: t == STAGE_TITLE
    wait_for("the staging sheet", lambda: at.window_of(node, only))
    # No window manager gives the sheet the keys.
    at.focus_window(STAGE_TITLE)
    stage = wait_for("the sheet's STAGE", lambda: at.Page(node, "staging sheet", only).find(
        "push button", lambda n: n == "STAGE"))
    wait_for("STAGE to be on", lambda: at.enabled(stage))
    focus(orca, stage)
    start = orca.heard
    send_keys("Return")
    told = orca.hear("STAGE's outcome", says("Staged ", ".wav for " + at.CARD_LABEL))
    wait_for("the staging sheet to close", lambda: at.window_of(node, only) is None)
    wait_for("the focus back on STAGE FOR CARD", lambda: at.has_focus(button))
    orca.hear("the focus back on STAGE FOR CARD", says("STAGE FOR CARD"))
    outcomes = [line for line in orca.lines()[start:] if "staged " in line.lower()]
    if len(outcomes) != 1:
        fail("Orca told STAGE's outcome %d times: %r (first %r)" % (len(outcomes), outcomes,
                                                                    told))


def pending_edits(orca, node):
    """BROWSE's sidebar row PENDING (1), the edit stage_outcome made, opened by Return: the
    pane told with the count of the list it shows; the list, entered, reads its edit with its
    kind, target, source, staged time, format and size."""
    at.focus_window("Quillo")
    send_keys("ctrl+3")
    wait_for("the sidebar's PENDING row", in_main(
        node, "list item", lambda n: n.startswith("PENDING (1)")))
    sidebar = wait_for("the sidebar's list", in_main(
        node, "list", lambda n: n == "Sets, backups and folders"))

    def focused_row():
        for i in range(sidebar.get_child_count()):
            row = sidebar.get_child_at_index(i)
            if row is not None and at.has_focus(row):
                return describe(row)[1]
        return ""
    # Back to the sidebar by Shift+Tab: the focus on the list or its current row.
    in_sidebar = lambda: at.has_focus(sidebar) or focused_row()
    for _ in range(16):
        if in_sidebar():
            break
        before = at.focused_elements(node)
        send_keys("shift+Tab")
        wait_for("Shift+Tab to move the focus from %r" % before,
                 lambda: at.focused_elements(node) != before)
    if not in_sidebar():
        fail("Shift+Tab never reaches BROWSE's sidebar")
    # The PENDING row is the sidebar's first.
    for _ in range(12):
        if focused_row().startswith("PENDING (1)"):
            break
        shown = focused_row()
        send_keys("Up")
        wait_for("Up to leave %r" % shown, lambda: focused_row() != shown or not shown)
    orca.hear("the PENDING row", says("PENDING (1)"))
    start = orca.heard
    send_keys("Return")
    orca.hear("the pending edits told with their count", says("Pending Edits, 1 edit"))
    edits = wait_for("the pending edits' list", in_main(
        node, "list", lambda n: n == "Pending edits"))
    # Tab to the list, as a user goes there.
    entered = lambda: at.has_focus(edits) or any(
        at.has_focus(edits.get_child_at_index(i)) for i in range(edits.get_child_count()))
    for _ in range(12):
        if entered():
            break
        before = at.focused_elements(node)
        send_keys("Tab")
        wait_for("Tab to move the focus from %r" % before,
                 lambda: at.focused_elements(node) != before)
    if not entered():
        fail("Tab never reaches the pending edits' list")
    orca.hear("the pending edit's row", says("/Samples/", ", from /Samples/", ", staged ",
                                              ", WAV, "))
    # Tab on from the list to DISCARD ALL: the edit's row reads focused no more.
    for _ in range(8):
        before = at.focused_elements(node)
        send_keys("Tab")
        wait_for("Tab to move the focus from %r" % before,
                 lambda: at.focused_elements(node) != before)
        if any(describe(e)[:2] == ("push button", "DISCARD ALL")
               for e in at.focused_elements_in(node)):
            break
    no_row_left_focused(node, "Pending Edits, the focus on %s"
                        % [describe(e)[:2] for e in at.focused_elements_in(node)])
    counts = [line for line in orca.lines()[start:] if "pending edits, " in line.lower()]
    if len(counts) != 1:
        fail("Orca told the pending edits' count %d times: %r" % (len(counts), counts))


def stage_set_summary(orca, node):
    """The set DRUMS chosen in BROWSE's sidebar, its Stage Set for Card… by Return, then the
    sheet's Stage by Return: the summary is told once, in words; Escape closes the sheet."""
    at.press_row(node, lambda n: n.startswith("DRUMS"), "browse, stage set")
    button = wait_for("an enabled Stage Set for Card…", in_main(
        node, "push button", lambda n: n == "Stage Set for Card…"))
    wait_for("Stage Set for Card… to be on", lambda: at.enabled(button))
    focus(orca, button)
    send_keys("Return")
    only = lambda t: t == "Stage Set for Card"
    wait_for("the set's staging sheet", lambda: at.window_of(node, only))
    # No window manager gives the sheet the keys.
    at.focus_window("Stage Set for Card")
    stage = wait_for("the sheet's Stage 1", lambda: at.Page(node, "set staging", only).find(
        "push button", lambda n: n == "Stage 1"))
    wait_for("Stage 1 to be on", lambda: at.enabled(stage))
    focus(orca, stage)
    start = orca.heard
    send_keys("Return")
    orca.hear("the set's staging summary", says("1 STAGED"))
    send_keys("Escape")
    wait_for("the set's staging sheet to close", lambda: at.window_of(node, only) is None)
    at.focus_window("Quillo")
    told = [line for line in orca.lines()[start:] if "1 staged" in line.lower()]
    if len(told) != 1:
        fail("Orca told the set's staging summary %d times: %r" % (len(told), told))


def new_set_name(orca, node):
    """BROWSE's New Set… by Return: the sheet's empty Name field is read as the sheet opens, and
    again as Shift+Tab enters it from the sheet's next control; Escape closes the sheet."""
    button = wait_for("BROWSE's New Set…", in_main(node, "push button",
                                                   lambda n: n == "New Set…"))
    focus(orca, button)
    orca.mark()
    send_keys("Return")
    only = lambda t: t == "New Set"
    wait_for("the New Set sheet", lambda: at.window_of(node, only))
    # No window manager gives the sheet the keys.
    at.focus_window("New Set")
    said = orca.hear("the sheet's Name as it opens", says("Name", "text"))
    print("New Set's Name as the sheet opens: Orca said %r" % said)
    send_keys("Tab")
    name = lambda: at.Page(node, "new set", only).find("text", lambda n: n == "Name")
    wait_for("Tab to leave Name", lambda: name() is None or not at.has_focus(name()))
    field_by_tab(orca, "shift+Tab", "Name", "New Set's Name")
    send_keys("Escape")
    wait_for("the New Set sheet to close", lambda: at.window_of(node, only) is None)
    at.focus_window("Quillo")


def play_and_stop(orca, node):
    """PLAY by Space, then Space again: each change of the button spoken (it reads as a check
    box, which Qt's bridge tells a reader of as it changes)."""
    play = wait_for("the editor's PLAY", in_editor(
        node, {"check box"}, lambda n: n.lower() == "play"))
    focus(orca, play)
    send_keys("space")
    orca.hear("the editor playing", lambda line: line.strip(" .") == "checked")
    send_keys("space")
    orca.hear("the editor stopped", lambda line: line.strip(" .") == "not checked")


def stop_sound(sound):
    """The program's sound server gone."""
    if sound.poll() is None:
        os.killpg(sound.pid, signal.SIGKILL)
        sound.wait()


def editor_error_line(orca, sound):
    """The program's sound server gone, the editor's PLAY (which has the focus) pressed by
    Space: the status's error line is spoken where the focus stays."""
    orca.mark()
    stop_sound(sound)
    send_keys("space")
    orca.hear("the editor's error", lambda line: "notification" in line.lower() and (
        "audio output lost" in line.lower() or "audio system" in line.lower()))


def error_line(orca, node, sound):
    """The program's sound server gone, the sample's preview in BROWSE played by Space: the
    error line is spoken where the focus stays."""
    stop_sound(sound)
    row = wait_for("the sample's row", in_main(node, "list item",
                                               lambda n: n.startswith(at.SAMPLE)))
    orca.mark()
    at.focus_element(row)
    send_keys("space")
    orca.hear("the preview's error", says("Cannot play"))


def explorer_error_line(orca, node, sound):
    """The backup browser from RESTORE's version step, its sample's Play pressed with no sound
    server: the details pane's error line is spoken where the focus stays."""
    stop_sound(sound)
    # RESTORE's wizard is on its review since restore_review.
    at.focus_window("Quillo")
    send_keys("ctrl+2")
    at.back_to_first_step(node)
    browse = at.to_version_step(node)
    focus(orca, browse)
    send_keys("Return")
    sheet = wait_for("the backup browser", lambda: at.window_of(
        node, lambda t: t == at.BROWSER_TITLE))
    at.focus_window(at.BROWSER_TITLE)
    wait_for("the focus in the backup's files", lambda: at.focused_row(sheet))
    # Each row is heard by its name and kind, not by the buttons it offers.
    orca.mark()
    start = orca.heard
    send_keys("Down")
    orca.hear("the Samples row", says("Samples, folder"))
    send_keys("Right")
    send_keys("Down")
    orca.hear("the sample's row", says(at.SAMPLE + ", "))
    rows = orca.lines()[start:orca.heard]
    if any("reveal in file manager" in line.lower() for line in rows):
        fail("Orca read the backup browser's rows by their buttons: %r" % rows)
    play = wait_for("the sample's Play in the details", lambda: at.Page(
        node, "backup browser", lambda t: t == at.BROWSER_TITLE).find(
            "push button", lambda n: n == "Play"))
    orca.mark()
    at.press(play)
    orca.hear("the details pane's error", says("notification", "Cannot play"))
    send_keys("Escape")
    wait_for("the backup browser to close", lambda: at.window_of(
        node, lambda t: t == at.BROWSER_TITLE) is None)
    # No window manager gives the main window the focus back.
    at.focus_window("Quillo")


OPENERS = ("xdg-open", "kfmclient", "gnome-open")


def path_without_openers(path, root):
    """`path` with each folder that holds a program the desktop opens folders with (as the
    program looks for one) stood in for by one of links to the rest of its programs."""
    folders = []
    for i, folder in enumerate(path.split(os.pathsep)):
        if not any(os.path.exists(os.path.join(folder, name)) for name in OPENERS):
            folders.append(folder)
            continue
        shadow = os.path.join(root, "path-%d" % i)
        os.makedirs(shadow)
        for name in os.listdir(folder):
            if name not in OPENERS:
                os.symlink(os.path.join(folder, name), os.path.join(shadow, name))
        folders.append(shadow)
    return os.pathsep.join(folders)


def explorer_reveal_failure(orca, node):
    """The backup browser from RESTORE's version step, Reveal in File Manager chosen from a row's
    menu (the Menu key) with no file manager on the program's bus and no opener on its PATH:
    the failure is told where the focus stays."""
    at.focus_window("Quillo")
    send_keys("ctrl+2")
    at.back_to_first_step(node)
    browse = at.to_version_step(node)
    focus(orca, browse)
    send_keys("Return")
    sheet = wait_for("the backup browser", lambda: at.window_of(
        node, lambda t: t == at.BROWSER_TITLE))
    at.focus_window(at.BROWSER_TITLE)
    row, _ = wait_for("the focus in the backup's files", lambda: at.focused_row(sheet))
    orca.mark()
    send_keys("Menu")
    orca.hear("the row's menu", says("Copy to"))
    send_keys("Down")
    orca.hear("the menu's reveal", says("Reveal in File Manager"))
    send_keys("Return")
    # The menu gives the keys back to the row as the failure is told: Orca may speak either
    # first, and the window stays until it has spoken both.
    orca.hear_each("the reveal's failure and the row back", [
        says("notification", "No file manager could open "), says(row)])
    send_keys("Escape")
    wait_for("the backup browser to close", lambda: at.window_of(
        node, lambda t: t == at.BROWSER_TITLE) is None)
    at.focus_window("Quillo")


def quit(session, orca, node, app):
    """Ctrl+Q: the question spoken as it opens, then Quit."""
    orca.mark()
    send_keys("ctrl+q")
    orca.hear("the quit question", says("before quitting"))
    button = wait_for("the quit question's Quit", lambda: at.Page(node, "quit").find(
        "push button", lambda n: n == "Quit"))

    def answer():
        try:
            at.press(button)
        except Exception:
            pass  # the program may end before it answers the press
    session.stop_app(app, answer)


if __name__ == "__main__":
    main()
