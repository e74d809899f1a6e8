#!/usr/bin/env python3
"""Reads the real program's accessibility tree as a screen reader does (AT-SPI over a private
session bus, on an X server of its own) and fails on elements a screen reader cannot read:
a focusable or actionable element without a name, a window without a title or role, and text
the screen shows (the card's names, its songs and folders) that is not in the tree.

Usage: accessibility_tree.py QUILLO_BINARY [--dump]
Run under xvfb-run; needs dbus-daemon, at-spi2-core and the Atspi introspection data."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60.0  # seconds any one wait may take: generous, as an event that comes ends it at once

CARD_LABEL = "GROOVEBOX"
CARD_UUID = "6BFF-9663"
SONG = "NIGHTDRIVE"
SONG_FOLDER = "LIVESET"
VERSION = "backup-2026-01-02-030405"

# Roles whose elements a person operates; each needs a name.
OPERATED = {
    "push button", "toggle button", "check box", "radio button", "page tab", "spin button",
    "slider", "combo box", "text", "entry", "password text", "menu item", "list item",
    "table cell", "link", "toggle", "dial", "scroll bar",
}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT):
    """probe() until it answers something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer:
            return answer
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


class Session:
    """A private session bus and the program on it, in a temporary home with a card."""

    def __init__(self, binary, root):
        self.root = root
        self.binary = binary
        self.processes = []
        self.env = dict(os.environ)
        for name in ("home", "config", "data", "state", "cache", "run", "backups", CARD_LABEL):
            os.makedirs(os.path.join(root, name), exist_ok=True)
        os.chmod(os.path.join(root, "run"), 0o700)
        self.env.update({
            "HOME": os.path.join(root, "home"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_STATE_HOME": os.path.join(root, "state"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(root, "run"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QUILLO_ALLOW_MULTIPLE_INSTANCES": "1",
            "QUILLO_VOLUMES_FILE": os.path.join(root, "volumes.json"),
            "ASAN_OPTIONS": "detect_leaks=0",
            "NO_AT_BRIDGE": "0",
        })
        self.env.pop("QUILLO_TEST_RUN", None)
        self.make_card()
        self.start_bus()

    def make_card(self):
        card = os.path.join(self.root, CARD_LABEL)
        for folder in ("System", "Songs/" + SONG_FOLDER, "Instruments", "Samples"):
            os.makedirs(os.path.join(card, folder), exist_ok=True)
        with open(os.path.join(card, "System", "STARTUP.m8s"), "wb") as f:
            f.write(b"M8VERSION" + bytes(64))
        with open(os.path.join(card, "Songs", SONG_FOLDER, SONG + ".m8s"), "wb") as f:
            f.write(b"M8VERSION" + bytes(64))
        with open(os.path.join(self.root, "volumes.json"), "w") as f:
            json.dump([{"mountPath": card, "device": "/dev/sdz1", "uuid": CARD_UUID,
                        "label": CARD_LABEL, "fileSystem": "msdos", "removable": True}], f)

    def start_bus(self):
        config = os.path.join(self.root, "bus.conf")
        socket = os.path.join(self.root, "bus")
        with open(config, "w") as f:
            f.write(
                '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                "<busconfig><type>session</type>"
                "<listen>unix:path=%s</listen><auth>EXTERNAL</auth>"
                "<standard_session_servicedirs/>"
                '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % socket)
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config],
                               env=self.env, start_new_session=True)
        self.processes.append(bus)
        wait_for("the session bus", lambda: os.path.exists(socket))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]

    def settings(self, values):
        folder = os.path.join(self.root, "config", "Quillo")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Quillo.conf"), "w") as f:
            f.write("[General]\n")
            for key, value in values.items():
                f.write("%s=%s\n" % (key, value))

    def start_app(self):
        app = subprocess.Popen([self.binary], env=self.env, start_new_session=True)
        self.processes.append(app)
        return app

    def stop_app(self, app):
        if app.poll() is None:
            app.terminate()
            try:
                app.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                # The bus takes the accessibility bus launcher it started with it.
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()


def main():
    binary = sys.argv[1]
    dump = "--dump" in sys.argv
    root = tempfile.mkdtemp(prefix="quillo-a11y-")
    session = Session(binary, root)
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        global Tree
        Tree = AtspiTree(Atspi)
        run(session, dump)
    finally:
        session.close()
        shutil.rmtree(root, ignore_errors=True)


class AtspiTree:
    def __init__(self, Atspi):
        self.Atspi = Atspi
        Atspi.init()

    def app(self, pid):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            try:
                if child is not None and child.get_process_id() == pid:
                    return child
            except Exception:
                pass
        return None

    def walk(self, node, depth=0, out=None):
        """Every showing element under `node`: (element, depth) pairs."""
        if out is None:
            out = []
        try:
            states = node.get_state_set()
        except Exception:
            return out
        if depth > 0 and not states.contains(self.Atspi.StateType.SHOWING):
            return out
        out.append((node, depth))
        try:
            count = node.get_child_count()
        except Exception:
            count = 0
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except Exception:
                child = None
            if child is not None:
                self.walk(child, depth + 1, out)
        return out


