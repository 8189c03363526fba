#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages by name, and the
# tree-sitter runtime and grammars and the MCP peers of the tool-server tests from
# the npm registry as pinned in package-lock.json. Idempotent: quick when everything
# is already present.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config git ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev nlohmann-json3-dev libtomlplusplus-dev libfmt-dev
  libzstd-dev libssl-dev libgit2-dev libpcre2-dev libyaml-dev libsimdjson-dev
  libcurl4-openssl-dev libeigen3-dev libopenblas-dev libcpp-httplib-dev
  clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libpng-dev
  # The dashboard's Markdown parser and the ZIP writer of its exports.
  libmd4c-dev libzip-dev
  # md4c's HTML renderer, for the decision registry's briefs.
  libmd4c-html0-dev
  xvfb xauth openbox xdotool fonts-dejavu-core
  # The clipboard client of morvex (its tests run it under Xvfb).
  xclip
  # The real embedding script of morvex runs under Debian's python3 in its tests, with
  # small stand-ins for the ONNX runtime, the tokenizer and the model hub beside numpy.
  python3-numpy
  ripgrep systemd
  universal-ctags
  # The dashboard's symbols that DejaVu lacks (the fork sign of the inspector's lineage).
  fonts-symbola
  # The people glyph and emoji avatars of the home views, drawn in colour.
  fonts-noto-color-emoji
)
# The machine image ships Node.js with its own npm; Debian's npm only when none is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm: only when node_modules does not match the lockfile already.
stamp="$here/node_modules/.install-stamp"
if [ ! -f "$stamp" ] || ! cmp -s "$here/package-lock.json" "$stamp"; then
  echo "install-deps: installing npm packages from package-lock.json"
  (cd "$here" && npm ci --ignore-scripts --legacy-peer-deps --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$stamp"
fi

# npm runs no install scripts here (--ignore-scripts), so Claude Code's launcher is still
# its stub: its own install script links the native binary from the platform package
# npm installed beside it, with no download.
claude="$here/node_modules/.bin/claude"
if [ -e "$claude" ] && ! "$claude" --version >/dev/null 2>&1; then
  echo "install-deps: linking Claude Code's native binary"
  (cd "$here" && node node_modules/@anthropic-ai/claude-code/install.cjs)
  "$claude" --version >/dev/null
fi
