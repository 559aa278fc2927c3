// What the browser edition's tests and measurements share: the page's
// server (scripts/serve-web.sh), Debian's Chromium through playwright-core,
// screenshots as pixels, and the expected frames from the native helper.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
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

// Debian's Chromium, headless, with no network of its own and sound that
// may start without a gesture. Playwright gives it a fresh profile
// directory (its --user-data-dir) and removes it on close.
export function launch() {
  const root_user = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: !root_user,  // --no-sandbox only as root
    args: [
      '--autoplay-policy=no-user-gesture-required',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

// A fresh profile's page at device scale 1.
export async function freshPage(browser) {
  const context = await browser.newContext({
    viewport: { width: 800, height: 600 },
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  const log = [];
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  return { context, page, log };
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

// What the player sees of the game's area: a screenshot of #quarnel.
export async function shot(page) {
  const box = await page.locator('#quarnel').boundingBox();
  if (!box) throw new Error('#quarnel is not laid out');
  const png = await page.screenshot({
    clip: { x: box.x, y: box.y, width: CLIENT.w, height: CLIENT.h },
    animations: 'allow',
    caret: 'initial',
    scale: 'device',
  });
  return decodePng(png);
}
