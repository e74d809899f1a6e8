#!/usr/bin/env python3
"""Reads the real program's accessibility tree as a screen reader does (AT-SPI over a private
session bus, on an X server of its own) and fails on elements a screen reader cannot read:
a focusable or actionable element without a name, a window without a title or role, and text
the screen shows (the card's names, its songs and folders) that is not in the tree.

It also opens the sample editor on the card's sample from BROWSE, with an in-tree test plug-in
(from the bundle folder --lv2-path names) inserted, and reads each of its pages, the plug-in
browser, the generic plug-in window and the MIDI window with learned mappings opened; on the
editor's pages and the MIDI window it presses Tab round the window and fails on a control a
keyboard could operate that Tab never reaches. On the editor's TRIM page and the restore wizard's
folder step it fails where Tab goes against the screen (up, or left on the same row).

It first goes through the setup a first start shows, by keys as a new user does (Tab to Next,
Return): each step must show with the focus on its first stop, which reads the step, and keep it
there until a key moves it; Tab goes round each step, the folder chooser opened by Return must
take the focus and give it back as it closes, and Finish must show the main window with the focus
on a named stop in it.

On every page it reads it moves each control with a value (sliders, dials, spin boxes, scroll
bars) a step and back as a screen reader does, and hears a knob of the editor tell its new
value when it moves. At the end it runs a backup of the card, so the change events a screen
reader hears are sent, and reads its confirmation and outcome. It fails at once when the
program ends by itself (a failed assertion of a debug build, a sanitizer's report) and when it
does not stop cleanly.

With --user-build it takes a short path meant for the build users run (no test plug-ins): a
backup of the card and its outcome, a restore of that version onto the card through the wizard to
its done step (a song taken off the card must come back), a song changed on the card put back from
BROWSE's song preview by keys (its question must open on Cancel; the card's song must be the
backup's again and the preview must read the outcome where it shows), the sample played in the
sample editor into a sound server of its own (PulseAudio), a menu opened by F10 and closed by
Escape (its items must stay), then Ctrl+Q from the editor's ADD TO SET list and Quit; the program
must end by itself with exit status 0.

Every run of the program fails on a warning of Qt's in its output, but for the ones the C++
tests allow (tests/support/AllowedQtWarnings.inc).

Usage: accessibility_tree.py QUILLO_BINARY [--dump] [--lv2-path=FOLDER] [--user-build]
Starts an X server of its own (Xvfb); needs dbus-daemon, at-spi2-core, xdotool and the Atspi
introspection data."""

import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xvfb_display  # noqa: E402

TIMEOUT = 60.0  # seconds any one wait may take: generous, as an event that comes ends it at once

CARD_LABEL = "GROOVEBOX"
CARD_UUID = "6BFF-9663"
SONG = "NIGHTDRIVE"
SONG_FOLDER = "LIVESET"
VERSION = "backup-2026-01-02-030405"
SAMPLE = "KICK.wav"

READER_EVENTS = (
    "object:value-changed", "object:property-change:accessible-value",
    "object:property-change:accessible-name", "object:property-change:accessible-description",
    "object:text-changed", "object:state-changed", "object:selection-changed",
)

# Roles whose elements a person operates; each needs a name.
OPERATED = {
    "push button", "toggle button", "check box", "radio button", "page tab", "spin button",
    "slider", "combo box", "text", "entry", "password text", "menu item", "list item",
    "table cell", "link", "toggle", "dial", "scroll bar",
}


# How the program's messages read in its log: the type and category first, so that Qt's own
# warnings can be told apart from the program's.
MESSAGE_PATTERN = "%{type} %{category}: %{message}"


def allowed_qt_warnings():
    """The starts of the Qt warnings the tests allow: their one list, shared with the C++ tests."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                        "AllowedQtWarnings.inc")
    with open(path) as f:
        return [re.match(r'QUILLO_ALLOWED_QT_WARNING\("((?:[^"\\]|\\.)*)"', line).group(1)
                for line in f if line.startswith("QUILLO_ALLOWED_QT_WARNING(")]


def qt_warnings(path):
    """The warnings and critical messages of Qt's own (its qt.* categories and the default one)
    in a program's log, less the allowed ones."""
    allowed = allowed_qt_warnings()
    found = []
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"(warning|critical) (default|qt\.[\w.]*): (.*)", line.rstrip("\n"))
            if m and not any(m.group(3).startswith(start) for start in allowed):
                found.append(m.group(2) + ": " + m.group(3))
    return found


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


# The programs started and not yet stopped, each with the file its stderr goes to.
RUNNING = []


def ending(code):
    """How a process with exit status `code` ended, in words."""
    if code < 0:
        try:
            return "killed by " + signal.Signals(-code).name
        except ValueError:
            return "killed by signal %d" % -code
    return "exit status %d" % code


def show_log(path):
    """Copies what the program wrote to stderr onto ours."""
    with open(path, errors="replace") as f:
        sys.stderr.write(f.read())
    sys.stderr.flush()


def check_running(what=None):
    """Fails at once when a started program has ended by itself (an assertion, a crash); `what`
    names the event awaited then."""
    for app, log in list(RUNNING):
        if app.poll() is not None:
            RUNNING.remove((app, log))
            show_log(log)
            fail("the program ended by itself (%s)%s" % (
                ending(app.returncode), " while waiting for " + what if what else ""))


def wait_for(what, probe, timeout=TIMEOUT):
    """probe() until it answers something true; fails after `timeout` seconds, or at once when
    the program ends."""
    deadline = time.monotonic() + timeout
    while True:
        check_running(what)
        answer = probe()
        if answer:
            return answer
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