def describe(node):
    """(role, name, text) of an element; empty strings where it does not answer."""
    try:
        role = node.get_role_name()
    except Exception:
        role = "?"
    try:
        name = node.get_name() or ""
    except Exception:
        name = ""
    text = ""
    try:
        t = node.get_text_iface()
        if t is not None:
            text = t.get_text(0, t.get_character_count()) or ""
    except Exception:
        pass
    return role, name, text


def has_actions(node):
    try:
        action = node.get_action_iface()
        return action is not None and action.get_n_actions() > 0
    except Exception:
        return False


def action_names(node):
    try:
        action = node.get_action_iface()
        return [action.get_action_name(i) for i in range(action.get_n_actions())]
    except Exception:
        return []


def press(node):
    action = node.get_action_iface()
    names = action_names(node)
    for wanted in ("Press", "press", "Toggle", "toggle", "click", "activate", "SetFocus"):
        if wanted in names:
            action.do_action(names.index(wanted))
            return
    action.do_action(0)


def extents_of(node):
    try:
        box = node.get_extents(Tree.Atspi.CoordType.SCREEN)
        return box.width, box.height
    except Exception:
        return 0, 0


WINDOW_ROLES = {"frame", "dialog", "window", "alert"}
# Roles of elements that draw something and have nothing else to say than their words.
DRAWN = {"image", "filler", "panel", "unknown", "label", "static", "redundant object"}


class Page:
    """One look at the tree: what it shows and what a screen reader could not read."""

    def __init__(self, app_node, where):
        self.where = where
        self.nodes = Tree.walk(app_node)
        self.words = set()
        self.problems = []
        for node, depth in self.nodes:
            role, name, text = describe(node)
            for w in (name, text):
                if w:
                    self.words.add(w)
            try:
                states = node.get_state_set()
                focusable = states.contains(Tree.Atspi.StateType.FOCUSABLE)
                count = node.get_child_count()
            except Exception:
                continue
            label = name.strip() or text.strip()
            if depth == 1 and role not in WINDOW_ROLES:
                self.problems.append("a window reads as %r" % role)
            if depth == 1 and not label:
                self.problems.append("a %s without a title" % role)
            if (focusable or has_actions(node) or role in OPERATED) and not label \
                    and role not in ("scroll bar", "menu bar", "page tab list", "list", "table"):
                self.problems.append("a %s without a name (actions %s)"
                                     % (role, action_names(node)))
            if count == 0 and role in DRAWN and not label:
                w, h = extents_of(node)
                # Rules and gaps (a line or two thick) carry no words.
                if min(w, h) > 2:
                    self.problems.append("a nameless %s %dx%d" % (role, w, h))

    def contains(self, text):
        return any(text in w for w in self.words)

    def find(self, role, pattern):
        for node, _ in self.nodes:
            r, name, text = describe(node)
            if r == role and pattern(name or text):
                return node
        return None

    def all(self, role):
        return [node for node, _ in self.nodes if describe(node)[0] == role]

    def dump(self):
        for node, depth in self.nodes:
            role, name, text = describe(node)
            w, h = extents_of(node)
            print("  " * depth + "%s %r%s %dx%d %s" % (
                role, name, (" text=%r" % text) if text and text != name else "", w, h,
                action_names(node) if has_actions(node) else ""))


class Checker:
    def __init__(self, dump):
        self.dump = dump
        self.failures = []

    def look(self, app_node, where, wanted=()):
        """The tree as it is once it shows every text in `wanted`."""
        page = wait_for(where + " showing " + ", ".join(wanted),
                        lambda: self._page_with(app_node, where, wanted))
        if self.dump:
            print("==== " + where)
            page.dump()
        for problem in sorted(set(page.problems)):
            self.failures.append("%s: %s" % (where, problem))
        return page

    @staticmethod
    def _page_with(app_node, where, wanted):
        page = Page(app_node, where)
        return page if all(page.contains(w) for w in wanted) else None


def enabled(node):
    try:
        return node.get_state_set().contains(Tree.Atspi.StateType.ENABLED)
    except Exception:
        return False


def step_of(page):
    """The wizard's "STEP n / m" text; None where it shows none."""
    return next((w for w in page.words if w.startswith("STEP ") and "/" in w), None)


def last_step(where):
    """Whether the "STEP n / m" text `where` is the wizard's last step."""
    if where is None:
        return False
    number, _, total = where[len("STEP "):].partition("/")
    return number.strip() == total.strip()


