#!/usr/bin/env python3
"""Runs clang-tidy (the checks of .clang-tidy) over C++ sources of a configured build; fails on a
finding.

    scripts/check-tidy.py <build dir> [--all | --base <ref> | sources...] [--jobs N]

Without --all or sources, only the sources that differ from the merge base with <ref> (origin/main, else
main) are checked, with the sources beside changed headers; on that ref itself (or with no such
ref), those of the last commit. The build must have run once: sources include the moc files it generates.

The build's compile commands are for GCC with its precompiled headers, which clang cannot read:
each command's forced header is swapped for a copy of the header's text, without the compiled one
beside it.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("sources", nargs="*")
parser.add_argument("--all", action="store_true")
parser.add_argument("--base")
parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
args = parser.parse_intermixed_args()

build = pathlib.Path(args.build).resolve()
tidy_dir = build / "tidy"
database = json.loads((build / "compile_commands.json").read_text())


def git(*argv):
    return subprocess.run(["git", *argv], cwd=root, check=True, capture_output=True,
                          text=True).stdout


def ref_exists(ref):
    return subprocess.run(["git", "rev-parse", "--verify", "--quiet", ref + "^{commit}"],
                          cwd=root, capture_output=True).returncode == 0


def changed_paths():
    base = args.base or next((r for r in ("origin/main", "main") if ref_exists(r)), None)
    fork = git("merge-base", "HEAD", base).strip() if base else None
    if fork is None or fork == git("rev-parse", "HEAD").strip():
        if not ref_exists("HEAD~1"):
            return None
        fork = "HEAD~1"
    names = git("diff", "--name-only", "--diff-filter=d", fork, "HEAD").split()
    names += git("diff", "--name-only", "--diff-filter=d", "HEAD").split()
    return {root / n for n in names}




def unity_members(entry, path):
    """The sources a unity batch includes, each with the batch's command for itself."""
    members = []
    for line in path.read_text().splitlines():
        if line.startswith('#include "'):
            member = pathlib.Path(line[len('#include "'):-1]).resolve()
            argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            argv = [str(member) if a == entry["file"] or a == str(path) else a for a in argv]
            members.append((member, {"directory": entry["directory"], "file": str(member),
                                     "arguments": argv}))
    return members


# Our own sources only: not generated files, and one entry per file; the files of a unity batch
# each stand for themselves.
for entry in list(database):
    path = pathlib.Path(entry["directory"], entry["file"]).resolve()
    if path.is_relative_to(build) and path.parent.name == "Unity" and path.exists():
        database += [e for _, e in unity_members(entry, path)]
entries = {}
for entry in database:
    path = pathlib.Path(entry["directory"], entry["file"]).resolve()
    if path.is_relative_to(root) and not path.is_relative_to(build) and \
            path.relative_to(root).parts[0] in ("src", "tests", "bench"):
        entries.setdefault(path, entry)

if args.sources:
    wanted = {pathlib.Path(p).resolve() for p in args.sources}
    entries = {p: e for p, e in entries.items() if p in wanted}
elif not args.all:
    changed = changed_paths()
    if changed is not None:
        wanted = {p for p in changed if p.suffix == ".cpp"}
        wanted |= {p.with_suffix(".cpp") for p in changed if p.suffix == ".h"}
        entries = {p: e for p, e in entries.items() if p in wanted}

if not entries:
    print("clang-tidy: no sources to check")
    sys.exit(0)

# The commands, for clang: forced headers read as text from a folder without the .gch files.
shutil.rmtree(tidy_dir, ignore_errors=True)
tidy_dir.mkdir(parents=True)
headers = {}
commands = []
for path, entry in entries.items():
    argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    for i, arg in enumerate(argv[:-1]):
        if arg == "-include" and argv[i + 1].endswith("cmake_pch.hxx"):
            forced = pathlib.Path(argv[i + 1])
            if forced not in headers:
                headers[forced] = tidy_dir / f"pch{len(headers)}" / forced.name
                headers[forced].parent.mkdir()
                shutil.copyfile(forced, headers[forced])
            argv[i + 1] = str(headers[forced])
    commands.append({"directory": entry["directory"], "file": str(path), "arguments": argv})
(tidy_dir / "compile_commands.json").write_text(json.dumps(commands))

header_filter = f"^{root}/(src|tests|bench)/"


def tidy(path):
    result = subprocess.run(
        ["clang-tidy", "--quiet", "-p", str(tidy_dir), f"--header-filter={header_filter}",
         "--extra-arg=-Wno-unknown-warning-option", str(path)],
        capture_output=True, text=True)
    return path, result.returncode, result.stdout


failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
    for path, code, output in pool.map(tidy, sorted(entries)):
        if code != 0 or "warning:" in output or "error:" in output:
            failed += 1
            print(output, end="")
print(f"clang-tidy: {len(entries)} sources checked, {failed} with findings")
sys.exit(1 if failed else 0)
