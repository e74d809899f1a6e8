"""The sample editor: its pages, the plug-in browser and generic view, the popovers, the MIDI
window, the editor with slices and its staging sheet, and a play."""

from .session import CARD_LABEL, COMPUTER_FILE, SAMPLE, settles, wait_for
from .tree import (Page, Tree, act, click_when_there, describe, description_of, enabled,
                   focused_in, has_focus, has_state, press, press_when_there, value_of, window_of)
from .keys import (ESCAPE_KEYSYM, focus_element, focus_window, press_return, press_tab, send_keys,
                   type_text, xdotool)
from .rounds import HOLDERS, check_stops, tab_reachability, tab_round, tab_to
from .menus import quit_cancelled_by_keys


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


def to_the_sample(checker, node):
    """From BROWSE as a user goes there: the card's set, its version, Samples and the sample
    (BROWSE read with the sample's preview). The sample's Edit."""
    press_when_there(node, "the BROWSE tab", {"page tab"}, lambda n: n.lower() == "browse")
    click_when_there(node, "the card's set", {"list item"}, lambda n: CARD_LABEL in n)
    click_when_there(node, "the version", {"list item"}, lambda n: "Latest" in n)
    click_when_there(node, "the Samples folder", {"list item"},
                     lambda n: n.startswith("Samples"), "b1d")
    click_when_there(node, "the sample", {"list item"}, lambda n: n.startswith(SAMPLE))
    edit = wait_for("the sample's Edit", lambda: Page(node, "browse").find(
        "push button", lambda n: n == "Edit"))
    checker.look(node, "browse, a sample selected", [SAMPLE])
    tab_round(checker, node, "Quillo", "browse, a sample selected")
    return edit


def open_editor(checker, node):
    """The sample's Edit pressed from BROWSE (to_the_sample()). The editor's window."""
    to_the_sample(checker, node)
    press_when_there(node, "the sample's Edit", {"push button"}, lambda n: n == "Edit")
    return wait_for("the sample editor's window", lambda: window_of(node, is_editor))


def to_edit_button(node, checker, first_tab):
    """to_the_sample(), then Tab to its Edit, for Return to open the editor; `first_tab`, the
    tab the main window goes back to once the editor is closed."""
    edit = to_the_sample(checker, node)
    tab_to(node, edit, "the sample's Edit")
    return first_tab


def back_on_first_tab(checker, node, where, first_tab):
    press_when_there(node, "the first tab", {"page tab"}, lambda n: n == first_tab)


EDITOR_PAGES = ("TRIM", "SLICE", "LOOP", "FX", "OUTPUT")


TEST_PLUGIN = "Test Units"  # in-tree, without an interface of its own: the generic view


def is_editor(title):
    return SAMPLE in title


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


def open_popovers(checker, node, editor_title):
    """The limiter popover over the editor (gone round with Tab, which stays in it while it is
    open, closed by pressing the layer behind it) and ADD TO SET's list in its own window; each
    closed again. ADD TO SET's list opened once more by keys, the quit question asked from it
    and cancelled (quit_cancelled_by_keys())."""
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
    quit_cancelled_by_keys(checker, node, "ADD TO SET", open_add_to_set(node, editor_title),
                           "editor, ADD TO SET's list")


# Learned MIDI mappings as the settings keep them: a knob and a toggle on controllers, an
# action on a note.
MIDI_MAPPINGS = [
    {"source": {"channel": 0, "kind": {"cc": {"_0": 20}}}, "controlID": "fx.1.in"},
    {"source": {"channel": 0, "kind": {"cc": {"_0": 21}}}, "controlID": "fx.tail"},
    {"source": {"channel": 9, "kind": {"note": {"_0": 36}}}, "controlID": "action.editor.playStop"},
]


# The headers of the mapping rows that open, and a word of each one's options.
MIDI_ROWS = (("FX 1 in, CC 20 · CH 1", "Low"), ("FX tail, CC 21 · CH 1", "MOMENTARY"))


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


