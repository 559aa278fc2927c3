// The web app manifest's screenshots, taken of the built page as a player
// first sees it: a wide window, and a phone held upright.
//   node make_screenshots.mjs DIST
// DIST holds quarnel-web/ (scripts/build-web.sh's output), which gets
// screenshot-wide.png and screenshot-narrow.png. Served by
// scripts/serve-web.sh, shown in Debian's Chromium (QUARNEL_CHROMIUM names
// another).
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

// The sizes the manifest gives them.
const SHOTS = [
  { file: 'screenshot-wide.png', viewport: { width: 1280, height: 800 } },
  { file: 'screenshot-narrow.png', viewport: { width: 412, height: 915 }, isMobile: true, hasTouch: true },
];

function fail(text) {
  console.error(`make_screenshots: ${text}`);
  process.exit(1);
}

const dist = process.argv[2];
if (!dist) fail('usage: make_screenshots.mjs DIST');
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const server = spawn('bash', [path.join(root, 'scripts/serve-web.sh'), '0'], {
  env: { ...process.env, QUARNEL_WEB_DIST: path.resolve(dist) },
  stdio: ['ignore', 'pipe', 'ignore'],
});
const url = await new Promise((resolve, reject) => {
  let out = '';
  server.on('exit', (code) => reject(new Error(`serve-web.sh ended (${code}): ${out}`)));
  server.stdout.on('data', (chunk) => {
    out += chunk;
    const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
    if (m) resolve(m[1]);
  });
}).catch((e) => fail(e.message));

const browser = await chromium.launch({
  executablePath: process.env.QUARNEL_CHROMIUM || '/usr/bin/chromium',
  args: ['--disable-gpu', '--lang=en-US', '--hide-scrollbars'],
  chromiumSandbox: !(typeof process.getuid === 'function' && process.getuid() === 0),
}).catch((e) => { server.kill(); fail(`no Chromium: ${e.message}`); });
try {
  for (const s of SHOTS) {
    const context = await browser.newContext({ deviceScaleFactor: 1, ...s });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('quarnel')).visibility === 'visible',
                               null, { timeout: 30000 });
    // The first frame copied onto the page's canvas.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: path.join(dist, 'quarnel-web', s.file) });
    await context.close();
  }
} catch (e) {
  console.error(`make_screenshots: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  server.kill();
}
