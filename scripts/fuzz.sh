#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan, UBSan, libFuzzer) in build-fuzz/ and runs
# each for a bounded time over its committed seed corpus. Non-zero on a finding.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build-fuzz"
# Seconds per target.
targets=("records:${OLVET_FUZZ_SECONDS:-60}" "morvex_config:${MORVEX_FUZZ_SECONDS:-20}"
  "taxonomy:${TAXONOMY_FUZZ_SECONDS:-30}" "morvex_index:${MORVEX_INDEX_FUZZ_SECONDS:-60}"
  "cli_grammar:${CLI_FUZZ_SECONDS:-30}" "facts:${FACTS_FUZZ_SECONDS:-60}")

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
for t in "${targets[@]}"; do
  name=${t%%:*}
  seconds=${t#*:}
  corpora=("$work/$name")
  mkdir -p "$work/$name" "$build/artifacts/$name"
  if [ -d "$here/fuzz/$name/corpus" ]; then corpora+=("$here/fuzz/$name/corpus"); fi
  echo "== fuzz_$name for ${seconds}s"
  "$build/fuzz/fuzz_$name" "${corpora[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -artifact_prefix="$build/artifacts/$name/" -print_final_stats=1
done
