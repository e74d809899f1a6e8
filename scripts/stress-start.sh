#!/usr/bin/env bash
# Starts and quits the real app again and again while exFAT card images are mounted and unmounted
# under /media/<user> and the cores are loaded; reports every crash, hang and sanitizer report.
# Not a test: run it by hand against a sanitizer build.
#
#   scripts/stress-start.sh <quillo binary> [runs] [busy processes]
#
# e.g. scripts/stress-start.sh build/test/src/app/quillo 500 4        (AddressSanitizer build)
#      scripts/stress-start.sh build/tsan/src/app/quillo 500 0        (ThreadSanitizer build)
# Each run gets a fresh home, starts offscreen, lives 0–1.9 s from the moment its SIGTERM handler
# is in place (a sanitizer build on a loaded machine takes many seconds to get there) and is quit
# with SIGTERM, as the desktop quits it. Reports land in the work folder it prints; exit status 1
# when any run failed. Needs root for the card images (without it, runs go on without them).
# As root it runs in a mount namespace of its own with a /media of its own: its cards never show
# on the machine's /media (nor stay there when the script is killed), and the machine's cards
# stay out of the app's sight. Several copies may run side by side: each mounts cards of its own.
# ThreadSanitizer on a kernel with many random mmap bits: run the script under
# `setarch "$(uname -m)" -R`; the reports Qt's own threads give are suppressed by
# scripts/tsan-suppressions.txt.
set -euo pipefail

if [[ $(id -u) -eq 0 && -z ${QUILLO_STRESS_NAMESPACE:-} ]]; then
    QUILLO_STRESS_NAMESPACE=1 exec unshare --mount --propagation private -- "$BASH" "$0" "$@"
fi
unset QUILLO_STRESS_NAMESPACE
if [[ $(id -u) -eq 0 ]]; then
    # The namespace starts with a copy of every mount on the machine, and a copy keeps its file
    # system, and the loop device under it, busy after the machine has unmounted it: another
    # program's card image could then be neither checked nor detached. Those copies go at once.
    findmnt --raw --noheadings --output TARGET,SOURCE | awk '$2 ~ "^/dev/loop" { print $1 }' |
        tac | while read -r target; do
        umount --lazy "$(printf '%b' "$target")" 2>/dev/null || true
    done
    mkdir -p /media
    mount -t tmpfs -o mode=0755,size=1m quillo-stress-media /media
fi

app=$(realpath "${1:?the quillo binary}")
runs=${2:-500}
busy=${3:-0}
work=$(mktemp -d --tmpdir quillo-stress-XXXXXX)
media="/media/$(id -un)"
# Card labels of this copy (exFAT labels hold 11 characters).
label="QS${work: -6}"
pid=

# shellcheck disable=SC2086 # $children: a pid per word
cleanup() {
    # An interrupted script also ends the copy of the app it started, and the churns: every job
    # it has, as the signal can come after the app started and before its pid was noted. A child
    # still between fork and exec can lose a signal, so ask again while any is left; a minute on,
    # kill what is.
    local children waited=0
    children=$(jobs -pr)
    while [[ -n $children ]] && ((waited < 600)); do
        ((waited % 50 == 0)) && { kill $children 2>/dev/null || true; }
        sleep 0.1
        waited=$((waited + 1))
        children=$(jobs -pr)
    done
    [[ -n $children ]] && { kill -KILL $children 2>/dev/null || true; }
    wait 2>/dev/null || true
    for n in 1 2; do
        point="$media/$label$n"
        if mountpoint -q "$point"; then
            umount "$point" 2>/dev/null || umount --lazy "$point"
        fi
        rmdir "$point" 2>/dev/null || true
        while read -r device; do
            [[ -n $device ]] && losetup --detach "$device"
        done < <(losetup --associated "$work/card$n.img" --noheadings --output NAME 2>/dev/null || true)
    done
}
trap cleanup EXIT
# Ended between commands: bash's own end on a signal leaves the command it was waiting for
# listed as a running job for good, and the cleanup would wait for it.
trap 'exit 143' TERM
trap 'exit 130' INT

