// The player's hands on the page: Space, the mouse button or a pad button
// held while the player goes to another tab or window and comes back (a
// headed Chromium with real tabs and windows on a private Xvfb of this
// file's own, driven over its own protocol, as hidden.test.mjs is); one and two fingers, a finger
// sliding off the game, taken by the browser or captured elsewhere; each
// button of a pad; two tabs' bests; ?scale=N offline; the end of a round
// said once; the sound kept awake through a round.
//   QUARNEL_WEB_PICTURES=DIR node --experimental-websocket --test tests/web/input.test.mjs
// (DIR as for e2e.test.mjs; scripts/test-web.sh runs it.)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  Picture, expectedFrames, freshPage, headedChromium, launchProfile, removeProfile, serve, serverAndBrowser, shot, sleep, storedHiscore,
  waitForGame,
} from './harness.mjs';
import { labelText, standInPad } from './players.mjs';

// Where the design puts the score, the best and the kneading paws (where
// no caption can cover them).
const SCORE = { x: 80, y: 8, w: 161, h: 33 };
const BEST = { x: 136, y: 40, w: 161, h: 33 };
const PAWS = { x: 110, y: 130, w: 80, h: 140 };
const PROMPT = { x: 120, y: 280, w: 313, h: 33 };
const HISCORE = '/quarnel/saitoku.dat';

const FRAMES = expectedFrames();

const run = serverAndBrowser();

const text = (s, rect) => labelText(Object.values(FRAMES), s, rect);
// The paws out: the kneader's box as moto (and pomu) show it.
function pawsOut(s) {
  for (let y = PAWS.y; y < PAWS.y + PAWS.h; ++y)
    for (let x = PAWS.x; x < PAWS.x + PAWS.w; ++x) if (s.at(x, y) !== FRAMES.moto.at(x, y)) return false;
  return true;
}

// Reads `look()` until `ok` holds or `ms` pass; the last reading and whether it held.
async function until(look, ok, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const s = await look();
    if (ok(s)) return { s, held: true };
    if (Date.now() > end) return { s, held: false };
    await sleep(50);
  }
}

// Kneading: the score rises within `ms` of the reading `from`.
async function kneads(look, from, ms = 3000) {
  const was = text(from, SCORE);
  return (await until(look, (s) => text(s, SCORE) !== was, ms)).held;
}
// Not kneading: the paws out and the score the same over 800 ms (more
// than a dozen ticks).
async function still(look) {
  const first = await until(look, pawsOut, 2000);
  if (!first.held) return false;
  await sleep(800);
  const later = await look();
  return pawsOut(later) && text(later, SCORE) === text(first.s, SCORE);
}

// --- Away and back, in a headed browser -----------------------------------------

// The game's canvas, one pixel per game pixel, read in the tab (a hidden tab
// cannot be photographed, but its canvas is what it shows): the game's own
// 1x canvas, which the page's canvas enlarges to the device's pixels.
const CANVAS = `(() => {
  const c = QuarnelPage.game || document.querySelector('#quarnel canvas');
  // Read through a copy made for reading: the game's own canvas is not, and
  // the browser would say so in the console.
  const copy = Object.assign(document.createElement('canvas'), { width: c.width, height: c.height });
  const ctx = copy.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(c, 0, 0);
  const d = ctx.getImageData(0, 0, c.width, c.height).data;
  let out = '';
  for (let i = 0; i < d.length; i += 4) out += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  return [c.width, c.height, btoa(out)];
})()`;