class Session:
    """An X server, a private session bus and the program on them, in a temporary home with a
    card."""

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
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
            "NO_AT_BRIDGE": "0",
            "QT_MESSAGE_PATTERN": MESSAGE_PATTERN,
        })
        self.env.pop("QUILLO_TEST_RUN", None)
        # Qt's own dialogs (a folder chooser among the program's windows), whatever desktop the
        # drive runs from.
        for name in ("QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
            self.env.pop(name, None)
        self.make_card()

    def start(self):
        """The X server and the bus; close() stops what started."""
        self.start_display()
        self.start_bus()

    def make_card(self):
        card = os.path.join(self.root, CARD_LABEL)
        for folder in ("System", "Songs/" + SONG_FOLDER, "Instruments", "Samples"):
            os.makedirs(os.path.join(card, folder), exist_ok=True)
        with open(os.path.join(card, "System", "STARTUP.m8s"), "wb") as f:
            f.write(b"M8VERSION" + bytes(64))
        with open(os.path.join(card, "Songs", SONG_FOLDER, SONG + ".m8s"), "wb") as f:
            f.write(b"M8VERSION" + bytes(64))
        write_wav(os.path.join(card, "Samples", SAMPLE))
        with open(os.path.join(self.root, "volumes.json"), "w") as f:
            json.dump([{"mountPath": card, "device": "/dev/sdz1", "uuid": CARD_UUID,
                        "label": CARD_LABEL, "fileSystem": "msdos", "removable": True}], f)

    def start_display(self):
        """An X server of its own; DISPLAY names it from here on."""
        self.env.pop("XAUTHORITY", None)
        os.environ.pop("XAUTHORITY", None)
        try:
            server, display = xvfb_display.start()
        except RuntimeError as error:
            fail(str(error))
        self.processes.append(server)
        os.environ["DISPLAY"] = self.env["DISPLAY"] = display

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

    def start_sound(self, folder="pulse"):
        """A sound server of its own (PulseAudio, a null sink, its socket in `folder`) the
        program plays into; its process."""
        run = os.path.join(self.root, folder)
        os.makedirs(run, mode=0o700, exist_ok=True)
        socket = os.path.join(run, "native")
        env = dict(self.env, XDG_RUNTIME_DIR=run)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-level=error",
             "-L", "module-null-sink sink_name=quillo_drive rate=48000 channels=2",
             "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket],
            env=env, stdout=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(server)
        wait_for("the sound server", lambda: server.poll() is not None or os.path.exists(socket))
        if server.poll() is not None:
            fail("the sound server did not start (%s)" % ending(server.returncode))
        self.env["PULSE_SERVER"] = "unix:" + socket
        return server

    def settings(self, values):
        folder = os.path.join(self.root, "config", "Quillo")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Quillo.conf"), "w") as f:
            f.write("[General]\n")
            for key, value in values.items():
                f.write("%s=%s\n" % (key, value))

    def start_app(self):
        log = os.path.join(self.root, "app-%d.log" % len(self.processes))
        with open(log, "wb") as f:
            app = subprocess.Popen([self.binary], env=self.env, start_new_session=True, stderr=f)
        self.processes.append(app)
        RUNNING.append((app, log))
        return app

    def stop_app(self, app, quit=None):
        """Stops the program as the desktop does (SIGTERM), or by `quit()`, a user's last step
        of quitting, after which it must end by itself with exit status 0; fails when it had
        ended by itself or does not end cleanly."""
        check_running()
        log = next((log for a, log in RUNNING if a is app), None)
        if log is None:
            return  # stopped, or reported as ended, already
        RUNNING.remove((app, log))
        if quit is None:
            app.terminate()
        else:
            quit()
        try:
            app.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        show_log(log)
        if app.returncode not in ((0,) if quit else (0, -signal.SIGTERM)):
            fail("the program did not stop cleanly (%s)" % ending(app.returncode))
        warned = qt_warnings(log)
        if warned:
            fail("Qt warned %d times in the program's output:\n  " % len(warned)
                 + "\n  ".join(warned))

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


def write_wav(path, seconds=0.5, rate=44100):
    """A short 16-bit mono tone, decaying like a drum hit."""
    frames = int(seconds * rate)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(b"".join(
            struct.pack("<h", int(20000 * math.exp(-6.0 * i / frames)
                                  * math.sin(2 * math.pi * 110 * i / rate)))
            for i in range(frames)))


def main():
    binary = sys.argv[1]
    dump = "--dump" in sys.argv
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
        global Tree
        Tree = AtspiTree(Atspi)
        (run_user_build if user_build else run)(session, dump)
    finally:
        session.close()
        shutil.rmtree(root, ignore_errors=True)


class AtspiTree:
    def __init__(self, Atspi):
        self.Atspi = Atspi
        Atspi.init()
        # A call the app has not answered fails after 0.8 s unless told otherwise: a busy machine
        # keeps a sanitizer build's GUI thread from answering that soon, which is not a fault.
        Atspi.set_timeout(int(TIMEOUT * 1000), int(TIMEOUT * 1000))
        self.focus = FocusWatch(Atspi)
        # The changes a screen reader listens for: the program sends each kind only once someone
        # listens, and warns of one it cannot send.
        self.reader = Atspi.EventListener.new(lambda event: None)
        for kind in READER_EVENTS:
            self.reader.register(kind)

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


def windows_titled(nodes, only):
    """The (element, depth) pairs of `nodes` (a walk from the program) that lie in a window
    whose title passes `only`; the program itself stays."""
    kept = []
    keep = False
    for element, depth in nodes:
        if depth == 1:
            keep = only(describe(element)[1])
        if depth == 0 or keep:
            kept.append((element, depth))
    return kept


class Page:
    """One look at the tree: what it shows and what a screen reader could not read."""

    def __init__(self, app_node, where, only=None):
        """`only`: a test on window titles; the windows that fail it are left out."""
        self.where = where
        self.nodes = Tree.walk(app_node)
        if only is not None:
            self.nodes = windows_titled(self.nodes, only)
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

    def find_any(self, roles, pattern):
        for node, _ in self.nodes:
            r, name, text = describe(node)
            if r in roles and pattern(name or text):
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

    def look(self, app_node, where, wanted=(), only=None, move=True):
        """visit(), recording what a screen reader could not read."""
        page = self.visit(app_node, where, wanted, only, move)
        for problem in sorted(set(page.problems)):
            self.failures.append("%s: %s" % (where, problem))
        return page

    def visit(self, app_node, where, wanted=(), only=None, move=True):
        """The tree as it is once it shows every text in `wanted` (of the windows whose titles
        pass `only`); then (`move`) each of its controls with a value moved and moved back."""
        page = wait_for(where + " showing " + ", ".join(wanted),
                        lambda: self._page_with(app_node, where, wanted, only))
        if self.dump:
            print("==== " + where)
            page.dump()
        if move:
            move_values(self, page)
        return page

    @staticmethod
    def _page_with(app_node, where, wanted, only=None):
        page = Page(app_node, where, only)
        return page if all(page.contains(w) for w in wanted) else None


# Roles of the controls whose value a person moves.
MOVABLE = {"slider", "dial", "spin button", "scroll bar"}


def value_of(element):
    """The value an element reads; None without one."""
    try:
        value = element.get_value_iface()
        return value.get_current_value() if value is not None else None
    except Exception:
        return None


def settles(probe):
    """Whether probe() answers true within TIMEOUT (a control that does not move never does)."""
    deadline = time.monotonic() + TIMEOUT
    while not probe():
        check_running()
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def move_values(checker, page):
    """Moves each enabled control with a value on `page` a step and back, as a screen reader
    moves it: by its Increase and Decrease actions where it offers them, else by setting the
    value. Records a control with a range that does not move."""
    moved = 0
    for element, _ in page.nodes:
        role, name, _ = describe(element)
        if role not in MOVABLE or not enabled(element):
            continue
        try:
            if value_of(element) is not None:
                moved += move_in_range(checker, page.where, element)
            else:
                moved += step_and_back(element)
        except Exception as error:
            # A control built anew under the move is gone, not stuck.
            if describe(element)[0] == role:
                checker.failures.append("%s: moving the %s %r failed: %s"
                                        % (page.where, role, name, error))
    if checker.dump:
        print("==== %s: moved %d values" % (page.where, moved))


def act(element, action):
    """Does `action` if the element offers it; whether it did."""
    names = action_names(element)
    if action not in names:
        return False
    element.get_action_iface().do_action(names.index(action))
    return True


def move_in_range(checker, where, element):
    """A control with a numeric value: a step up (down at its top end) and back, each waited
    for; 1 when it moved, else 0 (a control that does not move is recorded)."""
    role, name, _ = describe(element)
    value = element.get_value_iface()
    low, high = value.get_minimum_value(), value.get_maximum_value()
    start = value.get_current_value()
    if high <= low:
        return 0  # nothing to move (a scroll bar with nothing to scroll)
    step = value.get_minimum_increment() or (high - low) / 10
    up = start < high
    what = "%s: the %s %r" % (where, role, name)
    if not act(element, "Increase" if up else "Decrease"):
        value.set_current_value(min(start + step, high) if up else max(start - step, low))
    if not settles(lambda: value_of(element) != start):
        checker.failures.append("%s does not move from %g" % (what, start))
        return 0
    moved = value_of(element)
    if moved is None:
        return 0  # built anew under the move
    if not act(element, "Decrease" if up else "Increase"):
        value.set_current_value(start)
    if not settles(lambda: value_of(element) != moved):
        checker.failures.append("%s does not move back from %g" % (what, moved))
    return 1


def step_and_back(element):
    """A control that reads its value as text alone: Increase and Decrease, or at its top end
    Decrease and Increase (a step the text does not show counts as a move); 1 when it offers
    them, else 0. The reading follows the action at once: the action answers once done."""
    start = describe(element)[2]
    if not act(element, "Increase"):
        return 0
    if describe(element)[2] != start:
        act(element, "Decrease")
    elif act(element, "Decrease") and describe(element)[2] != start:
        act(element, "Increase")
    return 1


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


def walk_restore(checker, node, tabs, run_version=None):
    """Through the restore wizard's steps with the card chosen, as far as Next leads. With
    `run_version` (a version's folder name): that version chosen, the whole backup restored
    onto the card by Start Restore, and the done step read and closed."""
    version = run_version or VERSION
    restore = next((t for t in tabs if t.lower() == "restore"), None)
    if restore is None:
        fail("no RESTORE tab among %s" % tabs)
    press(Page(node, restore).find("page tab", lambda n: n == restore))

    def choices():
        """The step's page, the card, set or version to pick on it and an enabled Next."""
        page = Page(node, "restore")
        pick = next((b for b in page.all("push button") if enabled(b) and any(
            w in describe(b)[1] for w in (CARD_LABEL, version))), None)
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
        if run_version is None:
            tab_round(checker, node, "Quillo", "restore step %d" % (step + 1))
        if run_version is None and \
                page.find("radio button", lambda n: n == "Single Songs") is None and \
                page.find("radio button", lambda n: n == "Folders") is not None:
            seen |= open_songs(checker, node, step + 1).words
            tab_round(checker, node, "Quillo", "restore, the folders with single songs")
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
    if run_version is not None:
        run_restore(checker, node)
        return
    # An M8 version lists its songs by name alone: the song's folder is not on the screen there.
    if not any(SONG in w for w in seen):
        checker.failures.append("restore: %r is shown but not in the tree" % SONG)


def run_restore(checker, node):
    """On the review step: Start Restore, the done step once the run ends (a complete
    restore), and its Close, which takes the wizard back to its first step."""
    press_when_there(node, "an enabled Start Restore", {"push button"},
                     lambda n: n == "Start Restore", "restore")

    def done():
        page = Page(node, "restore")
        close = page.find("push button", lambda n: n == "Close")
        return (page, close) if close is not None else None
    page, close = wait_for("the restore's done step", done)
    if not page.contains("RESTORE COMPLETE"):
        fail("the restore did not complete; its done step reads: " + "; ".join(sorted(page.words)))
    checker.look(node, "restore, done")
    press(close)
    wait_for("the restore wizard's first step", lambda: step_of(Page(node, "restore"))
             == "STEP 1 / 5")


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
    pressed("push button", "None of the folders")
    pressed("check box", "Show subfolders of Songs")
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
    # The MIDI page: devices, knob detection and the learned mappings, each row's header a control.
    press_when_there(node, "the MIDI page of the settings window", ("page tab", "push button",
                     "list item", "radio button"), lambda n: n.strip().upper() == "MIDI",
                     where="settings", only=lambda title: title.endswith("Settings"))
    checker.look(node, "settings MIDI", wanted=("Your knobs",),
                 only=lambda title: title.endswith("Settings"))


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


def check_pressable(checker, node, where, names):
    """Each of `names` reads as a push button that offers Press, once the page shows it."""
    for name in names:
        deadline = time.monotonic() + TIMEOUT
        while True:
            button = Page(node, where).find("push button", lambda n, name=name: n == name)
            actions = action_names(button) if button is not None else []
            if "Press" in actions or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        if button is None:
            checker.failures.append("%s: no button %r" % (where, name))
        elif "Press" not in actions:
            checker.failures.append("%s: the button %r offers no Press (actions %s)"
                                    % (where, name, actions))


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
        # The sidebar draws these inside its rows; a reader still presses them as buttons.
        check_pressable(checker, node, "browse, a version open", ["New Set…", "ADD FOLDER…"])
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
        tab_round(checker, node, "Quillo", "browse, a folder entered")
        check_search_focus(checker, node)
        open_pending_by_keys(checker, node)

        press_row(node, lambda n: n.startswith("PENDING"), "browse")
        checker.look(node, "browse, pending edits", [PENDING_TARGET, "kick0.wav"])
        check_lists(checker, "browse, pending edits", lambda: Tree.walk(node))
        tab_round(checker, node, "Quillo", "browse, pending edits")
        walk_change_target(checker, node)

        # The sheet that applies them, from the RESTORE tab's pending block. The edit's target
        # taken on the card first: the sheet, which reads the card as it opens, offers to rename
        # it.
        write_wav(os.path.join(session.root, CARD_LABEL, PENDING_TARGET.lstrip("/")))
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
        tab_round(checker, node, describe(sheet)[1], "pending-edits sheet")
        walk_rename_target(checker, node, sheet)
    finally:
        session.stop_app(app)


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


def focused_elements(node):
    """(role, name) of each showing element of the main window that reads as focused."""
    window = window_of(node, lambda n: n == "Quillo")
    if window is None:
        return []
    return [describe(e)[:2] for e, _ in Tree.walk(window) if has_focus(e)]


def description_of(element):
    try:
        return element.get_description() or ""
    except Exception:
        return ""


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


# Roles of controls a keyboard operates, which Tab must reach when they take the focus.
TAB_ROLES = {
    "push button", "toggle button", "check box", "radio button", "spin button", "slider",
    "combo box", "text", "entry", "password text", "dial", "page tab list", "list", "tree",
    "table", "link",
}
TAB_KEYSYM = 0xff09
# Actions a pointer's click or drag stands for.
OPERATING_ACTIONS = {"Press", "press", "Toggle", "toggle", "click", "activate", "Increase",
                     "Decrease", "ShowMenu"}


def element_key(node):
    """What tells one element from another across focus events: role, name and the element's
    object path, which stays while a scroll area moves it (its place where there is none)."""
    role, name, _ = describe(node)
    place = getattr(node, "path", None)
    if not place:
        try:
            box = node.get_extents(Tree.Atspi.CoordType.SCREEN)
            place = (box.x, box.y, box.width, box.height)
        except Exception:
            place = None
    return role, name, place


def window_of(app_node, title_pattern):
    """The shown window of the program whose title matches, or None."""
    try:
        count = app_node.get_child_count()
    except Exception:
        return None
    for i in range(count):
        child = app_node.get_child_at_index(i)
        if child is None:
            continue
        role, name, _ = describe(child)
        try:
            showing = child.get_state_set().contains(Tree.Atspi.StateType.SHOWING)
        except Exception:
            showing = False
        if role in WINDOW_ROLES and showing and title_pattern(name):
            return child
    return None


class FocusWatch:
    """The elements that gain the focus, as AT-SPI tells it. One listener serves the whole walk,
    registered before the program first starts: a Qt program sends focus events only once it
    knows someone listens, which it reads as it starts and, for a listener registered later,
    when its GUI thread gets to the registry's signal — a Tab pressed right after registering
    could come first and its focus event never be sent."""

    def __init__(self, Atspi):
        from gi.repository import GLib
        self.GLib = GLib
        self.focused = []
        self.listener = Atspi.EventListener.new(self._event)
        self.listener.register("object:state-changed:focused")

    def _event(self, event):
        if event.detail1 == 1 and event.source is not None:
            self.focused.append(event.source)

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def next_focus(self, timeout=5.0):
        """The next element to gain the focus, or None when none does within `timeout`: a focus
        that stays put sends no event, so this wait is the one that ends without one."""
        deadline = time.monotonic() + timeout
        while not self.focused:
            self.pump()
            if self.focused:
                break
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)
        return self.focused.pop(0)

    def clear(self):
        """Forgets the focus changes told so far."""
        self.pump()
        self.focused.clear()


