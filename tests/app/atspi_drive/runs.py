"""The two runs: the full drive and the short one for the build users run."""

import json
import os
import shutil
import sys
import tempfile

from .session import (CARD_LABEL, CARD_UUID, SID_TUNE, SONG, SONG_FOLDER, Session, VERSION,
                      fail, ini_string, wait_for, write_tone_tune, write_wav)
from .tree import Checker, Page, Tree, describe, press
from .keys import ValueWatch, focus_window, send_keys
from .rounds import focus_per_key, tab_round
from .backup import backup_by_keys, held_rsync, label_edit_by_keys, run_backup
from .restore import back_to_first_step, walk_backup_browser, walk_restore
from .browse import (restore_song_from_preview, sid_voice_off_by_keys, sidebar_rows_by_keys,
                     walk_browse, walk_browse_keyboard)
from .editor import MIDI_MAPPINGS, open_add_to_set, open_editor, play_in_editor
from .settings import hear_a_new_accent, open_settings, walk_appearance_and_notices
from .windows import walk_windows, windows_not_opened
from .setup import walk_setup
from .menus import menus_stay_whole, quit_cancelled_by_keys, quit_from_keyboard


def main():
    binary = sys.argv[1]
    user_build = "--user-build" in sys.argv
    root = tempfile.mkdtemp(prefix="quillo-a11y-")
    session = Session(binary, root)
    lv2 = next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--lv2-path=")), None)
    if lv2:
        # The test plug-ins first, as the C++ tests put them.
        session.env["LV2_PATH"] = os.path.abspath(lv2) + ":/usr/lib/lv2"
    try:
        session.start()
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        Tree.start(Atspi)
        checker = Checker("--dump" in sys.argv)
        try:
            (run_user_build if user_build else run)(session, checker)
        except SystemExit:
            # A step that could not go on: what was found before it.
            if checker.failures and not checker.reported:
                print("Found before that:\n  " + "\n  ".join(checker.failures), file=sys.stderr)
            raise
    finally:
        session.close()
        shutil.rmtree(root, ignore_errors=True)


def run(session, checker):
    Tree.values = ValueWatch(Tree.Atspi)

    # First start: the setup screen.
    session.settings({})
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        checker.look(node, "setup", ["Set up Quillo"])
        walk_setup(checker, node)
    finally:
        session.stop_app(app)

    # Set up, with a backup of the card.
    backups = os.path.join(session.root, "backups")
    version = os.path.join(backups, CARD_LABEL + "_" + CARD_UUID[-8:], VERSION)
    shutil.copytree(os.path.join(session.root, CARD_LABEL), version, symlinks=True)
    os.symlink(os.path.basename(version), os.path.join(os.path.dirname(version), "latest"))
    rsync, hold = held_rsync(session.root)
    session.settings({"onboardingCompleted": "true", "backupBaseDirPath": backups,
                      "midiMappings": ini_string(json.dumps(MIDI_MAPPINGS)),
                      "rsyncPath": rsync})
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        page = checker.look(node, "backup", [CARD_LABEL, CARD_UUID[-8:]])
        tabs = [describe(t)[1] for t in page.all("page tab")]
        if len(tabs) < 2:
            fail("no tabs in the main window")
        for tab in tabs:
            press(Page(node, tab).find("page tab", lambda n: n == tab))
            checker.look(node, tab, [tab])
            tab_round(checker, node, "Quillo", tab)
        walk_backup_browser(checker, node, full=True)
        back_to_first_step(node)
        walk_windows(checker, node, "main window")
        walk_restore(checker, node, tabs)
        walk_windows(checker, node, "main window, the editor", checker, tabs[0])
        open_settings(checker, node)
        walk_appearance_and_notices(checker, node)
        hear_a_new_accent(checker, node)
        # Samples new on the card, so that the two versions compared differ by rows to walk.
        for name in ("SNARE.wav", "CLAP.wav"):
            write_wav(os.path.join(session.root, CARD_LABEL, "Samples", name))
        run_backup(checker, node, os.path.dirname(version),
                   os.path.join(session.root, CARD_LABEL))
        walk_windows(checker, node, "main window, two versions")
        backup_by_keys(checker, node, os.path.dirname(version), hold)
        label_edit_by_keys(checker, node)
    finally:
        session.stop_app(app)
    # Nothing here ejects the card: Ctrl+E typed in the note's field must not have.
    with open(session.logs[app.pid], errors="replace") as f:
        ejected = [line.strip() for line in f if "Eject of" in line]
    if ejected:
        checker.failures.append("the backup note: an eject ran, with the card in and Ctrl+E "
                                "typed in the note's field: %s" % ejected[0])
    walk_browse(checker, session, version)
    walk_browse_keyboard(checker, session, version)
    for where in windows_not_opened():
        checker.failures.append("%s: never opened (no stage of the walk names it)" % where)

    checker.reported = True
    if checker.failures:
        fail("%d elements a screen reader cannot read:\n  " % len(checker.failures)
             + "\n  ".join(checker.failures))
    print("ok")


