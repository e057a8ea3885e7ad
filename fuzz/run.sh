#!/usr/bin/env bash
# Runs the reader's fuzzers, on plain and on compressed databases, each for a bounded time from
# the writer's seeds, with a memory limit: no length field may make the reader allocate more than
# the input holds, and no stream may make the inflater hold more than its fixed pieces.
#   fuzz/run.sh BUILD_FOLDER SECONDS
set -euo pipefail
build=$1
seconds=${2:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/reader-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/fuzz/make_fuzz_seeds" "$work/corpus" >&2
"$build/fuzz/make_compressed_fuzz_seeds" "$work/corpus" "$work/compressed" >&2

# fuzz TARGET CORPUS
fuzz() {
  "$build/fuzz/$1" "$work/$2" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=1024 -malloc_limit_mb=64 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/" 2>&1 \
    | tail -n 25 || {
    echo "the fuzzer $1 found a failure; inputs kept in $work" >&2
    trap - EXIT
    exit 1
  }
}
fuzz reader_fuzzer corpus
fuzz compressed_reader_fuzzer compressed
