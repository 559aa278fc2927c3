// The page as players meet it on every screen: the game filling its room
// at each device pixel ratio, a phone held both ways with touch, the
// browser's own sound policy, a second visit with the network cut, the
// files as the server sends them, and two tabs saving a best.
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/page.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  CLIENT, STAGE, deviceShot, expectedFrames, freshPage, gamePixels, launch, launchProfile, serverAndBrowser,
  shot, sleep, storedHiscore, waitForGame,
} from './harness.mjs';

const FRAMES = expectedFrames();
// Where the labels are (stage pixels): their text is not the frame's.
const LABELS = {
  Label2: { x: 72, y: 336, w: 400, h: 17 },
  Label3: { x: 72, y: 312, w: 89, h: 25 },
  Label4: { x: 448, y: 8, w: 57, h: 33 },
  Label5: { x: 8, y: 8, w: 81, h: 33 },
  Label6: { x: 80, y: 8, w: 161, h: 33 },
  Label7: { x: 328, y: 8, w: 121, h: 33 },
  Label9: { x: 8, y: 40, w: 129, h: 33 },
  Label10: { x: 136, y: 40, w: 161, h: 33 },
};
const GAP = 8;  // between the game and the panel, CSS pixels
const HISCORE = '/quarnel/saitoku.dat';

const env = serverAndBrowser();

const inside = (r, x, y) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;

// Stage pixels outside the labels that differ from the frame closest to them.
function wrongOutsideLabels(s) {
  let best = Infinity;
  for (const frame of Object.values(FRAMES)) {
    let wrong = 0;
    for (let y = 0; y < STAGE.h; ++y)
      for (let x = 0; x < STAGE.w; ++x)
        if (!Object.values(LABELS).some((l) => inside(l, x, y)) && s.at(x, y) !== frame.at(x, y)) ++wrong;
    best = Math.min(best, wrong);
  }
  return best;
}

// Where a label's text is: the pixels that are not the closest frame's.
function ink(s, rect) {
  let best = null;
  for (const frame of Object.values(FRAMES)) {
    const here = [];
    for (let y = rect.y; y < rect.y + rect.h; ++y)
      for (let x = rect.x; x < rect.x + rect.w; ++x) if (s.at(x, y) !== frame.at(x, y)) here.push(y * 1000 + x);
    if (!best || here.length < best.length) best = here;
  }
  return best;
}

async function placed(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    };
    return {
      game: box('quarnel'), side: box('quarnel-side'), button: box('quarnel-restart'),
      vw: document.documentElement.clientWidth, vh: document.documentElement.clientHeight,
      dpr: devicePixelRatio, scale: Number(document.getElementById('quarnel').dataset.scale),
      form: document.getElementById('quarnel').dataset.layout,
    };
  });
}

// The room the panel leaves the game (beside it, below it, or all of the
// viewport when its buttons sit over the game) and the largest number of
// device pixels per game pixel that fits it.
function largestFit(p) {
  const w = p.form === 'beside' ? p.vw - p.side.w - GAP : p.vw;
  const h = p.form === 'below' ? p.vh - p.side.h - GAP : p.vh;
  return { beside: p.form === 'beside', w, h, most: Math.min(w * p.dpr / CLIENT.w, h * p.dpr / CLIENT.h) };
}

const onScreen = (r, p) => r.x >= 0 && r.y >= 0 && r.x + r.w <= p.vw + 0.01 && r.y + r.h <= p.vh + 0.01;

