-- Neovim: velk files get the language server, `velk --lsp`, through the
-- built-in client. Set vim.g.velk_lsp = false to do without it, and
-- vim.g.velk_program to the program when it is not "velk" on PATH.
if vim.g.velk_lsp == false or vim.lsp == nil then
  return
end
local program = vim.g.velk_program or 'velk'
if vim.fn.executable(program) ~= 1 then
  return
end
local file = vim.api.nvim_buf_get_name(0)
local start = file ~= '' and vim.fs and vim.fs.dirname(file) or vim.fn.getcwd()
local marker = vim.fs and vim.fs.find({ '.git', 'auto.vk' }, { upward = true, path = start })[1]
local root = marker and vim.fs.dirname(marker) or start
local config = { name = 'velk', cmd = { program, '--lsp' }, root_dir = root }
if vim.lsp.start then
  vim.lsp.start(config)
else
  -- Neovim 0.7: one client for every velk buffer under the same folder.
  _G.velk_lsp_clients = _G.velk_lsp_clients or {}
  local id = _G.velk_lsp_clients[root]
  if not id or vim.lsp.client_is_stopped(id) then
    id = vim.lsp.start_client(config)
    _G.velk_lsp_clients[root] = id
  end
  if id then
    vim.lsp.buf_attach_client(0, id)
  end
end
