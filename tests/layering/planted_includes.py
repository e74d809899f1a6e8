#!/usr/bin/env python3
"""The layering check fails on includes planted against the order and against the screen rule,
and passes a shared screen.

    tests/layering/planted_includes.py <project root>
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

project = pathlib.Path(sys.argv[1]).resolve()

# (file, include, whether the check must refuse it)
PLANTS = [
    ("src/editor/ui/SampleEditorSheet.cpp", "browse/ui/SetPanel.h", True),
    ("src/restore/ui/RestoreView.cpp", "backup/BackupViewModel.h", True),
    ("src/edits/apply/EditApplier.cpp", "browse/BrowseSessionViewModel.h", True),
    ("src/core/FileOps.cpp", "cards/CardRegistry.h", True),
    ("src/editor/ui/SampleEditorFooter.cpp", "edits/ui/staging/StageSheet.h", False),
    ("src/restore/ui/RestoreView.cpp", "browse/ui/BackupBrowserView.h", False),
]

failures = []
for file, include, refused in PLANTS:
    with tempfile.TemporaryDirectory() as temporary:
        root = pathlib.Path(temporary)
        shutil.copytree(project / "src", root / "src")
        shutil.copytree(project / "scripts", root / "scripts")
        target = root / file
        target.write_text(f'#include "{include}"\n' + target.read_text())
        run = subprocess.run([sys.executable, str(root / "scripts/check-layering.py"), str(root)],
                             capture_output=True, text=True)
        named = f"{file}:1: includes {include}" in run.stdout
        if refused and (run.returncode == 0 or not named):
            failures.append(f"{file} including {include} passed the check")
        if not refused and run.returncode != 0:
            failures.append(f"{file} including {include} was refused:\n{run.stdout}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
