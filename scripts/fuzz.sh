#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan, UBSan, libFuzzer) in build-fuzz/ and runs
# each for a bounded time over its committed seed corpus. Non-zero on a finding.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build-fuzz"
# Seconds per target.
targets=("records:${OLVET_FUZZ_SECONDS:-60}" "store_files:${STORE_FILES_FUZZ_SECONDS:-60}" "service_text:${SERVICE_TEXT_FUZZ_SECONDS:-30}" "morvex_config:${MORVEX_FUZZ_SECONDS:-20}"
  "taxonomy:${TAXONOMY_FUZZ_SECONDS:-30}" "morvex_index:${MORVEX_INDEX_FUZZ_SECONDS:-60}"
  "cli_grammar:${CLI_FUZZ_SECONDS:-30}" "facts:${FACTS_FUZZ_SECONDS:-60}"
  "embedding_files:${EMBEDDING_FILES_FUZZ_SECONDS:-30}" "embedding_cache:${EMBEDDING_CACHE_FUZZ_SECONDS:-30}")

# -O1 -g1: the sanitizers need no more, and the build takes far less time.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOLVET_FUZZ=ON -DOLVET_TESTS=OFF -DOLVET_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
names=()
for t in "${targets[@]}"; do names+=("fuzz_${t%%:*}"); done
cmake --build "$build" --target "${names[@]}" -j "$(nproc)"

# New inputs go to scratch corpora so the committed seeds stay as they are.
work=$(mktemp -d /tmp/olvet-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The targets run side by side, as many at a time as there are cores: each keeps its
# own time budget, and the run takes the longest of them rather than their sum.
run_target() {
  local name=$1 seconds=$2
  local corpora=("$work/$name")
  mkdir -p "$work/$name" "$build/artifacts/$name"
  if [ -d "$here/fuzz/$name/corpus" ]; then corpora+=("$here/fuzz/$name/corpus"); fi
  local rc=0
  "$build/fuzz/fuzz_$name" "${corpora[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -artifact_prefix="$build/artifacts/$name/" -print_final_stats=1 >"$work/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$name.rc"
}
slots=$(nproc)
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  echo "== fuzz_${t%%:*} for ${t#*:}s"
  run_target "${t%%:*}" "${t#*:}" &
done
wait
failed=0
for t in "${targets[@]}"; do
  name=${t%%:*}
  if [ "$(cat "$work/$name.rc" 2>/dev/null)" = 0 ]; then
    echo "== fuzz_$name: no finding"
    tail -n 12 "$work/$name.log"
  else
    echo "== fuzz_$name: FAILED (artifacts in $build/artifacts/$name/)"
    cat "$work/$name.log"
    failed=1
  fi
done
exit "$failed"