def walk_restore(checker, node, tabs):
    """Through the restore wizard's steps with the card chosen, as far as Next leads."""
    restore = next((t for t in tabs if t.lower() == "restore"), None)
    if restore is None:
        fail("no RESTORE tab among %s" % tabs)
    press(Page(node, restore).find("page tab", lambda n: n == restore))

    def choices():
        """The step's page, the card, set or version to pick on it and an enabled Next."""
        page = Page(node, "restore")
        pick = next((b for b in page.all("push button") if enabled(b) and any(
            w in describe(b)[1] for w in (CARD_LABEL, VERSION))), None)
        onward = page.find("push button", lambda n: n.strip().lower().startswith("next"))
        return page, pick, onward if onward is not None and enabled(onward) else None

    seen = set()
    for step in range(8):
        # A step loads its list after it shows; the last step offers neither.
        def offered():
            page, pick, onward = choices()
            done = pick is not None or onward is not None or last_step(step_of(page))
            return (page, pick, onward) if done else None
        page, pick, onward = wait_for("restore step %d to offer a choice" % (step + 1), offered)
        where = step_of(page)
        page = checker.look(node, "restore step %d" % (step + 1))
        seen |= page.words
        if page.find("radio button", lambda n: n == "Single Songs") is None and \
                page.find("radio button", lambda n: n == "Folders") is not None:
            seen |= open_songs(checker, node, step + 1).words
            page, _, onward = choices()
        if pick is not None:
            # Picking moves the wizard on by itself or lets Next go on.
            try:
                press(pick)
            except Exception:
                continue  # the list was built anew under the press: look again
            wait_for("the press on %r to take effect" % describe(pick)[1],
                     lambda: step_of(choices()[0]) != where or choices()[2] is not None)
            page, _, onward = choices()
            if step_of(page) != where:
                continue
        if onward is None:
            break
        press(onward)
        wait_for("the next restore step", lambda: step_of(Page(node, "restore")) != where)
    # An M8 version lists its songs by name alone: the song's folder is not on the screen there.
    if not any(SONG in w for w in seen):
        checker.failures.append("restore: %r is shown but not in the tree" % SONG)


def open_songs(checker, node, step):
    """On the selection step: folders mode, every folder off, Songs opened in single songs; the
    page once it lists the song."""
    def pressed(role, name):
        def press_when_enabled():
            found = Page(node, "restore").find(role, lambda n: n == name)
            if found is None or not enabled(found):
                return False
            try:
                press(found)
            except Exception:
                return False  # built anew under the press: look again
            return True
        wait_for("an enabled %s %r to press" % (role, name), press_when_enabled)

    pressed("radio button", "Folders")
    pressed("push button", "None")
    pressed("push button", "Songs")
    pressed("radio button", "Single Songs")
    return checker.look(node, "restore step %d, single songs" % step, [SONG])


def menu_item(node, pattern):
    """A menu item under the menu bar, shown or not (menus are closed)."""
    def search(element, depth):
        role, name, text = describe(element)
        if role == "menu item" and pattern(name):
            return element
        if depth > 8:
            return None
        try:
            count = element.get_child_count()
        except Exception:
            return None
        for i in range(count):
            child = element.get_child_at_index(i)
            found = search(child, depth + 1) if child is not None else None
            if found is not None:
                return found
        return None
    bar = Page(node, "menu").find("menu bar", lambda n: True)
    return search(bar, 0) if bar is not None else None


def open_settings(checker, node):
    item = menu_item(node, lambda n: n.lower().startswith("settings"))
    if item is None:
        fail("no Settings menu item")
    press(item)
    wait_for("the settings window", lambda: any(
        describe(node.get_child_at_index(i))[1].endswith("Settings")
        for i in range(node.get_child_count())))
    checker.look(node, "settings")


# ---- BROWSE with a version open, the pending-edits panel and sheet: lists a screen reader follows

LISTS = {"list", "table", "tree", "tree table"}
ROWS = {"list item", "table cell", "tree item"}
PENDING_TARGET = "/Samples/kick0.wav"
# X key symbols the keyboard steps use.
KEYS = {"Return": 0xff0d, "Down": 0xff54, "End": 0xff57}


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except Exception:
        return False


