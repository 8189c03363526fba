#!/usr/bin/env bash
# Prints the slowest translation units of the last build from its .ninja_log:
# seconds, then the object file. Usage: scripts/slowest-tus.sh [build-dir] [count]
# Read it after a clean build: a rebuild only logs what it recompiled. With ccache
# a hit takes well under a second, so measure a cold build (CCACHE_DISABLE=1).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
count=${2:-20}
log="$build/.ninja_log"
[ -f "$log" ] || { echo "slowest-tus: no $log: build there first" >&2; exit 1; }

# .ninja_log v5: start_ms end_ms mtime output hash. An output rebuilt more than
# once appears more than once; the last entry is the current one.
awk -F'\t' -v count="$count" '
  NR == 1 || $4 !~ /\.o$/ { next }
  { ms[$4] = $2 - $1 }
  END {
    for (o in ms) { total += ms[o]; n++ }
    for (o in ms) printf "%8.1f  %s\n", ms[o] / 1000, o | "sort -rn | head -n " count
    close("sort -rn | head -n " count)
    printf "%8.1f  total of %d objects\n", total / 1000, n
  }' "$log"
