#!/usr/bin/env bash
# Builds the record fuzz target with clang (ASan, UBSan, libFuzzer) in build-fuzz/ and
# runs it for a bounded time over the committed seed corpus. Non-zero on a finding.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build-fuzz"
seconds="${OLVET_FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOLVET_FUZZ=ON -DOLVET_TESTS=OFF -DOLVET_BENCH=OFF -DOLVET_WERROR=OFF >/dev/null
cmake --build "$build" --target fuzz_records -j "$(nproc)"

# New inputs go to a scratch corpus so the committed seeds stay as they are.
work=$(mktemp -d /tmp/olvet-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
"$build/fuzz/fuzz_records" "$work/corpus" "$here/fuzz/records/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1
