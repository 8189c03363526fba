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

# step EXPECTED COMMAND...: runs the command in the demo repository; fails the script
# when the exit status is not the expected one.
step() {
  local expected=$1
  shift
  echo
  echo "\$ $*"
  local rc=0
  (cd "$repo" && "$@") || rc=$?
  echo "(exit status $rc)"
  if [ "$rc" -ne "$expected" ]; then
    echo "demo: expected exit status $expected" >&2
    exit 1
  fi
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
step 2 "$olvet" milestone list
step 1 "$olvet" set ISS-02 active

# The dashboard under an X server of its own (Xvfb picks a free display): the legacy
# layout's window bar, one zoom click through the page, the window closed with its "×",
# the page text before and after, the saved window state and the screenshots.
echo
echo "== the dashboard window, under Xvfb"
shots="$here/build/demo-snapshots"
mkdir -p "$shots" "$demo/driver" "$demo/run"
chmod 700 "$demo/run"
exec 5< <(Xvfb -displayfd 1 -screen 0 1920x1200x24 -nolisten tcp 2>"$demo/xvfb.log" & echo "pid $!")
read -r _ xvfb <&5
read -r -t 20 number <&5 || { echo "demo: Xvfb did not start" >&2; cat "$demo/xvfb.log" >&2; exit 1; }
trap 'kill ${dash:-} "$xvfb" 2>/dev/null; rm -rf "$demo"' EXIT
mkfifo "$demo/driver/commands" "$demo/driver/answers"
exec 3<>"$demo/driver/commands" 4<>"$demo/driver/answers"
echo "\$ OLVET_LEGACY=1 olvet dash   (DISPLAY=:$number, test driver in $demo/driver)"
(cd "$repo" && DISPLAY=":$number" GDK_BACKEND=x11 NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  XDG_RUNTIME_DIR="$demo/run" OLVET_LEGACY=1 OLVET_UI_TEST_DRIVER="$demo/driver" exec "$olvet" dash) &
dash=$!
# ask COMMAND: one driver command and its one-line JSON answer.
ask() {
  printf '%s\n' "$1" >&3
  local answer
  read -r -t 30 answer <&4 || { echo "demo: the window did not answer '$1'" >&2; exit 1; }
  printf '%s\n' "$answer"
}
page_text() { ask text | sed -e 's/^{"ok":true,"value":"//' -e 's/"}$//' -e 's/\\n/\n/g'; }
echo "-- page text"
page_text
echo "-- a click on the zoom's \"+\""
ask "click .zoom button:last-child"
page_text
echo "-- screenshots"
ask "snapshot $shots/legacy"
echo "-- the window's \"×\" (the window goes before it could answer)"
printf '%s\n' "click .window-controls > button:last-child" >&3
rc=0
wait "$dash" || rc=$?
echo "(exit status $rc)"
[ "$rc" -eq 0 ] || { echo "demo: the dashboard did not exit with 0" >&2; exit 1; }
echo "-- $repo/.olvet/window.local.toml"
cat "$repo/.olvet/window.local.toml"
echo "-- screenshots kept: $shots/legacy-page.png $shots/legacy-window.png"
