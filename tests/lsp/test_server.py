#!/usr/bin/env python3
"""velk --lsp as an editor sees it: two fixture files opened, then each
kind of request at a chosen place. VELK names the program."""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_session import Client  # noqa: E402

VELK = os.environ.get("VELK", "velk")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
MAIN = "file://" + os.path.join(FIXTURES, "main.vk")
SECOND = "file://" + os.path.join(FIXTURES, "second.vk")


def text_of(uri):
    with open(uri[len("file://"):], encoding="utf-8") as f:
        return f.read()


class Session(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.client = Client(VELK)
        cls.init = cls.client.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
        cls.client.notify("initialized", {})
        for uri in (MAIN, SECOND):
            cls.client.notify("textDocument/didOpen", {
                "textDocument": {"uri": uri, "languageId": "velk", "version": 1, "text": text_of(uri)}})

    @classmethod
    def tearDownClass(cls):
        cls.client.request("shutdown", None)
        cls.client.notify("exit", None)
        assert cls.client.proc.wait(timeout=10) == 0
        cls.client.close()

    def at(self, method, line, character, uri=MAIN, **more):
        params = {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}
        params.update(more)
        reply = self.client.request(method, params)
        self.assertNotIn("error", reply)
        return reply["result"]

    def diagnostics(self, uri):
        found = [n["params"]["diagnostics"] for n in self.client.notifications
                 if n.get("method") == "textDocument/publishDiagnostics" and n["params"]["uri"] == uri]
        self.assertTrue(found, "no diagnostics published for " + uri)
        return found[-1]

    def test_capabilities(self):
        caps = self.init["result"]["capabilities"]
        for provider in ("hoverProvider", "completionProvider", "signatureHelpProvider", "definitionProvider",
                         "referencesProvider", "documentSymbolProvider", "foldingRangeProvider"):
            self.assertIn(provider, caps)
        self.assertEqual(caps["textDocumentSync"]["change"], 1)

    def test_diagnostics(self):
        # The checker's findings: the line load stops at, and a trap, each
        # from its column to the end of the token there.
        found = {(d["range"]["start"]["line"], d["range"]["start"]["character"], d["range"]["end"]["character"]):
                 d["message"] for d in self.diagnostics(MAIN)}
        self.assertIn("load stops at this line", found.get((7, 0, 40), ""), found)
        self.assertIn("runs only its first body form", found.get((3, 14, 15), ""))
        self.assertEqual(len(found), 2, found)
        # twice is defined in the other file, so nothing is said of its call.
        self.assertEqual(self.diagnostics(SECOND), [])

    def test_hover(self):
        cases = [
            # built-in: its reference entry
            ((4, 9), "### car, cdr"),
            # user function, used and defined in this file: lambda list and comment
            ((5, 17), "(square x)"),
            ((5, 17), "the square of x"),
            # defined in the other file
            ((5, 9), "(twice x)"),
            # after a two-byte character, counted in UTF-16 units
            ((6, 13), "### gr_open"),
        ]
        for (line, character), want in cases:
            with self.subTest(line=line, character=character):
                result = self.at("textDocument/hover", line, character)
                self.assertIsNotNone(result)
                self.assertIn(want, result["contents"]["value"])
        # Neither a symbol nor anything the reader read: nothing to show.
        self.assertIsNone(self.at("textDocument/hover", 4, 0))
        self.assertIsNone(self.at("textDocument/hover", 8, 2))

    def test_completion(self):
        uri = "file:///nowhere/typing.vk"
        self.client.notify("textDocument/didOpen", {
            "textDocument": {"uri": uri, "languageId": "velk", "version": 1, "text": "(gr_\n(tw\n"}})
        labels = [i["label"] for i in self.at("textDocument/completion", 0, 4, uri=uri)["items"]]
        self.assertIn("gr_open", labels)
        self.assertTrue(all(label.startswith("gr_") for label in labels), labels)
        self.assertEqual(len(labels), 12)
        labels = [i["label"] for i in self.at("textDocument/completion", 1, 3, uri=uri)["items"]]
        self.assertEqual(labels, ["twice"])
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})

    def test_definition_across_files(self):
        result = self.at("textDocument/definition", 5, 9)
        self.assertEqual(result, [{"uri": SECOND, "range": {"start": {"line": 1, "character": 5},
                                                             "end": {"line": 1, "character": 10}}}])
        self.assertEqual(self.at("textDocument/definition", 4, 9), [])

    def test_references(self):
        refs = self.at("textDocument/references", 5, 10, uri=MAIN, context={"includeDeclaration": True})
        self.assertEqual(sorted((r["uri"], r["range"]["start"]["line"]) for r in refs),
                         [(MAIN, 5), (SECOND, 1)])
        refs = self.at("textDocument/references", 1, 7, uri=SECOND, context={"includeDeclaration": False})
        self.assertEqual([(r["uri"], r["range"]["start"]["line"]) for r in refs], [(MAIN, 5)])

    def test_document_symbols(self):
        reply = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": SECOND}})
        self.assertEqual([(s["name"], s["kind"], s["range"]["start"]["line"]) for s in reply["result"]],
                         [("twice", 12, 1), ("point", 5, 2)])

    def test_signature_help(self):
        cases = [((6, 19), "(gr_open width height [flags])", 0),
                 ((6, 22), "(gr_open width height [flags])", 1),
                 ((5, 22), "(square x)", 0)]
        for (line, character), label, active in cases:
            with self.subTest(line=line, character=character):
                result = self.at("textDocument/signatureHelp", line, character)
                self.assertEqual(result["signatures"][0]["label"], label)
                self.assertEqual(result["activeParameter"], active)

    def test_folding(self):
        reply = self.client.request("textDocument/foldingRange", {"textDocument": {"uri": MAIN}})
        self.assertIn({"startLine": 1, "endLine": 3}, reply["result"])

    def test_change_updates_diagnostics(self):
        uri = "file:///nowhere/edited.vk"
        self.client.notify("textDocument/didOpen", {
            "textDocument": {"uri": uri, "languageId": "velk", "version": 1, "text": "(print 1)\n"}})
        self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        self.assertEqual(self.diagnostics(uri), [])
        self.client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                                      "contentChanges": [{"text": "(print (list 1\n"}]})
        self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
        self.assertEqual([d["message"] for d in self.diagnostics(uri)],
                         ["this list is not closed before the end of the file"])
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})


