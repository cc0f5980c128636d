// velk --lsp: a language server on standard input and output.
#pragma once

namespace velk::lsp {

// Serves until the client's exit notification or the end of input;
// answers the exit status.
int run_server();

}  // namespace velk::lsp
