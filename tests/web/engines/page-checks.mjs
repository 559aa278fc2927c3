// What the page must do in every engine besides the table of situations:
// a round played by keys (and by touch where the engine has it), each
// frame on the screen as the sprite layout written out in harness.mjs
// composes it, 0 pixels off; the best kept over a reload; the game
// playing offline after a first visit; nothing in the console.
import path from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CLIENT, Picture, STAGE, decodePng, root, sleep } from '../harness.mjs';
import { BEST_SEEN, STORED, stageFrame, stagePoint, text, waitForGame } from '../situations.mjs';
import { serveWithTicks } from './serve.mjs';

const DIST = () => path.resolve(root, process.env.QUARNEL_WEB_DIST || 'dist', 'quarnel-web');
const WHITE = 0xffffff;

// The game's pixels as the screen shows them: the tab's screenshot cut to
// the rectangle #quarnel covers (at scale 1, one device pixel a game pixel).
async function screen(tab) {
  const box = await tab.evaluate(`(() => { const r = document.getElementById('quarnel').getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, dpr: devicePixelRatio }; })()`);
  assert.equal(box.dpr, 1, 'the engine shows the page at scale 1');
  assert.deepEqual([box.w, box.h], [CLIENT.w, CLIENT.h]);
  const whole = decodePng(await tab.screenshot());
  const rgb = Buffer.alloc(CLIENT.w * CLIENT.h * 3);
  for (let y = 0; y < CLIENT.h; ++y) {
    const from = ((box.y + y) * whole.width + box.x) * 3;
    whole.rgb.copy(rgb, y * CLIENT.w * 3, from, from + CLIENT.w * 3);
  }
  return new Picture(CLIENT.w, CLIENT.h, rgb);
}

// Screenshots until one shows a frame of `names`, 0 pixels off outside the
// labels, with the white strip below the stage; the screenshot, or a
// failure naming what showed last.
async function waitForFrame(tab, names, ms) {
  const until = Date.now() + ms;
  let shown = null;
  do {
    const s = await screen(tab);
    shown = stageFrame(s);
    let strip = true;
    for (let y = STAGE.h; y < CLIENT.h && strip; ++y)
      for (let x = 0; x < CLIENT.w; ++x) if (s.at(x, y) !== WHITE) { strip = false; break; }
    if (names.includes(shown) && strip) return s;
    await sleep(50);
  } while (Date.now() < until);
  assert.fail(`no ${names.join(' or ')} frame on the screen in ${ms} ms; the last showed ${shown ?? 'no frame of the layout'}`);
}

async function waitFor(what, ok, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await ok();
    if (v) return v;
    if (Date.now() > until) assert.fail(`${what}: not in ${ms} ms`);
    await sleep(100);
  }
}

// `open` makes the engine's driver (as for situations.mjs); `touch` whether
// the engine has touch input.
export function pageChecks(engine, open, { touch }) {
  const env = {};
  test.before(async () => { env.driver = await open(); });
  test.after(async () => { await env.driver?.close(); });

  test(`${engine}: a round by keys${touch ? ' and by touch' : ''} shows the layout's frames, 0 pixels off`, async () => {
    const server = await serveWithTicks(DIST());
    const tab = await env.driver.tab(server.url);
    try {
      await waitForGame(tab);
      await waitForFrame(tab, ['moto'], 5000);
      await tab.key('down', 'Space');
      await waitForFrame(tab, ['kone'], 3000);
      await tab.key('up', 'Space');
      await waitForFrame(tab, ['moto'], 3000);
      if (touch) {
        const p = await stagePoint(tab, 1);
        await tab.finger('down', 1, p.x, p.y);
        await waitForFrame(tab, ['kone'], 3000);
        await tab.finger('up', 1);
        await waitForFrame(tab, ['moto'], 3000);
      }
      // The round to its end: the last frame the clock's end leaves.
      const ended = await waitFor('the end of the round', async () => {
        const lines = await tab.evaluate(`FS.readFile('/tmp/quarnel-ticks', { encoding: 'utf8' })`);
        return / clock 0\n/.test(lines);
      }, 40000);
      assert.ok(ended);
      await waitForFrame(tab, ['moto', 'pomu'], 3000);
      assert.deepEqual(await tab.logged(), [], 'the console');
    } finally {
      await tab.close();
      await server.stop();
    }
  });

  test(`${engine}: the best is kept over a reload, and the game plays offline after the first visit`, async () => {
    const server = await serveWithTicks(DIST());
    const tab = await env.driver.tab(server.url);
    let stopped = false;
    try {
      await waitForGame(tab);
      const zero = text(await screen(tab), BEST_SEEN).ink;
      // The page's files kept: its service worker controls it.
      await waitFor('a service worker controlling the page', () =>
        tab.evaluate('!!(navigator.serviceWorker && navigator.serviceWorker.controller)'), 15000);
      await waitFor('the round\'s best saved', async () => (await tab.evaluate(STORED)) === '40000\n', 45000);
      assert.deepEqual(await tab.logged(), [], 'the console');
      // The network gone: the server stopped.
      await server.stop();
      stopped = true;
      await tab.reload();
      await waitForGame(tab);
      await waitForFrame(tab, ['moto', 'pomu'], 5000);
      assert.notEqual(text(await screen(tab), BEST_SEEN).ink, zero, 'the kept best is not shown after the reload');
      assert.equal(await tab.evaluate(STORED), '40000\n');
      await tab.key('down', 'Space');
      await waitForFrame(tab, ['kone'], 3000);
      await tab.key('up', 'Space');
      assert.deepEqual(await tab.logged(), [], 'the console');
    } finally {
      await tab.close();
      if (!stopped) await server.stop();
    }
  });
}