class ValueWatch:
    """The elements whose value changes, as AT-SPI tells it (object:property-change:accessible-
    value, the event a screen reader speaks a moved control's value on). Registered before the
    program first starts, for the reason FocusWatch gives."""

    def __init__(self, Atspi):
        self.changed = []
        self.listener = Atspi.EventListener.new(self._event)
        self.listener.register("object:property-change:accessible-value")

    def _event(self, event):
        if event.source is not None:
            self.changed.append(getattr(event.source, "path", None))

    def clear(self):
        """Forgets the changes told so far."""
        Tree.focus.pump()
        self.changed.clear()

    def told(self, element):
        """Whether a change of `element` is told (within TIMEOUT)."""
        path = getattr(element, "path", None)
        deadline = time.monotonic() + TIMEOUT
        while path not in self.changed:
            Tree.focus.pump()
            check_running()
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True


def knobs(page):
    """The enabled knob dials of `page` with a value: spin buttons named as the knob they sit
    in."""
    found = []
    for element, _ in page.nodes:
        role, name, _ = describe(element)
        if role != "spin button" or not name or not enabled(element) or value_of(element) is None:
            continue
        try:
            parent = element.get_parent()
        except Exception:
            continue
        if parent is not None and describe(parent)[1] == name:
            found.append(element)
    return found


def hear_a_knob_move(checker, node):
    """An Increase (a Decrease at its top) on the first knob of the editor's pages, as a screen
    reader gives it: the knob must tell its new value and read its new text; then it is moved
    back."""
    knob = None
    for name in EDITOR_PAGES:
        press_when_there(node, "the %s page" % name, {"page tab"}, lambda n: n == name)
        page = checker.visit(node, "editor %s, its knobs" % name, [name], only=is_editor,
                             move=False)
        knob = next(iter(knobs(page)), None)
        if knob is not None:
            break
    if knob is None:
        checker.failures.append("editor: no knob on any page")
        return
    _, name, before = describe(knob)
    value = knob.get_value_iface()
    start = value.get_current_value()
    up = start < value.get_maximum_value()
    what = "editor: the knob %r" % name
    Tree.values.clear()
    if not act(knob, "Increase" if up else "Decrease"):
        checker.failures.append(what + " offers no Increase and Decrease")
        return
    if not Tree.values.told(knob):
        checker.failures.append(what + " tells no new value when it moves")
        return
    after = describe(knob)[2]
    if after == before or value_of(knob) == start:
        checker.failures.append("%s told a move but still reads %r" % (what, after))
    act(knob, "Decrease" if up else "Increase")
    if not settles(lambda: value_of(knob) == start):
        checker.failures.append(what + " does not move back to %g" % start)


def press_tab():
    try:
        Tree.Atspi.generate_keyboard_event(TAB_KEYSYM, None, Tree.Atspi.KeySynthType.SYM)
    except Exception:
        subprocess.run(["xdotool", "key", "Tab"], check=True)


def tab_reachability(checker, window, where, order_on_screen=True):
    """Presses Tab round `window` and records every enabled, showing control of a keyboard role
    that takes the focus or that a pointer operates (it offers an action) which the focus never
    reached, neither itself nor the control it is part of (whose arrow keys reach it). On the way
    it fails on a press that leaves two elements focused, on a stop without a name or one that
    only holds others, and (`order_on_screen`) where the stops go against the screen. The
    elements the focus went to, in order."""
    wanted = {}
    focusable = 0
    for element, _ in Tree.walk(window):
        role = describe(element)[0]
        try:
            states = element.get_state_set()
        except Exception:
            continue
        operated = states.contains(Tree.Atspi.StateType.FOCUSABLE) or any(
            a in OPERATING_ACTIONS for a in action_names(element))
        if role in TAB_ROLES and operated and states.contains(Tree.Atspi.StateType.ENABLED):
            wanted[element_key(element)] = element
            focusable += states.contains(Tree.Atspi.StateType.FOCUSABLE)
    # Tab moves the focus whenever two controls can take it: then its event comes, however
    # long it takes, and only a focus that stays put sends none.
    wait = TIMEOUT if focusable >= 2 else 5.0
    watch = Tree.focus
    reached = set()
    order = []
    ended = "after %d presses" % (3 * len(wanted) + 40)
    watch.clear()
    first = None
    stops = []  # (key, element) of each stop the round counted
    # Round the window once: until the focus is back where the first Tab put it.
    for _ in range(3 * len(wanted) + 40):
        press_tab()
        element = watch.next_focus(wait)
        alone = False
        if element is None:
            ended = "with no focus event within %g s" % wait
            # Tab leaves the focus put on a window's only stop: that stop is the round.
            element = None if first is not None else next(
                (e for e, _ in Tree.walk(window) if has_focus(e)), None)
            if element is None:
                break
            alone = True
        key = element_key(element)
        if key == first:
            ended = "back at the first"
            break
        focused = has_focus(element)
        if focused and stops and stops[-1][0] != key and has_focus(stops[-1][1]):
            checker.failures.append("%s: Tab to the %s %r leaves the %s %r focused too" % (
                where, key[0], key[1], stops[-1][0][0], stops[-1][0][1]))
        if first is None and not focused:
            # Until the window is active, or when an event of a focus change made before
            # this round comes late, the element an event names does not hold the focus:
            # the round starts at one that does, so that it ends back where it started.
            order.append(("(not yet counted)",) + key)
            continue
        order.append(key + (() if focused else ("(not focused when read)",)))
        if first is None:
            first = key
        if key not in reached:
            # Where it and the stop before are now: a page scrolled to show it moved both.
            places = []
            for e in ([stops[-1][1]] if stops else []) + [element]:
                try:
                    places.append(place_of(e, window))
                except Exception:
                    places.append(None)
            stops.append((key, element, tuple(places)))
        reached.add(key)
        # Focus inside a control (a text field's own input) counts for the control.
        try:
            parent = element.get_parent()
            if parent is not None:
                reached.add(element_key(parent))
        except Exception:
            pass
        if alone:
            break
    if checker.dump:
        print("==== %s: Tab reached %d of %d controls" % (
            where, len(set(wanted) & reached), len(wanted)))
    def part_of_reached(element):
        """Whether the control `element` is part of (its parent or grandparent, not a mere
        filler around a whole page) got the focus."""
        for _ in range(2):
            try:
                element = element.get_parent()
            except Exception:
                return False
            if element is None or describe(element)[0] in ("filler", "frame", "window"):
                return False
            if element_key(element) in reached:
                return True
        return False
    for key, _, _ in stops:
        role, name = key[0], key[1]
        if not name.strip():
            checker.failures.append("%s: Tab stops on a nameless %s" % (where, role))
        elif role in HOLDERS:
            checker.failures.append("%s: Tab stops on the %s %r" % (where, role, name))
    if order_on_screen:
        checker.failures.extend(against_the_screen(stops, window, where))
    missed = [key for key, element in sorted(wanted.items(), key=lambda item: str(item[0]))
              if key not in reached and not part_of_reached(element)]
    for key in missed:
        checker.failures.append("%s: Tab never reaches the %s %r" % (where, key[0], key[1]))
    if missed:
        print("%s: the Tab round ended %s; the focus went to:\n  %s" % (
            where, ended, "\n  ".join(" ".join(str(part) for part in key) for key in order)),
            file=sys.stderr)
    return order


