#!/usr/bin/env bash
# Serves the browser edition built by scripts/build-web.sh on this machine
# only, and prints its address.
#   bash scripts/serve-web.sh [port]     (default 8000; 0 picks a free one)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
dir=dist/quarnel-web
[[ -f $dir/index.html ]] || { echo "serve-web: no $dir; run bash scripts/build-web.sh first" >&2; exit 1; }
exec python3 -u - "$dir" "$port" <<'PY'
import functools, http.server, sys

directory, port = sys.argv[1], int(sys.argv[2])

class Handler(http.server.SimpleHTTPRequestHandler):
    # WebAssembly must come as application/wasm to be compiled while it loads.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".woff2": "font/woff2", ".wav": "audio/wav", ".ico": "image/x-icon"}

    def end_headers(self):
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
