"""Reads the tracebacks in Orca's debug log, each with the focus change Orca was speaking when it
met it, and tells Orca's race with the element the focus left from a fault.

The race: Orca speaks a focus change late, and by then the program may have dropped the element
the focus left (a list's rows built anew, a step's waiting line gone with what it waited for).
AT-SPI answers that the element is gone while Orca's speech generator reads that element (its
`priorObj`, itself or through Orca's utilities given only it) or one of its ancestors
(`_generateOldAncestors`). Only that is left out: a gone
element met while Orca reads the element the focus went to, or its ancestors, is a fault of the
program, and so is any traceback whose frames do not show which element was read."""

import re

FRAME = re.compile(r'\s*File "([^"]+)", line \d+, in (\S+)')
# The marks Python puts under the part of a line that raised.
MARKS = re.compile(r"[~^]+")
FOCUS = re.compile(r"ORCA: Changing locusOfFocus from (None|\[.*?\]) to (None|\[.*\])\. Notify:")
STARTING = re.compile(r"(\w+) GENERATOR: Starting (\w+) generation for (\[.*?\]) \(")
COMPLETED = "COMPLETION TIME:"

GENERATOR = "/orca/generator.py"
SPEECH_GENERATOR = "/orca/speech_generator.py"
ORCA = "/orca/"

# What AT-SPI answers about an element gone: from the registry's cache, or from the program.
GONE = ("atspi_error: No such object path",
        "atspi_error: Interface org.a11y.atspi.Accessible was not found in object")

LEFT = "the element the focus left"
LEFT_OR_ANCESTOR = LEFT + " or an ancestor of it"

UTILITIES = "/orca/script_utilities.py"
# A call of Orca's utilities whose one argument is the element the focus left.
PRIOR_ONLY = re.compile(r"self\._script\.utilities\.\w+\((priorObj|args\.get\('priorObj', None\))\)$")

# At most this many left out in one run: more is no longer a race but a habit of the program.
MOST_LEFT_OUT = 3


class Traceback:
    """One traceback chain (one raised while handling another) as its last error and frames
    (file, function, code line, the part of it that raised; innermost last), with the focus
    change Orca was speaking (`left`, `went`: "[role | name]" as Orca's log names them, or None)
    and the generation that was running (mode, format type, element), if any."""

    def __init__(self, error, frames, left=None, went=None, generation=None):
        self.error = error
        self.frames = frames
        self.left = left
        self.went = went
        self.generation = generation

    def where(self):
        """Where it was raised: the innermost frame of Orca's speech generator, and the last two."""
        shown = self.frames[-2:]
        spoken = next((f for f in reversed(self.frames) if f[0].endswith(SPEECH_GENERATOR)),
                      None)
        if spoken is not None and spoken not in shown:
            shown = [spoken] + shown
        return "".join(" (in %s, %s: %s)" % frame[:3] for frame in reversed(shown))

    def speaking(self):
        """The focus change and the generation Orca was at, as far as its log tells them."""
        said = " (focus from %s to %s" % (self.left, self.went)
        if self.generation is not None:
            said += "; %s %s generation for %s" % self.generation
        return said + ")"


def tracebacks(text):
    """The tracebacks in a debug log's text."""
    lines = text.splitlines()
    chains = []
    chained = False
    left = went = None
    generations = []
    for i, line in enumerate(lines):
        focus = FOCUS.search(line)
        if focus:
            left, went = (None if g == "None" else g for g in focus.groups())
            generations = []
            continue
        started = STARTING.search(line)
        if started:
            generations.append(started.groups())
            continue
        if line.strip().startswith(COMPLETED):
            if generations:
                generations.pop()
            continue
        if line.startswith(("During handling of the above exception",
                            "The above exception was the direct cause")):
            chained = True
        if not line.startswith("Traceback (most recent call last):"):
            continue
        j = i + 1
        frames = []
        while j < len(lines) and (lines[j].startswith(" ") or not lines[j]):
            m = FRAME.match(lines[j])
            if m:
                code, marks = (lines[k] if k < len(lines) else "" for k in (j + 1, j + 2))
                if not code.startswith("    ") or FRAME.match(code):
                    code = marks = ""  # a frame without its source
                frames.append((m.group(1), m.group(2), code.strip(), raised_part(code, marks)))
            j += 1
        error = lines[j] if j < len(lines) else line
        found = Traceback(error, frames, left, went, generations[-1] if generations else None)
        if chained and chains:
            chains[-1] = found
        else:
            chains.append(found)
        chained = False
    return chains


