#!/usr/bin/env bash
# Mounts (or removes) a decoy M8 card under /media/<user>, as a card plugged into the machine
# would be, so that a test run proves the tests see only the cards they make themselves.
#   scripts/decoy-card.sh mount <image>    exFAT image labelled M8CARD, with Songs, Instruments
#                                          and System/STARTUP.m8s; prints the mount point
#   scripts/decoy-card.sh remove <image>   unmounts it, detaches its loop device, deletes it
# Needs root, /dev/loop-control and /dev/fuse; `mount` prints why not and exits 3 when missing.
set -euo pipefail

action=${1:?mount or remove}
image=${2:?image path}
label=M8CARD
point="/media/$(id -un)/$label"

case "$action" in
mount)
    for need in /dev/loop-control /dev/fuse; do
        [[ -e $need ]] || { echo "decoy card: no $need" >&2; exit 3; }
    done
    [[ $(id -u) -eq 0 ]] || { echo "decoy card: not root" >&2; exit 3; }
    truncate -s 16M "$image"
    mkfs.exfat -L "$label" "$image" >/dev/null
    device=$(losetup --find --show "$image")
    mkdir -p "$point"
    mount.exfat-fuse "$device" "$point" >/dev/null
    mkdir -p "$point/Songs" "$point/Instruments" "$point/System"
    printf 'M8VERSION\0' >"$point/System/STARTUP.m8s"
    printf 'M8VERSION\0' >"$point/Songs/DECOY.m8s"
    echo "$point"
    ;;
remove)
    if mountpoint -q "$point"; then
        umount "$point" || umount --lazy "$point"
    fi
    while read -r device; do
        [[ -n $device ]] && losetup --detach "$device"
    done < <(losetup --associated "$image" --noheadings --output NAME 2>/dev/null || true)
    rmdir "$point" 2>/dev/null || true
    rm -f "$image"
    ;;
*)
    echo "decoy card: unknown action $action" >&2
    exit 2
    ;;
esac
