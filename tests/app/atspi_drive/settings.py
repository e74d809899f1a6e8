"""The settings window: its MIDI page, Appearance and its accent, and the notices."""

from .session import TIMEOUT, fail, settles, wait_for
from .tree import Page, Tree, describe, focused_in, has_state, press, press_when_there, window_of
from .keys import focus_element, focus_window, send_keys
from .rounds import HOLDERS, stops_in, tab_to
from .menus import menu_item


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


NOTICES_TITLE = "Open Source & Licenses"


def walk_appearance_and_notices(checker, node):
    """In the open settings window: Appearance read and gone round with Tab (the accent's
    swatches inside one stop), then About's licences opening the notices by Return (WINDOWS'
    rows in the settings window)."""
    settings = lambda t: t.endswith("Settings")
    title = describe(wait_for("the settings window", lambda: window_of(node, settings)))[1]
    sections = ("page tab", "push button", "list item", "radio button")
    press_when_there(node, "the Appearance section", sections,
                     lambda n: n.strip().upper() == "APPEARANCE", "settings", settings)
    checker.look(node, "settings Appearance", ["Accent", "Violet"], only=settings)
    stops_in(checker, node, title, "settings Appearance")

    from .windows import walk_windows  # windows reaches the notices through here
    walk_windows(checker, node, "settings", title)


def to_the_licences(node, title):
    """The settings window (titled `title`) on About, the focus on "Licenses & Source" by Tab,
    for Return to open the notices."""
    settings = lambda t: t.endswith("Settings")
    press_when_there(node, "the About section", ("page tab", "push button", "list item",
                     "radio button"), lambda n: n.strip().upper() == "ABOUT", "settings", settings)
    licences = wait_for("Licenses & Source", lambda: Page(node, "settings", settings).find(
        "push button", lambda n: n == "Licenses & Source"))
    tab_to(node, licences, "Licenses & Source", title)


def notices_open_named(checker, node, where, window):
    """The notices open on a named control, with no two buttons of one name."""
    only = lambda t: t == NOTICES_TITLE
    checker.look(node, where, ["OPEN SOURCE & LICENSES"], only=only)
    first = wait_for("the notices' focus", lambda: focused_in(node, NOTICES_TITLE))
    role, name, _ = describe(first)
    if not name.strip() or role in HOLDERS:
        checker.failures.append("%s: open focused on the %s %r" % (where, role, name))
    names = [describe(e)[1] for e, _ in Page(node, where, only).nodes
             if describe(e)[0] == "push button"]
    for repeated in sorted({n for n in names if n and names.count(n) > 1}):
        checker.failures.append("%s: %d buttons named %r" % (where, names.count(repeated),
                                                               repeated))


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