def has_focus(element):
    try:
        return element.get_state_set().contains(Tree.Atspi.StateType.FOCUSED)
    except Exception:
        return False


def press_when_there(node, what, roles, pattern, where="editor", only=None):
    """Waits for an enabled element of one of `roles` whose name matches (in the windows whose
    titles pass `only`) and presses it; the element pressed."""
    def find_and_press():
        page = Page(node, where, only)
        for element, _ in page.nodes:
            role, name, text = describe(element)
            if role in roles and pattern(name or text) and enabled(element):
                try:
                    press(element)
                except Exception:
                    return None  # built anew under the press: look again
                return element
        return None
    return wait_for(what, find_and_press)


def click(element, kind="b1c"):
    """A left click (`kind` "b1d": a double click) in the middle of `element`, as the pointer
    gives it."""
    box = element.get_extents(Tree.Atspi.CoordType.SCREEN)
    Tree.Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, kind)


def click_when_there(node, what, roles, pattern, kind="b1c"):
    """Waits for a shown element of one of `roles` whose name matches and clicks it."""
    element = wait_for(what, lambda: Page(node, what).find_any(roles, pattern))
    click(element, kind)
    return element


def open_editor(checker, node):
    """From BROWSE as a user goes there: the card's set, its version, Samples and the sample
    (BROWSE read with the sample's preview), then the sample's Edit. The editor's window."""
    press_when_there(node, "the BROWSE tab", {"page tab"}, lambda n: n.lower() == "browse")
    click_when_there(node, "the card's set", {"list item"}, lambda n: CARD_LABEL in n)
    click_when_there(node, "the version", {"list item"}, lambda n: "Latest" in n)
    click_when_there(node, "the Samples folder", {"list item"},
                     lambda n: n.startswith("Samples"), "b1d")
    click_when_there(node, "the sample", {"list item"}, lambda n: n.startswith(SAMPLE))
    wait_for("the sample's Edit", lambda: Page(node, "browse").find(
        "push button", lambda n: n == "Edit"))
    checker.look(node, "browse, a sample selected", [SAMPLE])
    tab_round(checker, node, "Quillo", "browse, a sample selected")
    press_when_there(node, "the sample's Edit", {"push button"}, lambda n: n == "Edit")
    return wait_for("the sample editor's window", lambda: window_of(node, is_editor))


EDITOR_PAGES = ("TRIM", "SLICE", "LOOP", "FX", "OUTPUT")
TEST_PLUGIN = "Test Units"  # in-tree, without an interface of its own: the generic view
RETURN_KEYSYM = 0xff0d


def is_editor(title):
    return SAMPLE in title


def xdotool(*args):
    """xdotool's words of output; none when it fails."""
    done = subprocess.run(["xdotool", *args], check=False, capture_output=True, text=True)
    return done.stdout.split() if done.returncode == 0 else []


def focus_window(title):
    """Gives the X input focus to the program's shown window titled `title` (no window manager
    runs here to do it on a click) and waits until the X server has it there. Only a mapped
    window can take the focus, and the program keeps hidden windows of the same title, in an
    order that varies."""
    def focused():
        shown = xdotool("search", "--onlyvisible", "--name", "^%s$" % title)
        if not shown:
            return False
        if any(w in shown for w in xdotool("getwindowfocus")):
            return True
        xdotool("windowfocus", shown[0])
        return False
    wait_for("the input focus on the window " + title, focused)


def type_text(text):
    Tree.Atspi.generate_keyboard_event(0, text, Tree.Atspi.KeySynthType.STRING)


def press_return():
    Tree.Atspi.generate_keyboard_event(RETURN_KEYSYM, None, Tree.Atspi.KeySynthType.SYM)


def insert_test_plugin(checker, node):
    """On FX: ADD PLUGIN, the browser (its own window) searched by typing and Return."""
    where = "editor, plug-in browser"
    press_when_there(node, "the FX page", {"page tab"}, lambda n: n == "FX")
    press_when_there(node, "ADD PLUGIN", {"push button"}, lambda n: n == "ADD PLUGIN")
    browser_title = "Choose a plugin for FX 1"
    wait_for("the plug-in browser's window", lambda: window_of(node, lambda t: t == browser_title))
    # Opening it puts the focus in its search field: typing goes there at once.
    def search_focused():
        field = Page(node, where, lambda t: t == browser_title).find_any({"text"}, lambda n: True)
        try:
            return field is not None and field.get_state_set().contains(
                Tree.Atspi.StateType.FOCUSED)
        except Exception:
            return False
    wait_for("the focus in the plug-in browser's search field", search_focused)
    type_text(TEST_PLUGIN)
    checker.look(node, where, [TEST_PLUGIN], only=lambda t: t == browser_title)
    press_return()
    wait_for("the plug-in in FX 1", lambda: Page(node, "editor", is_editor).find(
        "push button", lambda n: n == TEST_PLUGIN))


def open_generic_view(checker, node):
    """The inserted plug-in's own window: the generic view of its controls."""
    press_when_there(node, "the FX page", {"page tab"}, lambda n: n == "FX")
    press_when_there(node, "the plug-in's name", {"push button"}, lambda n: n == TEST_PLUGIN)
    window = wait_for("the plug-in's window", lambda: window_of(
        node, lambda t: t.endswith(TEST_PLUGIN) and not is_editor(t)))
    title = describe(window)[1]
    where = "generic plug-in window"
    # The values as the plug-in describes them: a unit, a scale point's label.
    checker.look(node, where, ["250 ms", "-6.0 dB", "Dry", "Bypass"], only=lambda t: t == title)
    focus_window(title)
    tab_reachability(checker, window_of(node, lambda t: t == title), where)


ESCAPE_KEYSYM = 0xff1b


def open_popovers(checker, node, editor_title):
    """The limiter popover over the editor (gone round with Tab, which stays in it while it is
    open, closed by pressing the layer behind it) and ADD TO SET's list in its own window; each
    closed again."""
    press_when_there(node, "Limit", {"push button"}, lambda n: n == "Limit")
    checker.look(node, "editor, limiter popover", ["LIMIT", "Close the limiter"], only=is_editor)
    focus_window(editor_title)
    closer = wait_for("the limiter's close layer", lambda: Page(node, "editor", is_editor).find_any(
        {"push button"}, lambda n: n == "Close the limiter"))
    tab_reachability(checker, closer.get_parent(), "editor, limiter popover")
    press_when_there(node, "Close the limiter", {"push button"},
                     lambda n: n == "Close the limiter")
    wait_for("the limiter to close", lambda: not any(
        describe(e)[1] == "Close the limiter" for e, _ in Page(node, "editor", is_editor).nodes))

    add = press_when_there(node, "ADD TO SET", {"push button"}, lambda n: n == "ADD TO SET")
    wait_for("ADD TO SET's list", lambda: window_of(node, lambda t: t == "ADD TO SET"))
    checker.look(node, "editor, ADD TO SET", [], only=lambda t: t == "ADD TO SET")
    focus_window("ADD TO SET")
    Tree.Atspi.generate_keyboard_event(ESCAPE_KEYSYM, None, Tree.Atspi.KeySynthType.SYM)
    wait_for("ADD TO SET's list to close",
             lambda: window_of(node, lambda t: t == "ADD TO SET") is None)
    # Escape puts the focus back on ADD TO SET.
    wait_for("the focus back on ADD TO SET", lambda: has_focus(add))


def tab_round(checker, node, title, where):
    """tab_reachability() over the program's window titled `title`; the elements the focus went
    to, in order."""
    window = wait_for("the window " + title, lambda: window_of(node, lambda n: n == title))
    focus_window(title)
    return tab_reachability(checker, window, where)


# Roles of a stop that stands for its group (the chosen radio button or tab, a list's current
# row): Tab reaches the group there, so the group's place is the stop's.
GROUPED = {"radio button", "page tab", "list item", "tree item", "table cell"}


def place_of(element, window):
    """Where the stop `element` is on the screen: its group's box for a stop of GROUPED roles
    in a group smaller than half the window `window`, else its own."""
    box = element.get_extents(Tree.Atspi.CoordType.SCREEN)
    if describe(element)[0] not in GROUPED:
        return box
    try:
        group = element.get_parent().get_extents(Tree.Atspi.CoordType.SCREEN)
        whole = window.get_extents(Tree.Atspi.CoordType.SCREEN)
    except Exception:
        return box
    if 0 < group.width * group.height <= whole.width * whole.height / 2:
        return group
    return box