def list_problems(nodes, checked=None):
    """What a screen reader could not follow in the showing lists, tables and trees among
    `nodes` ((element, depth) pairs) once a row is chosen in each: a list without a name, or
    none of its rows selected. Lists named in `checked` choose by their boxes instead: that many
    of their rows must read as checked."""
    S = Tree.Atspi.StateType
    checked = checked or {}
    problems = []
    for node, _ in nodes:
        role, name, _ = describe(node)
        if role not in LISTS:
            continue
        rows = []
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None and describe(child)[0] in ROWS and has_state(child, S.SHOWING):
                rows.append(child)
        if not rows:
            continue
        if not name.strip():
            problems.append("a %s without a name" % role)
        if name in checked:
            count = sum(1 for row in rows if has_state(row, S.CHECKED))
            if count != checked[name]:
                problems.append("the %s %r reads %d rows as checked, not %d"
                                % (role, name, count, checked[name]))
        elif not any(has_state(row, S.SELECTED) for row in rows):
            problems.append("the %s %r reads no row as selected" % (role, name))
    return problems


def check_lists(checker, where, nodes_of, checked=None):
    """list_problems() once the lists have settled (a row's state follows its choice), else
    what is still wrong."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        problems = list_problems(nodes_of(), checked)
        if not problems or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    checker.failures.extend("%s: %s" % (where, problem) for problem in problems)


def key(name):
    """One key press and release, as the keyboard sends it to the focused window."""
    Tree.Atspi.generate_keyboard_event(KEYS[name], None, Tree.Atspi.KeySynthType.PRESSRELEASE
                                       | Tree.Atspi.KeySynthType.SYM)


def selected_row(node, list_name):
    """The name of the row the list `list_name` reads as selected; None without one."""
    page = Page(node, list_name)
    for element, _ in page.nodes:
        if describe(element)[0] in LISTS and describe(element)[1] == list_name:
            for i in range(element.get_child_count()):
                row = element.get_child_at_index(i)
                if row is not None and has_state(row, Tree.Atspi.StateType.SELECTED):
                    return describe(row)[1]
    return None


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


def press_row(node, pattern, where):
    """Presses the showing list item whose name `pattern` accepts, once it shows."""
    def pressed():
        row = Page(node, where).find("list item", pattern)
        if row is None:
            return False
        try:
            press(row)
        except Exception:
            return False  # the rows were built anew under the press: look again
        return True
    wait_for("a row to press in " + where, pressed)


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
        # The sidebar has the keys: Return hands them to the list, End takes the last row
        # (System), Return enters it, Down steps to its file.
        key("Return")
        wait_for("the list to take the keys", lambda: selected_row(node, "Files"))
        key("End")
        wait_for("End to reach System", lambda: (selected_row(node, "Files") or "")
                 .startswith("System"))
        key("Return")
        checker.look(node, "browse, a folder entered", ["STARTUP.m8s"])
        key("Down")
        wait_for("Down to reach STARTUP.m8s", lambda: (selected_row(node, "Files") or "")
                 .startswith("STARTUP.m8s"))
        check_lists(checker, "browse, a folder entered", lambda: Tree.walk(node))

        press_row(node, lambda n: n.startswith("PENDING"), "browse")
        checker.look(node, "browse, pending edits", [PENDING_TARGET, "kick0.wav"])
        check_lists(checker, "browse, pending edits", lambda: Tree.walk(node))

        # The sheet that applies them, from the RESTORE tab's pending block.
        press(Page(node, "restore").find("page tab", lambda n: n.lower() == "restore"))
        apply = wait_for("APPLY…", lambda: Page(node, "restore").find(
            "push button", lambda n: n.startswith("APPLY")))
        press(apply)
        sheet = wait_for("the pending-edits sheet", lambda: next(
            (child for child in (node.get_child_at_index(i)
                                 for i in range(node.get_child_count()))
             if child is not None and describe(child)[0] == "dialog"), None))
        page = checker.look(node, "pending-edits sheet", [PENDING_TARGET, "SELECTED OF"])
        counts = next(w for w in page.words if " SELECTED OF " in w)
        check_lists(checker, "pending-edits sheet", lambda: Tree.walk(sheet),
                    {"Staged edits": int(counts.split()[0])})
    finally:
        session.stop_app(app)


def run(session, dump):
    checker = Checker(dump)

    # First start: the setup screen.
    session.settings({})
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        checker.look(node, "setup", ["Set up Quillo"])
    finally:
        session.stop_app(app)

    # Set up, with a backup of the card.
    backups = os.path.join(session.root, "backups")
    version = os.path.join(backups, CARD_LABEL + "_" + CARD_UUID[-8:], VERSION)
    shutil.copytree(os.path.join(session.root, CARD_LABEL), version, symlinks=True)
    os.symlink(os.path.basename(version), os.path.join(os.path.dirname(version), "latest"))
    session.settings({"onboardingCompleted": "true", "backupBaseDirPath": backups})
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
        walk_restore(checker, node, tabs)
        open_settings(checker, node)
    finally:
        session.stop_app(app)
    walk_browse(checker, session, version)

    if checker.failures:
        fail("%d elements a screen reader cannot read:\n  " % len(checker.failures)
             + "\n  ".join(checker.failures))
    print("ok")


if __name__ == "__main__":
    main()
