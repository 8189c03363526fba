#!/usr/bin/env bash
# Installs what is missing, builds, and runs both programs on a demo git
# repository created in a temporary folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/build.sh"

demo=$(mktemp -d /tmp/olvet-demo.XXXXXX)
trap 'rm -rf "$demo"' EXIT
git -C "$demo" init -q -b main
printf 'fn main() {\n    println!("hello");\n}\n' >"$demo/main.rs"
git -C "$demo" add main.rs
git -C "$demo" -c user.name=Demo -c user.email=demo@example.invalid commit -q -m "initial commit"
echo "demo repository: $demo"

run() {
  echo "\$ $*"
  local rc=0
  (cd "$demo" && "$@") || rc=$?
  echo "(exit code $rc)"
}
run "$here/build/olvet" --version
run "$here/build/olvet" help list
run "$here/build/olvet" frob
run "$here/build/olvet"
run "$here/build/morvex"
