// Key-to-screen timing of the page, for scripts/measure-latency.sh.
//
//   node bench/latency_web.mjs ENGINE N      ENGINE: chromium or firefox
//
// Serves dist/quarnel-web (scripts/serve-web.sh), opens it in Debian's
// browser through puppeteer-core (CDP for Chromium, WebDriver BiDi for
// Firefox) and presses Space N times at random phases of the frame tick.
// For each press, in the page's own clock: the keydown event's time stamp,
// the first change of the page's canvas whose read-back shows the score
// changed, and the game's last draw before it (the tick that took the
// press). One line a press:
//   press KEY_TO_SCREEN_MS TICK_TO_SCREEN_MS
// where "screen" is the moment the page's canvas first holds the new pixels
// (the compositor shows them at the end of that animation frame).
// Measures; judges nothing.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [engine, countText, mode] = process.argv.slice(2);
const count = Number(countText);
const probe = mode === '--probe';
if (!['chromium', 'firefox'].includes(engine) || !Number.isInteger(count) || count < 1 ||
    (mode !== undefined && !probe)) {
  console.error('usage: node bench/latency_web.mjs chromium|firefox N [--probe]');
  process.exit(2);
}

// The page's floor (--probe): a canvas of the game's size that a worker's
// 55 ms timer repaints, in one putImageData, where the score box is, at
// the first tick after Space goes down; what any page drawing at its
// ticks costs, with nothing of the game's own.
const PROBE_PAGE = `<!doctype html><meta charset="utf-8"><title>page probe</title>
<body style="margin:0"><div id="quarnel"><canvas width="553" height="374"></canvas></div><script>
  const ctx = document.querySelector('canvas').getContext('2d', { alpha: false });
  const box = new ImageData(161, 33);
  let down = false, shade = 0;
  addEventListener('keydown', (e) => { if (e.key === ' ') down = true; });
  function paint() {
    shade = (shade + 97) % 256;
    box.data.fill(shade);
    ctx.putImageData(box, 80, 8);
  }
  const src = 'onmessage = () => setInterval(() => postMessage(0), 55);';
  const ticker = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
  ticker.onmessage = () => { if (down) { down = false; paint(); } };
  ticker.postMessage(0);
  paint();
</script>`;

function serve() {
  return new Promise((resolve, reject) => {
    const child = spawn('bash', [path.join(root, 'scripts/serve-web.sh'), '0'], {
      cwd: root, stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    process.once('exit', () => child.kill('SIGTERM'));
    child.on('exit', (code) => reject(new Error(`serve-web.sh ended (${code}): ${out}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve({ url: m[1], stop: () => child.kill('SIGTERM') });
    });
  });
}

// The first NAME on PATH, as a player's shell would find it.
function which(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, name);
    try { fs.accessSync(p, fs.constants.X_OK); return p; } catch { /* next */ }
  }
  return null;
}

// In the page before its own scripts. The game composes a tick onto a
// canvas (an off-page one, or the page's own) and the page's canvas is
// what the compositor shows at the end of the animation frame that changed
// it. So: the time of the game's last draw ("tick"), and, right after each
// change of the page's canvas, a read-back of the score box: the first that
// differs from the box at the press is the screen ("shown").
function instrument() {
  const lat = { tick: 0, key: 0, baseline: null, armed: false, found: null };
  window.__latency = lat;
  let reader = null;
  let reading = false;
  function page() { return document.querySelector('#quarnel canvas'); }
  function scoreBox() {
    const canvas = page();
    if (!canvas) return null;
    if (!reader) {
      reader = document.createElement('canvas');
      reader.width = 161;
      reader.height = 33;
    }
    const k = canvas.width / 553;
    const ctx = reader.getContext('2d', { willReadFrequently: true });
    reading = true;
    try {
      ctx.drawImage(canvas, 80 * k, 8 * k, 161 * k, 33 * k, 0, 0, 161, 33);
    } finally {
      reading = false;
    }
    return ctx.getImageData(0, 0, 161, 33).data;
  }
  const same = (a, b) => {
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
    return true;
  };
  for (const name of ['putImageData', 'drawImage']) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      const result = original.apply(this, args);
      if (reading) return result;
      const now = performance.now();
      // The game's own drawing: putImageData of a composed tick.
      if (name === 'putImageData') lat.tick = now;
      if (this.canvas === page() && lat.armed && !lat.found) {
        if (!same(scoreBox(), lat.baseline)) lat.found = { key: lat.key, shown: performance.now(), tick: lat.tick };
      }
      return result;
    };
  }
  addEventListener('keydown', (e) => { if (e.key === ' ' && !e.repeat) lat.key = e.timeStamp; }, true);
  // Resolves once the box has not changed for `still` ms.
  lat.settle = (still) => new Promise((resolve) => {
    let last = scoreBox();
    let since = performance.now();
    const step = () => {
      const now = scoreBox();
      if (!same(now, last)) { last = now; since = performance.now(); }
      if (performance.now() - since >= still) resolve(true); else setTimeout(step, 5);
    };
    step();
  });
  lat.arm = () => { lat.baseline = scoreBox(); lat.key = 0; lat.found = null; lat.armed = true; };
  // Resolves with the press's times once the box has changed, or null.
  lat.changed = () => new Promise((resolve) => {
    const started = performance.now();
    const step = () => {
      if (lat.found) { lat.armed = false; resolve(lat.found); return; }
      if (performance.now() - started > 2000) { lat.armed = false; resolve(null); return; }
      setTimeout(step, 5);
    };
    step();
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const server = await serve();
  const rootUser = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = engine === 'chromium'
    ? await puppeteer.launch({
      executablePath: process.env.QUARNEL_CHROMIUM || which('chromium') || '/usr/bin/chromium',
      headless: true,
      args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
        ...(rootUser ? ['--no-sandbox'] : [])],
    })
    : await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.QUARNEL_FIREFOX || which('firefox-esr') || '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: {
        'privacy.reduceTimerPrecision': false,  // the page's clock to the microsecond
        'media.autoplay.default': 0,
      },
    });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument(instrument);
    if (probe) {
      // Served in place of the page, from the same origin.
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (request.url() === server.url) {
          request.respond({ status: 200, contentType: 'text/html', body: PROBE_PAGE });
        } else {
          request.continue();
        }
      });
    }
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => {
      const c = document.querySelector('#quarnel canvas');
      return c && window.__latency && window.__latency.tick > 0;
    }, { timeout: 30000 });
    await page.click('#quarnel canvas').catch(() => {});  // the sound's first gesture
    await page.keyboard.up(' ');
    for (let i = 0; i < count; i += 1) {
      if (i % 20 === 0) {  // a fresh round: the clock never runs out, the eighth miss never comes
        await page.keyboard.press('Enter');
      }
      await page.evaluate(() => window.__latency.settle(120));
      await sleep(Math.random() * 55);
      await page.evaluate(() => window.__latency.arm());
      const result = page.evaluate(() => window.__latency.changed());
      await page.keyboard.down(' ');
      const r = await result;
      await page.keyboard.up(' ');
      if (!r || !r.key) {
        console.error(`press ${i + 1}: nothing changed within 2 s`);
        continue;
      }
      const tick = r.tick >= r.key && r.tick <= r.shown ? (r.shown - r.tick).toFixed(3) : '-';
      console.log(`press ${(r.shown - r.key).toFixed(3)} ${tick}`);
    }
  } finally {
    await browser.close();
    server.stop();
  }
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