def raised_part(code, marks):
    """The part of `code` that `marks` (the line under it) marks; the whole line without marks."""
    m = MARKS.search(marks)
    if m is None or marks[:m.start()].strip() or marks[m.end():].strip():
        return code.strip()
    return code[m.start():m.end()].strip()


def read_of_the_focus_left(tb):
    """What Orca read when AT-SPI answered it is gone: "the element the focus left" or "an
    ancestor of the element the focus left"; None when it was something else or the frames do not
    tell."""
    if not any(gone in tb.error for gone in GONE) or tb.left is None:
        return None
    # Met by Orca's speech of the focus change itself, for the element the focus went to.
    if tb.generation is None or tb.generation[0] != "SPEECH" or tb.generation[1] == "ancestor" \
            or tb.generation[2] != tb.went:
        return None
    frames = tb.frames
    if not frames or not frames[0][0].endswith(GENERATOR) or frames[0][1] != "generate":
        return None
    # The generator's method for one field, and for the ancestors the one it asks: there the
    # names tell which element is read. The raising read is AT-SPI's, not more of Orca's.
    methods = []
    for frame in frames[1:]:
        if not frame[0].endswith(SPEECH_GENERATOR):
            break
        methods.append(frame)
    rest = frames[1 + len(methods):]
    if len(methods) == 1 and PRIOR_ONLY.match(methods[0][3]) \
            and all(frame[0].endswith(UTILITIES) or ORCA not in frame[0] for frame in rest):
        # Orca's utilities given the element left and nothing else: what they read is it or
        # one of its ancestors.
        return LEFT_OR_ANCESTOR
    if not methods or any(ORCA in frame[0] for frame in rest):
        return None
    if len(methods) == 2 and methods[0][1] in ("_generateOldAncestors", "_generateNewAncestors") \
            and methods[1][1] == "_generateAncestors":
        # Reading the old ancestors, _generateAncestors swaps the two: `obj` is the element left.
        leaving = methods[0][1] == "_generateOldAncestors"
    elif len(methods) == 1:
        leaving = False
    else:
        return None
    read = re.match(r"(\w+)\.\w+", methods[-1][3])
    if read is None:
        return None
    if leaving:
        return {"obj": LEFT, "parent": "an ancestor of " + LEFT}.get(read.group(1))
    return LEFT if read.group(1) == "priorObj" else None


def sort(chains):
    """The tracebacks as faults (each with where it was raised) and as the race left out (each
    with what of which element Orca read, and where)."""
    faults, left_out = [], []
    for tb in chains:
        read = read_of_the_focus_left(tb)
        if read is None:
            faults.append(tb.error + tb.where() + tb.speaking())
            continue
        method = next(f for f in reversed(tb.frames) if f[0].endswith(SPEECH_GENERATOR))
        left_out.append("%s: reading %s, %s, for %s (in %s: %s)" % (
            tb.error.split(":", 1)[-1].strip(), read, tb.left, tb.went, method[1], method[3]))
    return faults, left_out


def check(text):
    """What a run's debug log says: the lines of the race left out, and why the run fails (the
    faults, or more of the race than MOST_LEFT_OUT); no reason when it passes."""
    faults, left_out = sort(tracebacks(text))
    failures = []
    if faults:
        failures.append("Orca's log holds %d tracebacks:\n  " % len(faults) + "\n  ".join(faults))
    if len(left_out) > MOST_LEFT_OUT:
        failures.append("Orca met the element the focus left gone %d times, more than %d"
                        % (len(left_out), MOST_LEFT_OUT))
    return left_out, failures
