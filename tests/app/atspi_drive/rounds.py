"""Tab rounds: Tab pressed once round a window, failing on a control it never reaches, a nameless
stop, two elements focused at once and a stop that goes against the screen; and the windows a
keyboard opens, which must take the focus and give it back as they close."""

import sys

from .session import TIMEOUT, FocusMoves, fail, settles, wait_for
from .tree import (Tree, action_names, describe, element_key, enabled, focus_key, focused_in,
                   has_focus, is_row_of, window_of)
from .keys import focus_element, focus_window, press_tab, send_keys


# Roles of controls a keyboard operates, which Tab must reach when they take the focus.
TAB_ROLES = {
    "push button", "toggle button", "check box", "radio button", "spin button", "slider",
    "combo box", "text", "entry", "password text", "dial", "page tab list", "list", "tree",
    "table", "link",
}


# Actions a pointer's click or drag stands for.
OPERATING_ACTIONS = {"Press", "press", "Toggle", "toggle", "click", "activate", "Increase",
                     "Decrease", "ShowMenu"}


def tab_reachability(checker, window, where, order_on_screen=True, stepper=None, leave=None):
    """Presses Tab round `window` and records every enabled, showing control of a keyboard role
    that takes the focus or that a pointer operates (it offers an action) which the focus never
    reached, neither itself nor the control it is part of (whose arrow keys reach it). On the way
    it fails on a press that leaves two elements focused, on a stop without a name or one that
    only holds others, and (`order_on_screen`) where the stops go against the screen. A stop
    that takes Tab itself for a while (the waveform steps its slices) is passed by pressing on:
    stepper(element) answers, for such a stop, a reading that each of its steps changes; or
    leave(element) names the key that moves on from it at once (Ctrl+Tab). The elements the
    focus went to, in order."""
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
    last = None  # the element the last Tab went to
    for _ in range(3 * len(wanted) + 40):
        probe = stepper(last) if stepper is not None and last is not None else None
        reading = probe() if probe is not None else None
        away = leave(last) if leave is not None and last is not None else None
        if away:
            send_keys(away)
        else:
            press_tab()
        if probe is not None:
            element = watch.next_focus_or(lambda: probe() != reading)
            if element is None and probe() != reading:
                continue  # a step of its own: Tab again
        else:
            element = watch.next_focus(wait)
            # A list tells the focus coming to it as its current row's, in one event: a row's
            # event after the list's is a second one for the Tab that went to the list.
            while element is not None and last is not None and is_row_of(element, last):
                checker.failures.append("%s: Tab to the list %r sends a second focus event, for "
                                        "its row %r" % (where, describe(last)[1],
                                                        describe(element)[1]))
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
        last = element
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


# Pixels by which the tops of things on one row of the screen may differ.
ROW_MARGIN = 16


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
    # The top left: the leftmost of the stops whose tops lie within a row's margin of the
    # highest one (columns start a few pixels apart).
    top = min(ends)[0] if ends else 0
    start = min((x, y, i) for y, x, i in ends if y < top + ROW_MARGIN)[2] if ends else 0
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


