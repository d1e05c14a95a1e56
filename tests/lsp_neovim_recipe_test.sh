#!/usr/bin/env bash
# Runs the README's Neovim recipe, as it stands there, in headless Neovim with
# its defaults (filetype detection on, no user set-up): two config.json files
# get diagnostics from one kestrum-config lsp, and another JSON file none.
# usage: lsp_neovim_recipe_test.sh KESTRUM_CONFIG_TOOL README
set -euo pipefail
tool=$1
readme=$2
command -v nvim >/dev/null || { echo "nvim not found: apt-get install neovim" >&2; exit 1; }
jail=$(mktemp -d)
trap 'rm -rf "$jail"' EXIT
export HOME=$jail XDG_CONFIG_HOME=$jail/config XDG_DATA_HOME=$jail/data XDG_STATE_HOME=$jail/state \
       XDG_CACHE_HOME=$jail/cache
# The recipe runs kestrum-config from PATH.
mkdir -p "$jail/bin" "$jail/a" "$jail/b"
ln -s "$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" "$jail/bin/kestrum-config"
export PATH=$jail/bin:$PATH
# The indented block from its first line to its closing "})".
awk '/^      -- kestrum-config lsp, for kestrum/ { on = 1 }
     on { sub(/^      /, ""); print; if ($0 == "})") exit }' "$readme" >"$jail/recipe.lua"
grep -q 'start_client' "$jail/recipe.lua" || { echo "no Neovim recipe found in $readme" >&2; exit 1; }
printf '{"logLevel": "x",}\n' >"$jail/a/config.json"
printf '{"logLevel": "y" // note\n}\n' >"$jail/b/config.json"
printf '{"other": 1,}\n' >"$jail/other.json"
cat >"$jail/check.lua" <<'LUA'
local function fail(message)
  io.stderr:write('lsp_neovim_recipe_test: ' .. message .. '\n')
  vim.cmd('cquit 1')
end
local function codes(buffer)
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(buffer)) do found[#found + 1] = d.code end
  table.sort(found)
  return table.concat(found, ',')
end
local jail = os.getenv('JAIL')
local buffers = {}
for _, name in ipairs({ 'a/config.json', 'b/config.json', 'other.json' }) do
  vim.cmd('edit ' .. vim.fn.fnameescape(jail .. '/' .. name))
  buffers[name] = vim.api.nvim_get_current_buf()
  if vim.bo.filetype ~= 'json' then fail(name .. ' has filetype ' .. vim.bo.filetype) end
end
if not vim.wait(10000, function()
  return codes(buffers['a/config.json']) == 'trailing-comma' and codes(buffers['b/config.json']) == 'comment'
end, 20) then
  fail('diagnostics: a ' .. codes(buffers['a/config.json']) .. '; b ' .. codes(buffers['b/config.json']))
end
local clients = vim.lsp.get_active_clients()
if #clients ~= 1 or clients[1].name ~= 'kestrum' then fail(#clients .. ' clients, not one kestrum') end
if next(vim.lsp.buf_get_clients(buffers['other.json'])) ~= nil then fail('other.json has a client') end
vim.lsp.stop_client(clients[1].id)
if not vim.wait(5000, function() return vim.lsp.client_is_stopped(clients[1].id) end, 20) then
  fail('the server did not stop')
end
vim.cmd('qall!')
LUA
JAIL=$jail timeout 60 nvim --headless --clean -i NONE -n --cmd "luafile $jail/recipe.lua" -c "luafile $jail/check.lua"
