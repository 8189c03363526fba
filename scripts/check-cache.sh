#!/usr/bin/env bash
# Shows that a fresh clone in another folder reuses the compiler cache: clones one
# commit (HEAD by default) into two temporary folders, builds the first, then the
# second, and prints the second build's ccache statistics. Fails unless at least
# 95% of its compilations were cache hits.
# Usage: scripts/check-cache.sh [commit] [extra cmake arguments...]
#        scripts/check-cache.sh --all [commit]
# e.g. scripts/check-cache.sh HEAD -DOLVET_SANITIZE=ON -DOLVET_BENCH=OFF
# --all builds what CI builds, each the way CI builds it (scripts/build.sh, and
# scripts/build-sanitized.sh for the sanitized tests and the fuzz targets, without
# running anything), and checks both builds. JOBS sets the parallel jobs (default: the
# cores).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
all=0
if [ "${1:-}" = "--all" ]; then all=1; shift; fi
commit=${1:-HEAD}
shift || true
jobs=${JOBS:-$(nproc)}

command -v ccache >/dev/null 2>&1 || { echo "check-cache: ccache is not installed: run scripts/install-deps.sh" >&2; exit 1; }
[ -d "$here/node_modules/tree-sitter" ] || { echo "check-cache: $here/node_modules is missing: run scripts/install-deps.sh" >&2; exit 1; }
sha=$(git -C "$here" rev-parse --verify "$commit^{commit}")

work=$(mktemp -d /tmp/olvet-cache-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

clone() {
  local dir=$1
  git clone -q --no-checkout "$here" "$dir"
  git -C "$dir" checkout -q --detach "$sha"
  # The grammars come from npm; the checkout's copy is the one the lockfile pins.
  cp -a "$here/node_modules" "$dir/node_modules"
}

# build DIR NAME: one build in the clone DIR; its own ccache counters go to
# DIR.NAME.stats (the cache itself is shared with every other build).
build() {
  local dir=$1 name=$2
  shift 2
  export CCACHE_STATSLOG="$dir.$name.stats"
  case $name in
    plain) if [ "$all" = 1 ]; then OLVET_JOBS=$jobs bash "$dir/scripts/build.sh" >/dev/null
           else cmake -S "$dir" -B "$dir/build" -G Ninja "$@" >/dev/null && cmake --build "$dir/build" -j "$jobs" >/dev/null; fi ;;
    sanitize) OLVET_JOBS=$jobs bash "$dir/scripts/build-sanitized.sh" >/dev/null ;;
  esac
  unset CCACHE_STATSLOG
}

builds=(plain)
if [ "$all" = 1 ]; then builds=(plain sanitize); fi
clone "$work/one"
clone "$work/two"
for b in "${builds[@]}"; do
  echo "check-cache: $b build of $sha in $work/one"
  build "$work/one" "$b" "$@"
done
failed=0
for b in "${builds[@]}"; do
  echo "check-cache: the same $b build in $work/two"
  build "$work/two" "$b" "$@"
  stats=$(CCACHE_STATSLOG="$work/two.$b.stats" ccache --show-log-stats -v)
  echo "$stats"
  # "Hits: 117 / 117 (100.0%)": hits, then cacheable calls.
  read -r hits calls < <(echo "$stats" | awk '$1 == "Hits:" { print $2, $4; exit }')
  if [ -z "${calls:-}" ] || [ "$calls" -eq 0 ]; then
    echo "check-cache: the second $b build compiled nothing through ccache: is it the launcher?" >&2
    failed=1
    continue
  fi
  percent=$((100 * hits / calls))
  echo "check-cache: $b: $hits of $calls compilations were cache hits ($percent%)"
  if [ "$percent" -lt 95 ]; then
    echo "check-cache: $b: fewer than 95% hits" >&2
    failed=1
  fi
done
exit "$failed"
