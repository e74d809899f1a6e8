#!/usr/bin/env bash
# Runs CI (.ci/run) on a fresh clone of this checkout's HEAD with a busy process beside it on
# every core it may use, as on a shared machine where other builds run. Run by hand; not part of CI.
#   scripts/ci-under-load.sh               every core, one busy process per core
#   scripts/ci-under-load.sh --two-cores   CI and two busy processes pinned to cores 0 and 1
# Options: --busy N (busy processes; default: one per core CI may use), --keep (keep the clone),
# --dir DIR (clone into DIR, which must not exist yet; the compiler cache keys the test programs'
# objects by their build folder, so a run at a folder built before rebuilds little).
# CCACHE_DISABLE=1 in the environment makes it a cold build. Prints the verdict and the minutes;
# the whole CI log is kept beside the clone's folder, in <clone>.log.
set -euo pipefail

source_repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
pin=()
busy=
keep=0
dir=
while (($#)); do
    case "$1" in
    --two-cores) pin=(taskset -c 0,1) ;;
    --busy) busy=${2:?--busy needs a number}; shift ;;
    --keep) keep=1 ;;
    --dir) dir=${2:?--dir needs a folder}; shift ;;
    *) echo "usage: $0 [--two-cores] [--busy N] [--keep] [--dir DIR]" >&2; exit 2 ;;
    esac
    shift
done
cores=$("${pin[@]}" nproc)
busy=${busy:-$cores}

if [[ -n $dir ]]; then
    if [[ -e $dir ]]; then
        echo "$dir exists: --dir takes a folder that does not exist yet" >&2
        exit 2
    fi
    mkdir -p "$dir"
    clone=$(realpath "$dir")
else
    clone=$(mktemp -d --tmpdir quillo-ci-load-XXXXXX)
fi
log=$clone.log
busy_pids=()
finish() {
    ((${#busy_pids[@]})) && kill "${busy_pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    ((keep)) || rm -rf "$clone"
}
trap finish EXIT

git clone --quiet --no-hardlinks "$source_repo" "$clone"
commit=$(git -C "$clone" rev-parse --short HEAD)

# Busy processes: pure CPU, never niced, each on the cores CI runs on.
for ((i = 0; i < busy; ++i)); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    busy_pids+=($!)
done

echo "CI on $commit in $clone: $cores cores, $busy busy processes beside it; log in $log"
start=$(date +%s)
status=0
(cd "$clone" && "${pin[@]}" bash .ci/run) >"$log" 2>&1 || status=$?
minutes=$(awk -v s=$(($(date +%s) - start)) 'BEGIN { printf "%.1f", s / 60 }')
load=$(cut -d' ' -f1-3 /proc/loadavg)

if ((status == 0)); then
    echo "green: $commit, $cores cores, $busy busy, $minutes minutes (load at the end $load)"
else
    echo "red (exit $status): $commit, $cores cores, $busy busy, $minutes minutes (load $load)"
    grep -E '^\s*[0-9]+ - |tests failed|FAILED|error:' "$log" | tail -20 || true
fi
exit "$status"
