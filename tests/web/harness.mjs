// What the browser edition's tests and measurements share: the page's
// server (scripts/serve-web.sh), Debian's Chromium through playwright-core,
// screenshots as pixels, and the expected frames composed from the pictures
// the native helper decoded.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const STAGE = { w: 553, h: 369 };
export const CLIENT = { w: 553, h: 374 };

// Starts scripts/serve-web.sh on a free port; resolves to { url, stop }.
export function serve() {
  return new Promise((resolve, reject) => {
    const child = spawn('bash', [path.join(root, 'scripts/serve-web.sh'), '0'], {
      cwd: root,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    const stop = () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    };
    process.once('exit', stop);
    child.on('exit', (code) => reject(new Error(`serve-web.sh ended (${code}) before serving: ${out}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve({ url: m[1], stop });
    });
  });
}

export const CHROMIUM = process.env.QUARNEL_CHROMIUM || '/usr/bin/chromium';

// Debian's Chromium with no network of its own. By default headless and
// with sound that may start without a gesture; `autoplay: false` keeps the
// browser's own policy, `headless: false` opens real windows (on $DISPLAY).
// `screen: { scale, width, height }` gives it a real device pixel ratio and
// window size, as a high-density screen has them (an emulated ratio lays
// the page out on whole CSS pixels, unlike a screen); its pages then take
// `{ viewport: null }`. Playwright gives it a fresh profile directory (its
// --user-data-dir) and removes it on close.
const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  // The page speaks the browser's language: English, whatever the machine's,
  // unless a test's context asks for another (language.test.mjs).
  '--lang=en-US',
];
function chromiumOptions({ autoplay = true, headless = true, screen = null } = {}) {
  const root_user = typeof process.getuid === 'function' && process.getuid() === 0;
  return {
    executablePath: CHROMIUM,
    headless,
    // Playwright's own flags that keep a hidden or covered page at full
    // pace: without them the browser treats a background tab as players'
    // browsers do.
    ignoreDefaultArgs: ['--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
                        '--disable-renderer-backgrounding'],
    chromiumSandbox: !root_user,  // --no-sandbox only as root
    args: [
      ...(autoplay ? ['--autoplay-policy=no-user-gesture-required'] : []),
      ...(screen ? [`--force-device-scale-factor=${screen.scale}`, `--window-size=${screen.width},${screen.height}`] : []),
      ...CHROMIUM_ARGS,
    ],
  };
}
export function launch(options) { return chromium.launch(chromiumOptions(options)); }

// A browser with a profile of its own in `dir` (not incognito: what an
// installed app needs), one context.
export function launchProfile(dir, options, contextOptions = {}) {
  return chromium.launchPersistentContext(dir, { ...chromiumOptions(options), ...contextOptions });
}

// A fresh profile's page at device scale 1.
export async function freshPage(browser, contextOptions = {}) {
  const context = await browser.newContext(contextOptions.viewport === null ? contextOptions : {
    viewport: { width: 800, height: 600 },
    deviceScaleFactor: 1,
    ...contextOptions,
  });
  const page = await context.newPage();
  const log = [];
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  return { context, page, log };
}

// A test file's server and headless browser, started before its tests and
// ended after them: `.server` and `.browser` once started.
export function serverAndBrowser(options) {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serve();
    env.browser = await launch(options);
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    if (env.server) env.server.stop();
  });
  return env;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The high-score file as the browser keeps it in IndexedDB, or null.
export function storedHiscore(page) {
  return page.evaluate((file) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/quarnel');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
      const get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get(file);
      get.onsuccess = () => {
        db.close();
        resolve(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : null);
      };
      get.onerror = () => reject(get.error);
    };
  }), '/quarnel/saitoku.dat');
}

// Waits until the game shows its first frame.
export async function waitForGame(page, timeout = 10000) {
  await page.waitForFunction(() => {
    const e = document.getElementById('quarnel');
    return e && getComputedStyle(e).visibility === 'visible';
  }, null, { timeout });
}

// --- Pictures -------------------------------------------------------------

export class Picture {
  constructor(width, height, rgb) {
    this.width = width;
    this.height = height;
    this.rgb = rgb;  // 3 bytes a pixel
  }
  // 0xRRGGBB
  at(x, y) {
    const i = (y * this.width + x) * 3;
    return (this.rgb[i] << 16) | (this.rgb[i + 1] << 8) | this.rgb[i + 2];
  }
}

export function readPpm(file) {
  const data = fs.readFileSync(file);
  const head = data.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!head) throw new Error(`${file}: not a binary PPM`);
  const [width, height] = [Number(head[1]), Number(head[2])];
  return new Picture(width, height, data.subarray(head[0].length, head[0].length + width * height * 3));
}

// The PNGs Chromium writes: 8-bit RGB or RGBA, not interlaced.
export function decodePng(buffer) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const kind = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0) {
        throw new Error('an unexpected PNG layout');
      }
    } else if (kind === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? px[y * stride + i - bpp] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? px[(y - 1) * stride + i - bpp] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let k = 0; k < width * height; ++k) {
    rgb[k * 3] = px[k * bpp];
    rgb[k * 3 + 1] = px[k * bpp + 1];
    rgb[k * 3 + 2] = px[k * bpp + 2];
  }
  return new Picture(width, height, rgb);
}

// What the player sees of the game's area, in device pixels: the screen
// as a screenshot of the viewport, cut to the device pixels #quarnel covers
// (layout keeps lengths to 1/64 CSS pixel; the screen snaps them to whole
// device pixels, and so does this cut).
export async function deviceShot(page) {
  const box = await page.locator('#quarnel').boundingBox();
  if (!box) throw new Error('#quarnel is not laid out');
  const dpr = await page.evaluate(() => devicePixelRatio);
  const whole = decodePng(await page.screenshot({ animations: 'allow', caret: 'initial', scale: 'device' }));
  const x0 = Math.round(box.x * dpr), y0 = Math.round(box.y * dpr);
  const w = Math.round((box.x + box.width) * dpr) - x0, h = Math.round((box.y + box.height) * dpr) - y0;
  const rgb = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; ++y) {
    whole.rgb.copy(rgb, y * w * 3, ((y0 + y) * whole.width + x0) * 3, ((y0 + y) * whole.width + x0 + w) * 3);
  }
  return new Picture(w, h, rgb);
}

// The game's own pixels: the device screenshot taken back to one pixel per
// game pixel (each block's middle); `scale` is the blocks' size and
// `uneven` counts device pixels that differ from their block's middle.
export function gamePixels(s) {
  const n = Math.round(s.width / CLIENT.w);
  const out = new Picture(CLIENT.w, CLIENT.h, Buffer.alloc(CLIENT.w * CLIENT.h * 3));
  let uneven = 0;
  if (n < 1 || s.width !== CLIENT.w * n || s.height !== CLIENT.h * n) {
    throw new Error(`the game shows at ${s.width}x${s.height} device pixels, not a whole multiple of ` +
                    `${CLIENT.w}x${CLIENT.h}`);
  }
  for (let y = 0; y < CLIENT.h; ++y) {
    for (let x = 0; x < CLIENT.w; ++x) {
      const p = s.at(x * n + (n >> 1), y * n + (n >> 1));
      const i = (y * CLIENT.w + x) * 3;
      out.rgb[i] = p >> 16 & 255;
      out.rgb[i + 1] = p >> 8 & 255;
      out.rgb[i + 2] = p & 255;
      for (let dy = 0; dy < n; ++dy)
        for (let dx = 0; dx < n; ++dx) if (s.at(x * n + dx, y * n + dy) !== p) ++uneven;
    }
  }
  out.scale = n;
  out.uneven = uneven;
  return out;
}

export async function shot(page) { return gamePixels(await deviceShot(page)); }

// --- The expected frames ----------------------------------------------------
// The sprite layout, written out here on its own: each piece's rectangle on
// the sheets and its place on the stage, and each frame's pieces in drawing
// order. A slip in the game's tables, or its sheets swapped, shows as wrong
// pixels.
const PIECES = {
  centre: { sx: 0, sy: 0, w: 140, h: 140, x: 180, y: 150 },
  kneaderOut: { sx: 140, sy: 0, w: 140, h: 140, x: 110, y: 130 },
  kneaderIn: { sx: 290, sy: 0, w: 140, h: 140, x: 110, y: 130 },
  miss1: { sx: 0, sy: 140, w: 120, h: 70, x: 200, y: 120 },
  miss2: { sx: 130, sy: 140, w: 50, h: 80, x: 145, y: 130 },
  strikerUp: { sx: 0, sy: 200, w: 230, h: 270, x: 310, y: 20 },
  strikerDown: { sx: 230, sy: 200, w: 250, h: 270, x: 210, y: 20 },
};
const FRAME_PIECES = {
  moto: ['centre', 'kneaderOut', 'strikerUp'],
  kone: ['centre', 'kneaderIn', 'strikerUp'],
  pomu: ['strikerDown', 'centre', 'kneaderOut'],
  shippai: ['kneaderIn', 'strikerDown', 'centre', 'miss1', 'miss2'],
};

// Each stage pixel on its own: white, the background where it reaches, then
// (pixel | mask) & colour for every piece over it. neko1 is the colour
// sheet, neko2 the mask.
export function expectedFrames(dir = process.env.QUARNEL_WEB_PICTURES) {
  if (!dir) throw new Error('QUARNEL_WEB_PICTURES must name the decoded pictures\' directory');
  const colour = readPpm(path.join(dir, 'neko1.ppm'));
  const mask = readPpm(path.join(dir, 'neko2.ppm'));
  const back = readPpm(path.join(dir, 'back.ppm'));
  const frames = {};
  for (const [name, pieces] of Object.entries(FRAME_PIECES)) {
    const rgb = Buffer.alloc(STAGE.w * STAGE.h * 3);
    for (let y = 0; y < STAGE.h; ++y) {
      for (let x = 0; x < STAGE.w; ++x) {
        let p = x < back.width && y < back.height ? back.at(x, y) : 0xffffff;
        for (const piece of pieces.map((n) => PIECES[n])) {
          if (x < piece.x || y < piece.y || x >= piece.x + piece.w || y >= piece.y + piece.h) continue;
          const sx = piece.sx + x - piece.x, sy = piece.sy + y - piece.y;
          p = (p | mask.at(sx, sy)) & colour.at(sx, sy);
        }
        const i = (y * STAGE.w + x) * 3;
        rgb[i] = p >> 16 & 255;
        rgb[i + 1] = p >> 8 & 255;
        rgb[i + 2] = p & 255;
      }
    }
    frames[name] = new Picture(STAGE.w, STAGE.h, rgb);
  }
  return frames;
}

// Removes a browser's profile folder. Chromium's helper processes may still
// write to it for a moment after the browser has ended; a scratch folder
// left behind fails no test.
export function removeProfile(dir) {
  if (!dir) return;
  try {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 30, retryDelay: 200 });
  } catch (e) {
    console.error(`could not remove the profile ${dir}: ${e.message}`);
  }
}

// --- A headed Chromium driven over its own DevTools protocol -----------------
// Playwright keeps every page it drives shown; a tab left behind another
// must be hidden as a player's is, so this browser is driven over the raw
// protocol, attached to a tab only while the test reads or sets something
// in it. Needs a display ($DISPLAY) and WebSocket (node
// --experimental-websocket before Node 22).
export async function headedChromium(url, profileDir) {
  if (typeof WebSocket === 'undefined') throw new Error('no WebSocket: run node with --experimental-websocket');
  const root_user = typeof process.getuid === 'function' && process.getuid() === 0;
  const child = spawn(CHROMIUM, [
    ...(root_user ? ['--no-sandbox'] : []), ...CHROMIUM_ARGS, `--user-data-dir=${profileDir}`,
    '--remote-debugging-port=0', '--window-size=900,700', url,
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  process.once('exit', stop);
  const address = await new Promise((resolve, reject) => {
    let err = '';
    const timer = setTimeout(() => reject(new Error(`Chromium did not start: ${err}`)), 30000);
    child.stderr.on('data', (c) => {
      err += c;
      const m = err.match(/DevTools listening on (ws:\S+)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.on('exit', (code) => reject(new Error(`Chromium ended (${code}): ${err}`)));
  });
  const socket = new WebSocket(address);
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve);
    socket.addEventListener('error', () => reject(new Error('no DevTools connection')));
  });
  let last = 0;
  const waiting = new Map();
  socket.addEventListener('message', (m) => {
    const reply = JSON.parse(m.data);
    const done = reply.id && waiting.get(reply.id);
    if (!done) return;
    waiting.delete(reply.id);
    if (reply.error) done.reject(new Error(`${done.method}: ${reply.error.message}`));
    else done.resolve(reply.result);
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = ++last;
    waiting.set(id, { resolve, reject, method });
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });
  // Runs `expression` (awaited) in the tab, attached for that moment only.
  const evaluate = async (targetId, expression) => {
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    try {
      const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, sessionId);
      if (r.exceptionDetails) throw new Error(`in the tab: ${r.exceptionDetails.text} ${expression}`);
      return r.result.value;
    } finally {
      await send('Target.detachFromTarget', { sessionId });
    }
  };
  const pages = async () => (await send('Target.getTargets')).targetInfos.filter((t) => t.type === 'page');
  return {
    send, evaluate, pages,
    // Waits for Chromium to end: until then it still writes to its profile.
    close: async () => {
      socket.close();
      if (child.exitCode !== null || child.signalCode !== null) return;
      const ended = new Promise((resolve) => child.once('exit', resolve));
      stop();
      const kill = setTimeout(() => child.kill('SIGKILL'), 10000);
      await ended;
      clearTimeout(kill);
    },
  };
}
