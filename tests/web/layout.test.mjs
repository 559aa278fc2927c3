// The game's place on every screen: a table of phones, tablets, windows and
// screens, each with the game and its buttons inside the viewport and
// nothing to scroll, the phones and tablets filled; whole enlargements that
// keep every game pixel one block of one colour at each device pixel ratio;
// a new ratio (the browser's zoom) choosing again; and nothing moving while
// the page loads.
//   node --test tests/web/layout.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CLIENT, deviceShot, freshPage, gamePixels, launch, serverAndBrowser, sleep, waitForGame,
} from './harness.mjs';
import { HANDHELD, HANDHELD_SHARE, VIEWPORTS, checkPlaced, inside, placed, room, within } from './layout.mjs';

const env = serverAndBrowser();

for (const v of VIEWPORTS) {
  const name = `${v.w}x${v.h} @${v.dpr}${v.hasTouch ? ' touch' : ''}`;
  test(`${name}: the game and its buttons on screen, nothing to scroll, the game filling its room`, async () => {
    const { context, page, log } = await freshPage(env.browser, {
      viewport: { width: v.w, height: v.h }, deviceScaleFactor: v.dpr, isMobile: !!v.isMobile,
      hasTouch: !!v.hasTouch,
    });
    try {
      await page.goto(env.server.url);
      await waitForGame(page);
      checkPlaced(await placed(page), v, name);
      assert.deepEqual(log, []);
    } finally {
      await context.close();
    }
  });
}

// --- Every block one colour ---------------------------------------------------

// The game's own 1x pixels, as it drew them, 0xRRGGBB each.
function drawn(page) {
  return page.evaluate(() => {
    const g = QuarnelPage.game;
    // A copy, so the game's own canvas is not read back.
    const copy = Object.assign(document.createElement('canvas'), { width: g.width, height: g.height });
    const c = copy.getContext('2d', { willReadFrequently: true });
    c.drawImage(g, 0, 0);
    const d = c.getImageData(0, 0, g.width, g.height).data;
    const out = [];
    for (let i = 0; i < d.length; i += 4) out.push((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return out;
  });
}

// What an idle round changes while it runs: the cats (a strike comes and
// goes within one tick, too quick for the game's canvas read before and
// after a screenshot to see), stage x 110-539, y 20-289 by the sprite
// layout; and the round clock, Label4 at 448, 8, 57 x 33.
const MOVING = [{ x: 110, y: 20, w: 430, h: 270 }, { x: 448, y: 8, w: 57, h: 33 }];
const moving = (x, y) => MOVING.some((r) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);

// Game pixels (of a screenshot) that are not the colour the game drew
// there, outside what an idle round moves. The closing count changes the
// score and the life bar too, so a screenshot taken while the rest changed
// is tried again; a fault of the enlargement shows in every one.
async function wrongBlocks(page) {
  let last = null;
  const end = Date.now() + 30000;
  for (let attempt = 0; attempt < 8 || (!last && Date.now() < end); ++attempt) {
    const before = await drawn(page);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const s = gamePixels(await deviceShot(page));
    const after = await drawn(page);
    let changed = false, wrong = 0;
    for (let y = 0; y < CLIENT.h; ++y) {
      for (let x = 0; x < CLIENT.w; ++x) {
        if (moving(x, y)) continue;
        const i = y * CLIENT.w + x;
        if (before[i] !== after[i]) changed = true;
        else if (s.at(x, y) !== after[i]) ++wrong;
      }
    }
    if (changed) continue;
    last = { s, wrong };
    if (wrong === 0) break;
  }
  if (!last) throw new Error('the game never held one frame over a screenshot');
  return last;
}

// Each ratio with a whole odd and a whole even number of device pixels per
// game pixel, chosen by the address, and the page's own choice.
const RATIOS = [1, 1.25, 1.5, 2, 2.625, 3];
for (const dpr of RATIOS) {
  test(`at device pixel ratio ${dpr} every game pixel is one block of its colour, odd and even`, async () => {
    const screen = await launch({ screen: { scale: dpr, width: 1400, height: 900 } });
    try {
      const { page, log } = await freshPage(screen, { viewport: null });
      const tried = [];
      for (const query of ['', '?scale=1', '?scale=2', '?scale=3']) {
        await page.goto(env.server.url + query);
        await waitForGame(page);
        const p = await placed(page);
        assert.equal(p.dpr, dpr);
        const want = query ? Number(query.slice(7)) : p.scale;
        if (!Number.isInteger(p.scale) || (query && p.scale !== want)) continue;  // not whole, or no room
        const { s, wrong } = await wrongBlocks(page);
        assert.equal(s.scale, want);
        assert.equal(s.uneven, 0, `${s.uneven} device pixels unlike their block at ${want}`);
        assert.equal(wrong, 0, `${wrong} blocks not the colour the game drew at ${want}`);
        tried.push(want);
      }
      console.log(`ratio ${dpr}: whole scales ${tried.join(', ')} checked`);
      assert.ok(tried.some((k) => k % 2) && tried.some((k) => k % 2 === 0), `only ${tried} had room`);
      assert.deepEqual(log, []);
    } finally {
      await screen.close();
    }
  });
}

// At a fractional scale a change is drawn only where it reaches, and a
// part that comes back is copied from what was kept of it: the page must
// still show what one enlargement of the whole frame gives (nearest
// neighbour to the next whole number, then smoothed down). Checked at
// moments across a round, while its strikes, kneads, clock and captions
// change parts of it again and again. The browser steps its samples along
// a row in fixed point, so a draw that starts at a part's edge can land a
// few levels off one that starts at the canvas's (up to 10 of 255 seen, at
// sprite edges); a part drawn from the wrong pixels is off by far more.
const DRIFT = 24;
test('at a fractional scale the page shows each frame as one whole enlargement of it would', async () => {
  const { context, page, log } = await freshPage(env.browser, {
    viewport: { width: 1280, height: 720 }, deviceScaleFactor: 2,
  });
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    const p = await placed(page);
    assert.ok(!Number.isInteger(p.scale) && p.scale > 2, `scale ${p.scale} is not fractional`);
    const checks = [];
    // Space held and let go by turns: kneads, misses and the miss caption
    // rising over the stage come with the strikes.
    for (let turn = 0, end = Date.now() + 15000; Date.now() < end; ++turn) {
      if (turn % 3 === 0) await page.keyboard.down('Space');
      if (turn % 3 === 2) await page.keyboard.up('Space');
      checks.push(await page.evaluate(({ scale, drift }) => {
        const game = QuarnelPage.game, shown = document.querySelector('#quarnel canvas');
        const k = Math.ceil(scale);
        const canvas = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h });
        const middle = canvas(game.width * k, game.height * k), whole = canvas(shown.width, shown.height);
        const m = middle.getContext('2d', { alpha: false });
        m.imageSmoothingEnabled = false;
        m.drawImage(game, 0, 0, middle.width, middle.height);
        const w = whole.getContext('2d', { alpha: false, willReadFrequently: true });
        w.imageSmoothingEnabled = true;
        w.imageSmoothingQuality = 'low';
        w.drawImage(middle, 0, 0, whole.width, whole.height);
        const a = w.getImageData(0, 0, whole.width, whole.height).data;
        // Read from a copy, so the page's own canvas is not read back.
        const copy = canvas(shown.width, shown.height).getContext('2d', { alpha: false, willReadFrequently: true });
        copy.drawImage(shown, 0, 0);
        const b = copy.getImageData(0, 0, shown.width, shown.height).data;
        let wrong = 0;
        for (let i = 0; i < a.length; i += 4) {
          const off = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
          if (off > drift) ++wrong;
        }
        return wrong;
      }, { scale: p.scale, drift: DRIFT }));
      await sleep(400);
    }
    console.log(`scale ${p.scale}: ${checks.length} moments checked`);
    assert.deepEqual(checks.filter((n) => n > 0), [], `device pixels unlike the whole enlargement: ${checks}`);
    assert.deepEqual(log, []);
  } finally {
    await context.close();
  }
});