def midi_mappings(checker, node, where, window):
    """The editor's MIDI window with its mappings open, gone round with Tab."""
    midi = lambda t: t == "MIDI"
    checker.look(node, "MIDI window", [MIDI_ROWS[0][0], "Forget"], only=midi)
    open_mapping_rows(checker, node, where, midi)
    order = tab_round(checker, node, "MIDI", where)
    options_follow_header(checker, order, where)


def learn_button(node):
    return wait_for("the editor's MIDI learn", lambda: Page(node, "editor", is_editor).find(
        "push button", lambda n: n == "MIDI learn"))


def learning_on(checker, node, where, window):
    """MIDI learn, turned on by Return on its button, reads as on."""
    if not settles(lambda: has_state(learn_button(node), Tree.Atspi.StateType.CHECKED)):
        checker.failures.append("%s: Return on MIDI learn does not turn it on" % where)


def learning_ended(checker, node, where, reached):
    """Escape in the MIDI window ended MIDI learn; else it is ended here, for the walk to go on."""
    button = learn_button(node)
    if not settles(lambda: not has_state(button, Tree.Atspi.StateType.CHECKED)):
        checker.failures.append("%s: Escape leaves MIDI learn on" % where)
        press(button)
        wait_for("MIDI learn off", lambda: not has_state(button, Tree.Atspi.StateType.CHECKED))


def to_editor_button(name):
    """A reach: Tab in the editor (titled as its context says) to its control `name`."""
    def reach(node, editor_title):
        button = wait_for(name, lambda: Page(node, "editor", is_editor).find_any(
            {"push button", "toggle button"}, lambda n: n == name))
        tab_to(node, button, "the editor's " + name, editor_title)
    return reach


def walk_editor(checker, node, where, window):
    """In the sample editor opened from BROWSE: a plug-in inserted through its browser, then
    each page read and gone round with Tab, the popovers, the plug-in's generic window and the
    MIDI window (WINDOWS' rows in the editor), the editor with slices, and each page's values
    moved."""
    from .windows import walk_windows  # windows reaches the editor's windows through here
    editor_title = describe(window)[1]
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
    walk_windows(checker, node, "editor", editor_title)
    walk_sliced_editor(checker, node, editor_title)
    for name in EDITOR_PAGES:
        press_when_there(node, "the %s page" % name, {"page tab"}, lambda n: n == name)
        checker.visit(node, "editor %s, values moved" % name, [name], only=is_editor)
    hear_a_knob_move(checker, node)
    focus_window(editor_title)


STAGE_TITLE = "Stage Sample Edit"


def walk_sliced_editor(checker, node, editor_title):
    """The sample cut into even slices with the slice list shown: each page read, SLICE gone
    round with Tab from the waveform (the last slice chosen, so that Tab leaves the slices at
    once), OUTPUT chosen by its key and gone round with Tab (which must reach its controls, not
    step the slices), then the staging sheet opened from STAGE FOR CARD by Return (WINDOWS'
    rows with slices)."""
    from .windows import walk_windows  # windows reaches the staging sheet through here
    press_when_there(node, "the SLICE page", {"page tab"}, lambda n: n == "SLICE")
    press_when_there(node, "the even slices' APPLY", {"push button"}, lambda n: n == "APPLY")
    press_when_there(node, "the slice list's switch", {"push button", "toggle button"},
                     lambda n: n == "Slice list")
    wait_for("the slice list's rows", lambda: Page(node, "editor", is_editor).find(
        "push button", lambda n: n == "Reset slice 2"))
    slice_row_made_told(checker, node)
    for name in EDITOR_PAGES:
        press_when_there(node, "the %s page" % name, {"page tab"}, lambda n: n == name)
        checker.look(node, "editor %s, sliced" % name, [name], only=is_editor, move=False)

    press_when_there(node, "the SLICE page", {"page tab"}, lambda n: n == "SLICE")
    page = Page(node, "editor", is_editor)
    slices = max(int(n.split()[-1]) for n in (describe(e)[1] for e, _ in page.nodes)
                 if n.startswith("Reset slice "))
    focus_window(editor_title)
    waveform = waveform_in(node)
    waveform.get_component_iface().grab_focus()
    wait_for("the focus on the waveform", lambda: has_focus(waveform))
    # Back from no slice chosen chooses the last one.
    xdotool("key", "shift+Tab")
    wait_for("slice %d chosen" % slices, lambda: Page(node, "editor", is_editor).contains(
        "Slice %d" % slices))
    check_stops(checker, window_of(node, is_editor), "editor SLICE, sliced")
    output_by_tab(checker, node, editor_title)
    waveform_tab_moves_on(checker, node, editor_title, slices)
    walk_windows(checker, node, "editor, sliced", editor_title)


