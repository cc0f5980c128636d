// Starts the language server, `velk --lsp`, for velk files.
"use strict";
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const program = vscode.workspace.getConfiguration("velk").get("program") || "velk";
  const server = { command: program, args: ["--lsp"] };
  client = new LanguageClient("velk", "velk", server, {
    documentSelector: [{ language: "velk" }],
  });
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