# Cards that come and go: two M8-like images, each mounted and unmounted at random times.
churn() {
    # Ended between commands, so a mount under way completes and the cleanup finds it.
    trap 'exit 0' TERM
    local n=$1
    local image="$work/card$n.img" point="$media/$label$n" device
    truncate -s 16M "$image"
    mkfs.exfat -L "$label$n" "$image" >/dev/null
    mkdir -p "$point"
    while true; do
        device=$(losetup --find --show "$image")
        if mount.exfat-fuse "$device" "$point" >/dev/null 2>&1; then
            mkdir -p "$point/Songs" "$point/Instruments" "$point/System"
            printf 'M8VERSION\0' >"$point/System/STARTUP.m8s" || true
            sleep "0.$((RANDOM % 10))"
            umount "$point" 2>/dev/null || umount --lazy "$point"
        fi
        losetup --detach "$device" 2>/dev/null || true
        sleep "0.$((RANDOM % 5))"
    done
}

if [[ $(id -u) -eq 0 && -e /dev/loop-control && -e /dev/fuse ]]; then
    churn 1 >/dev/null 2>&1 &
    churn 2 >/dev/null 2>&1 &
else
    echo "No card images (needs root, /dev/loop-control and /dev/fuse)."
fi
for ((i = 0; i < busy; i++)); do
    (while true; do :; done) &
done

export QT_QPA_PLATFORM=offscreen QUILLO_ALLOW_MULTIPLE_INSTANCES=1
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:log_path=$work/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$work/ubsan"
suppressions=$(realpath "$(dirname "$0")/tsan-suppressions.txt")
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$work/tsan:suppressions=$suppressions"
crashes=0
hangs=0
early=0
for ((run = 1; run <= runs; run++)); do
    home="$work/home"
    rm -rf "$home"
    mkdir -p "$home/config/Quillo" "$home/data" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
    printf '[General]\nonboardingCompleted=true\nbackupBaseDirPath=%s\n' "$home/Backups" \
        >"$home/config/Quillo/Quillo.conf"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
        "$app" >"$work/run.log" 2>&1 &
    pid=$!
    # The life starts once the app catches SIGTERM (bit 15 of its caught-signal mask).
    waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 1200)); do
        mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        [[ -n $mask ]] && (((16#$mask >> 14) & 1)) && break
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep "$((RANDOM % 2)).$((RANDOM % 10))"
    kill -TERM "$pid" 2>/dev/null || true
    waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 600)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        hangs=$((hangs + 1))
        echo "run $run: no exit 60 s after SIGTERM"
        # Where every thread waits, before it goes.
        if command -v gdb >/dev/null; then
            gdb -p "$pid" -batch -ex 'thread apply all bt' >"$work/hang-$run.stacks" 2>&1 || true
        fi
        kill -KILL "$pid" 2>/dev/null || true
        cp "$work/run.log" "$work/hang-$run.log"
    fi
    status=0
    wait "$pid" || status=$?
    # 143: SIGTERM came before the app had put its handler in place, which ends it as asked.
    ((status == 143)) && early=$((early + 1))
    if ((status != 0 && status != 137 && status != 143)); then
        crashes=$((crashes + 1))
        echo "run $run: exit status $status"
        cp "$work/run.log" "$work/failed-$run.log"
    fi
    ((run % 10 == 0)) && echo "$run runs done: $crashes failed, $hangs hung, $early early"
done

reports=$(find "$work" -maxdepth 1 -name 'asan.*' -o -maxdepth 1 -name 'ubsan.*' \
    -o -maxdepth 1 -name 'tsan.*' | wc -l)
echo "$runs runs: $crashes failed, $hangs hung, $early ended before their handler," \
    "$reports sanitizer reports (in $work)"
((crashes == 0 && hangs == 0 && reports == 0))