def slice_row_made_told(checker, node):
    """One more even slice applied with the slice list shown: of the names and descriptions a
    reader is told, the slice count's alone, once, and none of the steps that name the new row's
    controls. Then the even count back, applied."""
    page = lambda: Page(node, "editor", is_editor)
    even = wait_for("the even count", lambda: page().find("spin button", lambda n: n == "Even"))
    rows = max(int(describe(e)[1].split()[-1]) for e, _ in page().nodes
               if describe(e)[1].startswith("Reset slice "))
    row = lambda count: lambda: page().find("push button", lambda n: n == "Reset slice %d" % count)
    start = value_of(even)
    act(even, "Increase")
    wait_for("the even count up", lambda: value_of(even) == start + 1)
    told = []
    listener = Tree.Atspi.EventListener.new(lambda event: told.append(describe(event.source)[1]))
    kinds = ("object:property-change:accessible-name",
             "object:property-change:accessible-description")
    for kind in kinds:
        listener.register(kind)
    Tree.focus.pump()
    told.clear()
    press_when_there(node, "the even slices' APPLY", {"push button"}, lambda n: n == "APPLY")
    # Found by a call the program answers after the pass that made the row.
    wait_for("the new slice's row", row(rows + 1))
    Tree.focus.pump()
    for kind in kinds:
        listener.deregister(kind)
    count = "%d / " % (rows + 1)
    if len(told) != 1 or not told[0].startswith(count):
        checker.failures.append("editor SLICE, the slice list shown: APPLY of one more slice told "
                                "%d names and descriptions, not its count once: %r"
                                % (len(told), told[:12]))
    act(even, "Decrease")
    wait_for("the even count back", lambda: value_of(even) == start)
    press_when_there(node, "the even slices' APPLY", {"push button"}, lambda n: n == "APPLY")
    wait_for("the added slice's row gone", lambda: row(rows + 1)() is None)


def chosen_page(node):
    """The name of the editor's page tab that reads as selected; None without one."""
    return next((describe(e)[1] for e, _ in Page(node, "editor", is_editor).nodes
                 if describe(e)[0] == "page tab" and describe(e)[1] in EDITOR_PAGES
                 and has_state(e, Tree.Atspi.StateType.SELECTED)), None)


def slice_steps(node):
    """A stepper for tab_reachability(): the waveform steps through the slices by Tab, each step
    read in the editor's page, the waveform's description and the editor's words (the chosen
    slice's among them)."""
    def stepper(element):
        if describe(element)[1] != "Waveform":
            return None
        return lambda: (chosen_page(node), description_of(element),
                        frozenset(Page(node, "editor", is_editor).words))
    return stepper


