#!/usr/bin/env python3
"""Fails on an include or a link that runs up the areas' declared order.

The order is the add_subdirectory list of src/CMakeLists.txt: an area may use only the areas
above it. Each area's library names its areas in its quillo_library(... quillo::x ...) line;
a source may include only its own area's headers and those of the areas its library links,
directly or through another.

Features meet through services, not through each other's screens: outside the shell (app), no file
names another area's ui/ files or view models (a header named *ViewModel.h), except the shared
screens below. An area here is the top folder (browse/ui belongs to browse).

    scripts/check-layering.py [source root]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
src = root / "src"

order = re.findall(r"^\s*add_subdirectory\(([^)\s]+)\)", (src / "CMakeLists.txt").read_text(), re.M)
rank = {area: i for i, area in enumerate(order)}

# Library name -> area, and each area's linked areas.
library_area = {}
links = {}
for area in order:
    text = (src / area / "CMakeLists.txt").read_text()
    call = re.search(r"(?:quillo_library|add_library)\(\s*(\w+)(.*?)\)\s*$", text, re.S | re.M)
    if not call:
        sys.exit(f"{area}: no library found in its CMakeLists.txt")
    name = call.group(1).removeprefix("quillo_")
    library_area[name] = area
    body = re.sub(r"#.*", "", text)
    links[area] = set(re.findall(r"quillo::(\w+)", body))


def area_of(path: pathlib.Path):
    rel = path.relative_to(src).as_posix()
    best = None
    for area in order:
        if rel.startswith(area + "/") and (best is None or len(area) > len(best)):
            best = area
    return best


def reachable(area):
    """The area and every area its library links, directly or through another."""
    seen, todo = {area}, [area]
    while todo:
        for dep in links[todo.pop()]:
            dep_area = library_area.get(dep)
            if dep_area and dep_area not in seen:
                seen.add(dep_area)
                todo.append(dep_area)
    return seen


# Areas every screen may use, and the sheets and views declared shared.
SHARED_AREAS = {"core", "platform", "cards", "cardui", "design"}
SHARED_SCREENS = {
    # the backup browser
    "browse/BackupBrowserViewModel.h",
    "browse/ui/BackupBrowserView.h",
    # the pending-edits sheet, shown wherever a card's edits wait
    "edits/ui/PendingEditsSheet.h",
    "edits/ui/PendingApplyBlock.h",
}
# Folders whose screens are all shared: the staging sheet and its pieces.
SHARED_SCREEN_FOLDERS = ("edits/ui/staging/",)
SHELL = "app"


def feature_of(rel: str):
    return rel.split("/", 1)[0]


def is_screen_or_view_model(rel: str):
    return "/ui/" in f"/{rel}" or rel.endswith("ViewModel.h")


failures = []
for area in order:
    for dep in links[area]:
        dep_area = library_area.get(dep)
        if dep_area is None:
            failures.append(f"src/{area}/CMakeLists.txt: links quillo::{dep}, which is no area")
        elif rank[dep_area] > rank[area]:
            failures.append(f"src/{area}/CMakeLists.txt: links {dep_area}, which comes after it")

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or path.is_dir():
        continue
    area = area_of(path)
    if area is None:
        continue
    allowed = reachable(area)
    for line_no, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        target = path.parent / m.group(1)
        if not target.exists():
            target = src / m.group(1)
        if not target.exists():
            continue
        target_area = area_of(target.resolve())
        if target_area is None:
            continue
        rel_path = path.relative_to(src).as_posix()
        rel_target = target.resolve().relative_to(src.resolve()).as_posix()
        feature, target_feature = feature_of(rel_path), feature_of(rel_target)
        if (feature not in (SHELL, target_feature) and target_feature not in SHARED_AREAS
                and is_screen_or_view_model(rel_target) and rel_target not in SHARED_SCREENS
                and not rel_target.startswith(SHARED_SCREEN_FOLDERS)):
            failures.append(f"{path.relative_to(root)}:{line_no}: includes {m.group(1)}, "
                            f"a screen or view model of {target_feature}, which is not shared")
        if target_area in allowed:
            continue
        why = "comes after it" if rank[target_area] > rank[area] else "is not among its links"
        failures.append(f"{path.relative_to(root)}:{line_no}: includes {m.group(1)} of {target_area}, which {why}")

for failure in failures:
    print(failure)
if failures:
    print(f"{len(failures)} uses run against the declared order of src/CMakeLists.txt")
    sys.exit(1)
print(f"{len(order)} areas keep their order")
