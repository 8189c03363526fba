#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/build.sh"
. "$here/scripts/scratch-dir.sh"
# Two tests per usable CPU: most tests spend much of their time waiting on child
# processes, git and windows, and one per CPU left the CPUs idle that long (on two
# pinned CPUs the suite took a fifth longer so).
ctest --test-dir "$here/build" --output-on-failure -j "$((2 * $(nproc)))"
