#!/usr/bin/env bash
# scripts/stress-start.sh run as root mounts its cards where only it and the app it starts see
# them: once a card of its is mounted (seen in its own mount table), this process's mount table
# has no card under /media, and when the script has ended its mount point is gone.
#
#   stress_start_mounts.sh <stress-start.sh> <quillo binary>
#
# Exit status 77 (skipped) without root, loop devices or FUSE.
set -euo pipefail

script=$1
app=$2
if [[ $(id -u) -ne 0 || ! -e /dev/loop-control || ! -e /dev/fuse ]]; then
    echo "skipped: needs root, /dev/loop-control and /dev/fuse"
    exit 77
fi

# The script's work folder (it keeps its reports) goes with this check.
work=$(mktemp -d --tmpdir quillo-stress-check-XXXXXX)
pid=
finish() {
    if [[ -n $pid ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

TMPDIR=$work "$script" "$app" 1000000 0 >"$work/out" 2>&1 &
pid=$!

# A card of the script's, as its mount table lists it: "/media/<user>/QS…".
point=
for ((i = 0; i < 600; i++)); do
    point=$(awk '$5 ~ "^/media/[^/]+/QS" { print $5; exit }' "/proc/$pid/mountinfo" 2>/dev/null || true)
    [[ -n $point ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $point ]]; then
    echo "the script mounted no card within a minute:"
    cat "$work/out"
    exit 1
fi

status=0
if awk -v point="$point" '$5 == point { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "the script's card $point is mounted on the machine's /media"
    status=1
fi
kill -TERM "$pid"
wait "$pid" || true
pid=
if [[ -e $point ]]; then
    echo "the script left $point behind"
    status=1
fi
exit $status