def against_the_screen(stops, window, where):
    """Where the Tab round `stops` ((key, element, places) triples: `places` where the stop
    before and this one were as this one took the focus, place_of() telling) goes against the
    screen, one line each: each stop must be below the one before it (its top at or under that
    one's bottom), or on its row (its top above that one's bottom) and to its right. Each pair
    is read as the later took the focus, so that a page scrolled to show it moved both; only the
    wrap to the stop top left (where the round is taken to start, as all are once it is over)
    is left out."""
    ends = []
    for i, (_, element, _) in enumerate(stops):
        try:
            box = place_of(element, window)
        except Exception:
            continue  # gone with the page it was on
        if box.width > 0 and box.height > 0:
            ends.append((box.y, box.x, i))
    start = min(ends)[2] if ends else 0
    problems = []
    for i in range(1, len(stops)):
        if i == start or len(stops[i][2]) != 2 or None in stops[i][2]:
            continue
        before, after = stops[i][2]
        if min(before.width, before.height, after.width, after.height) <= 0:
            continue
        x, y, height = before.x, before.y, before.height
        below = after.y >= y + height
        on_the_row_right = after.y < y + height and after.x > x
        same_group = (after.x, after.y) == (x, y)  # a list, then its row
        if not (below or on_the_row_right or same_group):
            problems.append("%s: Tab goes from %r (%d, %d) to %r (%d, %d), against the screen"
                            % (where, stops[i - 1][0][1] or stops[i - 1][0][0], x, y,
                               stops[i][0][1] or stops[i][0][0], after.x, after.y))
    return problems


# Learned MIDI mappings as the settings keep them: a knob and a toggle on controllers, an
# action on a note.
MIDI_MAPPINGS = [
    {"source": {"channel": 0, "kind": {"cc": {"_0": 20}}}, "controlID": "fx.1.in"},
    {"source": {"channel": 0, "kind": {"cc": {"_0": 21}}}, "controlID": "fx.tail"},
    {"source": {"channel": 9, "kind": {"note": {"_0": 36}}}, "controlID": "action.editor.playStop"},
]
# The headers of the mapping rows that open, and a word of each one's options.
MIDI_ROWS = (("FX 1 in, CC 20 · CH 1", "Low"), ("FX tail, CC 21 · CH 1", "MOMENTARY"))


def ini_string(text):
    """`text` as a quoted string value of the settings file."""
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def open_mapping_rows(checker, node, where, only):
    """Presses the header of each mapping row that has options, waits for it to read as open,
    and reads the window with the options shown."""
    for name, _ in MIDI_ROWS:
        header = press_when_there(node, "the mapping row " + name, {"push button"},
                                  lambda n, name=name: n == name, where, only)
        wait_for(name + " to read as open", lambda header=header: has_state(
            header, Tree.Atspi.StateType.EXPANDED))
    return checker.look(node, where, [word for _, word in MIDI_ROWS], only=only)


def options_follow_header(checker, order, where):
    """A failure unless the Tab round `order` reaches the range knobs of the first open mapping
    row, the last of its options, after its header and before the next row's header: Tab
    follows the screen."""
    names = [key[1] for key in order if key[0] != "(not yet counted)"]
    (first, _), (second, _) = MIDI_ROWS[:2]
    if first not in names or second not in names:
        checker.failures.append("%s: Tab never reaches both row headers" % where)
        return
    at = names.index(first)
    names = names[at:] + names[:at]
    between = names[:names.index(second)]
    # The range knobs, named with the unit of their values.
    for option in ("Low, percent", "High, percent"):
        if option not in between:
            checker.failures.append("%s: Tab reaches %r of %r elsewhere than right after its "
                                    "header: %s" % (where, option, first, names))


def walk_midi_window(checker, node):
    """The editor's MIDI window with its mappings open, gone round with Tab, and closed."""
    press_when_there(node, "the editor's MIDI", {"push button", "toggle button"},
                     lambda n: n == "MIDI", "editor", is_editor)
    midi = lambda t: t == "MIDI"
    wait_for("the MIDI window", lambda: window_of(node, midi))
    checker.look(node, "MIDI window", [MIDI_ROWS[0][0], "Forget"], only=midi)
    open_mapping_rows(checker, node, "MIDI window, mappings open", midi)
    order = tab_round(checker, node, "MIDI", "MIDI window, mappings open")
    options_follow_header(checker, order, "MIDI window, mappings open")
    Tree.Atspi.generate_keyboard_event(ESCAPE_KEYSYM, None, Tree.Atspi.KeySynthType.SYM)
    wait_for("the MIDI window to close", lambda: window_of(node, midi) is None)


def walk_editor(checker, node, first_tab):
    """The sample editor from BROWSE: a plug-in inserted through its browser, then each page
    read and gone round with Tab, the popovers, the plug-in's generic window and the MIDI
    window, and each page's values moved. The editor is closed and the main window back on
    `first_tab` afterwards."""
    editor = open_editor(checker, node)
    editor_title = describe(editor)[1]
    checker.look(node, "editor", [SAMPLE], only=is_editor)
    focus_window(editor_title)
    insert_test_plugin(checker, node)
    for name in EDITOR_PAGES:
        where = "editor " + name
        press_when_there(node, "the %s page" % name, {"page tab"}, lambda n: n == name)
        # The pages' values move last: a move can leave the sample changed (a threshold moved
        # detects slices, which Tab then steps through).
        checker.look(node, where, [name], only=is_editor, move=False)
        focus_window(editor_title)
        tab_reachability(checker, window_of(node, is_editor), where)
    open_popovers(checker, node, editor_title)
    open_generic_view(checker, node)
    focus_window(editor_title)
    walk_midi_window(checker, node)
    walk_sliced_editor(checker, node, editor_title)
    for name in EDITOR_PAGES:
        press_when_there(node, "the %s page" % name, {"page tab"}, lambda n: n == name)
        checker.visit(node, "editor %s, values moved" % name, [name], only=is_editor)
    hear_a_knob_move(checker, node)
    press_when_there(node, "the editor's CLOSE", {"push button"}, lambda n: n == "CLOSE")
    wait_for("the editor to close", lambda: window_of(node, is_editor) is None)
    press_when_there(node, "the first tab", {"page tab"}, lambda n: n == first_tab)


# ---- The editor with slices, its staging sheet, Appearance and the notices: Tab stops

# Roles of elements that hold or show something and are no Tab stop of their own (a nameless
# filler, a scroll area's, fails as nameless).
HOLDERS = {"scroll pane", "viewport", "progress bar", "level bar"}


def check_stops(checker, window, where):
    """tab_reachability() over `window`, which fails on a nameless stop or one that only holds
    other elements."""
    return tab_reachability(checker, window, where)


def stops_in(checker, node, title, where):
    """check_stops() over the program's window titled `title`, given the input focus."""
    window = wait_for("the window " + title, lambda: window_of(node, lambda n: n == title))
    focus_window(title)
    return check_stops(checker, window, where)


def focused_in(node, title):
    """The element of the window titled `title` that holds the focus, or None."""
    window = window_of(node, lambda n: n == title)
    if window is None:
        return None
    for element, _ in Tree.walk(window):
        if has_focus(element):
            return element
    return None


STAGE_TITLE = "Stage Sample Edit"


def walk_sliced_editor(checker, node, editor_title):
    """The sample cut into even slices with the slice list shown: each page read, SLICE gone
    round with Tab from the waveform (the last slice chosen, so that Tab leaves the slices at
    once), then the staging sheet opened from STAGE FOR CARD, which opens on a named control,
    gone round and cancelled."""
    press_when_there(node, "the SLICE page", {"page tab"}, lambda n: n == "SLICE")
    press_when_there(node, "the even slices' APPLY", {"push button"}, lambda n: n == "APPLY")
    press_when_there(node, "the slice list's switch", {"push button", "toggle button"},
                     lambda n: n == "Slice list")
    wait_for("the slice list's rows", lambda: Page(node, "editor", is_editor).find(
        "push button", lambda n: n == "Reset slice 2"))
    for name in EDITOR_PAGES:
        press_when_there(node, "the %s page" % name, {"page tab"}, lambda n: n == name)
        checker.look(node, "editor %s, sliced" % name, [name], only=is_editor, move=False)

    press_when_there(node, "the SLICE page", {"page tab"}, lambda n: n == "SLICE")
    page = Page(node, "editor", is_editor)
    slices = max(int(n.split()[-1]) for n in (describe(e)[1] for e, _ in page.nodes)
                 if n.startswith("Reset slice "))
    focus_window(editor_title)
    waveform = wait_for("the waveform", lambda: next(
        (e for e, _ in Page(node, "editor", is_editor).nodes if describe(e)[1] == "Waveform"),
        None))
    waveform.get_component_iface().grab_focus()
    wait_for("the focus on the waveform", lambda: has_focus(waveform))
    # Back from no slice chosen chooses the last one.
    xdotool("key", "shift+Tab")
    wait_for("slice %d chosen" % slices, lambda: Page(node, "editor", is_editor).contains(
        "Slice %d" % slices))
    check_stops(checker, window_of(node, is_editor), "editor SLICE, sliced")

    press_when_there(node, "STAGE FOR CARD", {"push button"}, lambda n: n == "STAGE FOR CARD")
    only = lambda t: t == STAGE_TITLE
    wait_for("the staging sheet", lambda: window_of(node, only))
    checker.look(node, "staging sheet", ["New filename"], only=only)
    focus_window(STAGE_TITLE)
    first = wait_for("the staging sheet's focus", lambda: focused_in(node, STAGE_TITLE))
    role, name, _ = describe(first)
    if not name.strip() or role in HOLDERS:
        checker.failures.append("staging sheet: opens focused on the %s %r" % (role, name))
    stops_in(checker, node, STAGE_TITLE, "staging sheet")
    press_when_there(node, "the staging sheet's CANCEL", {"push button"},
                     lambda n: n == "CANCEL", "staging sheet", only)
    wait_for("the staging sheet to close", lambda: window_of(node, only) is None)