// What holds Space in the game, put down and lifted through the browser's
// input, as a player's hand would.
const HOLDS = [
  {
    name: 'Space',
    down: () => [['Input.dispatchKeyEvent', { type: 'keyDown', key: ' ', code: 'Space', windowsVirtualKeyCode: 32, text: ' ' }]],
    up: () => [['Input.dispatchKeyEvent', { type: 'keyUp', key: ' ', code: 'Space', windowsVirtualKeyCode: 32 }]],
  },
  {
    name: 'the mouse button',
    down: (at) => [['Input.dispatchMouseEvent', { type: 'mouseMoved', ...at }],
                   ['Input.dispatchMouseEvent', { type: 'mousePressed', ...at, button: 'left', buttons: 1, clickCount: 1 }]],
    up: (at) => [['Input.dispatchMouseEvent', { type: 'mouseReleased', ...at, button: 'left', buttons: 0, clickCount: 1 }]],
  },
  // The pads are the browser's to read, not the page's: let go while away,
  // the page reads it so once back.
  { name: 'a pad button', pad: true, letGoAway: true },
];
// Where the player goes: a new tab in front (the game's tab hidden and
// without the keys), or another window focused (the game still shown).
const AWAY = [
  { name: 'another tab', params: { url: 'about:blank' }, hidden: true },
  { name: 'another window', params: { url: 'about:blank', newWindow: true }, hidden: false },
];

