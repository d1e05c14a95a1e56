#!/usr/bin/env bash
# Runs lsp_neovim_test.lua in headless Neovim against kestrum-config lsp, in
# a temporary HOME so that no user's Neovim set-up takes part.
# usage: lsp_neovim_test.sh KESTRUM_CONFIG_TOOL
set -euo pipefail
tool=$1
script="$(cd "$(dirname "$0")" && pwd)/lsp_neovim_test.lua"
command -v nvim >/dev/null || { echo "nvim not found: apt-get install neovim" >&2; exit 1; }
jail=$(mktemp -d)
trap 'rm -rf "$jail"' EXIT
export HOME=$jail XDG_CONFIG_HOME=$jail/config XDG_DATA_HOME=$jail/data XDG_STATE_HOME=$jail/state \
       XDG_CACHE_HOME=$jail/cache
# Faults after non-ASCII text on their lines, whose byte columns Neovim works
# out from the server's UTF-16 columns.
printf '{\n  "logLevel": "dé😀bug", // note\n  "logFilePath": "/var/lög/😀",\n}\n' >"$jail/config.json"
# Saved with a byte-order mark, which Neovim hides from the buffer and the server.
mkdir -p "$jail/marked"
printf '\xEF\xBB\xBF{"logLevel": "x"}\n' >"$jail/marked/config.json"
KESTRUM_CONFIG_TOOL=$tool KESTRUM_LSP_FILE=$jail/config.json KESTRUM_LSP_MARKED=$jail/marked/config.json \
  timeout 60 nvim --headless -u NONE -i NONE -n -c "luafile $script"