def sidebar_and_confirmation_by_keys(checker, node):
    """BROWSE's sidebar with its set open and a version row current, left for BACKUP and come
    back to, then BACKUP's confirmation asked for and cancelled by Escape: one focus event per
    key, back on the version row, on Confirm, and on Run Backup again."""
    focus_window("Quillo")
    where = "BROWSE's sidebar and BACKUP's confirmation"
    landed = focus_per_key(checker, where, [
        (["ctrl+3"], lambda role, name: role == "list item"),
        (["Tab"], lambda role, name: name == "New Set…"),
        (["Tab"], lambda role, name: role == "push button"),
    ])
    if len(landed) < 3:
        return
    header = landed[2]
    expanded = lambda: header.get_state_set().contains(Tree.Atspi.StateType.EXPANDED)
    opened = not expanded()
    if opened:
        send_keys("Return")
        wait_for("the set open", expanded)
    set_name = describe(header)[1]
    landed = focus_per_key(checker, where, [
        (["shift+Tab"], lambda role, name: name == "New Set…"),
        (["shift+Tab"], lambda role, name: role == "list item"),
    ])
    steps = [(["shift+Tab"], lambda role, name: role == "list item")]
    if len(landed) == 2 and describe(landed[1])[1] == set_name:
        # No version chosen yet: the list reads the set's header; Down steps onto its rows.
        steps.append((["Down"], lambda role, name: role == "list item" and name != set_name))
    version_row = lambda role, name: role == "list item" and name != set_name
    focus_per_key(checker, where, [
        (["Tab"], lambda role, name: name == "New Set…"),
    ] + steps + [
        (["ctrl+1"], lambda role, name: name.startswith(CARD_LABEL)),
        (["ctrl+3"], version_row),
        (["ctrl+1"], lambda role, name: name.startswith(CARD_LABEL)),
        (["Tab"], lambda role, name: name == "Edit label"),
        (["Tab"], lambda role, name: name in ("Run Backup", "Start Backup")),
        (["Return"], lambda role, name: name == "Confirm"),
        (["Escape"], lambda role, name: name in ("Run Backup", "Start Backup")),
    ])
    if opened:
        # BROWSE as it was found; the sets were read again meanwhile, its header made anew.
        def header_now():
            return Page(node, "browse").find("push button", lambda n: n == set_name)
        send_keys("ctrl+3")
        press(wait_for("the set's header", header_now))
        wait_for("the set closed", lambda: not header_now().get_state_set().contains(
            Tree.Atspi.StateType.EXPANDED))


def run_user_build(session, checker):
    """The short path: a backup of the card and its outcome, a restore of the version it
    wrote onto the card (a song taken off the card comes back), a song changed on the card put
    back from BROWSE's song preview, the card's SID tune played in its preview with a voice
    turned off by keys, the card's sample played in the sample editor, a menu
    opened and closed by keys, and a quit as a user quits, from the editor's ADD TO SET list (the
    question cancelled there first)."""
    session.start_sound()
    backup_set = os.path.join(session.root, "backups", CARD_LABEL + "_" + CARD_UUID[-8:])
    song = os.path.join(session.root, CARD_LABEL, "Songs", SONG_FOLDER, SONG + ".m8s")
    # A SID tune on the card, backed up with the rest, for BROWSE's preview to play.
    write_tone_tune(os.path.join(session.root, CARD_LABEL, "Samples", SID_TUNE))
    session.settings({"onboardingCompleted": "true",
                      "backupBaseDirPath": os.path.dirname(backup_set)})
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        page = checker.look(node, "backup", [CARD_LABEL, CARD_UUID[-8:]])
        tabs = [describe(t)[1] for t in page.all("page tab")]
        focus_window("Quillo")
        focus_per_key(checker, "the keys between tabs and in the card's label", [
            (["ctrl+2"], lambda role, name: True),
            (["ctrl+3"], lambda role, name: role == "list item"),
            (["Tab"], lambda role, name: name == "New Set…"),
            (["ctrl+1"], lambda role, name: name.startswith(CARD_LABEL)),
            (["Tab"], lambda role, name: name == "Edit label"),
            (["Return"], lambda role, name: name == "Card name"),
            (["Escape"], lambda role, name: name == "Edit label"),
            (["Tab"], lambda role, name: role == "push button"),
        ])
        version = run_backup(checker, node, backup_set)
        sidebar_and_confirmation_by_keys(checker, node)
        sidebar_rows_by_keys(checker, session, node)
        with open(song, "rb") as f:
            kept = f.read()
        os.remove(song)
        walk_restore(checker, node, tabs, version)
        if not os.path.exists(song):
            fail("the restore did not bring back %s" % song)
        with open(song, "rb") as f:
            if f.read() != kept:
                fail("the restore brought back %s with other contents" % song)
        restore_song_from_preview(
            checker, node, song, os.path.join(backup_set, version, os.path.relpath(
                song, os.path.join(session.root, CARD_LABEL))))
        sid_voice_off_by_keys(checker, node)
        walk_backup_browser(checker, node)
        editor = open_editor(checker, node)
        play_in_editor(node)
        menus_stay_whole(node)
        add = open_add_to_set(node, describe(editor)[1])
        quit_cancelled_by_keys(checker, node, "ADD TO SET", add, "editor, ADD TO SET's list")
        open_add_to_set(node, describe(editor)[1])
        quit_from_keyboard(session, app, node, "ADD TO SET")
    finally:
        session.stop_app(app)

    checker.reported = True
    if checker.failures:
        fail("%d elements a screen reader cannot read:\n  " % len(checker.failures)
             + "\n  ".join(checker.failures))
    print("ok")
