#!/usr/bin/env bash
# Opens a file with a fault in headless Neovim with the shipped runtime
# files: the velk language server attaches and reports the fault.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../editors/vim" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '(print 1)\n   ; indented: load stops here\n(print 2)\n' >"$scratch/stops.vk"
cat >"$scratch/check.lua" <<'LUA'
local ok = vim.wait(15000, function() return #vim.diagnostic.get(0) > 0 end, 50)
local lines = {}
if not ok then
  table.insert(lines, 'no diagnostic; clients: ' .. #vim.lsp.buf_get_clients(0))
else
  local d = vim.diagnostic.get(0)[1]
  if d.lnum ~= 1 or not d.message:find('load stops at this line', 1, true) then
    table.insert(lines, 'unexpected diagnostic: ' .. d.lnum .. ' ' .. d.message)
  end
end
vim.fn.writefile(lines, os.getenv('RESULT'))
LUA
cd "$scratch"
RESULT="$scratch/result" timeout 60 nvim --headless -u NONE -i NONE -n \
  --cmd "set runtimepath^=$runtime" --cmd "let g:velk_program = '$VELK'" --cmd "filetype plugin on" \
  -c "runtime! ftdetect/velk.vim" -c "edit $scratch/stops.vk" -c "luafile $scratch/check.lua" -c "qall!" </dev/null || true
[ -f "$scratch/result" ] || { echo "neovim did not run the check"; exit 1; }
if [ -s "$scratch/result" ]; then cat "$scratch/result"; exit 1; fi
echo "neovim: the language server attached and reported the stop"
