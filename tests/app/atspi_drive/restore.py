"""RESTORE: the wizard's steps, a whole restore, and the backup browser from its version step."""

from .session import CARD_LABEL, SAMPLE, SONG, TIMEOUT, VERSION, fail, settles, wait_for
from .tree import (Page, ROWS, Tree, action_names, check_lists, describe, element_key, enabled,
                   focus_key, focused_row, has_focus, has_state, holds_focus, press,
                   press_when_there, window_of)
from .keys import focus_element, focus_window, hear_focus, press_tab, send_keys
from .rounds import check_stops, tab_round, tab_to


def step_of(page):
    """The wizard's "STEP n / m" text; None where it shows none."""
    return next((w for w in page.words if w.startswith("STEP ") and "/" in w), None)


def last_step(where):
    """Whether the "STEP n / m" text `where` is the wizard's last step."""
    if where is None:
        return False
    number, _, total = where[len("STEP "):].partition("/")
    return number.strip() == total.strip()


def walk_restore(checker, node, tabs, run_version=None):
    """Through the restore wizard's steps with the card chosen, as far as Next leads; the set
    chosen and the preview opened by Return (set_by_keys(), preview_by_keys()). With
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
        if pick is not None and run_version is None and where == "STEP 1 / 5":
            # The card by keys: the set step takes the focus from it.
            step_by_keys(checker, node, "restore, the card by Return", pick, "STEP 2 / 5")
            continue
        if pick is not None and run_version is None and where == "STEP 2 / 5":
            # The set by keys: the version step takes the focus from it.
            set_by_keys(checker, node, pick, version)
            continue
        row = page.find("push button", lambda n: n.startswith(version + ","))
        if row is not None and run_version is None and where == "STEP 3 / 5":
            # The version by keys: the selection step takes the focus from it.
            step_by_keys(checker, node, "restore, the version by Return", row, "STEP 4 / 5")
            continue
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
            if run_version is None:
                preview_by_keys(checker, node)
            break
        press(onward)
        wait_for("the next restore step", lambda: step_of(Page(node, "restore")) != where)
    if run_version is not None:
        run_restore(checker, node)
        return
    # An M8 version lists its songs by name alone: the song's folder is not on the screen there.
    if not any(SONG in w for w in seen):
        checker.failures.append("restore: %r is shown but not in the tree" % SONG)


def return_to_step(checker, node, where, pressed, settled, most=2):
    """Return on `pressed`, a control of the wizard's step, moves the wizard on: waits until
    settled(page) holds of the new step's page. Each focus event the key sent must be of an
    element the new step brought, named where it can still be read (one gone since, a row made
    anew, reads as nothing): none that showed before the key (the step left, Back, Next, the
    stepper), and `most` of them at most: the line that tells what loads, then where the focus
    stays."""
    main = lambda title: title == "Quillo"
    focus_window("Quillo")
    focus_element(pressed)
    window = wait_for("the window Quillo", lambda: window_of(node, main))
    before = {element_key(e)[2] for e, _ in Tree.walk(window)}
    Tree.focus.clear()
    send_keys("Return")
    wait_for(where, lambda: settled(Page(node, where, main)))
    Tree.focus.pump()
    told = list(Tree.focus.focused)
    Tree.focus.focused.clear()
    if not told:
        checker.failures.append("%s: Return moves the focus nowhere" % where)
    elif len(told) > most:
        checker.failures.append("%s: Return sends %d focus events: %s" % (
            where, len(told), ", ".join("%s %r" % describe(e)[:2] for e in told)))
    for element in told:
        role, name, _ = describe(element)
        place = element_key(element)[2]
        if place is not None and place in before:
            checker.failures.append("%s: Return sends the focus by the %s %r, shown before it"
                                    % (where, role, name))
        elif role != "?" and not name:
            checker.failures.append("%s: Return sends the focus to a nameless %s" % (where, role))


def step_by_keys(checker, node, where, pick, step):
    """Return on `pick`; the focus goes to a control of the step `step` ("STEP n / m") once it
    has loaded (return_to_step())."""
    def loaded(page):
        return step_of(page) == step and not page.contains("Loading") \
            and any(holds_focus(e) for e, _ in page.nodes)
    return_to_step(checker, node, where, pick, loaded)


def set_by_keys(checker, node, pick, version):
    """On the set step: Return on the set; the focus goes to the version step's latest version
    (return_to_step())."""
    def latest(page):
        row = page.find("push button", lambda n: n.startswith(version + ", LATEST"))
        return row is not None and has_focus(row)
    return_to_step(checker, node, "restore, the set by Return", pick, latest, most=1)


def preview_by_keys(checker, node):
    """On the review: Return on Preview; the focus goes to what the preview found
    (return_to_step()). Back then leads to the review again."""
    where = "restore, Preview by Return"
    preview = wait_for("Preview", lambda: Page(node, where).find(
        "push button", lambda n: n == "Preview"))

    def found(page):
        return page.find("push button", lambda n: n == "Preview") is None \
            and not page.contains("Analyzing differences") \
            and any(holds_focus(e) for e, _ in page.nodes)
    return_to_step(checker, node, where, preview, found)
    press_when_there(node, "an enabled Back", {"push button"}, lambda n: n.endswith("Back"),
                     where)
    wait_for("the review again", lambda: Page(node, where).find(
        "push button", lambda n: n == "Preview"))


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
    pressed("push button", "Show subfolders of Songs")
    pressed("radio button", "Single Songs")
    return checker.look(node, "restore step %d, single songs" % step, [SONG])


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
    opener = focus_key(node)
    Tree.focus.clear()
    send_keys("Return")
    sheet = wait_for("the backup browser", lambda: window_of(
        node, lambda t: t == BROWSER_TITLE))
    # It opens with one focus event, on a row of its files, also where the window takes the keys
    # before its files are read.
    heard = []
    while not heard or heard[-1][0] not in ROWS:
        element = Tree.focus.next_focus(TIMEOUT)
        if element is None:
            break
        heard.append(describe(element)[:2])
    if not heard or heard[-1][0] not in ROWS or len(heard) != 1:
        checker.failures.append("%s: Return on \"Browse backup contents\" sends %d focus events: "
                                "%s" % (where, len(heard), heard))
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
    if not settles(lambda: focus_key(node) == opener):
        now = focus_key(node)
        checker.failures.append("%s: Escape closes it with %s, not back on %r" % (
            where, "no window active and nothing focused" if now is None
            else "the focus on the %s %r" % (now[0], now[1]), opener[1]))


def to_browse_button(node):
    """RESTORE's version step, the focus on the version's "Browse backup contents" by Tab."""
    browse = to_version_step(node)
    tab_to(node, browse, "\"Browse backup contents\"")
