#!/usr/bin/env python3
"""The Orca drive leaves out only Orca's race with the element the focus left: sample debug logs,
each a focus change Orca speaks and one traceback met while it does, in Orca 43's own frames."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_log  # noqa: E402

ORCA = "/usr/lib/python3/dist-packages/orca/"
LEFT = "[list item | Samples, 1 item]"
WENT = "[list | Sets, backups and folders]"
GONE = ("gi.repository.GLib.GError: atspi_error: No such object path "
        "'/org/a11y/atspi/accessible/2147484721' (1)")
INTERFACE_GONE = ("gi.repository.GLib.GError: atspi_error: Interface org.a11y.atspi.Accessible "
                  "was not found in object /org/a11y/atspi/accessible/2147484721 (1)")


def frame(path, function, code, raised=None):
    """A frame as Python prints it, the part that raised marked under its line."""
    lines = ['  File "%s", line 1, in %s' % (path, function), "    " + code]
    if raised is not None:
        lines.append(" " * (4 + code.index(raised)) + "^" * len(raised))
    return lines


GENERATE = frame(ORCA + "generator.py", "generate",
                 "globalsDict[arg] = self._methodsDict[arg](obj, **args)",
                 "self._methodsDict[arg](obj, **args)")
GET_ROLE = frame("/usr/lib/python3/dist-packages/pyatspi/Accessibility.py", "getRole",
                 "return Atspi.Accessible.get_role(self)", "Atspi.Accessible.get_role(self)")
GET_PARENT = frame("/usr/lib/python3/dist-packages/pyatspi/Accessibility.py", "get_parent",
                   "return self.get_parent()", "self.get_parent()")


def speech(function, code, raised):
    return frame(ORCA + "speech_generator.py", function, code, raised)


DESCRIPTION = speech("_generateDescription",
                     "if priorObj and priorObj.getRole() == pyatspi.ROLE_TOOL_TIP:",
                     "priorObj.getRole()")
OLD_ANCESTORS = speech("_generateOldAncestors",
                       "result.extend(self._generateAncestors(obj, **args))",
                       "self._generateAncestors(obj, **args)")
NEW_ANCESTORS = speech("_generateNewAncestors", "result = self._generateAncestors(obj, **args)",
                       "self._generateAncestors(obj, **args)")
ANCESTORS_PRIOR_ROLE = speech("_generateAncestors",
                              "if priorObj and priorObj.getRole() == pyatspi.ROLE_TOOL_TIP:",
                              "priorObj.getRole()")
ANCESTORS_WALK = speech("_generateAncestors", "parent = parent.parent", "parent.parent")
ANCESTORS_OBJ = speech("_generateAncestors", "if obj and obj.getRole() == pyatspi.ROLE_PAGE_TAB:",
                       "obj.getRole()")


def log(frames, error=GONE, left=LEFT, went=WENT, generation=("unfocused", WENT)):
    """A debug log: the focus change, an ancestor's generation run and done, the generation the
    traceback is met in, and the traceback, raised while Orca's generator handled its NameError."""
    lines = ["16:24:32.533653 - ORCA: Changing locusOfFocus from %s to %s. Notify: True"
             % (left, went),
             "16:24:32.535271 - SPEECH GENERATOR: Starting %s generation for %s (<enum x>)"
             % generation,
             "16:24:32.542869 - SPEECH GENERATOR: Starting ancestor generation for [list | Files]"
             " (<enum x>)",
             "                  GENERATION TIME: 0.0006  ---->  leaving=[]",
             "                  COMPLETION TIME: 0.0010",
             "",
             "Traceback (most recent call last):",
             '  File "%sgenerator.py", line 256, in generate' % ORCA,
             "    result = eval(formatting, globalsDict)",
             '  File "<string>", line 1, in <module>',
             "NameError: name 'description' is not defined",
             "",
             "During handling of the above exception, another exception occurred:",
             "",
             "Traceback (most recent call last):"]
    for f in frames:
        lines += f
    return "\n".join(lines + [error, "", "                  COMPLETION TIME: 0.0769", ""])


