#!/usr/bin/env bash
# Builds the fuzz targets (clang: ASan, UBSan, libFuzzer) in the sanitized build,
# build-asan/ (scripts/build-sanitized.sh), and runs each over its committed seed
# corpus within a bounded wall time. Non-zero on a finding.
# OLVET_BUILD_ONLY=1 only builds; OLVET_JOBS sets the build's parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build-asan"
# Each target's seconds when there are cores enough to run all of them side by side.
targets=(
  "records:${OLVET_FUZZ_SECONDS:-60}"
  "store_files:${STORE_FILES_FUZZ_SECONDS:-60}"
  "service_text:${SERVICE_TEXT_FUZZ_SECONDS:-30}"
  "morvex_config:${MORVEX_FUZZ_SECONDS:-20}"
  "taxonomy:${TAXONOMY_FUZZ_SECONDS:-30}"
  "morvex_index:${MORVEX_INDEX_FUZZ_SECONDS:-60}"
  "cli_grammar:${CLI_FUZZ_SECONDS:-30}"
  "facts:${FACTS_FUZZ_SECONDS:-60}"
  "git_output:${GIT_OUTPUT_FUZZ_SECONDS:-30}"
  "plan_files:${PLAN_FILES_FUZZ_SECONDS:-30}"
  "embedding_files:${EMBEDDING_FILES_FUZZ_SECONDS:-30}"
  "embedding_cache:${EMBEDDING_CACHE_FUZZ_SECONDS:-30}"
  "batch:${BATCH_FUZZ_SECONDS:-30}"
  "release_files:${RELEASE_FILES_FUZZ_SECONDS:-30}"
  "status_git_output:${STATUS_GIT_OUTPUT_FUZZ_SECONDS:-20}"
  "render:${RENDER_FUZZ_SECONDS:-20}"
  "architecture_inputs:${ARCHITECTURE_INPUTS_FUZZ_SECONDS:-30}"
  "architecture_documents:${ARCHITECTURE_DOCUMENTS_FUZZ_SECONDS:-30}"
  "doc_freshness:${DOC_FRESHNESS_FUZZ_SECONDS:-30}"
  "checks:${CHECKS_FUZZ_SECONDS:-30}"
  "toolhost_wire:${TOOLHOST_WIRE_FUZZ_SECONDS:-30}"
  "dep_adapters:${DEP_ADAPTERS_FUZZ_SECONDS:-30}"
  "ui_bridge_message:${UI_BRIDGE_MESSAGE_FUZZ_SECONDS:-20}"
  "host_config:${HOST_CONFIG_FUZZ_SECONDS:-30}"
  "home_rows:${HOME_ROWS_FUZZ_SECONDS:-20}"
  "home_feed:${HOME_FEED_FUZZ_SECONDS:-20}"
  "dashboard_text:${DASHBOARD_TEXT_FUZZ_SECONDS:-20}"
  "morvex_inference:${MORVEX_INFERENCE_FUZZ_SECONDS:-30}"
  "governance_bundle:${GOVERNANCE_BUNDLE_FUZZ_SECONDS:-30}"
  "architecture_manifest:${ARCHITECTURE_MANIFEST_FUZZ_SECONDS:-20}"
  "morvex_cli:${MORVEX_CLI_FUZZ_SECONDS:-30}"
  "mcp_args:${MCP_ARGS_FUZZ_SECONDS:-30}"
  "mcp_probe:${MCP_PROBE_FUZZ_SECONDS:-20}"
  "family_tools:${FAMILY_TOOLS_FUZZ_SECONDS:-30}"
  "morvex_map_parser:${MORVEX_MAP_PARSER_FUZZ_SECONDS:-20}"
  "morvex_embeddings:${MORVEX_EMBEDDINGS_FUZZ_SECONDS:-20}"
  "markdown_nodes:${MARKDOWN_NODES_FUZZ_SECONDS:-20}"
  "decision_markdown:${DECISION_MARKDOWN_FUZZ_SECONDS:-20}"
  "morvex_query_text:${MORVEX_QUERY_TEXT_FUZZ_SECONDS:-30}"
  "lsp_frames:${LSP_FRAMES_FUZZ_SECONDS:-20}"
  "morvex_tools:${MORVEX_TOOLS_FUZZ_SECONDS:-30}"
  "subsystem_draft:${SUBSYSTEM_DRAFT_FUZZ_SECONDS:-20}"
  "grep_line:${GREP_LINE_FUZZ_SECONDS:-30}"
)
# The whole run's wall time: 20 s a core, 120 s from four cores on, so that fuzzing
# takes its share of a small machine's CI as of a large one's (on two cores every target
# then runs its seeds and about its floor). Every target's time
# shrinks by the same factor so that all of them fit in it, down to a floor each
# (libFuzzer runs the whole seed corpus before it looks at its time limit, so even the
# floor covers every seed). Each target's start and end (sanitizer set-up, the corpus
# read, the final stats) costs about a second beyond its time, counted in the wall.
cores=$(nproc)
slots=$((cores < ${#targets[@]} ? cores : ${#targets[@]}))
wall=${OLVET_FUZZ_WALL_SECONDS:-$((slots < 4 ? 20 * slots : 120))}
floor=${OLVET_FUZZ_MIN_SECONDS:-1}
start_cost=${OLVET_FUZZ_START_SECONDS:-1}

names=()
for t in "${targets[@]}"; do names+=("fuzz_${t%%:*}"); done
"$here/scripts/build-sanitized.sh" "${names[@]}"
[ "${OLVET_BUILD_ONLY:-0}" = 1 ] && exit 0

# Fair shares: the targets' seconds scaled to fill `slots` cores for `wall` seconds,
# never above their own seconds nor below the floor.
total=0
for t in "${targets[@]}"; do total=$((total + ${t#*:})); done
budget=$((wall * slots - start_cost * ${#targets[@]}))
[ "$budget" -lt 0 ] && budget=0
planned=()
for t in "${targets[@]}"; do
  seconds=${t#*:}
  share=$((seconds * budget / total))
  [ "$share" -lt "$seconds" ] && seconds=$share
  [ "$seconds" -lt "$floor" ] && seconds=$floor
  planned+=("$seconds:${t%%:*}")
done
# Longest first, so that the short ones fill the gaps at the end.
mapfile -t planned < <(printf '%s\n' "${planned[@]}" | sort -t: -k1,1nr)
echo "== fuzzing ${#planned[@]} targets on $slots cores within about ${wall}s"

# New inputs go to scratch corpora so the committed seeds stay as they are.
work=$(mktemp -d /tmp/olvet-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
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
for p in "${planned[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  echo "== fuzz_${p#*:} for ${p%%:*}s"
  run_target "${p#*:}" "${p%%:*}" &
done
wait
failed=0
for t in "${targets[@]}"; do
  name=${t%%:*}
  if [ "$(cat "$work/$name.rc" 2>/dev/null)" = 0 ]; then
    echo "== fuzz_$name: no finding"
    # The seed corpus ran whole before the time limit was looked at: "#N INITED", N
    # counting every seed (and the inputs of the scratch corpus).
    grep -E 'seed corpus:|INITED' "$work/$name.log" || true
    tail -n 12 "$work/$name.log"
  else
    echo "== fuzz_$name: FAILED (artifacts in $build/artifacts/$name/)"
    cat "$work/$name.log"
    failed=1
  fi
done
exit "$failed"
