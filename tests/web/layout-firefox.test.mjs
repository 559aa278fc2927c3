// The layout's viewport table in Firefox (Debian's firefox-esr, driven by
// puppeteer-core over WebDriver BiDi): the game and its buttons on screen,
// nothing to scroll, phones and tablets filled; and at whole enlargements
// every game pixel one block of one colour. Firefox here has no touch
// emulation, so its phones show the keys' help.
//   node --test tests/web/layout-firefox.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';
import { CLIENT, decodePng, gamePixels, Picture, serve } from './harness.mjs';
import { VIEWPORTS, checkPlaced, placed } from './layout.mjs';

const FIREFOX = process.env.QUARNEL_FIREFOX || '/usr/bin/firefox-esr';

const env = { server: null, browser: null };
before(async () => {
  env.server = await serve();
  env.browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true,
                                         protocol: 'webDriverBiDi' });
});
after(async () => {
  if (env.browser) await env.browser.close();
  if (env.server) env.server.stop();
});

async function open(v, query = '') {
  const page = await env.browser.newPage();
  const log = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') log.push(`${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  await page.setViewport({ width: v.w, height: v.h, deviceScaleFactor: v.dpr });
  await page.goto(env.server.url + query);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('quarnel')).visibility === 'visible',
                             { timeout: 20000 });
  return { page, log };
}

for (const v of VIEWPORTS) {
  const name = `Firefox ${v.w}x${v.h} @${v.dpr}`;
  test(`${name}: the game and its buttons on screen, nothing to scroll, the game filling its room`, async () => {
    const { page, log } = await open(v);
    try {
      checkPlaced(await placed(page), v, name, { touch: false });
      assert.deepEqual(log, []);
    } finally {
      await page.close();
    }
  });
}

// The device pixels #quarnel covers, from a screenshot of the viewport.
async function gameShot(page) {
  const p = await placed(page);
  const whole = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
  assert.ok(Math.abs(whole.width - p.vw * p.dpr) < 1, `a screenshot ${whole.width} wide, not in device pixels`);
  const x0 = Math.round(p.game.x * p.dpr), y0 = Math.round(p.game.y * p.dpr);
  const w = Math.round((p.game.x + p.game.w) * p.dpr) - x0, h = Math.round((p.game.y + p.game.h) * p.dpr) - y0;
  const rgb = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; ++y) {
    whole.rgb.copy(rgb, y * w * 3, ((y0 + y) * whole.width + x0) * 3, ((y0 + y) * whole.width + x0 + w) * 3);
  }
  return gamePixels(new Picture(w, h, rgb));
}

for (const dpr of [1, 1.25, 1.5, 2, 2.625, 3]) {
  test(`Firefox at device pixel ratio ${dpr}: every game pixel one block of one colour, odd and even`, async () => {
    for (const k of [2, 3]) {
      // Room for k beside the panel, and no more.
      const v = { w: Math.ceil(CLIENT.w * k / dpr) + 200, h: Math.ceil(CLIENT.h * k / dpr) + 20, dpr };
      const { page, log } = await open(v, `?scale=${k}`);
      try {
        const p = await placed(page);
        assert.equal(p.scale, k, JSON.stringify(p));
        const s = await gameShot(page);
        assert.equal(s.scale, k);
        assert.equal(s.uneven, 0, `${s.uneven} device pixels unlike their block at ${k}`);
        assert.deepEqual(log, []);
      } finally {
        await page.close();
      }
    }
  });
}