// The browser's zoom keeps the window's device pixels and changes how many
// make a CSS pixel: the game keeps filling its room, in device pixels.
const ZOOMS = [{ zoom: 0.5, scale: 2 }, { zoom: 2, scale: 2 }, { zoom: 3, scale: 2 }];
test('a new device pixel ratio, as the browser\'s zoom makes, chooses the scale again', async () => {
  const { context, page } = await freshPage(env.browser, { viewport: { width: 1366, height: 768 } });
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    assert.equal((await placed(page)).scale, 2);
    const cdp = await context.newCDPSession(page);
    for (const z of ZOOMS) {
      await cdp.send('Emulation.setDeviceMetricsOverride', {
        width: Math.round(1366 / z.zoom), height: Math.round(768 / z.zoom), deviceScaleFactor: z.zoom, mobile: false,
      });
      await page.waitForFunction((dpr) => devicePixelRatio === dpr && document.getElementById('quarnel')
        .getBoundingClientRect().width * dpr > 553 * 1.5, z.zoom);
      await sleep(200);
      const p = await placed(page);
      const r = room(p);
      const share = Math.max(p.game.w / r.w, p.game.h / r.h);
      console.log(`zoom ${z.zoom * 100} %: ${p.form}, scale ${p.scale}, ${(share * 100).toFixed(1)} % of its room`);
      assert.equal(p.scale, z.scale);
      assert.ok(inside(p.game, p) && share >= 0.85, JSON.stringify(p));
      assert.ok(Math.abs(p.game.w * z.zoom - CLIENT.w * z.scale) < 0.6, JSON.stringify(p));
      assert.deepEqual(p.backing, { w: CLIENT.w * z.scale, h: CLIENT.h * z.scale });
    }
  } finally {
    await context.close();
  }
});

// --- Nothing moves while loading ----------------------------------------------

// Every layout shift the page made until a second after its first frame,
// as Chromium reports them, summed as the cumulative layout shift.
async function shifts(page) {
  await page.waitForTimeout(1000);
  return page.evaluate(() => window.quarnelShifts);
}
// Lighthouse's phone and desktop, and a scale asked for in the address.
const LOADS = [{ w: 412, h: 823, dpr: 1.75, ...HANDHELD }, { w: 1350, h: 940, dpr: 1 },
               { w: 1350, h: 940, dpr: 1, query: '?scale=1' }];
