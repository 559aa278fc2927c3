#!/usr/bin/env bash
# Serves the browser edition built by scripts/build-web.sh on this machine
# only, and prints its address. A file with a precompressed copy beside it
# (.br, .gz) is sent as that copy when the browser takes it, with the
# original's Content-Type and the copy's Content-Encoding.
#   bash scripts/serve-web.sh [port]     (default 8000; 0 picks a free one)
# QUARNEL_WEB_DIST names the folder that holds quarnel-web/ (default dist).
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
[[ $port =~ ^[0-9]+$ ]] || { echo "serve-web: the port must be a number, not '$port'" >&2; exit 2; }
dir=${QUARNEL_WEB_DIST:-dist}/quarnel-web
[[ -f $dir/index.html ]] || { echo "serve-web: no $dir; run bash scripts/build-web.sh first" >&2; exit 1; }
exec python3 -u - "$dir" "$port" <<'PY'
import functools, http.server, os, sys

directory, port = sys.argv[1], int(sys.argv[2])

class Handler(http.server.SimpleHTTPRequestHandler):
    # WebAssembly must come as application/wasm to be compiled while it loads.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json",
                      ".woff2": "font/woff2", ".wav": "audio/wav", ".ico": "image/x-icon"}
    encodings = (("br", ".br"), ("gzip", ".gz"))

    def send_head(self):
        self.encoding = None
        path = self.translate_path(self.path)
        bare = self.path.split("?", 1)[0].split("#", 1)[0]
        if bare.endswith("/") and os.path.isfile(os.path.join(path, "index.html")):
            path, bare = os.path.join(path, "index.html"), bare + "index.html"
        if os.path.isfile(path):
            taken = [e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")]
            for name, suffix in self.encodings:
                if name in taken and os.path.isfile(path + suffix):
                    self.type = self.guess_type(path)
                    self.encoding = name
                    self.path = bare + suffix
                    break
        return super().send_head()

    def guess_type(self, path):
        if getattr(self, "encoding", None):
            return self.type
        return super().guess_type(path)

    def end_headers(self):
        if getattr(self, "encoding", None):
            self.send_header("Content-Encoding", self.encoding)
        # The copy sent depends on what the browser takes.
        self.send_header("Vary", "Accept-Encoding")
        # A rebuilt game is fetched anew.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                         functools.partial(Handler, directory=directory))
print(f"Quarnel: http://127.0.0.1:{server.server_address[1]}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
