#!/usr/bin/env python3
"""Runs tests of a built tree over and over, to catch those whose verdict hangs on timing or load.

  scripts/repeat-tests.py build/test '^(FileOpsTest|BackupRunKillTest)$'
  scripts/repeat-tests.py build/test 'KillTest$' --each-case --times 20 --jobs 6

Without --each-case the CTest tests whose names match run with `ctest --repeat until-fail:N`.
With it, each GoogleTest case of those tests runs on its own (`--gtest_repeat=N`), several cases
at a time: a long parameterised suite is repeated in parallel and a failure names its case.
Run by hand (beside scripts/ci-under-load.sh's busy processes, or on a quiet machine); not part
of CI. Logs go to --out; the summary is printed and kept there. Exits 1 when any run failed.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def ctest_tests(build: Path, regex: str) -> list[dict]:
    shown = subprocess.run(["ctest", "--show-only=json-v1", "-R", regex], cwd=build,
                           check=True, capture_output=True, text=True).stdout
    tests = []
    for test in json.loads(shown)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(os.environ)
        env.update(v.split("=", 1) for v in props.get("ENVIRONMENT", []))
        tests.append({"name": test["name"], "command": test["command"], "env": env,
                      "cwd": props.get("WORKING_DIRECTORY", str(build))})
    return tests


def gtest_cases(test: dict) -> list[str]:
    listed = subprocess.run(test["command"] + ["--gtest_list_tests"], cwd=test["cwd"],
                            env=test["env"], check=True, capture_output=True, text=True).stdout
    cases, suite = [], ""
    for line in listed.splitlines():
        if not line.startswith(" "):
            suite = line.strip()
        elif line.strip():
            cases.append(suite + line.split()[0])
    return cases


def run_case(test: dict, case: str, times: int, out: Path) -> tuple[str, bool, int, int]:
    log = out / (re.sub(r"[^A-Za-z0-9_.-]", "_", case) + ".log")
    command = [a for a in test["command"] if not a.startswith("--gtest_filter=")]
    with open(log, "w") as f:
        status = subprocess.run(command + [f"--gtest_filter={case}", f"--gtest_repeat={times}"],
                                cwd=test["cwd"], env=test["env"], stdout=f,
                                stderr=subprocess.STDOUT).returncode
    text = log.read_text(errors="replace")
    passed = len(re.findall(r"^\[       OK \]", text, re.M))
    failed = len(re.findall(r"^\[  FAILED  \] .* \(\d+ ms\)$", text, re.M))
    return case, status == 0 and failed == 0, passed, failed


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=Path, help="a configured and built tree, e.g. build/test")
    parser.add_argument("regex", help="CTest names to run (as ctest -R)")
    parser.add_argument("--times", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--each-case", action="store_true")
    parser.add_argument("--out", type=Path)
    args = parser.parse_args()
    build = args.build.resolve()
    out = args.out or Path(tempfile.mkdtemp(prefix="quillo-repeat-"))
    out.mkdir(parents=True, exist_ok=True)

    if not args.each_case:
        log = out / "ctest.log"
        with open(log, "w") as f:
            status = subprocess.run(["ctest", "-j", str(args.jobs), "--output-on-failure",
                                     "--repeat", f"until-fail:{args.times}", "-R", args.regex],
                                    cwd=build, stdout=f, stderr=subprocess.STDOUT).returncode
        verdict = [l for l in log.read_text(errors="replace").splitlines()
                   if "tests passed" in l or "tests failed" in l or re.match(r"\s+\d+ - ", l)]
        summary = [f"ctest --repeat until-fail:{args.times}: exit {status}"] + verdict
        ok = status == 0
    else:
        tests = ctest_tests(build, args.regex)
        jobs = [(t, c) for t in tests for c in gtest_cases(t)]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda j: run_case(j[0], j[1], args.times, out), jobs))
        summary = [f"{case}: {passed} passed, {failed} failed{'' if good else '  <-- FAILED'}"
                   for case, good, passed, failed in results]
        ok = all(good for _, good, _, _ in results)
        summary.append(f"{len(results)} cases x {args.times}: "
                       f"{sum(not r[1] for r in results)} with a failure")
    (out / "summary").write_text("\n".join(summary) + "\n")
    print("\n".join(summary))
    print(f"logs in {out}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
