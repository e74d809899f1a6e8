"""The program's accessibility tree as a screen reader reads it: elements, their roles, names and
states, one look at a page (Page), and the Checker that records what a reader could not read."""

import time

from .session import TIMEOUT, settles, wait_for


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


class AtspiTree:
    """AT-SPI as the drive reads it. The one instance, Tree, is started once the bus is up; every
    module reads the tree through it."""

    def start(self, Atspi):
        from .keys import FocusWatch  # keys reads the tree through Tree: imported once it runs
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


Tree = AtspiTree()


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
        self.reported = False  # the failures told as the run's outcome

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


LISTS = {"list", "table", "tree", "tree table"}


ROWS = {"list item", "table cell", "tree item"}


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


def focused_elements(node):
    """(role, name) of each showing element of the main window that reads as focused."""
    window = window_of(node, lambda n: n == "Quillo")
    if window is None:
        return []
    return [describe(e)[:2] for e, _ in Tree.walk(window) if has_focus(e)]


def focused_elements_in(node, title=lambda t: t == "Quillo"):
    """Each showing element of the program's window titled as `title` takes (the main window)
    that reads as focused."""
    window = window_of(node, title)
    return [e for e, _ in Tree.walk(window) if has_focus(e)] if window is not None else []


def description_of(element):
    try:
        return element.get_description() or ""
    except Exception:
        return ""


def is_row_of(element, holder):
    """`element` is a list item of the list `holder`."""
    try:
        return (describe(holder)[0] == "list" and describe(element)[0] == "list item"
                and element_key(element.get_parent()) == element_key(holder))
    except Exception:
        return False


# The elements a list or a row of options tells as focused in its place.
OPTIONS = {"list item", "radio button", "page tab"}


def holds_focus(element):
    """`element` has the focus, or, a list or a row of options, tells one of its rows or options
    as focused in its place."""
    if has_focus(element):
        return True
    try:
        rows = (element.get_child_at_index(i) for i in range(element.get_child_count()))
        return any(row is not None and has_focus(row)
                   and (describe(element)[0] == "list" or describe(row)[0] in OPTIONS)
                   for row in rows)
    except Exception:
        return False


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


def focused_in(node, title):
    """The element of the window titled `title` that holds the focus, or None."""
    window = window_of(node, lambda n: n == title)
    if window is None:
        return None
    for element, _ in Tree.walk(window):
        if has_focus(element):
            return element
    return None


def focused_row(window):
    """The row of `window` that holds the focus: (name, element), or None."""
    for element, _ in Tree.walk(window):
        if describe(element)[0] in ROWS and has_focus(element):
            return describe(element)[1], element
    return None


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
