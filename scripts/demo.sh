#!/usr/bin/env bash
# Installs what is missing, builds, and runs the olvet commands that work now on a demo
# repository in a temporary folder, with a bare `origin` beside it. Every step prints its
# command, its output and its exit status; the script fails when a step that should
# succeed fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/build.sh"
olvet="$here/build/olvet"

demo=$(mktemp -d /tmp/olvet-demo.XXXXXX)
trap 'rm -rf "$demo"' EXIT
# Everything the programs read or write per user stays inside the demo folder; search
# finds the model hub closed and falls back to keywords at once, downloading nothing.
mkdir -p "$demo/home" "$demo/data" "$demo/xdg/config" "$demo/xdg/data" "$demo/xdg/cache" "$demo/hf"
export HOME="$demo/home" OLVET_DATA_DIR="$demo/data" HF_HOME="$demo/hf"
export XDG_CONFIG_HOME="$demo/xdg/config" XDG_DATA_HOME="$demo/xdg/data" XDG_CACHE_HOME="$demo/xdg/cache"
export HF_ENDPOINT="http://127.0.0.1:9" GIT_CONFIG_NOSYSTEM=1
unset USERPROFILE GIT_DIR GIT_WORK_TREE

repo="$demo/repo"
git init -q --bare -b main "$demo/origin.git"
git init -q -b main "$repo"
git -C "$repo" config user.name "Demo User"
git -C "$repo" config user.email demo@example.invalid
printf 'fn main() {\n    println!("hello");\n}\n' >"$repo/main.rs"
git -C "$repo" add main.rs
git -C "$repo" commit -q -m "initial commit"
git -C "$repo" remote add origin "$demo/origin.git"
git -C "$repo" push -q -u origin main
echo "demo repository: $repo (origin: $demo/origin.git)"

cat >"$demo/contract.md" <<'TEXT'
**Concrete change:** `olvet list` shows a one-line summary per issue.

**Main surface:** the `olvet list` command.

**Proof of done:** `olvet list --compact` prints one line per issue and exits 0.

**Out of scope:** colours and paging.
TEXT

# step_in FOLDER EXPECTED COMMAND...: runs the command in the folder; fails the script
# when the exit status is not the expected one.
step_in() {
  local dir=$1 expected=$2
  shift 2
  echo
  echo "[${dir##*/}] \$ $*"
  local rc=0
  (cd "$dir" && "$@") || rc=$?
  echo "(exit status $rc)"
  if [ "$rc" -ne "$expected" ]; then
    echo "demo: expected exit status $expected" >&2
    exit 1
  fi
}

# step EXPECTED COMMAND...: the same in the demo repository.
step() {
  step_in "$repo" "$@"
}

step 0 "$olvet" init
step 0 "$olvet" status
step 0 "$olvet" plan new-plan "First release"
step 0 "$olvet" new "Compact issue list" --description-file "$demo/contract.md" --plan "First release" \
  --decisions none --depends-on none --labels important
step 0 "$olvet" new "Paged issue list" --description-file "$demo/contract.md" --plan "First release" \
  --decisions none --depends-on ISS-01 --labels later
step 0 "$olvet" list
step 0 "$olvet" show ISS-02
step 0 "$olvet" edit ISS-02 --title "Paged issue list with a page size" --labels mid
step 0 "$olvet" plan show
step 0 "$olvet" set ISS-01 active
step 0 "$olvet" status
step 0 "$olvet" decompose ISS-01 "Compact row format" --description-file "$demo/contract.md" \
  --decisions none --depends-on none
step 0 "$olvet" comment add ISS-01 "Started on the row format." --author demo
step 0 "$olvet" comment list ISS-01
step 0 "$olvet" epic new ISS "Issue listing"
step 0 "$olvet" epic show ISS
step 0 "$olvet" roadmap show
step 0 "$olvet" search-issues "compact list"
step 0 "$olvet" candidates "issue list"
echo
echo "\$ olvet brief | head -n 8"
(cd "$repo" && "$olvet" brief | head -n 8)
step 0 git -C "$demo/origin.git" log --oneline refs/olvet/store

# A second clone of origin shares the store: `init` checks it out instead of starting
# another. Both clones then change different issues; the second to publish merges what
# the first published, and after a fetch both list both changes.
second="$demo/second"
git clone -q "$demo/origin.git" "$second"
git -C "$second" config user.name "Second User"
git -C "$second" config user.email second@example.invalid
step_in "$second" 1 "$olvet" init
step_in "$second" 0 "$olvet" list
step 0 "$olvet" edit ISS-01 --title "Compact issue list, one line each"
step_in "$second" 0 "$olvet" edit ISS-02 --title "Paged issue list, twenty rows a page"
step_in "$second" 0 git log --oneline -3 refs/olvet/store
step 0 git fetch -q origin
step 0 "$olvet" list
step_in "$second" 0 "$olvet" status
step 0 git -C "$demo/origin.git" log --oneline -4 refs/olvet/store
step 2 "$olvet" milestone list
step 1 "$olvet" set ISS-02 active