// The scale asked for, or else a whole number when it fills at least 85 %
// of the room, or else the largest size that fits; the game centred in its
// room; at a whole number every block one colour and the 1x screen enlarged
// pixel for pixel.
async function checkScaled(page, want, { blocks = true } = {}) {
  const p = await placed(page);
  const fit = largestFit(p);
  const whole = Math.floor(fit.most + 1e-6);
  if (want) assert.equal(p.scale, want, `scale at ${p.vw}x${p.vh} @${p.dpr}`);
  else if (whole >= 1 && whole >= 0.85 * fit.most) assert.equal(p.scale, whole, `scale at ${p.vw}x${p.vh} @${p.dpr}`);
  else assert.ok(Math.abs(p.scale - fit.most) < 0.01, `scale ${p.scale} for room for ${fit.most}`);
  const n = p.scale;
  // Layout keeps 1/64 of a CSS pixel: within that of whole device pixels.
  const near = (v, want) => Math.abs(v - want) <= p.dpr / 64 + 1e-9;
  // A fraction (shown to a thousandth) to within a device pixel.
  const slack = Number.isInteger(n) ? p.dpr / 64 + 1e-9 : 1.01;
  assert.ok(Math.abs(p.game.w * p.dpr - CLIENT.w * n) <= slack, `${p.game.w} CSS px wide`);
  assert.ok(Math.abs(p.game.h * p.dpr - CLIENT.h * n) <= slack, `${p.game.h} CSS px high`);
  // On whole device pixels, centred in the room (to a device pixel).
  for (const v of [p.game.x, p.game.y]) assert.ok(near(v * p.dpr, Math.round(v * p.dpr)), `at ${v}`);
  assert.ok(Math.abs(p.game.x - (fit.w - p.game.w) / 2) <= 1 / p.dpr + 0.01, `left ${p.game.x} in ${fit.w}`);
  if (fit.beside) assert.ok(Math.abs(p.game.y - (fit.h - p.game.h) / 2) <= 1 / p.dpr + 0.01, `top ${p.game.y}`);
  assert.ok(onScreen(p.game, p) && onScreen(p.side, p), JSON.stringify(p));
  if (!blocks || !Number.isInteger(n)) return p;
  const device = await deviceShot(page);
  assert.equal(device.width, CLIENT.w * n);
  const s = gamePixels(device);
  assert.equal(s.scale, n);
  assert.equal(s.uneven, 0, 'device pixels unlike their block');
  assert.equal(wrongOutsideLabels(s), 0, 'the enlarged screen is not the frame');
  return p;
}

// The window's size, as a player drags it.
async function resizeWindow(page, width, height) {
  const cdp = await page.context().newCDPSession(page);
  const { windowId } = await cdp.send('Browser.getWindowForTarget');
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { width, height } });
  await cdp.detach();
}

for (const dpr of [1, 1.5, 2, 3]) {
  test(`at device pixel ratio ${dpr} the game fills its room, centred, and chooses again in a new size`, async () => {
    const screen = await launch({ screen: { scale: dpr, width: 1280, height: 800 } });
    try {
      const { page, log } = await freshPage(screen, { viewport: null });
      await page.goto(env.server.url);
      await waitForGame(page);
      assert.equal(await page.evaluate(() => devicePixelRatio), dpr);
      await checkScaled(page);
      // A smaller window chooses again.
      await resizeWindow(page, 700, 900);
      await sleep(300);
      await checkScaled(page);
      assert.deepEqual(log, []);
    } finally {
      await screen.close();
    }
  });
}

const ADDRESS_SCALES = [
  { query: '?scale=1', want: 1 },
  { query: '?scale=2', want: 2 },
  { query: '?scale=8', want: null },   // no room: the page chooses
  { query: '?scale=0', want: null },   // not a scale: the page chooses
  { query: '?scale=2x', want: null },
];
test('?scale=N in the address is taken when it fits, passed over when it does not or is no scale', async () => {
  const { context, page } = await freshPage(env.browser, { viewport: { width: 1600, height: 1000 }, deviceScaleFactor: 1 });
  try {
    for (const c of ADDRESS_SCALES) {
      await page.goto(env.server.url + c.query);
      await waitForGame(page);
      await checkScaled(page, c.want);
    }
  } finally {
    await context.close();
  }
});

// --- A phone ------------------------------------------------------------------

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A finger put down at (x, y) and lifted later, as the touch screen sends it.
async function touch(page, cdp, x, y, down) {
  await cdp.send('Input.dispatchTouchEvent', {
    type: down ? 'touchStart' : 'touchEnd',
    touchPoints: down ? [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] : [],
  });
}