NOTICES_TITLE = "Open Source & Licenses"


def walk_appearance_and_notices(checker, node):
    """In the open settings window: Appearance read and gone round with Tab (the accent's
    swatches inside one stop), then About's licences opening the notices, which open on a
    named control and are gone round, then closed."""
    settings = lambda t: t.endswith("Settings")
    title = describe(wait_for("the settings window", lambda: window_of(node, settings)))[1]
    sections = ("page tab", "push button", "list item", "radio button")
    press_when_there(node, "the Appearance section", sections,
                     lambda n: n.strip().upper() == "APPEARANCE", "settings", settings)
    checker.look(node, "settings Appearance", ["Accent", "Violet"], only=settings)
    stops_in(checker, node, title, "settings Appearance")

    press_when_there(node, "the About section", sections,
                     lambda n: n.strip().upper() == "ABOUT", "settings", settings)
    press_when_there(node, "Licenses & Source", {"push button"},
                     lambda n: n == "Licenses & Source", "settings", settings)
    only = lambda t: t == NOTICES_TITLE
    wait_for("the notices", lambda: window_of(node, only))
    checker.look(node, "notices", ["OPEN SOURCE & LICENSES"], only=only)
    focus_window(NOTICES_TITLE)
    first = wait_for("the notices' focus", lambda: focused_in(node, NOTICES_TITLE))
    role, name, _ = describe(first)
    if not name.strip() or role in HOLDERS:
        checker.failures.append("notices: open focused on the %s %r" % (role, name))
    stops_in(checker, node, NOTICES_TITLE, "notices")
    names = [describe(e)[1] for e, _ in Page(node, "notices", only).nodes
             if describe(e)[0] == "push button"]
    for repeated in sorted({n for n in names if n and names.count(n) > 1}):
        checker.failures.append("notices: %d buttons named %r" % (names.count(repeated),
                                                                    repeated))
    press_when_there(node, "the notices' Done", {"push button"}, lambda n: n == "Done",
                     "notices", only)
    wait_for("the notices to close", lambda: window_of(node, only) is None)


ACCENTS = ("Pink", "Lime", "Amber", "Cyan", "Violet")


def hear_a_new_accent(checker, node):
    """In the open settings window's Appearance: the accent's swatches given the focus and Right
    pressed (Left at the last), as a keyboard user chooses: a reader hears the newly chosen
    swatch, as with Qt's own radio groups, which reads as checked and gains the focus. Then the
    choice is put back."""
    settings = lambda t: t.endswith("Settings")
    where = "settings Appearance, an accent chosen by key"
    S = Tree.Atspi.StateType
    title = describe(wait_for("the settings window", lambda: window_of(node, settings)))[1]
    press_when_there(node, "the Appearance section", ("page tab", "push button", "list item",
                     "radio button"), lambda n: n.strip().upper() == "APPEARANCE", "settings",
                     settings)
    swatches = wait_for("the accent's swatches", lambda: [
        e for e, _ in Page(node, "settings", settings).nodes
        if describe(e)[0] == "radio button" and describe(e)[1] in ACCENTS] or None)
    chosen = next((i for i, e in enumerate(swatches) if has_state(e, S.CHECKED)), None)
    if chosen is None:
        checker.failures.append(where + ": no swatch reads as checked")
        return
    forward = chosen + 1 < len(swatches)
    target = describe(swatches[chosen + (1 if forward else -1)])[1]
    checked = []
    listener = Tree.Atspi.EventListener.new(
        lambda event: checked.append((describe(event.source)[1], event.detail1))
        if event.source is not None else None)
    listener.register("object:state-changed:checked")
    try:
        focus_window(title)
        focus_element(swatches[0].get_parent())
        Tree.focus.clear()
        send_keys("Right" if forward else "Left")
        if not settles(lambda: (Tree.focus.pump(), (target, 1) in checked)[1]):
            checker.failures.append("%s: no event tells %r checked (told %s)"
                                    % (where, target, checked))
        heard = []
        while not heard or heard[-1] != target:
            element = Tree.focus.next_focus(TIMEOUT)
            if element is None:
                checker.failures.append("%s: no focus event names %r (heard %s)"
                                        % (where, target, heard))
                break
            heard.append(describe(element)[1])
        # A reader that asks which element has the focus finds the chosen swatch.
        swatch = swatches[chosen + (1 if forward else -1)]
        if not settles(lambda: has_state(swatch, S.FOCUSED)):
            checker.failures.append("%s: %r does not read as focused (focused: %s)" % (
                where, target, [describe(e)[1] for e in swatches if has_state(e, S.FOCUSED)]))
        send_keys("Left" if forward else "Right")
        if not settles(lambda: has_state(swatches[chosen], S.CHECKED)):
            checker.failures.append(where + ": the accent is not put back")
    finally:
        listener.deregister("object:state-changed:checked")


# ---- BROWSE by keyboard: the sidebar's set header, the find key and a song's sample list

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


def send_keys(*names):
    """Key presses (xdotool's names, "ctrl+f") to the window with the X input focus."""
    subprocess.run(["xdotool", "key", *names], check=True)


def focus_element(element):
    """Gives the keyboard focus to `element` as a screen reader does, and waits until it has
    it."""
    names = action_names(element)
    if "SetFocus" in names:
        element.get_action_iface().do_action(names.index("SetFocus"))
    else:
        element.get_component_iface().grab_focus()
    wait_for("the focus on %r" % describe(element)[1], lambda: has_focus(element))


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
    focus_element(sidebar)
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
    focus_element(samples)
    for path in SAMPLED_PATHS:
        Tree.focus.clear()
        send_keys("Down")
        if not settles(lambda path=path: selected_row(node, "Samples") == path):
            checker.failures.append("%s: Down does not read %r as selected (%r is)"
                                    % (where, path, selected_row(node, "Samples")))
        # A reader hears the row: the focus moves to it.
        heard = []
        while not heard or heard[-1] != path:
            element = Tree.focus.next_focus(TIMEOUT)
            if element is None:
                checker.failures.append("%s: no focus event names %r after Down (heard %s)"
                                        % (where, path, heard))
                break
            heard.append(describe(element)[1])
    send_keys("Escape")
    check_lists(checker, where, lambda: Tree.walk(node))
    tab_round(checker, node, "Quillo", where)


def add_setting(session, key, value):
    """`key`=`value` added to the program's settings as it left them."""
    path = os.path.join(session.root, "config", "Quillo", "Quillo.conf")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace("[General]\n", "[General]\n%s=%s\n" % (key, value), 1))


MAC_FOLDER = "LOOPS"
SAMPLE_SET = "DRUMS"


def walk_browse_keyboard(checker, session, version):
    """BROWSE's sidebar and a song's preview as a keyboard and a screen reader use them; the
    sheets of a folder of this computer, of a sample set with a member and of a version opened
    by keys."""
    write_wav(os.path.join(version, "Samples", SECOND_SAMPLE))
    write_sampled_song(os.path.join(version, "Songs", SAMPLED_SONG), SAMPLED_PATHS)
    folder = os.path.join(session.root, "home", MAC_FOLDER)
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, "loop.wav"))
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
        walk_trash_by_keys(checker, node, os.path.dirname(version))
        walk_add_to_card(checker, node)
        walk_stage_set(checker, node)
    finally:
        session.stop_app(app)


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


# ---- The backup browser from RESTORE's version step, walked by keys

BROWSER_TITLE = "Browse Backup"


def to_version_step(node):
    """RESTORE from its first step on to the version step: the card and its set chosen, Next
    pressed; the version row's "Browse backup contents" button once it shows."""
    main = lambda title: title == "Quillo"
    press(wait_for("the RESTORE tab", lambda: Page(node, "restore", main).find(
        "page tab", lambda n: n.lower() == "restore")))
    for _ in range(6):
        def offered():
            page = Page(node, "restore", main)
            # Each row's button is named with its version.
            browse = page.find("push button",
                               lambda n: n.startswith("Browse backup contents, "))
            pick = next((b for b in page.all("push button") if enabled(b)
                         and CARD_LABEL in describe(b)[1]), None)
            onward = page.find("push button", lambda n: n.strip().lower().startswith("next"))
            onward = onward if onward is not None and enabled(onward) else None
            return (page, browse, pick, onward) if browse or pick or onward else None
        page, browse, pick, onward = wait_for("a restore step to offer a choice", offered)
        if browse is not None:
            return browse
        where = step_of(page)
        if pick is not None:
            try:
                press(pick)
            except Exception:
                continue  # built anew under the press: look again
        # Picking moves the wizard on by itself or lets Next go on.
        onward = wait_for("the next step or an enabled Next", lambda: (offered() or [None] * 4)[3]
                          or step_of(Page(node, "restore", main)) != where)
        if onward is True:
            continue
        press(onward)
        wait_for("the next restore step", lambda: step_of(Page(node, "restore", main)) != where)
    fail("RESTORE offers no \"Browse backup contents\"")


