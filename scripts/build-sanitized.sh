#!/usr/bin/env bash
# Installs what is missing, then configures and builds build-asan/ with clang:
# AddressSanitizer and UndefinedBehaviorSanitizer everywhere, and libFuzzer's coverage
# in our libraries, so that the sanitized test suite (scripts/test-sanitize.sh) and the
# fuzz targets (scripts/fuzz.sh) share one build of the libraries.
# Usage: scripts/build-sanitized.sh [target...] (every target when none is named).
# OLVET_JOBS sets the build's parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/install-deps.sh"
# The compilers are named rather than taken from CC and CXX, which CMake reads only
# when it first configures a folder: a build-asan/ configured with gcc is made again.
# The sanitized builds compile with -O1 -g1 (CMakeLists.txt).
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOLVET_SANITIZE=ON -DOLVET_FUZZ=ON -DOLVET_BENCH=OFF -DOLVET_TEST_SHARDS=8 >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$here/build-asan" "${targets[@]}" -j "${OLVET_JOBS:-$(nproc)}"