test('on a phone: touching and holding kneads, the button restarts, both on screen either way', async () => {
  const { context, page, log } = await freshPage(env.browser, PHONE);
  try {
    const cdp = await context.newCDPSession(page);
    await page.goto(env.server.url);
    await waitForGame(page);
    for (const [w, h] of [[844, 390], [390, 844]]) {
      await page.setViewportSize({ width: w, height: h });
      await sleep(200);
      // An emulated phone lays out on whole CSS pixels, so its blocks are
      // checked on real ratios above; here the choice and the places.
      const p = await checkScaled(page, null, { blocks: false });
      assert.ok(onScreen(p.button, p), `the button at ${JSON.stringify(p.button)} in ${w}x${h}`);
      // Portrait: the button below the game; landscape: beside it.
      if (h > w) assert.ok(p.button.y >= p.game.y + p.game.h, 'below');
      else assert.ok(p.button.x >= p.game.x + p.game.w, 'beside');
    }
    // In portrait from here on: the screenshots compared are at one scale.
    await page.tap('#quarnel-restart');
    const start = await shot(page);
    const thirty = ink(start, LABELS.Label4);
    const zero = ink(start, LABELS.Label6);
    await sleep(1100);
    const twentyNine = ink(await shot(page), LABELS.Label4);
    // A loaded machine can take a second over a screenshot: 28 too, so a
    // late shot after the second restart still counts as the new round's.
    await sleep(1000);
    const twentyEight = ink(await shot(page), LABELS.Label4);
    // A finger on the kneader's side of the game, held.
    const p = await placed(page);
    const at = { x: p.game.x + p.game.w * 0.3, y: p.game.y + p.game.h * 0.5 };
    await touch(page, cdp, at.x, at.y, true);
    await sleep(800);
    const kneaded = await shot(page);
    await touch(page, cdp, at.x, at.y, false);
    const score = ink(kneaded, LABELS.Label6);
    assert.ok(Math.max(...score.map((v) => v % 1000)) > Math.max(...zero.map((v) => v % 1000)) + 20,
              'the score did not grow past one digit');
    // The page did not scroll or zoom for it.
    assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1]);
    await sleep(1500);  // the clock has moved on from 29
    const later = ink(await shot(page), LABELS.Label4);
    const fresh = [thirty, twentyNine, twentyEight];
    for (const c of fresh) assert.notDeepEqual(later, c);
    await page.tap('#quarnel-restart');
    // 30 again, or 29 or 28 when the running second ended before the shot;
    // and the score back at 0. A loaded machine can be slow over a shot, so
    // a few are taken over the new round's first seconds: one must show its
    // clock. Without the restart the clock stays below 28 and none does.
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    let restarted, shown;
    for (const until = Date.now() + 4000; Date.now() < until;) {
      restarted = await shot(page);
      shown = ink(restarted, LABELS.Label4);
      if (fresh.some((c) => same(c, shown))) break;
    }
    assert.ok(fresh.some((c) => same(c, shown)),
              `the clock does not show 30 again: ${shown.length} pixels of ink, ${thirty.length} at 30, ` +
              `${twentyNine.length} at 29, ${twentyEight.length} at 28, ${later.length} before`);
    assert.deepEqual(ink(restarted, LABELS.Label6), zero, 'the score is not 0 again');
    assert.deepEqual(log, []);
  } finally {
    await context.close();
  }
});

test('the game and the button take no scrolling, selection or long-press menu', async () => {
  const { context, page } = await freshPage(env.browser, PHONE);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    const styles = await page.evaluate(() => ['quarnel', 'quarnel-restart'].map((id) => {
      const s = getComputedStyle(document.getElementById(id));
      return [s.touchAction, s.userSelect || s.webkitUserSelect];
    }));
    assert.deepEqual(styles, [['none', 'none'], ['manipulation', 'none']]);
    const menus = await page.evaluate(() => ['quarnel', 'quarnel-restart'].map((id) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      return document.getElementById(id).dispatchEvent(e);
    }));
    assert.deepEqual(menus, [false, false], 'a context menu was let through');
    assert.equal(await page.locator('meta[name="viewport"]').getAttribute('content'),
                 'width=device-width, initial-scale=1');
  } finally {
    await context.close();
  }
});