def back_to_first_step(node):
    """RESTORE's wizard taken back by "← Back" to its first step."""
    for _ in range(6):
        where = step_of(Page(node, "restore"))
        if where == "STEP 1 / 5":
            return
        press_when_there(node, "an enabled Back", {"push button"},
                         lambda n: n.endswith("Back"), "restore")
        wait_for("the step before", lambda: step_of(Page(node, "restore")) != where)
    fail("RESTORE's Back does not lead to its first step")


def focused_row(window):
    """The row of `window` that holds the focus: (name, element), or None."""
    for element, _ in Tree.walk(window):
        if describe(element)[0] in ROWS and has_focus(element):
            return describe(element)[1], element
    return None


def hear_focus(roles, accept):
    """The focus events to come until one names an element of `roles` whose name `accept`
    takes: (that element or None when none comes in time, the names heard)."""
    heard = []
    while True:
        element = Tree.focus.next_focus(TIMEOUT)
        if element is None:
            return None, heard
        role, name, _ = describe(element)
        if role in roles:
            heard.append(name)
            if accept(name):
                return element, heard


def hear_row(checker, where, name, facts=False):
    """Waits for the focus event of the row `name` (a reader hears the row the keys went to),
    then for it to read as focused and selected. With `facts` the row reads its name followed
    by its facts ("Samples, folder, 1 item")."""
    row, heard = hear_focus(ROWS, lambda n: n == name or (facts and n.startswith(name + ", ")))
    if row is None:
        checker.failures.append("%s: no focus event names the row %r (heard %s)"
                                % (where, name, heard))
        return None
    if not settles(lambda: has_focus(row) and has_state(row, Tree.Atspi.StateType.SELECTED)):
        checker.failures.append("%s: the row %r does not read as focused and selected"
                                % (where, name))
    return row


def walk_backup_browser(checker, node, full=False):
    """The backup browser as a keyboard opens and walks it: from RESTORE's version step Tab to
    the version's "Browse backup contents" and Return; the sheet opens with the focus in its
    files; Down chooses Samples, Right opens it, Down goes to its sample; the row's copy taken
    from the menu key; Escape closes the sheet. The sheet read with nothing nameless, and
    (`full`) gone round with Tab."""
    where = "backup browser"
    browse = to_version_step(node)
    focus_window("Quillo")
    Tree.focus.clear()
    for _ in range(80):
        if has_focus(browse):
            break
        press_tab()
        Tree.focus.next_focus(5.0)
    if not has_focus(browse):
        fail("Tab does not reach \"Browse backup contents\"")
    send_keys("Return")
    sheet = wait_for("the backup browser", lambda: window_of(
        node, lambda t: t == BROWSER_TITLE))
    focus_window(BROWSER_TITLE)
    wait_for("the focus in the backup's files", lambda: focused_row(sheet))
    Tree.focus.clear()
    send_keys("Down")
    samples = hear_row(checker, where + ", Down", "Samples", facts=True)
    send_keys("Right")
    if samples is not None and not settles(
            lambda: has_state(samples, Tree.Atspi.StateType.EXPANDED)):
        checker.failures.append("%s: Right does not open Samples" % where)
    send_keys("Down")
    sample = hear_row(checker, where + ", Down in Samples", SAMPLE, facts=True)
    checker.look(node, where, [SAMPLE], only=lambda t: t == BROWSER_TITLE)
    check_lists(checker, where, lambda: Tree.walk(sheet))
    if sample is not None:
        # The row's buttons are its actions, not elements a reader would read as its text.
        if sample.get_child_count() != 0:
            checker.failures.append("%s: the row %r has %d elements"
                                    % (where, SAMPLE, sample.get_child_count()))
        buttons = action_names(sample)[1:]
        if len(buttons) != 2 or not buttons[0].startswith("Copy to ") \
                or buttons[1] != "Reveal in File Manager":
            checker.failures.append("%s: the row %r offers the actions %s"
                                    % (where, SAMPLE, action_names(sample)))
    if full:
        check_stops(checker, sheet, where)
        # Back in the files, on the sample's row still.
        focus_element(wait_for("the files", lambda: Page(
            node, where, lambda t: t == BROWSER_TITLE).find("tree", lambda n: n == "Files")))
    # The menu key lists the row's buttons (a popup, outside the program's windows: a reader
    # hears its items as they take the focus), the first, the copy onto the card, chosen.
    Tree.focus.clear()
    send_keys("Menu")
    item, heard = hear_focus({"menu item"}, lambda n: n.startswith("Copy to "))
    if item is None:
        fail("%s: the menu key's menu does not offer the copy first (heard %s)" % (where, heard))
    send_keys("Return")
    wait_for("the copy's outcome", lambda: Page(node, where, lambda t: t == BROWSER_TITLE)
             .contains("Copied %s to " % SAMPLE))
    send_keys("Escape")
    wait_for("the backup browser to close", lambda: window_of(
        node, lambda t: t == BROWSER_TITLE) is None)


def focus_key(node):
    """The element_key() of the element of the program's windows that holds the focus, or
    None."""
    try:
        count = node.get_child_count()
    except Exception:
        return None
    for i in range(count):
        window = node.get_child_at_index(i)
        if window is None or not has_state(window, Tree.Atspi.StateType.ACTIVE):
            continue
        for element, _ in Tree.walk(window):
            if has_focus(element):
                return element_key(element)
    return None


def window_by_keys(checker, node, where, keys, title, close=("Escape",), then=None):
    """A small window opened by `keys` from the element with the focus, as a keyboard opens
    it: the focus goes into it at once, Tab goes round it (tab_reachability()'s checks), then
    (`then`) what then(window) does in it, it still holds the focus, `close` closes it and the
    focus is back on the element that had it."""
    before = focus_key(node)
    if before is None:
        fail("%s: nothing holds the focus before it opens" % where)
    Tree.focus.clear()
    send_keys(*keys)
    window = wait_for("the window " + title, lambda: window_of(node, lambda t: t == title))
    if not settles(lambda: focused_in(node, title) is not None):
        checker.failures.append("%s: opens with the focus outside it" % where)
        focus_window(title)
    tab_reachability(checker, window, where)
    if then is not None:
        then(window)
    if focused_in(node, title) is None:
        checker.failures.append("%s: lets the focus go while it is open" % where)
    send_keys(*close)
    wait_for("the window %s to close" % title,
             lambda: window_of(node, lambda t: t == title) is None)
    if not settles(lambda: focus_key(node) == before):
        checker.failures.append("%s: closes with the focus on %s, not back on the %s %r" % (
            where, focus_key(node), before[0], before[1]))


def tab_to(node, element, where, title="Quillo"):
    """Tab presses in the program's window titled `title` until `element` has the focus."""
    focus_window(title)
    Tree.focus.clear()
    for _ in range(80):
        if has_focus(element):
            return
        press_tab()
        Tree.focus.next_focus(5.0)
    fail("Tab does not reach %s" % where)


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


# The setup's steps: how the name of each one's first stop starts, what that name reads once
# the step has what it waits for (the folder's free space, the notification service's answer,
# the card), what else the step shows then, and the windows Return opens from its buttons
# (the button's name, the window's title).
SETUP_STEPS = (
    ("Step 1 of 4: WELCOME TO QUILLO.", lambda name: True, ["Next"], ()),
    ("Step 2 of 4: Folder.", lambda name: "Free: " in name and "Free: —" not in name,
     ["Choose Folder"], (("Choose Folder…", "Select where M8 backups should be stored"),)),
    ("Step 3 of 4: Notifications.", lambda name: "NOTIFICATIONS O" in name, [], ()),
    ("Step 4 of 4: Connect.", lambda name: "M8 DETECTED" in name,
     ["Card name", "Back up when connected", "Finish"], ()),
)
# Roles of an element that holds a page or a window rather than being a stop of it.
NO_STOP = {"filler", "panel", "scroll pane", "viewport", "frame", "window", "dialog"}


def setup_step(checker, node, where, first, starts, settled, shows):
    """The setup's step on screen whose first stop `first` (the element the focus went to, or
    None) must hold the focus, read `starts` first and, once settled(its name), hold it still:
    no focus moves without a key while the step reads what it waits for. Then Tab goes round
    it."""
    role, name, _ = describe(first) if first is not None else ("nothing", "", "")
    if role in NO_STOP or not name.startswith(starts) or not has_focus(first):
        fail("%s: the focus is on the %s %r%s, not the step's first stop" % (
            where, role, name, "" if first is None or has_focus(first) else " (let go)"))
    if not settles(lambda: settled(describe(first)[1])):
        fail("%s: its first stop never reads what the step waits for: %r" % (
            where, describe(first)[1]))
    checker.look(node, where, shows, only=lambda title: title == "Quillo")
    Tree.focus.pump()
    moved = [describe(e)[:2] for e in Tree.focus.focused]
    if moved or not has_focus(first):
        checker.failures.append("%s: the focus moves without a key to %s" % (
            where, moved or focus_key(node)))
    tab_round(checker, node, "Quillo", where)