// A screen of this file's own: where the focus goes is the screen's, and
// another test's windows on a shared one would take it. Resolves to its
// DISPLAY and a stop().
function privateScreen() {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    const stop = () => { if (x.exitCode === null && x.signalCode === null) x.kill('SIGTERM'); };
    process.once('exit', stop);
    let err = '', out = '';
    x.stderr.on('data', (c) => { err += c; });
    x.on('error', reject);
    x.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err}`)));
    x.stdio[3].on('data', (c) => {
      out += c;
      if (/^\d+\n/.test(out)) resolve({ display: `:${out.trim()}`, stop });
    });
  });
}

describe('away and back', () => {
  let screen, server, browser, dir, game;
  before(async () => {
    screen = await privateScreen();
    process.env.DISPLAY = screen.display;  // this file's own process
    server = await serve();
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarnel-web-away-'));
    browser = await headedChromium(server.url, dir);
    [game] = await browser.pages();
    for (let i = 0; ; ++i) {
      try {
        if (await browser.evaluate(game.targetId, `getComputedStyle(document.getElementById('quarnel')).visibility`) === 'visible') break;
      } catch (e) {
        if (i > 100) throw e;  // still loading
      }
      if (i > 100) throw new Error('the game did not show');
      await sleep(100);
    }
    await browser.evaluate(game.targetId, `(${standInPad})(), window.pad.plug(true)`);
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) server.stop();
    if (screen) screen.stop();
    removeProfile(dir);
  });

  const inTab = async (calls) => {
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: game.targetId, flatten: true });
    try {
      for (const [method, params] of calls) await browser.send(method, params, sessionId);
    } finally {
      await browser.send('Target.detachFromTarget', { sessionId });
    }
  };
  const look = async () => {
    const [w, h, data] = await browser.evaluate(game.targetId, CANVAS);
    return new Picture(w, h, Buffer.from(data, 'base64'));
  };
  // The kneader's side of the game, in the tab's CSS pixels.
  const onGame = async () => browser.evaluate(game.targetId, `(() => {
    const r = document.getElementById('quarnel').getBoundingClientRect();
    return { x: Math.round(r.left + r.width * 0.3), y: Math.round(r.top + r.height * 0.5) };
  })()`);
  const hold = async (h, down) => (h.pad
    ? browser.evaluate(game.targetId, `window.pad.set(0, ${down})`)
    : inTab((down ? h.down : h.up)(await onGame())));
  // Waits in the tab until the focus has left it (and the tab is hidden or
  // not, as `hidden` says) or come back: the browser fires the page's
  // blur, focus and visibilitychange handlers as it changes them.
  const focusIs = (focused, hidden) => browser.evaluate(game.targetId, `new Promise((resolve, reject) => {
    const end = performance.now() + 10000;
    (function check() {
      if (document.hasFocus() === ${focused} && document.hidden === ${hidden}) resolve(true);
      else if (performance.now() > end) reject(new Error('the focus did not ${focused ? 'come back' : 'leave'}'));
      else setTimeout(check, 10);
    })();
  })`);

  for (const h of HOLDS) {
    for (const a of AWAY) {
      test(`${h.name} held while ${a.name} comes in front: no kneading while away, nor after the return`, async () => {
        await inTab([['Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' }],
                     ['Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 }]]);
        const start = await look();
        await hold(h, true);
        try {
          assert.ok(await kneads(look, start), `${h.name} held did not knead`);
          const { targetId: other } = await browser.send('Target.createTarget', a.params);
          try {
            await focusIs(false, a.hidden);
            const left = await look();
            await sleep(1000);  // away for a while
            if (h.letGoAway) await hold(h, false);
            await sleep(1000);
            const away = await look();
            assert.equal(text(away, SCORE), text(left, SCORE), 'the score rose while away');
            assert.ok(pawsOut(away), 'the paws stayed in while away');
          } finally {
            await browser.send('Target.closeTarget', { targetId: other });
          }
          await focusIs(true, false);
          assert.ok(await still(look), 'kneading after the return');
        } finally {
          await hold(h, false);
        }
      });
    }
  }
});

// --- Fingers -----------------------------------------------------------------------

const PHONE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

// Each row: what the fingers do, one step at a time, and after each step
// whether the game kneads. Fingers are numbered; `at` is where each one is:
// on the kneader's side of the game, or off it (below the game).
const FINGERS = [
  { name: 'one finger held kneads, and its lift is the release',
    steps: [['down', 1, 'kneads'], ['up', 1, 'still']] },
  { name: 'of two fingers the first lifted keeps kneading, the last lifted is the release',
    steps: [['down', 1, 'kneads'], ['down', 2, 'kneads'], ['up', 1, 'kneads'], ['up', 2, 'still']] },
  { name: 'of two fingers the second lifted first keeps kneading',
    steps: [['down', 1, 'kneads'], ['down', 2, 'kneads'], ['up', 2, 'kneads'], ['up', 1, 'still']] },
  { name: 'a finger sliding off the game is released',
    steps: [['down', 1, 'kneads'], ['off', 1, 'still'], ['up', 1, 'still']] },
  { name: 'one of two fingers sliding off keeps kneading, the other lifted is the release',
    steps: [['down', 1, 'kneads'], ['down', 2, 'kneads'], ['off', 2, 'kneads'], ['up', 1, 'still'], ['up', 2, 'still']] },
  { name: 'fingers taken by the browser (a cancelled touch) are released',
    steps: [['down', 1, 'kneads'], ['down', 2, 'kneads'], ['cancel', 0, 'still']] },
  { name: 'a finger whose pointer another element captures is released',
    steps: [['down', 1, 'kneads'], ['capture', 1, 'still'], ['up', 1, 'still']] },
];

describe('fingers', { concurrency: true }, () => {
  for (const row of FINGERS) {
    test(row.name, async () => {
      const { context, page, log } = await freshPage(run.browser, PHONE);
      try {
        const cdp = await context.newCDPSession(page);
        await page.goto(run.server.url);
        await waitForGame(page);
        // The pointer each finger's touch became, for the capture row.
        await page.evaluate(() => {
          window.pointers = [];
          addEventListener('pointerdown', (e) => window.pointers.push(e.pointerId), true);
        });
        const box = await page.locator('#quarnel').boundingBox();
        const on = (id) => ({ x: box.x + box.width * 0.3 + 20 * id, y: box.y + box.height * 0.5 });
        const off = { x: box.x + box.width * 0.3, y: Math.min(box.y + box.height + 10, PHONE.viewport.height - 1) };
        const at = new Map();  // the fingers down, where they are
        const points = () => [...at].map(([id, p]) => ({ id, ...p, radiusX: 4, radiusY: 4, force: 1 }));
        // The game's canvas read in the page, not a screenshot: on a busy
        // machine a screenshot takes long enough for the eighth miss to end
        // the round before the row's last step.
        const look = async () => {
          const [w, h, data] = await page.evaluate(CANVAS);
          return new Picture(w, h, Buffer.from(data, 'base64'));
        };
        for (const [what, id, then] of row.steps) {
          if (what === 'down') {
            at.set(id, on(id));
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points() });
          } else if (what === 'up') {
            // The screen's touchEnd names the points it lifts.
            const lifted = points().filter((p) => p.id === id);
            at.delete(id);
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: lifted });
          } else if (what === 'off') {
            at.set(id, off);
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points() });
          } else if (what === 'cancel') {
            at.clear();
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
          } else if (what === 'capture') {
            // Taken at the finger's next move, a pixel to the side.
            await page.evaluate(() => document.body.setPointerCapture(window.pointers.at(-1)));
            at.set(id, { ...at.get(id), x: at.get(id).x + 1 });
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points() });
          }
          const step = `${what} ${id}`;
          // Kneading from here on, not only up to the step.
          if (then === 'kneads') assert.ok(await kneads(look, await look()), `no kneading after ${step}`);
          else assert.ok(await still(look), `kneading after ${step}`);
        }
        assert.deepEqual(log, []);
      } finally {
        await context.close();
      }
    });
  }
});

// --- A pad's buttons ----------------------------------------------------------------

// The standard mapping's buttons and what each does in the game: the four
// face buttons and both shoulders knead; the triggers, select and the
// sticks' buttons do nothing.
const PAD_BUTTONS = [
  { n: 0, kneads: true }, { n: 1, kneads: true }, { n: 2, kneads: true }, { n: 3, kneads: true },
  { n: 4, kneads: true }, { n: 5, kneads: true },
  { n: 6, kneads: false }, { n: 7, kneads: false }, { n: 8, kneads: false }, { n: 10, kneads: false },
  { n: 11, kneads: false },
];

test('each button of a pad held kneads or does nothing, as the standard mapping names it', async () => {
  const { context, page, log } = await freshPage(run.browser);
  try {
    await page.addInitScript(standInPad);
    await page.goto(run.server.url);
    await waitForGame(page);
    await page.evaluate(() => window.pad.plug(true));
    const look = () => shot(page);
    for (const b of PAD_BUTTONS) {
      const before = await look();
      await page.evaluate((n) => window.pad.set(n, true), b.n);
      if (b.kneads) assert.ok(await kneads(look, before), `button ${b.n} held did not knead`);
      else assert.ok(await still(look), `button ${b.n} held kneaded`);
      await page.evaluate((n) => window.pad.set(n, false), b.n);
      assert.ok(await still(look), `kneading after button ${b.n} was let go`);
    }
    assert.deepEqual(log, []);
  } finally {
    await context.close();
  }
});

// --- Rounds to their end, side by side ------------------------------------------

// Puts other bytes in the kept high-score file, as another tab's save might.
function storeHiscore(page, text) {
  return page.evaluate(({ file, text }) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/quarnel');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const store = db.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
      const get = store.get(file);
      get.onsuccess = () => {
        const entry = get.result;
        entry.contents = new TextEncoder().encode(text);
        const put = store.put(entry, file);
        put.onsuccess = () => { db.close(); resolve(); };
        put.onerror = () => reject(put.error);
      };
    };
  }), { file: HISCORE, text });
}

async function waitForStored(page, text, ms) {
  return (await until(() => storedHiscore(page), (got) => got === text, ms)).s;
}

// The prompt after the count, in a tab.
async function waitForPrompt(page, ms) {
  return (await until(() => shot(page), (s) => text(s, PROMPT).length > 300, ms)).held;
}

describe('whole rounds', { concurrency: true }, () => {
  test('two tabs: a best beats a lower one kept as a number, and the other tab shows it at its next Enter', async () => {
    const { context, page: first } = await freshPage(run.browser);
    try {
      await first.goto(run.server.url);
      await waitForGame(first);
      const second = await context.newPage();
      await second.goto(run.server.url);
      await waitForGame(second);
      assert.equal(await waitForStored(first, '0\n', 5000), '0\n');
      // Another tab kept 9: fewer points than 40000, though "9" sorts later.
      await storeHiscore(first, '9\n');
      // The second tab starts its round again before the first's idle round
      // ends (30 s, all its life counted: 40000), so only the first saves.
      await sleep(20000);
      await second.keyboard.press('Enter');
      assert.equal(await waitForStored(first, '40000\n', 20000), '40000\n', 'the kept 9 beat 40000');
      const zero = text(await shot(first), BEST);
      await first.keyboard.press('Enter');
      const shown = await until(async () => text(await shot(first), BEST), (t) => t !== zero, 3000);
      assert.ok(shown.held, 'Enter did not show the new best');
      // The second tab's next Enter reads the best the first kept.
      await second.keyboard.press('Enter');
      assert.ok((await until(async () => text(await shot(second), BEST), (t) => t === shown.s, 3000)).held,
                'the other tab still shows its old best');
    } finally {
      await context.close();
    }
  });

  test('the end of a round is said once, whatever keys follow', async () => {
    const { context, page, log } = await freshPage(run.browser);
    try {
      await page.goto(run.server.url);
      await waitForGame(page);
      await page.evaluate(() => {
        window.said = [];
        new MutationObserver(() => window.said.push(document.getElementById('quarnel-said').textContent))
          .observe(document.getElementById('quarnel-said'), { childList: true, characterData: true, subtree: true });
      });
      assert.ok(await waitForPrompt(page, 40000), 'no prompt after the round');
      for (const key of ['KeyA', 'Space', 'KeyA']) await page.keyboard.press(key);
      await sleep(300);
      const said = await page.evaluate(() => window.said);
      assert.equal(said.length, 1, JSON.stringify(said));
      assert.match(said[0], /^End of the round\. Score 40000, best 0\.$/);
      assert.deepEqual(log, []);
    } finally {
      await context.close();
    }
  });

  test('the sound stays awake through a round and its count, rests on the end screen, and Enter wakes it', async () => {
    const { context, page, log } = await freshPage(run.browser);
    try {
      // Each cue's start, with the audio context's state then.
      await context.addInitScript(() => {
        window.cues = [];
        const start = AudioBufferSourceNode.prototype.start;
        AudioBufferSourceNode.prototype.start = function (...args) {
          window.cues.push([performance.now(), this.context.state]);
          return start.apply(this, args);
        };
      });
      await page.goto(run.server.url);
      await waitForGame(page);
      await page.keyboard.press('KeyA');  // the first gesture: the sound may start
      const state = () => page.evaluate(() => QuarnelPage.audio && QuarnelPage.audio.state);
      assert.equal((await until(state, (s) => s === 'running', 3000)).s, 'running', 'no sound after a key');
      const awake = await page.evaluate(() => performance.now());
      const states = [];
      let ended = false;
      for (const end = Date.now() + 40000; !ended && Date.now() < end;) {
        states.push(await state());
        ended = text(await shot(page), PROMPT).length > 300;
        await sleep(100);
      }
      assert.ok(ended, 'no prompt after the round');
      // Strikes sound about once a second: between them a context that
      // rested when its cue ended would show suspended.
      assert.deepEqual([...new Set(states)], ['running'], 'the sound rested during the round');
      const cues = (await page.evaluate(() => window.cues)).filter(([t]) => t > awake);
      assert.ok(cues.length > 40, `only ${cues.length} cues in a round and its count`);
      assert.deepEqual(cues.filter(([, s]) => s !== 'running'), [], 'cues started on a resting context');
      // The end screen lets it rest after a while.
      assert.equal((await until(state, (s) => s === 'suspended', 15000)).s, 'suspended', 'no rest on the end screen');
      await page.keyboard.press('Enter');
      assert.equal((await until(state, (s) => s === 'running', 3000)).s, 'running', 'Enter did not wake the sound');
      assert.deepEqual(log, []);
    } finally {
      await context.close();
    }
  });
});

// --- Offline ----------------------------------------------------------------------------

test('after a first visit the page plays offline at the address\'s ?scale=N too', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarnel-web-offline-'));
  const context = await launchProfile(dir, {}, { viewport: { width: 1600, height: 1000 } });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(run.server.url);
    await waitForGame(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    for (const n of [2, 1]) {
      await page.goto(`${run.server.url}?scale=${n}`);
      await waitForGame(page);
      assert.equal(await page.evaluate(() => document.getElementById('quarnel').dataset.scale), String(n));
    }
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
