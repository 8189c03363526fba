#!/usr/bin/env bash
# Shows that a fresh clone in another folder reuses the compiler cache: clones one
# commit (HEAD by default) into two temporary folders, builds the first, then the
# second, and prints the second build's ccache statistics. Fails unless at least
# 95% of its compilations were cache hits.
# Usage: scripts/check-cache.sh [commit] [extra cmake arguments...]
# e.g. scripts/check-cache.sh HEAD -DOLVET_SANITIZE=ON -DOLVET_BENCH=OFF
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
commit=${1:-HEAD}
shift || true
jobs=${JOBS:-$(nproc)}

command -v ccache >/dev/null 2>&1 || { echo "check-cache: ccache is not installed: run scripts/install-deps.sh" >&2; exit 1; }
[ -d "$here/node_modules/tree-sitter" ] || { echo "check-cache: $here/node_modules is missing: run scripts/install-deps.sh" >&2; exit 1; }
sha=$(git -C "$here" rev-parse --verify "$commit^{commit}")

work=$(mktemp -d /tmp/olvet-cache-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

build_clone() {
  local dir=$1
  git clone -q --no-checkout "$here" "$dir"
  git -C "$dir" checkout -q --detach "$sha"
  # The grammars come from npm; the checkout's copy is the one the lockfile pins.
  cp -a "$here/node_modules" "$dir/node_modules"
  cmake -S "$dir" -B "$dir/build" -G Ninja "$@" >/dev/null
  cmake --build "$dir/build" -j "$jobs" >/dev/null
}

echo "check-cache: building $sha in $work/one"
build_clone "$work/one" "$@"

# Only this build's counters: the cache itself is shared with every other build.
export CCACHE_STATSLOG="$work/second.stats"
echo "check-cache: building the same commit in $work/two"
build_clone "$work/two" "$@"
stats=$(ccache --show-log-stats -v)
unset CCACHE_STATSLOG
echo "$stats"

# "Hits: 117 / 117 (100.0%)": hits, then cacheable calls.
read -r hits calls < <(echo "$stats" | awk '$1 == "Hits:" { print $2, $4; exit }')
if [ -z "${calls:-}" ] || [ "$calls" -eq 0 ]; then
  echo "check-cache: the second build compiled nothing through ccache: is it the launcher?" >&2
  exit 1
fi
percent=$((100 * hits / calls))
echo "check-cache: $hits of $calls compilations were cache hits ($percent%)"
[ "$percent" -ge 95 ] || { echo "check-cache: fewer than 95% hits" >&2; exit 1; }
