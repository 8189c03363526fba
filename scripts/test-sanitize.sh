#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# (scripts/build-sanitized.sh) and runs the test suite there, each test program's short
# tests as eight shards (a sanitized process is slow to start), with the peer checks and
# those long tests whose time goes into our own code (OLVET_SANITIZED_LONG_TESTS in
# cmake/project_targets.cmake; the plain suite runs them all); non-zero on any failure
# or sanitizer report. OLVET_BUILD_ONLY=1 only builds; OLVET_JOBS sets the build's
# parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/build-sanitized.sh"
[ "${OLVET_BUILD_ONLY:-0}" = 1 ] && exit 0
# The store's crash test kills writers at 200 random instants in the plain run, and its
# concurrency tests make 100 changes per writer; here each is several times slower, and
# 50 trials and 50 changes per writer still take every save and load path the sanitizers
# watch, with eight writers contending. OLVET_CRASH_TRIALS and OLVET_CONCURRENT_CHANGES
# set by the caller win.
# Each report goes to a file of its own, of test programs and of the olvet children they
# run alike, and all are printed at the end: a log cut in the middle still shows them.
# A failing shard prints only its failed tests. The desktop toolkit's own allocations are
# suppressed by library name (scripts/lsan-suppressions.txt), one false type report of
# JavaScriptCore by header (scripts/ubsan-suppressions.txt). Two tests per usable CPU,
# as in the plain suite: the window tests' shards mostly wait on the window.
. "$here/scripts/scratch-dir.sh"
# On a machine of fewer than eight usable CPUs the sanitized run leaves out the tests
# whose time goes into other programs, or into one core for minutes: the window tests
# (label "window": WebKit and the X server), the peers (label "peers": Node.js clients
# and Claude Code) and the long tests labelled "spare" (the map pass over whole trees,
# whose parser the fuzz targets run sanitized). They run in the plain suite there, and
# here too on a larger machine or with OLVET_SANITIZE_EVERYTHING=1.
leave_out=()
if [ "${OLVET_SANITIZE_EVERYTHING:-0}" != 1 ] && [ "$(nproc)" -lt 8 ]; then
  leave_out=(-LE '^(window|peers|spare)$')
  echo "== sanitized run on $(nproc) CPUs: the window, peer and spare-core tests run in the plain suite only"
fi
reports="$here/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
OLVET_CRASH_TRIALS=${OLVET_CRASH_TRIALS:-50} OLVET_CONCURRENT_CHANGES=${OLVET_CONCURRENT_CHANGES:-50} GTEST_BRIEF=1 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path="$reports/asan" \
LSAN_OPTIONS=suppressions="$here/scripts/lsan-suppressions.txt":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path="$reports/ubsan":suppressions="$here/scripts/ubsan-suppressions.txt" \
  ctest --test-dir "$here/build-asan" --output-on-failure -j "$((2 * $(nproc)))" "${leave_out[@]}" || status=$?
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  echo "== sanitizer report $report"
  head -c 30000 "$report"
  [ "$status" = 0 ] && status=1
done
exit "$status"
