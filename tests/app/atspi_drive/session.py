"""The drive's session: an X server, a private session bus and the program on them, in a
temporary home with a card; the waits, and the program's log read for Qt's warnings."""

import json
import math
import os
import re
import signal
import struct
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
import xvfb_display  # noqa: E402


TIMEOUT = 60.0  # seconds any one wait may take: generous, as an event that comes ends it at once


CARD_LABEL = "GROOVEBOX"


CARD_UUID = "6BFF-9663"


SONG = "NIGHTDRIVE"


SONG_FOLDER = "LIVESET"


VERSION = "backup-2026-01-02-030405"


SAMPLE = "KICK.wav"


SID_TUNE = "TONE.sid"  # in the card's Samples, in the short run


# How the program's messages read in its log: the type and category first, so that Qt's own
# warnings can be told apart from the program's.
MESSAGE_PATTERN = "%{type} %{category}: %{message}"


def allowed_qt_warnings():
    """The starts of the Qt warnings the tests allow: their one list, shared with the C++ tests."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support",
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


# A move of the program's own focus (QApplication::focusChanged) as its log tells it.
FOCUS_MOVE = re.compile(r"debug quillo\.design\.focus: on (.*)")


class FocusMoves:
    """The moves of the running program's own focus, as its log tells them, read on from where
    the last take() stopped: what a key did to the focus, also where the bridge told a reader
    less."""

    def __init__(self):
        self.log = None
        self.offset = 0

    def take(self):
        """The moves logged since the last take() (each the widget's class and object name)."""
        log = RUNNING[-1][1] if RUNNING else None
        if log != self.log:
            self.log, self.offset = log, 0
        if log is None:
            return []
        with open(log, "rb") as f:
            f.seek(self.offset)
            text = f.read()
        # A line still being written is read next time.
        end = text.rfind(b"\n") + 1
        self.offset += end
        return [m.group(1) for m in map(FOCUS_MOVE.match,
                                        text[:end].decode(errors="replace").splitlines()) if m]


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
        self.logs = {}  # each started program's log, by its process id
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
            # Each move of the program's own focus in its log (FOCUS_MOVE).
            "QT_LOGGING_RULES": "quillo.design.focus.debug=true",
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
        self.logs[app.pid] = log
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


def write_tone_tune(path):
    """A PSID tune of one song, for the 6581: three 50 % pulse tones, one per voice; after one
    second voice 1 goes an octave up. Byte for byte the default tone tune of
    tests/chip/SIDFixtures.h."""
    load, play, tables, counter = 0x1000, 0x1080, 0x10A0, 0x10F0
    code = bytearray()

    def store(address):
        code.extend((0x8D, address & 0xFF, address >> 8))  # STA address
    code.extend((0xAA, 0xA9, 0x00))  # TAX, LDA #0: no frames played yet
    store(counter)
    code.extend((0xA9, 0x0F))  # full volume, no filter
    store(0xD418)
    for voice, pitch_table in enumerate(range(tables, tables + 0x30, 0x10)):
        base = 0xD400 + 7 * voice
        code.extend((0xA9, 0x00))
        for register in (0, 2, 5):  # frequency low, pulse width low, attack and decay
            store(base + register)
        code.extend((0xA9, 0x08))
        store(base + 3)  # pulse width 50 %
        code.extend((0xA9, 0xF0))
        store(base + 6)  # sustain full
        code.extend((0xBD, pitch_table & 0xFF, pitch_table >> 8))  # LDA table,X
        store(base + 1)  # frequency high
        if voice == 0:
            code.extend((0x85, 0xFB))  # STA $FB: kept for the octave jump
        code.extend((0xA9, 0x41))
        store(base + 4)  # pulse, gate on
    code.append(0x60)
    code = code.ljust(play - load, b"\0")
    # Play: on the 50th call voice 1 goes an octave up.
    code.extend((0xEE, counter & 0xFF, counter >> 8, 0xAD, counter & 0xFF, counter >> 8,
                 0xC9, 50, 0xD0, 0x06, 0xA5, 0xFB, 0x0A))
    store(0xD401)
    code.append(0x60)
    code = code.ljust(tables - load, b"\0")
    for pitch in (0x10, 0x18, 0x28):
        code.extend(bytes([pitch]).ljust(16, b"\0"))
    code = code.ljust(counter - load + 1, b"\0")
    header = bytearray(124)
    header[0:4] = b"PSID"
    for at, value in ((4, 2), (6, 124), (8, load), (10, load), (12, play), (14, 1), (16, 1)):
        header[at:at + 2] = value.to_bytes(2, "big")
    header[22:26] = b"Tone"
    header[119] = 0x04 | 0x10  # PAL, the 6581
    with open(path, "wb") as f:
        f.write(bytes(header + code))


def settles(probe):
    """Whether probe() answers true within TIMEOUT (a control that does not move never does)."""
    deadline = time.monotonic() + TIMEOUT
    while not probe():
        check_running()
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def ini_string(text):
    """`text` as a quoted string value of the settings file."""
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def add_setting(session, key, value):
    """`key`=`value` added to the program's settings as it left them."""
    path = os.path.join(session.root, "config", "Quillo", "Quillo.conf")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace("[General]\n", "[General]\n%s=%s\n" % (key, value), 1))


MAC_FOLDER = "LOOPS"


COMPUTER_FILE = "loop.wav"  # in MAC_FOLDER


SAMPLE_SET = "DRUMS"


# The target of the pending edit the drive stages.
PENDING_TARGET = "/Samples/kick0.wav"