// --- Sound and the browser's own policy -----------------------------------------

test('with the default autoplay policy: nothing logged before the first key, which starts the sound', async () => {
  const strict = await launch({ autoplay: false });
  try {
    const { context, page, log } = await freshPage(strict);
    await context.addInitScript(() => {
      window.cueStarts = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        window.cueStarts.push(this.context.state);
        return start.apply(this, args);
      };
    });
    await page.goto(env.server.url);
    await waitForGame(page);
    await sleep(4000);  // strikes sound on their own
    assert.deepEqual(log, [], 'the console before any gesture');
    assert.deepEqual(await page.evaluate(() => window.cueStarts), []);
    await page.keyboard.down('Space');
    await sleep(600);
    await page.keyboard.up('Space');
    const after = await page.evaluate(() => ({ state: QuarnelPage.audio && QuarnelPage.audio.state, starts: window.cueStarts }));
    assert.equal(after.state, 'running');
    assert.ok(after.starts.length > 0, 'no cue after the key');
    assert.deepEqual(log, []);
  } finally {
    await strict.close();
  }
});

// --- The files as a server sends them ---------------------------------------------

function get(file, encodings) {
  return new Promise((resolve, reject) => {
    http.get(new URL(file, env.server.url), { headers: encodings ? { 'Accept-Encoding': encodings } : {} }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

const DIST = path.join(process.env.QUARNEL_WEB_DIST || 'dist', 'quarnel-web');
const SENT = [
  { file: 'quarnel.wasm', type: 'application/wasm' },
  { file: 'quarnel.js', type: 'text/javascript' },
  { file: '', type: 'text/html', original: 'index.html' },
  { file: 'manifest.webmanifest', type: 'application/manifest\\+json' },
];
const ENCODINGS = [
  { accept: 'gzip, deflate, br', encoding: 'br', decode: zlib.brotliDecompressSync },
  { accept: 'gzip', encoding: 'gzip', decode: zlib.gunzipSync },
  { accept: null, encoding: undefined, decode: (b) => b },
];
test('the big files go precompressed, with their own type and the copy\'s encoding', async () => {
  for (const f of SENT) {
    const original = fs.readFileSync(path.resolve(DIST, f.original || f.file));
    for (const e of ENCODINGS) {
      const r = await get(f.file, e.accept);
      assert.equal(r.headers['content-encoding'], e.encoding, `${f.file || '/'} for ${e.accept}`);
      assert.match(r.headers['content-type'], new RegExp(`^${f.type}`), f.file);
      assert.ok(e.decode(r.body).equals(original), `${f.file || '/'} for ${e.accept}: other bytes`);
      if (e.encoding && original.length > 10000) assert.ok(r.body.length < original.length * 0.6, `${f.file} barely compressed`);
    }
  }
});

test('a loading sign shows until the first frame, and goes with it', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/quarnel.wasm', async (route) => { await held; await route.continue(); });
    await page.goto(env.server.url);
    const sign = page.locator('#quarnel-loading');
    await sign.waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await sign.textContent(), /Loading…/);  // the browser's language: English
    assert.equal(await sign.getAttribute('role'), 'status');
    release();
    await waitForGame(page);
    assert.ok(await sign.isHidden(), 'the sign stayed over the game');
  } finally {
    await context.close();
  }
});

// --- Offline and installable --------------------------------------------------------

test('after a first visit the page plays with the network cut, and it can be installed', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarnel-web-profile-'));
  const context = await launchProfile(dir, {}, { viewport: { width: 800, height: 600 } });
  try {
    const page = context.pages()[0] || await context.newPage();
    const log = [];
    page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
    await page.goto(env.server.url);
    await waitForGame(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await (await page.request.get(new URL('manifest.webmanifest', env.server.url).href)).json();
    assert.equal(manifest.display, 'standalone');
    assert.deepEqual(manifest.icons.map((i) => `${i.sizes} ${i.purpose}`),
                     ['192x192 any', '512x512 any', '512x512 maskable']);

    await context.setOffline(true);
    await page.reload();
    await waitForGame(page);
    assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true);
    await page.keyboard.down('Space');
    await sleep(600);
    const s = await shot(page);
    await page.keyboard.up('Space');
    // The paws in the dough: kone, or shippai when the mallet came down on
    // that tick (1 tick in 18). No caption reaches this box.
    const paws = { x: 110, y: 130, w: 80, h: 140 };
    const wrong = (frame) => {
      let n = 0;
      for (let y = paws.y; y < paws.y + paws.h; ++y)
        for (let x = paws.x; x < paws.x + paws.w; ++x) n += s.at(x, y) !== frame.at(x, y);
      return n;
    };
    const off = { kone: wrong(FRAMES.kone), shippai: wrong(FRAMES.shippai) };
    assert.ok(off.kone === 0 || off.shippai === 0, `no kneading offline: ${JSON.stringify(off)}`);
    assert.deepEqual(log.filter((l) => !l.startsWith('log:')), []);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// --- Two tabs -------------------------------------------------------------------------


// The end of a round's count in a tab: the prompt shown.
async function waitForPrompt(page, ms) {
  const prompt = { x: 120, y: 280, w: 313, h: 33 };
  const until = Date.now() + ms;
  do {
    if (ink(await shot(page), prompt).length > 300) return Date.now();
    await sleep(100);
  } while (Date.now() < until);
  return null;
}

// One round in each of two tabs of one profile: the idle tab's round ends at
// 30 s with all its life counted, 40000. Before it saves, the other starts
// again (reading the old best, 0); once it has saved, that one kneads
// through every strike, to end later. The best stored at the end, and the
// kneading tab's own file.
async function twoTabRounds() {
  const { context, page: high } = await freshPage(env.browser);
  try {
    await high.goto(env.server.url);
    await waitForGame(high);
    const low = await context.newPage();
    await low.goto(env.server.url);
    await waitForGame(low);
    const t0 = Date.now();
    await sleep(30500 - (Date.now() - t0));
    await low.bringToFront();
    await low.keyboard.press('Enter');
    let saved = null;
    for (let i = 0; i < 100 && saved === null; ++i) {
      if ((await storedHiscore(low)) === '40000\n') saved = Date.now();
      else await sleep(50);
    }
    assert.ok(saved, 'the idle tab kept no 40000');
    // Only now: eight strikes in the idle tab's 2 s count would end the
    // kneading round before the save.
    await low.keyboard.down('Space');
    const ended = await waitForPrompt(low, 40000);
    await low.keyboard.up('Space');
    assert.ok(ended && ended > saved, 'the kneading tab did not finish after the save');
    await sleep(500);
    return {
      stored: await storedHiscore(low),
      own: await low.evaluate((f) => FS.readFile(f, { encoding: 'utf8' }), HISCORE),
    };
  } finally {
    await context.close();
  }
}

test('two tabs: the lower score saved last leaves the higher best in place', async () => {
  // Kneading through every strike mostly ends far below 40000, at the eighth
  // miss; but a long enough spell without a strike leaves more (62226 was
  // seen), and then that tab's higher best rightly stands. Such a pair of
  // rounds shows nothing: they are played again, three times at most.
  for (let attempt = 1; ; ++attempt) {
    const { stored, own } = await twoTabRounds();
    if (Number(stored) > 40000 && attempt < 3) continue;
    assert.equal(stored, '40000\n', 'the lower score replaced the higher');
    // The kneading tab's own file says so too: its next Enter shows 40000.
    assert.equal(own, '40000\n');
    return;
  }
});