class LeftOut(unittest.TestCase):
    def test_only_a_read_of_the_element_the_focus_left_is_left_out(self):
        # (case, log, what of the element left was read; None: a fault)
        cases = [
            ("the description asks the element left for its role",
             log([GENERATE, DESCRIPTION, GET_ROLE]), orca_log.LEFT),
            ("the same, the element gone from the program",
             log([GENERATE, DESCRIPTION, GET_ROLE], error=INTERFACE_GONE), orca_log.LEFT),
            ("the new ancestors ask the element left for its role",
             log([GENERATE, NEW_ANCESTORS, ANCESTORS_PRIOR_ROLE, GET_ROLE]), orca_log.LEFT),
            ("the old ancestors walk up from the element left",
             log([GENERATE, OLD_ANCESTORS, ANCESTORS_WALK, GET_PARENT]),
             "an ancestor of " + orca_log.LEFT),
            ("the old ancestors read the element left, named obj there",
             log([GENERATE, OLD_ANCESTORS, ANCESTORS_OBJ, GET_ROLE]), orca_log.LEFT),
            ("the new ancestors walk up from the element the focus went to",
             log([GENERATE, NEW_ANCESTORS, ANCESTORS_WALK, GET_PARENT]), None),
            ("the old ancestors read the element the focus went to, named priorObj there",
             log([GENERATE, OLD_ANCESTORS, ANCESTORS_PRIOR_ROLE, GET_ROLE]), None),
            ("the name of the element the focus went to",
             log([GENERATE, speech("_generateName", "name = obj.name", "obj.name"), GET_ROLE]),
             None),
            ("a read through Orca's utilities, which does not tell whose",
             log([GENERATE, speech("_generateAncestors",
                                   "common = self._script.utilities.commonAncestor(priorObj, obj)",
                                   "self._script.utilities.commonAncestor(priorObj, obj)"),
                  frame(ORCA + "script_utilities.py", "commonAncestor", "parent = a.parent",
                        "a.parent"), GET_PARENT]), None),
            ("Orca's utilities given only the element left walk up from it",
             log([GENERATE, speech("_generateNewNodeLevel",
                                   "oldLevel = self._script.utilities.nodeLevel("
                                   "args.get('priorObj', None))",
                                   "self._script.utilities.nodeLevel("
                                   "args.get('priorObj', None))"),
                  frame(ORCA + "script_utilities.py", "nodeLevel",
                        "if not self.isTreeDescendant(obj):", "self.isTreeDescendant(obj)"),
                  frame(ORCA + "script_utilities.py", "isTreeDescendant",
                        "if pyatspi.findAncestor(obj, isTree):", "pyatspi.findAncestor(obj, isTree)"),
                  frame("/usr/lib/python3/dist-packages/pyatspi/utils.py", "findAncestor",
                        "if acc.parent is None:", "acc.parent"), GET_PARENT]),
             orca_log.LEFT_OR_ANCESTOR),
            ("the same utilities given the element the focus went to",
             log([GENERATE, speech("_generateNewNodeLevel",
                                   "newLevel = self._script.utilities.nodeLevel(obj)",
                                   "self._script.utilities.nodeLevel(obj)"),
                  frame(ORCA + "script_utilities.py", "nodeLevel",
                        "if not self.isTreeDescendant(obj):", "self.isTreeDescendant(obj)"),
                  GET_PARENT]), None),
            ("the element left given to a speech generator's own helper",
             log([GENERATE, speech("_generateNewNodeLevel",
                                   "oldLevel = self._script.utilities.nodeLevel("
                                   "args.get('priorObj', None))",
                                   "self._script.utilities.nodeLevel("
                                   "args.get('priorObj', None))"),
                  speech("_generateName", "name = obj.name", "obj.name"), GET_ROLE]), None),
            ("a line without the part that raised marked",
             log([GENERATE, speech("_generateDescription",
                                   "if priorObj and priorObj.getRole() == pyatspi.ROLE_TOOL_TIP:",
                                   None), GET_ROLE]), None),
            ("the same read, generating an ancestor",
             log([GENERATE, DESCRIPTION, GET_ROLE], generation=("ancestor", "[list | Files]")),
             None),
            ("the same read, generating another element than the one focused",
             log([GENERATE, DESCRIPTION, GET_ROLE], generation=("unfocused", "[push button | OK]")),
             None),
            ("the same read, no focus left",
             log([GENERATE, DESCRIPTION, GET_ROLE], left="None"), None),
            ("another error of the element left",
             log([GENERATE, DESCRIPTION, GET_ROLE], error="ValueError: no role"), None),
        ]
        for case, text, read in cases:
            with self.subTest(case):
                chains = orca_log.tracebacks(text)
                self.assertEqual(len(chains), 1)
                self.assertEqual(orca_log.read_of_the_focus_left(chains[0]), read)
                left_out, failures = orca_log.check(text)
                self.assertEqual((len(left_out), len(failures)), (0, 1) if read is None else (1, 0))

    def test_a_left_out_one_names_the_element_the_focus_left_and_a_fault_where_it_was_raised(self):
        left_out, _ = orca_log.check(log([GENERATE, DESCRIPTION, GET_ROLE]))
        self.assertEqual(left_out, [
            "atspi_error: No such object path '/org/a11y/atspi/accessible/2147484721' (1): "
            "reading the element the focus left, [list item | Samples, 1 item], for "
            "[list | Sets, backups and folders] (in _generateDescription: priorObj.getRole())"])
        _, failures = orca_log.check(log([GENERATE, NEW_ANCESTORS, ANCESTORS_WALK, GET_PARENT]))
        self.assertTrue(failures[0].startswith("Orca's log holds 1 tracebacks:\n  " + GONE))
        self.assertIn("(in " + ORCA + "speech_generator.py, _generateAncestors: "
                      "parent = parent.parent)", failures[0])

    def test_more_than_a_few_left_out_in_a_run_fail_it(self):
        one = log([GENERATE, DESCRIPTION, GET_ROLE])
        for count in range(1, 6):
            with self.subTest(count=count):
                left_out, failures = orca_log.check("\n".join([one] * count))
                self.assertEqual(len(left_out), count)
                self.assertEqual(len(failures), int(count > orca_log.MOST_LEFT_OUT))


if __name__ == "__main__":
    unittest.main()