def walk_setup(checker, node):
    """The first-start setup by keys, as a new user goes through it: each step shows with the
    focus on its first stop (setup_step()), Tab goes round it, the windows its buttons open
    are opened by Return (window_by_keys()), Tab to Next and Return show the next step; on the
    last, Tab to Finish and Return show the main window with the focus on a named stop in it."""
    main = lambda title: title == "Quillo"
    focus_window("Quillo")
    first = wait_for("the focus on the setup's first stop", lambda: focused_in(node, "Quillo"))
    Tree.focus.clear()
    for i, (starts, settled, shows, windows) in enumerate(SETUP_STEPS):
        where = "setup, step %d" % (i + 1)
        setup_step(checker, node, where, first, starts, settled, shows)
        for opener, title in windows:
            button = wait_for("the setup's " + opener, lambda: Page(node, where, main).find(
                "push button", lambda n: n == opener))
            tab_to(node, button, "the setup's " + opener)
            window_by_keys(checker, node, "%s, %s" % (where, title), ["Return"], title)
        last = i + 1 == len(SETUP_STEPS)
        button = wait_for("the setup's " + ("Finish" if last else "Next"), lambda: Page(
            node, where, main).find("push button", lambda n: n == ("Finish" if last else "Next")))
        tab_to(node, button, "the setup's %s on step %d" % (describe(button)[1], i + 1))
        Tree.focus.clear()
        send_keys("Return")
        if not last:
            first = Tree.focus.next_focus(TIMEOUT)
    wait_for("the main window", lambda: not Page(node, "", main).contains("Set up Quillo"))
    checker.look(node, "setup, finished", [CARD_LABEL], only=main)

    def on_a_stop():
        focused = focused_in(node, "Quillo")
        return focused is not None and describe(focused)[0] not in NO_STOP \
            and describe(focused)[1] != ""
    if not settles(on_a_stop):
        checker.failures.append("setup: Finish shows the main window with the focus on %s, not "
                                "a named stop in it" % (focus_key(node),))


def cancel_quit(checker, node):
    """Ctrl+Q with the card in asks whether to eject it first (the question reads as the
    window's name); Escape cancels the quit and the main window is still there."""
    window_by_keys(checker, node, "the quit question, by Ctrl+Q", ["ctrl+q"],
                   "Eject %s before quitting?" % CARD_LABEL)
    if window_of(node, lambda title: title == "Quillo") is None:
        fail("the quit question: Escape leaves no main window")


def run(session, dump):
    checker = Checker(dump)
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
    session.settings({"onboardingCompleted": "true", "backupBaseDirPath": backups,
                      "midiMappings": ini_string(json.dumps(MIDI_MAPPINGS))})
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
        walk_small_windows(checker, node)
        walk_restore(checker, node, tabs)
        walk_editor(checker, node, tabs[0])
        open_settings(checker, node)
        walk_appearance_and_notices(checker, node)
        hear_a_new_accent(checker, node)
        # Samples new on the card, so that the two versions compared differ by rows to walk.
        for name in ("SNARE.wav", "CLAP.wav"):
            write_wav(os.path.join(session.root, CARD_LABEL, "Samples", name))
        run_backup(checker, node, os.path.dirname(version),
                   os.path.join(session.root, CARD_LABEL))
        walk_compare(checker, node)
        cancel_quit(checker, node)
    finally:
        session.stop_app(app)
    walk_browse(checker, session, version)
    walk_browse_keyboard(checker, session, version)

    if checker.failures:
        fail("%d elements a screen reader cannot read:\n  " % len(checker.failures)
             + "\n  ".join(checker.failures))
    print("ok")


def run_user_build(session, dump):
    """The short path: a backup of the card and its outcome, a restore of the version it
    wrote onto the card (a song taken off the card comes back), a song changed on the card put
    back from BROWSE's song preview, the card's sample played in the sample editor, a menu
    opened and closed by keys, and a quit as a user quits, from the editor's ADD TO SET list."""
    checker = Checker(dump)
    session.start_sound()
    backup_set = os.path.join(session.root, "backups", CARD_LABEL + "_" + CARD_UUID[-8:])
    song = os.path.join(session.root, CARD_LABEL, "Songs", SONG_FOLDER, SONG + ".m8s")
    session.settings({"onboardingCompleted": "true",
                      "backupBaseDirPath": os.path.dirname(backup_set)})
    app = session.start_app()
    try:
        node = wait_for("the program in the accessibility tree", lambda: Tree.app(app.pid))
        page = checker.look(node, "backup", [CARD_LABEL, CARD_UUID[-8:]])
        tabs = [describe(t)[1] for t in page.all("page tab")]
        version = run_backup(checker, node, backup_set)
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
        walk_backup_browser(checker, node)
        editor = open_editor(checker, node)
        play_in_editor(node)
        menus_stay_whole(node)
        open_add_to_set(node, describe(editor)[1])
        quit_from_keyboard(session, app, node, "ADD TO SET")
    finally:
        session.stop_app(app)

    if checker.failures:
        fail("%d elements a screen reader cannot read:\n  " % len(checker.failures)
             + "\n  ".join(checker.failures))
    print("ok")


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
    for key, wanted in ((None, "Cancel"), ("Tab", "Restore")):
        if key:
            send_keys(key)
        button, heard = hear_focus({"push button"}, lambda n: n == wanted)
        focused = [describe(e)[:2] for e, _ in Tree.walk(question) if has_focus(e)]
        if button is None or focused != [("push button", wanted)]:
            checker.failures.append("%s: the question's focus%s is not on %s alone (heard %s; "
                                    "these read as focused: %s)"
                                    % (where, " after " + key if key else "", wanted, heard,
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
    # BROWSE left as it was found: at the version's top, the set closed.
    for folder in (SONG_FOLDER, "Songs"):
        click_when_there(node, "the folder above", {"list item"}, lambda n: n == "..")
        wait_for("the folder above, with " + folder, lambda folder=folder: Page(node, where).find(
            "list item", lambda n: n.startswith(folder + ",")))
    click_when_there(node, "the card's set", {"list item"}, lambda n: CARD_LABEL in n)
    wait_for("the set closed", lambda: Page(node, where).find(
        "list item", lambda n: "Latest" in n) is None)


def menu_items(node):
    """The names of the menu bar's items, menu by menu, in order (shown or not)."""
    bar = Page(node, "menu").find("menu bar", lambda n: True)
    if bar is None:
        fail("no menu bar")
    names = []

    def walk(element, depth):
        for i in range(element.get_child_count()):
            child = element.get_child_at_index(i)
            if child is None:
                continue
            role, name, _ = describe(child)
            if role == "menu item":
                names.append(name)
            if depth < 8:
                walk(child, depth + 1)
    walk(bar, 0)
    return names


def menus_stay_whole(node):
    """F10 opens the first menu in the main window, Down and Escape close it again, F10 opens it
    once more: every menu item is still there, and shown in the open menu."""
    before = menu_items(node)
    if "Quit" not in before:
        fail("the menus have no Quit: %r" % before)
    about = menu_item(node, lambda n: n == "About Quillo")
    if about is None:
        fail("no About Quillo menu item")
    shown = Tree.Atspi.StateType.SHOWING
    focus_window("Quillo")
    for keys in (("F10", "Down"), ("Escape", "Escape")):
        send_keys(*keys)
        opened = keys[0] == "F10"
        wait_for("the Quillo menu %s" % ("open" if opened else "closed"),
                 lambda: has_state(about, shown) == opened)
    after = menu_items(node)
    if after != before:
        fail("keys pressed in a menu changed the menus: %r became %r" % (before, after))
    send_keys("F10")
    wait_for("the Quillo menu open again with its items",
             lambda: has_state(about, shown) and menu_items(node) == before)
    send_keys("Escape", "Escape")
    wait_for("the Quillo menu closed", lambda: not has_state(about, shown))


def open_add_to_set(node, editor_title):
    """ADD TO SET's list in the editor, opened by a key on its button."""
    focus_window(editor_title)
    add = wait_for("ADD TO SET", lambda: Page(node, "editor", is_editor).find(
        "push button", lambda n: n == "ADD TO SET"))
    focus_element(add)
    send_keys("space")
    wait_for("ADD TO SET's list", lambda: window_of(node, lambda t: t == "ADD TO SET"))


def play_in_editor(node):
    """The editor's PLAY with its loop on, as a user listens to the sample, until the true peak
    readout reads the sound; then STOP."""
    def editor_element(roles, pattern):
        return lambda: Page(node, "editor", is_editor).find_any(roles, pattern)

    def description(element):
        try:
            return element.get_description() or ""
        except Exception:
            return ""
    loop = wait_for("the editor's loop toggle", editor_element(
        {"toggle button", "check box", "push button"},
        lambda n: n.lower().startswith("loop preview")))
    if not has_state(loop, Tree.Atspi.StateType.CHECKED):
        press(loop)
        wait_for("the loop on", lambda: has_state(loop, Tree.Atspi.StateType.CHECKED))
    peak = wait_for("the true peak readout", editor_element(
        {"push button"}, lambda n: n == "Reset true peak"))
    silent = description(peak)
    # A toggle named Play (a check box), checked while it plays.
    play = wait_for("the editor's PLAY", editor_element({"check box"},
                                                        lambda n: n == "Play"))
    CHECKED = Tree.Atspi.StateType.CHECKED
    press(play)
    wait_for("the editor to play", lambda: has_state(play, CHECKED) and describe(play)[1] == "Play")
    wait_for("the true peak readout to read the sound", lambda: description(peak) != silent)
    press(play)
    wait_for("the editor to stop", lambda: not has_state(play, CHECKED))


def quit_from_keyboard(session, app, node, window="Quillo"):
    """Ctrl+Q in `window`, then Quit in the question it asks with the card in; the program must
    then end by itself with exit status 0."""
    focus_window(window)
    send_keys("ctrl+q")
    button = wait_for("the quit question's Quit", lambda: Page(node, "quit").find(
        "push button", lambda n: n == "Quit"))

    def answer():
        try:
            press(button)
        except Exception:
            pass  # the program may end before it answers the press

    session.stop_app(app, answer)


if __name__ == "__main__":
    main()