def output_by_tab(checker, node, editor_title):
    """OUTPUT chosen by its key (5), then Tab once round the editor, the waveform left by
    Ctrl+Tab (Tab there would choose a slice, which shows the SLICE page): it must reach
    OUTPUT's controls and leave the page on OUTPUT."""
    where = "editor OUTPUT, sliced, by Tab"
    focus_window(editor_title)
    send_keys("5")
    if not settles(lambda: chosen_page(node) == "OUTPUT"):
        checker.failures.append("%s: the key 5 chooses the %s page" % (where, chosen_page(node)))
        press_when_there(node, "the OUTPUT page", {"page tab"}, lambda n: n == "OUTPUT")
    tab_reachability(checker, window_of(node, is_editor), where,
                     leave=lambda e: "ctrl+Tab" if describe(e)[1] == "Waveform" else None)
    if chosen_page(node) != "OUTPUT":
        checker.failures.append("%s: Tab takes the editor to its %s page" % (
            where, chosen_page(node)))


def waveform_in(node):
    """The editor's waveform, once it shows."""
    return wait_for("the waveform", lambda: next(
        (e for e, _ in Page(node, "editor", is_editor).nodes if describe(e)[1] == "Waveform"),
        None))


def waveform_tab_moves_on(checker, node, editor_title, slices):
    """On the waveform Tab steps through the slices, each step told (slice_steps), and past the
    last slice it moves the focus on: never more presses than there are slices, and one."""
    where = "editor, Tab on the sliced waveform"
    focus_window(editor_title)
    waveform = waveform_in(node)
    waveform.get_component_iface().grab_focus()
    wait_for("the focus on the waveform", lambda: has_focus(waveform))
    probe = slice_steps(node)(waveform)
    Tree.focus.clear()
    for _ in range(slices + 1):
        reading = probe()
        press_tab()
        moved = Tree.focus.next_focus_or(lambda: probe() != reading)
        if moved is not None and describe(moved)[1] != "Waveform":
            return
        if moved is None and probe() == reading:
            checker.failures.append("%s: a Tab neither steps a slice nor moves the focus on"
                                    % where)
            return
    checker.failures.append("%s: %d presses of Tab keep the focus on the waveform of %d slices"
                            % (where, slices + 1, slices))


def to_stage_for_card(node, editor_title):
    """STAGE FOR CARD of the editor titled `editor_title` given the focus, for Return to open
    the staging sheet."""
    focus_window(editor_title)
    focus_element(wait_for("an enabled STAGE FOR CARD", lambda: next(
        (e for e, _ in Page(node, "editor", lambda t: t == editor_title).nodes
         if describe(e)[:2] == ("push button", "STAGE FOR CARD") and enabled(e)), None)))


def is_computer_file_editor(title):
    return COMPUTER_FILE in title


def stage_computer_file(checker, node, where, window):
    """In the editor of a file of this computer: its staging sheet ("Stage for Card") opened
    from STAGE FOR CARD by Return and closed by STAGE (WINDOWS' rows there)."""
    from .windows import walk_windows  # windows reaches the staging sheet through here
    editor_title = describe(window)[1]
    checker.look(node, where, [COMPUTER_FILE], only=is_computer_file_editor, move=False)
    walk_windows(checker, node, "editor, a file of this computer", editor_title)
    focus_window(editor_title)


def staging_opens_named(checker, node, where, window):
    """The staging sheet opens on a named control."""
    checker.look(node, where, ["New filename"], only=lambda t: t == STAGE_TITLE)
    first = wait_for("the staging sheet's focus", lambda: focused_in(node, STAGE_TITLE))
    role, name, _ = describe(first)
    if not name.strip() or role in HOLDERS:
        checker.failures.append("%s: opens focused on the %s %r" % (where, role, name))


def open_add_to_set(node, editor_title):
    """ADD TO SET's list in the editor, opened by a key on its button. The button."""
    focus_window(editor_title)
    add = wait_for("ADD TO SET", lambda: Page(node, "editor", is_editor).find(
        "push button", lambda n: n == "ADD TO SET"))
    focus_element(add)
    send_keys("space")
    wait_for("ADD TO SET's list", lambda: window_of(node, lambda t: t == "ADD TO SET"))
    return add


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
