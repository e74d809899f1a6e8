#!/usr/bin/env bash
# scripts/stress-start.sh run as root mounts its cards where only it and the app it starts see
# them: once a card of its is mounted (seen in its own mount table), this process's mount table
# has no card under /media, a card image this check had mounted before the script started can
# be unmounted and checked (the script's namespace does not hold it), and when the script has
# ended its mount point is gone.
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
device=
finish() {
    if [[ -n $pid ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    if mountpoint -q "$work/other"; then
        umount "$work/other" 2>/dev/null || umount --lazy "$work/other"
    fi
    [[ -z $device ]] || losetup --detach "$device" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# Another program's card, mounted before the script starts.
truncate -s 16M "$work/other.img"
mkfs.exfat -L QSOTHER "$work/other.img" >/dev/null
device=$(losetup --find --show "$work/other.img")
mkdir "$work/other"
mount.exfat-fuse "$device" "$work/other" >/dev/null

TMPDIR=$work "$script" "$app" 1000000 0 >"$work/out" 2>&1 &
pid=$!

# A card of the script's, as its mount table lists it: "/media/<user>/QS…" with the label of its
# work folder (another test's card may be mounted on the machine's /media meanwhile).
point=
for ((i = 0; i < 600; i++)); do
    label=
    for folder in "$work"/quillo-stress-*; do
        [[ -d $folder ]] && label="QS${folder: -6}"
    done
    [[ -n $label ]] && point=$(awk -v label="$label" '$5 ~ ("^/media/[^/]+/" label) { print $5; exit }' \
        "/proc/$pid/mountinfo" 2>/dev/null || true)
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
# Unmounted here, the other card's file system ends with its daemon, unless a copy of the mount
# is still held elsewhere; then the device is free to check.
daemon=$(pgrep -xf "mount.exfat-fuse $device $work/other" || true)
umount "$work/other"
waited=0
while [[ -n $daemon ]] && kill -0 "$daemon" 2>/dev/null && ((waited < 600)); do
    sleep 0.1
    waited=$((waited + 1))
done
if [[ -z $daemon ]] || kill -0 "$daemon" 2>/dev/null; then
    echo "the other card's daemon (${daemon:-not found}) outlived its unmounting by a minute"
    status=1
elif ! fsck.exfat -y "$device" >"$work/fsck" 2>&1; then
    echo "a card unmounted while the script runs is still busy:"
    cat "$work/fsck"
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