def window_by_keys(checker, node, where, keys, title, close=("Escape",), then=None,
                   opened=None, takes_focus=True, go_round=True):
    """A small window opened by `keys` from the element with the focus, as a keyboard opens it
    (or by keys(node), which presses that element as a reader does): the focus goes into it at
    once (`takes_focus`; else the window is given the input focus, as a user goes to it), then
    (`opened`) what opened(window) checks before any key, Tab goes round it (`go_round`:
    tab_reachability()'s checks), then (`then`) what then(window) does in it, it still holds
    the focus, `close` (keys, or close(checker, node, where, window), which presses them)
    closes it and a window is active with the focus back on the element that had it. `title`
    is the window's title, or a test on titles."""
    titled = title if callable(title) else (lambda t: t == title)
    before = focus_key(node)
    if before is None:
        fail("%s: nothing holds the focus before it opens" % where)
    Tree.focus.clear()
    if callable(keys):
        keys(node)
    else:
        send_keys(*keys)
    window = wait_for("the window " + where, lambda: window_of(node, titled))
    name = describe(window)[1]
    if not takes_focus:
        focus_window(name)
    elif not settles(lambda: focused_in(node, name) is not None):
        checker.failures.append("%s: opens with the focus outside it" % where)
        focus_window(name)
    if opened is not None:
        opened(window)
    if go_round:
        tab_reachability(checker, window, where)
    if then is not None:
        then(window)
    if focused_in(node, name) is None:
        checker.failures.append("%s: lets the focus go while it is open" % where)
    if callable(close):
        close(checker, node, where, window)
    else:
        send_keys(*close)
    if not settles(lambda: window_of(node, titled) is None):
        checker.failures.append("%s: %s does not close it" % (
            where, "its %s" % close.__doc__ if callable(close) else "+".join(close)))
        send_keys("Escape")  # for the walk to go on
        wait_for("the window %s to close" % name, lambda: window_of(node, titled) is None)
    def back():
        # The opener, or a control made anew in its place: the same role and name.
        now = focus_key(node)
        return now is not None and (now == before or now[:2] == before[:2])
    if not settles(back):
        now = focus_key(node)
        checker.failures.append("%s: closes with %s, not back on the %s %r" % (
            where, "no window active and nothing focused" if now is None
            else "the focus on %s %r" % (now[0], now[1]), before[0], before[1]))


def by_button(name):
    """A close for window_by_keys(): Tab in the window to its enabled push button `name`, then
    Return on it."""
    def close(checker, node, where, window):
        title = describe(window)[1]
        button = wait_for("an enabled %s in %s" % (name, title), lambda: next(
            (e for e, _ in Tree.walk(window) if describe(e)[:2] == ("push button", name)
             and enabled(e)), None))
        if not tab_until(button):
            checker.failures.append("%s: Tab does not reach its %s" % (where, name))
            focus_element(button)
        send_keys("Return")
    close.__doc__ = name  # how a failure names it
    return close


def tab_until(element, presses=80, holds=has_focus):
    """Tab presses in the window with the input focus until `element` has the focus (by
    `holds`: holds_focus for a list that tells one of its rows as focused in its place); whether
    it came to it."""
    Tree.focus.clear()
    for _ in range(presses):
        if holds(element):
            return True
        press_tab()
        Tree.focus.next_focus(5.0)
    return holds(element)


def tab_to(node, element, where, title="Quillo"):
    """Tab presses in the program's window titled `title` until `element` has the focus."""
    focus_window(title)
    if not tab_until(element):
        fail("Tab does not reach %s" % where)


def focus_per_key(checker, where, steps):
    """Keys pressed in turn in the window with the input focus, each of `steps` (xdotool's keys,
    a test on the (role, name) its focus must land on): each key sends one focus event, on a named
    element its test takes, with nothing before it (an element the focus passed through, one gone
    at once); a late event of one key reads as a stray of the next. The program's own focus moves
    count too (its log's): one the bridge told no reader of is a stray all the same. The first
    step only starts the count: what came before it is not counted. The elements each step
    landed on."""
    Tree.focus.clear()
    moves = FocusMoves()
    landed = []
    for index, (keys, accepts) in enumerate(steps):
        moves.take()
        send_keys(*keys)
        heard = []
        while True:
            element = Tree.focus.next_focus(TIMEOUT)
            if element is None:
                checker.failures.append("%s: %s moves the focus to no element it should (heard "
                                        "%s)" % (where, "+".join(keys), heard))
                return landed
            role, name, _ = describe(element)
            heard.append((role, name))
            if name and accepts(role, name):
                landed.append(element)
                break
        if index > 0 and len(heard) != 1:
            checker.failures.append("%s: %s sends %d focus events: %s"
                                    % (where, "+".join(keys), len(heard), heard))
        moved = moves.take()
        if index > 0 and len(moved) > 1:
            checker.failures.append("%s: %s moves the program's focus %d times: %s"
                                    % (where, "+".join(keys), len(moved), moved))
    return landed
