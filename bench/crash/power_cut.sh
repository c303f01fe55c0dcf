#!/usr/bin/env bash
# The power-cut trial of the development hub (devhub/README.md). Needs root.
#
#   sudo bash bench/crash/power_cut.sh [CUTS=20] [CLIENTS=4]
#
# The hub's data folder lives on ext4 in an image file, through a loop device with buffered I/O:
# the image file then holds exactly what the file system has written to its device, and nothing
# of what still waits in the page cache above it. crash_bench --power-cut runs clients against
# the hub, stops the hub (SIGSTOP) with requests in flight, and calls this script back:
#   cut    copies the image file: the device as it is at that moment, which is what a power cut
#          then leaves. The copy is good only if the device took no write while it was made (its
#          counters in /sys/block say so); else this exits with 3 and is called again.
#   swap   (the hub is killed) drops the device, puts the copy in its place, mounts it (ext4
#          replays its journal, as at the first start after a cut), checks the file system with
#          e2fsck, and mounts it again for the hub's restart.
# A copy of the image models a device without a volatile write cache: a write that reached it
# stays. Writes that the file system sent but the device had not made durable (a disk's cache
# without a flush) are not modelled: that needs a device that drops them (dm-flakey,
# dm-log-writes), which this machine's kernel may not have.
set -euo pipefail

state_of() { cat "$TARNEL_POWER_CUT_DIR/$1"; }

case "${1:-}" in
  cut)
    name=$(basename "$(state_of loop)")
    before=$(cat "/sys/block/$name/stat")
    # Field 9: requests in flight.
    [ "$(awk '{print $9}' <<<"$before")" = 0 ] || exit 3
    cp --sparse=always "$TARNEL_POWER_CUT_DIR/device.img" "$TARNEL_POWER_CUT_DIR/copy.img"
    [ "$(cat "/sys/block/$name/stat")" = "$before" ] || exit 3
    exit 0
    ;;
  swap)
    dir=$TARNEL_POWER_CUT_DIR
    umount "$dir/mnt"
    losetup -d "$(state_of loop)"
    mv "$dir/copy.img" "$dir/device.img"
    losetup --find --show --direct-io=off "$dir/device.img" >"$dir/loop"
    mount "$(state_of loop)" "$dir/mnt"
    umount "$dir/mnt"
    e2fsck -fn "$(state_of loop)" >"$dir/e2fsck.log" 2>&1 || {
      cat "$dir/e2fsck.log" >&2
      exit 1
    }
    mount "$(state_of loop)" "$dir/mnt"
    exit 0
    ;;
esac

script=$(realpath "$0")
cd "$(dirname "$script")/../.."
bench=${CRASH_BENCH:-build/dev/bench/crash/crash_bench}
[ -x "$bench" ] || {
  echo "Build crash_bench first (cmake --build --preset dev --target crash_bench)." >&2
  exit 1
}
[ "$(id -u)" = 0 ] || {
  echo "The power-cut trial mounts a file system: run it as root." >&2
  exit 1
}

export TARNEL_POWER_CUT_DIR
TARNEL_POWER_CUT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-power-cut.XXXXXX")
dir=$TARNEL_POWER_CUT_DIR
cleanup() {
  umount "$dir/mnt" 2>/dev/null || true
  [ -s "$dir/loop" ] && losetup -d "$(cat "$dir/loop")" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir "$dir/mnt"
truncate -s 512M "$dir/device.img"
# Inode tables and journal made at once: no lazy initialisation writing behind the trial's back.
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$dir/device.img"
losetup --find --show --direct-io=off "$dir/device.img" >"$dir/loop"
mount "$(cat "$dir/loop")" "$dir/mnt"
echo "ext4 on $(cat "$dir/loop") ($dir/device.img), mounted with: $(findmnt -no OPTIONS "$dir/mnt")"

"$bench" --power-cut "$script" --data "$dir/mnt/hub" "${1:-20}" "${2:-4}"
