#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the six fuzzers for a bounded time in all from the writers' seeds: the reader for half of
# it, the reader of compressed databases for a quarter, the property-list writer for an eighth,
# the report's readers of SysInfo, SysInfoExtended, the database header and the Play Counts file
# for a sixteenth, the reader of a rescue's map for a thirty-second, the disk image's readers for
# the rest. The reader's inputs may grow to 1 MB (and do so early), under a memory limit: no length
# field may make the reader allocate more than the input holds, and no stream may make the inflater
# hold more than its fixed pieces.
#   fuzz/run.sh BUILD_FOLDER SECONDS [WORKERS]
set -euo pipefail
build=$1
seconds=${2:-60}
workers=${3:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/fuzz/make_fuzz_seeds" "$work/reader" "$work/plist" >&2
"$build/fuzz/make_compressed_fuzz_seeds" "$work/reader" "$work/compressed" >&2
# The device files' seeds: a SysInfo, a SysInfoExtended and the reader's databases, whose
# headers are the database header's seeds.
mkdir -p "$work/device" "$work/image" "$work/map"
printf '# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n0x00120000     ?               1\n#      pos        size  status\n0x00000000  0x00117000  +\n0x00117000  0x00000200  -\n0x00117200  0x00001000  /\n0x00118200  0x00007E00  *\n0x00120000  0x00048000  ?\n' \
  >"$work/map/manual"
printf '0 +\r\n0 512 +  # rescued\n512 01000 -\n1024 100 +\n' >"$work/map/edited"
"$build/fuzz/make_image_fuzz_seeds" "$work/image"
printf 'ModelNumStr: xB029\r\npszSerialNumber: 8K7351ABY5N\r\nFirewireGuid: 0x000A2700138A422B\r\nvisibleBuildID: 1.1.2\n' \
  >"$work/device/sysinfo"
printf '<?xml version="1.0"?><plist version="1.0"><dict><key>DBVersion</key><integer>3</integer><key>SerialNumber</key><string>8K7351ABY5N</string><key>CorruptDataPartition</key><false/><key>AudioCodecs</key><dict/></dict></plist>' \
  >"$work/device/sysinfoextended"
# A Play Counts file: a 96-byte header and two entries of 28 bytes.
{
  printf 'mhdp\x60\x00\x00\x00\x1c\x00\x00\x00\x02\x00\x00\x00'
  head -c 80 /dev/zero
  printf '\x03\x00\x00\x00\x32\x7a\x4b\xe2\x00\x00\x00\x00\x50\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x6e\x7a\x4b\xe2'
  head -c 28 /dev/zero
} >"$work/device/play-counts"
for seed in "$work"/reader/*; do
  [ -f "$seed" ] && head -c 256 "$seed" >"$work/device/header-$(basename "$seed")"
done
parallel=()
[ "$workers" -gt 1 ] && parallel=(-fork="$workers" -ignore_crashes=0)

run() {
  local name=$1 corpus=$2 time=$3
  shift 3
  echo "== $name for ${time}s" >&2
  "$build/fuzz/$name" "$corpus" -max_total_time="$time" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$work/$name-" "${parallel[@]}" "$@" 2>&1 | tail -n 25 || {
    echo "$name found a failure; inputs kept in $work" >&2
    trap - EXIT
    exit 1
  }
}
run reader_fuzzer "$work/reader" $((seconds / 2)) -max_len=1048576 -len_control=10 -malloc_limit_mb=64
run compressed_reader_fuzzer "$work/compressed" $((seconds / 4)) -max_len=65536 -malloc_limit_mb=64
run plist_writer_fuzzer "$work/plist" $((seconds / 8)) -max_len=65536 -malloc_limit_mb=256
run device_files_fuzzer "$work/device" $((seconds / 16)) -max_len=1048576 -malloc_limit_mb=64
run rescue_map_fuzzer "$work/map" $((seconds / 32 > 0 ? seconds / 32 : 1)) -max_len=4096 -malloc_limit_mb=64
run image_fuzzer "$work/image" $((seconds - seconds / 2 - seconds / 4 - seconds / 8 - seconds / 16 - seconds / 32)) -max_len=262144 -malloc_limit_mb=64
