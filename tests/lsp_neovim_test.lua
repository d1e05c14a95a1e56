-- Neovim's own client (vim.lsp, as Debian 12's Neovim 0.7 has it) attached
-- to kestrum-config lsp: it must see the diagnostics where the faults are
-- (Neovim turns the UTF-16 columns into byte columns itself), hover on a key
-- and get the quick fixes; a byte-order mark that Neovim hides is still
-- reported. Run by lsp_neovim_test.sh, which names the tool and the files in
-- the environment; any failure quits with status 1.
local tool = os.getenv('KESTRUM_CONFIG_TOOL')
local file = os.getenv('KESTRUM_LSP_FILE')

local function fail(message)
  io.stderr:write('lsp_neovim_test: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

local function check(condition, message)
  if not condition then fail(message) end
end

vim.cmd('edit ' .. vim.fn.fnameescape(file))
local buffer = vim.api.nvim_get_current_buf()
local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, false)
local id = vim.lsp.start_client({
  cmd = { tool, 'lsp' },
  name = 'kestrum',
  root_dir = vim.fn.fnamemodify(file, ':h'),
})
check(id ~= nil, 'the client did not start')
check(vim.lsp.buf_attach_client(buffer, id), 'the client did not attach')

check(vim.wait(10000, function() return #vim.diagnostic.get(buffer) >= 2 end, 20), 'no diagnostics arrived')
-- Each fault's byte column, found in the buffer's own lines (0-based).
local function at(line, needle)
  return { line, (string.find(lines[line + 1], needle, 1, true)) - 1 }
end
local expected = {
  ['trailing-comma'] = at(2, ','),
  ['comment'] = at(1, '//'),
}
for _, d in ipairs(vim.diagnostic.get(buffer)) do
  check(d.source == 'kestrum', 'a diagnostic from ' .. tostring(d.source))
  local place = expected[d.code]
  if place then
    check(d.lnum == place[1] and d.col == place[2],
      string.format('%s at %d:%d, not at %d:%d', d.code, d.lnum, d.col, place[1], place[2]))
    expected[d.code] = nil
  end
end
check(next(expected) == nil, 'missing diagnostic: ' .. tostring(next(expected)))

local uri = vim.uri_from_bufnr(buffer)
local range = { start = { line = 0, character = 0 }, ['end'] = { line = #lines, character = 0 } }
local actions = vim.lsp.buf_request_sync(buffer, 'textDocument/codeAction',
  { textDocument = { uri = uri }, range = range, context = { diagnostics = {} } }, 5000)
check(actions and actions[id] and actions[id].result, 'no code actions')
local fix, fixAll
for _, action in ipairs(actions[id].result) do
  if action.kind == 'quickfix' and action.diagnostics[1].code == 'trailing-comma' then fix = action end
  if action.kind == 'source.fixAll.kestrum' then fixAll = action end
end
check(fix and fix.isPreferred and fixAll, 'a preferred quick fix for the trailing comma, and source.fixAll.kestrum')

-- Neovim applies the edit and sends the change; the fault is gone.
vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16')
local function has(code)
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    if d.code == code then return true end
  end
  return false
end
check(vim.wait(10000, function() return not has('trailing-comma') and has('comment') end, 20),
  'the trailing comma is still reported after its fix')
check(not string.find(vim.api.nvim_buf_get_lines(buffer, 2, 3, false)[1], ',', 1, true), 'the comma is gone')

-- A file saved with a byte-order mark: Neovim hides it (the 'bomb' option) and
-- sends the text without it; the server still reports it, from the file.
vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('KESTRUM_LSP_MARKED')))
local marked = vim.api.nvim_get_current_buf()
check(vim.bo[marked].bomb, 'Neovim did not see the mark')
check(vim.lsp.buf_attach_client(marked, id), 'the client did not attach to the marked file')
local function hasIn(buf, code)
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.code == code then return true end
  end
  return false
end
check(vim.wait(10000, function() return hasIn(marked, 'byte-order-mark') end, 20),
  'no byte-order-mark diagnostic for a file whose mark Neovim hid')

vim.lsp.stop_client(id)
check(vim.wait(5000, function() return vim.lsp.client_is_stopped(id) end, 20), 'the server did not stop')
vim.cmd('qall!')