for (const v of LOADS) {
  test(`at ${v.w}x${v.h}${v.query || ''} the page moves nothing while it loads`, async () => {
    const { context, page } = await freshPage(env.browser, {
      viewport: { width: v.w, height: v.h }, deviceScaleFactor: v.dpr, isMobile: !!v.isMobile,
      hasTouch: !!v.hasTouch,
    });
    try {
      await page.addInitScript(() => {
        window.quarnelShifts = { total: 0, entries: 0 };
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) {
            if (e.hadRecentInput) continue;
            window.quarnelShifts.total += e.value;
            window.quarnelShifts.entries += 1;
          }
        }).observe({ type: 'layout-shift', buffered: true });
      });
      // The panel's first place, as soon as it shows.
      const first = page.waitForFunction(() => {
        const side = document.getElementById('quarnel-side');
        if (!side || getComputedStyle(side).visibility !== 'visible') return null;
        const r = side.getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      }, null, { polling: 'raf', timeout: 20000 });
      await page.goto(env.server.url + (v.query || ''));
      const sideFirst = await (await first).jsonValue();
      await waitForGame(page);
      const s = await shifts(page);
      const sideLater = await page.evaluate(() => {
        const r = document.getElementById('quarnel-side').getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      });
      console.log(`${v.w}x${v.h}: cumulative layout shift ${s.total.toFixed(4)} in ${s.entries} shifts`);
      assert.deepEqual(sideLater, sideFirst, 'the panel moved');
      assert.ok(s.total <= 0.01, `cumulative layout shift ${s.total}`);
    } finally {
      await context.close();
    }
  });
}

// --- Fullscreen ---------------------------------------------------------------

test('the fullscreen button gives the game the whole screen and takes it back', async () => {
  const { context, page, log } = await freshPage(env.browser, { viewport: { width: 915, height: 412 },
                                                                deviceScaleFactor: 2.625, isMobile: true,
                                                                hasTouch: true });
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    const button = page.locator('#quarnel-fullscreen');
    assert.equal(await button.textContent(), 'Fullscreen');
    await button.tap();
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
    await sleep(200);
    let p = await placed(page);
    assert.equal(p.form, 'compact');
    assert.equal(await button.textContent(), 'Leave fullscreen');
    const share = Math.max(p.game.w / p.vw, p.game.h / p.vh);
    console.log(`fullscreen ${p.vw}x${p.vh}: scale ${p.scale}, ${(share * 100).toFixed(1)} % of the screen`);
    assert.ok(share >= HANDHELD_SHARE && inside(p.game, p), JSON.stringify(p));
    assert.ok(within(p.restart, p.game) && within(p.fullscreen, p.game), JSON.stringify(p));
    // The keys still go to the game, not to the button.
    assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id),
                    'quarnel-fullscreen');
    await button.tap();
    await page.waitForFunction(() => !document.fullscreenElement);
    await sleep(200);
    p = await placed(page);
    assert.equal(p.form, 'beside');
    assert.equal(await button.textContent(), 'Fullscreen');
    assert.deepEqual(log, []);
  } finally {
    await context.close();
  }
});

// --- The page as an app -------------------------------------------------------

// A PNG's width and height, and whether its first pixel is opaque.
function pngSize(bytes) {
  const b = Buffer.from(bytes);
  assert.equal(b.toString('latin1', 1, 4), 'PNG');
  return { w: b.readUInt32BE(16), h: b.readUInt32BE(20) };
}

test('the manifest names the app, has a maskable icon and screenshots of the sizes it says', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    const fetched = await page.evaluate(async () => {
      const manifest = await (await fetch('manifest.webmanifest')).json();
      const files = {};
      for (const f of [...manifest.icons, ...manifest.screenshots]) {
        files[f.src] = [...new Uint8Array(await (await fetch(f.src)).arrayBuffer()).slice(0, 32)];
      }
      return { manifest, files };
    });
    const m = fetched.manifest;
    assert.equal(m.id, 'quarnel');
    const maskable = m.icons.filter((i) => i.purpose === 'maskable');
    assert.equal(maskable.length, 1);
    for (const f of [...m.icons, ...m.screenshots]) {
      const { w, h } = pngSize(fetched.files[f.src]);
      assert.equal(`${w}x${h}`, f.sizes, f.src);
    }
    assert.deepEqual(m.screenshots.map((s) => s.form_factor).sort(), ['narrow', 'wide']);
    // A maskable icon fills its square: its corner is the theme's colour.
    const corner = await page.evaluate(async (src) => {
      const bitmap = await createImageBitmap(await (await fetch(src)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      c.drawImage(bitmap, 0, 0);
      return [...c.getImageData(0, 0, 1, 1).data];
    }, maskable[0].src);
    assert.deepEqual(corner, [0x20, 0x20, 0x40, 255]);
  } finally {
    await context.close();
  }
});
