// The grammar tokenizes lines as the file reader reads them: each case is a
// line, a piece of it, and the scope that piece must carry.
"use strict";
const fs = require("fs");
const path = require("path");
const oniguruma = require("vscode-oniguruma");
const textmate = require("vscode-textmate");

const CASES = [
  ["(de 'twice '(lambda (x) (plus x x)))", "de", "keyword.control.velk"],
  ["(de 'twice '(lambda (x) (plus x x)))", "twice", "entity.name.function.velk"],
  ["(de 'twice '(lambda (x) (plus x x)))", "plus", "support.function.velk"],
  ["(gr_line 0 1 2 3 4 5)", "gr_line", "support.function.velk"],
  ["(make-array 3)", "make-array", "support.function.velk"],
  ["(cond (t 1))", "cond", "keyword.control.velk"],
  ["(cond (t 1))", "t", "constant.language.velk"],
  ["(print 1.5e3)", "1.5e3", "constant.numeric.velk"],
  ["(print \"a b\")", "a b", "string.quoted.double.velk"],
  // A ';' ends the line's code, inside a string too.
  ["(print \"a;b\")", "b\")", "comment.line.semicolon.velk"],
  ["(f x) ; note", "note", "comment.line.semicolon.velk"],
  // A name that is a built-in's, not in the function position: no scope.
  ["(setq car2 car)", "car)", null],
];

async function main() {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve("vscode-oniguruma")), "onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (p) => new oniguruma.OnigScanner(p),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => {
      const file = path.join(__dirname, "..", "syntaxes", "velk.tmLanguage.json");
      return textmate.parseRawGrammar(fs.readFileSync(file, "utf8"), file);
    },
  });
  const grammar = await registry.loadGrammar("source.velk");
  const faults = [];
  for (const [line, piece, scope] of CASES) {
    const { tokens } = grammar.tokenizeLine(line, textmate.INITIAL);
    const at = line.indexOf(piece);
    const token = tokens.find((t) => t.startIndex <= at && at < t.endIndex);
    const scopes = token ? token.scopes.filter((s) => s !== "source.velk") : [];
    const ok = scope === null ? scopes.length === 0 : scopes.includes(scope);
    if (!ok) faults.push(`${line}: '${piece}' has [${scopes.join(", ")}], not ${scope}`);
  }
  for (const f of faults) console.log(f);
  process.exit(faults.length ? 1 : 0);
}

main().catch((e) => {
  console.log(e.stack || String(e));
  process.exit(1);
});
