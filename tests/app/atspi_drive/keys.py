"""Keys as a keyboard sends them (AT-SPI's key events, xdotool), the X input focus given to a
window, and the focus and value changes AT-SPI tells."""

import subprocess
import time

from .session import TIMEOUT, check_running, wait_for
from .tree import Tree, action_names, describe, holds_focus


# X key symbols the keyboard steps use.
KEYS = {"Return": 0xff0d, "Down": 0xff54, "End": 0xff57}


def key(name):
    """One key press and release, as the keyboard sends it to the focused window."""
    Tree.Atspi.generate_keyboard_event(KEYS[name], None, Tree.Atspi.KeySynthType.PRESSRELEASE
                                       | Tree.Atspi.KeySynthType.SYM)


TAB_KEYSYM = 0xff09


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

    def next_focus_or(self, changed, timeout=TIMEOUT):
        """The next element to gain the focus, or None once changed() answers true first (or
        neither comes within `timeout`)."""
        deadline = time.monotonic() + timeout
        while not self.focused:
            self.pump()
            if self.focused:
                break
            if changed() or time.monotonic() > deadline:
                return None
            time.sleep(0.02)
        return self.focused.pop(0)

    def clear(self):
        """Forgets the focus changes told so far."""
        self.pump()
        self.focused.clear()

    def take(self):
        """The elements told to gain the focus and not yet taken, in order; forgets them."""
        self.pump()
        taken, self.focused = self.focused, []
        return taken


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


def press_tab():
    try:
        Tree.Atspi.generate_keyboard_event(TAB_KEYSYM, None, Tree.Atspi.KeySynthType.SYM)
    except Exception:
        subprocess.run(["xdotool", "key", "Tab"], check=True)


RETURN_KEYSYM = 0xff0d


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


ESCAPE_KEYSYM = 0xff1b


def send_keys(*names):
    """Key presses (xdotool's names, "ctrl+f") to the window with the X input focus."""
    subprocess.run(["xdotool", "key", *names], check=True)


def focus_element(element):
    """Gives the keyboard focus to `element` as a screen reader does, and waits until it has
    it (holds_focus(): a row of options holds it on its chosen option)."""
    names = action_names(element)
    if "SetFocus" in names:
        element.get_action_iface().do_action(names.index("SetFocus"))
    else:
        element.get_component_iface().grab_focus()
    wait_for("the focus on %r" % describe(element)[1], lambda: holds_focus(element))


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
