#!/usr/bin/env python3
"""Serves the browser page on 127.0.0.1 with the headers it needs, gzipped
for a browser that accepts it.

The interpreter's worker shares its memory with the page, which browsers
allow only to a cross-origin isolated page: every response carries COOP
same-origin and COEP require-corp.

Usage: web-server.py DIRECTORY PORT   (PORT 0 picks a free one)
"""
import functools
import gzip
import http.server
import os
import sys

COMPRESSED_TYPES = (".js", ".mjs", ".wasm", ".data", ".html", ".css", ".svg", ".md", ".vk")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".data": "application/octet-stream",
    }

    # Compressed copies by path, kept while the file's time and size hold.
    compressed = {}

    def do_GET(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?")[0].endswith("/"):
                return super().do_GET()
            path = os.path.join(path, "index.html")
        if (not path.endswith(COMPRESSED_TYPES) or not os.path.isfile(path)
                or "gzip" not in self.headers.get("Accept-Encoding", "")):
            return super().do_GET()
        try:
            stat = os.stat(path)
            key = (stat.st_mtime_ns, stat.st_size)
            cached = self.compressed.get(path)
            if not cached or cached[0] != key:
                with open(path, "rb") as f:
                    cached = (key, gzip.compress(f.read(), 6))
                self.compressed[path] = cached
        except OSError:
            return super().do_GET()
        body = cached[1]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        print("usage: web-server.py DIRECTORY PORT", file=sys.stderr)
        return 2
    handler = functools.partial(Handler, directory=sys.argv[1])
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), handler)
    except (OSError, OverflowError) as e:
        print(f"velk: cannot serve on 127.0.0.1:{sys.argv[2]}: {e}", file=sys.stderr)
        return 1
    print(f"velk: serving the page at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
