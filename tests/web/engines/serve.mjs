// The built page served for the situation drivers, with one script put in
// front of the game's: it turns the game's tick log on (QUARNEL_TICK_LOG,
// into the page's memory file system), as the desktop drivers do with the
// environment. Everything else is the page as built.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.woff2': 'font/woff2',
  '.wav': 'audio/wav', '.jpg': 'image/jpeg', '.png': 'image/png', '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};
export const TICK_LOG = '/tmp/quarnel-ticks';
// It also keeps what the page's scripts write to the console, for a driver
// whose protocol does not tell (window.quarnelConsole).
const HOOK = `<script>var Module = { preRun: [function () { ENV.QUARNEL_TICK_LOG = '${TICK_LOG}'; }] };
(function () {
  var kept = window.quarnelConsole = [];
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (type) {
    var real = console[type];
    console[type] = function () {
      kept.push(type + ': ' + Array.prototype.join.call(arguments, ' '));
      return real.apply(console, arguments);
    };
  });
  addEventListener('error', function (e) { kept.push('pageerror: ' + e.message); });
  addEventListener('unhandledrejection', function (e) { kept.push('pageerror: ' + e.reason); });
})();</script>`;

// Serves `dir` on a free port of 127.0.0.1; resolves to { url, stop }.
export function serveWithTicks(dir) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name).replace(/^(\.\.[/\\])+/, ''));
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      if (file.endsWith('index.html')) {
        body = Buffer.from(String(body).replace('<script data-file="quarnel.js"', `${HOOK}<script data-file="quarnel.js"`));
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-cache' });
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      stop: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
    }));
  });
}
