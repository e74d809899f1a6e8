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
folder step it fails where Tab goes against the screen (up, or left on the same row). In the
restore wizard it chooses the set and opens the preview by Return: every focus event the key sends
must be of the new step's elements, none shown before the key (Back, the stepper, the step left).

It first goes through the setup a first start shows, by keys as a new user does (Tab to Next,
Return): each step must show with the focus on its first stop, which reads the step, and keep it
there until a key moves it; Tab goes round each step, the folder chooser opened by Return must
take the focus and give it back as it closes, and Finish must show the main window with the focus
on a named stop in it.

Each window a keyboard opens (WINDOWS, atspi_drive/windows.py) must take the focus, keep it and,
closed by Escape or its button, leave a window active with the focus back on its opener. Ctrl+Q
in the editor's ADD TO SET list must move the focus once, to the quit question's Cancel, and
Escape there once, back to ADD TO SET. By keys it also starts a backup, rsync held meanwhile, and
presses Return once more: the backup must run to its outcome, Cancel Backup reached by Tab alone;
types Ctrl+E in the note's field: the caret must end at the end of its text and no eject run; goes
once round the sliced editor's OUTPUT page by Tab, which must reach its controls; and applies the
pending edits: the focus must end on a named stop and the result be told once.

On every page it reads it moves each control with a value (sliders, dials, spin boxes, scroll
bars) a step and back as a screen reader does, and hears a knob of the editor tell its new
value when it moves. At the end it runs a backup of the card, so the change events a screen
reader hears are sent, and reads its confirmation and outcome. It fails at once when the
program ends by itself (a failed assertion of a debug build, a sanitizer's report) and when it
does not stop cleanly.

With --user-build it takes a short path meant for the build users run (no test plug-ins): the
keys between the tabs and into and out of the card's label (Ctrl+3, Tab, Ctrl+1, Tab to Edit
label, Return, Escape), one focus event each on a named element, Escape back on Edit label; a
backup of the card and its outcome, then BROWSE's sidebar by keys with the set open (Ctrl+3 on a
row of the list, Down on a version, Ctrl+1 and Ctrl+3 back on that version) and BACKUP's
confirmation (Return on Run Backup on Confirm, Escape back on Run Backup), one focus event each;
the sidebar's rows by the arrows alone with the set closed (End on ADD FOLDER…, a folder of this
computer added through it and told once, Up on the folder and on the set's header, Return opening
and closing the set, which keeps the folder and ADD FOLDER…), one focus event each; a restore of
that version onto the card through the wizard to
its done step (a song taken off the card must come back), a song changed on the card put back from
BROWSE's song preview by keys (its question must open on Cancel; the card's song must be the
backup's again and the preview must read the outcome where it shows), a SID tune of the card
played from BROWSE's preview by keys and Voice 2 turned off while it plays (it must read "on its
way" until the change is heard, its line told once and gone by then), the sample played in the
sample editor into a sound server of its own (PulseAudio), a menu opened by F10 and closed by
Escape (its items must stay), then Ctrl+Q from the editor's ADD TO SET list, cancelled by Escape
(the focus moved once to the question's Cancel and once back, as above), and once more with Quit;
the program must end by itself with exit status 0.

Every run of the program fails on a warning of Qt's in its output, but for the ones the C++
tests allow (tests/support/AllowedQtWarnings.inc).

Usage: accessibility_tree.py QUILLO_BINARY [--dump] [--lv2-path=FOLDER] [--user-build]
Starts an X server of its own (Xvfb); needs dbus-daemon, at-spi2-core, xdotool and the Atspi
introspection data."""

import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_drive.runs import main  # noqa: E402

# The package's modules, by screen (atspi_drive/__init__.py names them).
MODULES = [importlib.import_module("atspi_drive." + name) for name in (
    "session", "tree", "keys", "rounds", "backup", "restore", "browse", "sheets", "editor",
    "settings", "windows", "setup", "menus", "runs")]


def __getattr__(name):
    """The drive's helpers by their names, as tests/app/orca_speech.py reads them from here."""
    for module in MODULES:
        if name in vars(module):
            return vars(module)[name]
    raise AttributeError("module %r has no attribute %r" % (__name__, name))


if __name__ == "__main__":
    main()