class Workspace(unittest.TestCase):
    """A definition in a file of the workspace's folder that is not open."""

    def test_definition_in_folder(self):
        client = Client(VELK)
        client.request("initialize", {"rootUri": "file://" + FIXTURES, "capabilities": {}})
        client.notify("textDocument/didOpen", {
            "textDocument": {"uri": MAIN, "languageId": "velk", "version": 1, "text": text_of(MAIN)}})
        reply = client.request("textDocument/definition", {"textDocument": {"uri": MAIN},
                                                           "position": {"line": 5, "character": 9}})
        self.assertEqual([r["uri"] for r in reply["result"]], [SECOND])
        messages = [d["message"] for n in client.notifications if n.get("method") == "textDocument/publishDiagnostics"
                    for d in n["params"]["diagnostics"]]
        self.assertFalse([m for m in messages if "defined nowhere" in m], messages)
        client.request("shutdown", None)
        client.notify("exit", None)
        self.assertEqual(client.proc.wait(timeout=10), 0)
        client.close()


class BadInput(unittest.TestCase):
    """What a client may get wrong, or a file may hold: an answer, never a crash."""

    def test_cases(self):
        client = self.client = Client(VELK)
        client.request("initialize", {"capabilities": {}})
        client.proc.stdin.write(b"Content-Length: 5\r\n\r\n{oops")
        client.proc.stdin.flush()
        self.assertEqual(client.receive()["error"]["code"], -32700)
        self.assertEqual(client.request("workspace/nothing", {})["error"]["code"], -32601)
        self.assertIn("error", client.request("textDocument/hover", {"textDocument": 5}))
        deep = "(" * 100000 + "x" + ")" * 100000 + "\n" + "(print \"" + "a" * 100000 + "\")\n"
        for text in (deep, "\0\0\0(\n", "'\n)\n(a . b . c)\n", "(" * 300000 + "\n", "#!/usr/bin/velk\n(de 'f '(lambda ()))\n"):
            client.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///x.vk", "languageId": "velk",
                                                                    "version": 1, "text": text}})
            reply = client.request("textDocument/documentSymbol", {"textDocument": {"uri": "file:///x.vk"}})
            self.assertIsInstance(reply["result"], list)
        self.assertEqual([s["name"] for s in reply["result"]], ["f"])
        # exit without shutdown: status 1, as the protocol says
        client.notify("exit", None)
        self.assertEqual(client.proc.wait(timeout=10), 1)
        client.close()


if __name__ == "__main__":
    unittest.main()
