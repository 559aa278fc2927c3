// Plays the rows of tests/situations.json (its format: tests/situations.md)
// on one browser engine. The engine's driver opens fresh tabs of the page
// and gives them input; everything the player sees is read here: the stage
// as the canvas holds it (against the sprite layout written out in
// harness.mjs), the game's tick log (the frames drawn and the clock's
// text) and the high-score file in the page's IndexedDB.
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CLIENT, Picture, STAGE, expectedFrames, root, sleep } from './harness.mjs';
import { TICK_LOG, serveWithTicks } from './engines/serve.mjs';

export const TABLE = JSON.parse(fs.readFileSync(path.join(root, 'tests/situations.json'), 'utf8'));

// The labels' rectangles on the stage, as the game's design places them.
const SCORE = { x: 80, y: 8, w: 161, h: 33 };
const BAR = { x: 72, y: 336, w: 400, h: 17 };
const END = { x: 184, y: 64, w: 201, h: 105 };
const PROMPT = { x: 120, y: 280, w: 313, h: 33 };
const BEST = { x: 136, y: 40, w: 161, h: 33 };
// The part of it above the end caption, which reaches into its lower rows.
export const BEST_SEEN = { ...BEST, h: END.y - BEST.y };
// Where any label can show, the miss caption's whole rise included.
const LABELLED = [
  { x: 0, y: 0, w: 553, h: 73 }, { x: 184, y: 40, w: 201, h: 169 }, PROMPT,
  { x: 72, y: 312, w: 400, h: 41 },
];
const BAR_BLUE = 0x0000c0;
const PAWS = { kone: 'in', shippai: 'in', moto: 'out', pomu: 'out' };
const PAD_BUTTONS = { south: 0, start: 9 };
// One digit's ink is at most this wide; three digits (500, the least a
// knead can leave) are wider than twice it.
const DIGIT_W = 24;
// The one digit 0 in any edition's face: Windows' GDI draws it wider.
const ZERO_W = 30;

let FRAMES = null;
let LAYOUT = null;
const layout = () => (LAYOUT ??= expectedFrames());
const frames = () => (FRAMES ??= Object.values(layout()));

// The canvas's pixels and the tick log's tail, in the page.
const LOOK = `(() => {
  // Copied to a canvas of the test's own, made for reading back, so the
  // game's keeps the browser's way of drawing.
  const c = document.querySelector('#quarnel canvas');
  const copy = window.quarnelLook ??= document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  copy.canvas.width = c.width;
  copy.canvas.height = c.height;
  copy.drawImage(c, 0, 0);
  const d = copy.getImageData(0, 0, c.width, c.height).data;
  const rgb = new Uint8Array(d.length / 4 * 3);
  for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {
    rgb[j] = d[i];
    rgb[j + 1] = d[i + 1];
    rgb[j + 2] = d[i + 2];
  }
  let s = '';
  for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
  let ticks = '';
  try { ticks = FS.readFile('${TICK_LOG}', { encoding: 'utf8' }).slice(-600); } catch (e) { ticks = ''; }
  return { w: c.width, h: c.height, rgb: btoa(s), ticks };
})()`;

// The kept high-score file, or null (a promise in the page).
export const STORED = `new Promise((resolve, reject) => {
  const open = indexedDB.open('/quarnel');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
    const get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get('/quarnel/saitoku.dat');
    get.onsuccess = () => {
      db.close();
      resolve(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : null);
    };
    get.onerror = () => reject(get.error);
  };
})`;

// A stand-in pad, pressed by the row through window.quarnelPad(button, down).
const PAD = `(() => {
  const pad = { id: 'stand-in pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                timestamp: 0, axes: [0, 0, 0, 0],
                buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  let reads = 0;
  Object.defineProperty(Navigator.prototype, 'getGamepads', { configurable: true, value: () => { ++reads; return [pad]; } });
  // Resolves once the page has read the pad since the change: a press
  // lasts at least that long, as a thumb's does.
  window.quarnelPad = (b, down) => {
    pad.buttons[b] = { pressed: down, touched: down, value: down ? 1 : 0 };
    pad.timestamp = performance.now();
    const before = reads;
    return new Promise((resolve) => {
      const seen = () => (reads > before ? resolve(true) : setTimeout(seen, 5));
      seen();
    });
  };
  const e = new Event('gamepadconnected');
  e.gamepad = pad;
  window.dispatchEvent(e);
  return true;
})()`;

// How far a stage pixel may be from the layout's, per channel: 0 but where
// an edition decodes the pictures with another codec (Wine's WIC rounds a
// channel a step or two off libjpeg-turbo's); set by that edition's driver.
let tolerance = 0;
export function setTolerance(n) { tolerance = n; }
function same(a, b) {
  if (a === b) return true;
  for (const shift of [16, 8, 0]) {
    if (Math.abs((a >> shift & 255) - (b >> shift & 255)) > tolerance) return false;
  }
  return true;
}

function inside(r, x, y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The text in `rect`: the pixels that match none of the four frames, as
// "x,y" in reading order, and how wide it spreads.
export function text(s, rect) {
  const ink = [];
  let left = Infinity, right = -1;
  for (let y = rect.y; y < rect.y + rect.h; ++y) {
    for (let x = rect.x; x < rect.x + rect.w; ++x) {
      const p = s.at(x, y);
      if (frames().every((f) => !same(f.at(x, y), p))) {
        ink.push(`${x},${y}`);
        left = Math.min(left, x);
        right = Math.max(right, x);
      }
    }
  }
  return { ink: ink.join(' '), count: ink.length, width: right < 0 ? 0 : right - left + 1 };
}

const red = (p) => (p >> 16 & 255) > 160 && (p >> 8 & 255) < 90 && (p & 255) < 90;
function redCount(s, rect) {
  let n = 0;
  for (let y = rect.y; y < rect.y + rect.h; ++y)
    for (let x = rect.x; x < rect.x + rect.w; ++x) if (red(s.at(x, y)) && frames().every((f) => !same(f.at(x, y), s.at(x, y)))) ++n;
  return n;
}

function barWidth(s) {
  let w = 0;
  while (w < BAR.w + 20 && s.at(BAR.x + w, BAR.y + 8) === BAR_BLUE) ++w;
  return w;
}

// The layout's frame the stage shows outside the labels, 0 pixels off, or
// null.
export function stageFrame(s) {
  const names = Object.keys(layout());
  const i = frames().findIndex((f) => {
    for (let y = 0; y < STAGE.h; ++y)
      for (let x = 0; x < STAGE.w; ++x)
        if (!LABELLED.some((r) => inside(r, x, y)) && !same(s.at(x, y), f.at(x, y))) return false;
    return true;
  });
  return i < 0 ? null : names[i];
}

// One look at the tab: what the player sees, as the table names it.
async function look(tab, wantStored) {
  const got = await tab.evaluate(LOOK);
  if (got.w !== CLIENT.w || got.h !== CLIENT.h) throw new Error(`the canvas is ${got.w}x${got.h}`);
  const s = new Picture(got.w, got.h, Buffer.from(got.rgb, 'base64'));
  return observe(s, got.ticks, wantStored ? await tab.evaluate(STORED) : undefined);
}

// What the player sees in the client area `s` (a Picture), with the tick
// log's tail `ticks` and the high-score file's text `stored`.
export function observe(s, ticks, stored) {
  const lines = ticks.split('\n');
  const last = (kind) => {
    for (let i = lines.length - 1; i >= 0; --i) {
      const m = lines[i].match(/^\d+ (\w+) (.*)$/);
      if (m && m[1] === kind) return m[2];
    }
    return null;
  };
  const score = text(s, SCORE);
  const frame = last('frame');
  const clock = last('clock');
  return {
    picture: s,
    frame,
    paws: frame ? PAWS[frame] : null,
    score,
    life: barWidth(s),
    clock: clock === null ? null : Number(clock),
    ended: redCount(s, END) > 1000,
    prompt: text(s, PROMPT).count > 300,
    best: text(s, BEST_SEEN).ink,
    stored,
  };
}

// Whether `seen` shows `want` for `key`; `first` is the look at the start
// of an `over` check, `start` the look at the row's start.
function holds(key, want, seen, first, start) {
  switch (key) {
    case 'paws': return seen.ended || seen.paws === want;
    case 'stage': return want === 'a frame' && stageFrame(seen.picture) !== null;
    case 'score':
      if (want === 'zero') return seen.score.count > 0 && seen.score.width <= ZERO_W;
      if (want === 'above zero') return seen.score.width > 2 * DIGIT_W;
      if (want === 'steady') return seen.score.ink === first.score.ink;
      break;
    case 'life':
    case 'clock': {
      const v = seen[key];
      if (want === 'steady') return v === first[key];
      if (typeof want === 'number') return v === want;
      return v !== null && v >= want.min && v <= want.max && (!want.step || v % want.step === 0);
    }
    case 'ended':
    case 'prompt': return seen[key] === want;
    case 'best':
      if (want === 'as at start') return seen.best === start.best;
      if (want === 'changed') return seen.best !== start.best;
      break;
    case 'stored': return seen.stored === want;
  }
  throw new Error(`the table asks ${JSON.stringify({ [key]: want })}, which no look reads`);
}

function describeLook(seen) {
  return JSON.stringify({
    frame: seen.frame, score: { width: seen.score.width, count: seen.score.count }, life: seen.life,
    clock: seen.clock, ended: seen.ended, prompt: seen.prompt, stored: seen.stored,
  });
}

// Waits for the game's first frame in `tab`.
export async function waitForGame(tab) {
  const until = Date.now() + 20000;
  while (!(await tab.evaluate(`(() => { const e = document.getElementById('quarnel');
    return !!e && getComputedStyle(e).visibility === 'visible' && typeof FS !== 'undefined'; })()`))) {
    if (Date.now() > until) throw new Error('the game did not show in 20 s');
    await sleep(100);
  }
}

// The points of the stage a finger or the mouse goes to, in CSS pixels of
// the page.
export async function stagePoint(tab, n) {
  const box = await tab.evaluate(`(() => { const r = document.getElementById('quarnel').getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height }; })()`);
  const at = [{ x: 250, y: 200 }, { x: 380, y: 120 }][n - 1];
  return { x: Math.round(box.x + at.x * box.w / CLIENT.w), y: Math.round(box.y + at.y * box.h / CLIENT.h) };
}

async function runStep(tab, step, start, trail) {
  const [kind] = Object.keys(step).filter((k) => k !== 'within' && k !== 'over');
  const arg = step[kind];
  trail.push(kind + ' ' + JSON.stringify(arg));
  switch (kind) {
    case 'down': case 'up': return tab.key(kind, arg);
    case 'tap': await tab.key('down', arg); return tab.key('up', arg);
    case 'pause': return sleep(arg * 1000);
    case 'pad_down': case 'pad_up':
      return tab.evaluate(`window.quarnelPad(${PAD_BUTTONS[arg]}, ${kind === 'pad_down'})`);
    case 'finger_down': case 'finger_up': {
      const p = await stagePoint(tab, arg);
      return tab.finger(kind === 'finger_down' ? 'down' : 'up', arg, p.x, p.y);
    }
    case 'mouse_down': { const p = await stagePoint(tab, 1); return tab.mouse('down', p.x, p.y); }
    case 'mouse_up': return tab.mouse('up');
    case 'cover': return tab.cover(arg);
    case 'focus': case 'tab': {
      // A real focus change: the game's page says it has lost the focus,
      // or has it again.
      await tab[kind](arg);
      const until = Date.now() + 5000;
      while (await tab.evaluate('document.hasFocus()') !== (arg === 'back')) {
        if (Date.now() > until) throw new Error(`the game's page ${arg === 'back' ? 'did not get' : 'kept'} the focus`);
        await sleep(50);
      }
      return;
    }
    case 'see': return see(step, (wantStored) => look(tab, wantStored), start, trail);
  }
  throw new Error(`a step the drivers do not know: ${JSON.stringify(step)}`);
}

// A `see` step: waits (within) or watches (over) until every observation
// holds, with `lookNow(wantStored)` giving one look; throws what failed.
export async function see(step, lookNow, start, trail) {
  const arg = step.see;
  const want = Object.entries(arg);
  const wantStored = 'stored' in arg;
  let seen = await lookNow(wantStored);
  const first = seen;
  const failing = () => want.filter(([k, v]) => !holds(k, v, seen, first, start)).map(([k]) => k);
  if (step.within !== undefined) {
    const until = Date.now() + step.within * 1000;
    for (;;) {
      if (failing().length === 0) return;
      if (Date.now() > until) break;
      await sleep(60);
      seen = await lookNow(wantStored);
    }
  } else {
    const until = Date.now() + step.over * 1000;
    while (failing().length === 0 && Date.now() < until) {
      await sleep(100);
      seen = await lookNow(wantStored);
    }
    if (failing().length === 0) return;
  }
  throw new Error(`${failing().join(', ')} not as the table says ${JSON.stringify(arg)} ` +
                  `${step.within !== undefined ? `within ${step.within}` : `over ${step.over}`} s; ` +
                  `seen ${describeLook(seen)}; after ${trail.join(' / ')}`);
}

// One node test per row for `engine` (chromium, firefox, webkit): `open`
// makes the engine's driver, whose `tab(url)` gives a fresh tab of the page
// with `evaluate`, `key`, `finger`, `mouse`, `focus`, `tab` and `close`.
export function situations(engine, open) {
  const env = {};
  test.before(async () => {
    env.server = await serveWithTicks(path.resolve(root, process.env.QUARNEL_WEB_DIST || 'dist', 'quarnel-web'));
    env.driver = await open();
  });
  test.after(async () => {
    await env.driver?.close();
    await env.server?.stop();
  });
  for (const row of TABLE.situations) {
    const says = row.runtimes[engine];
    if (says === undefined) throw new Error(`${row.id}: the table says nothing for ${engine}`);
    const name = `${row.id}: ${row.situation}`;
    if (says !== 'yes') {
      assert.match(says, /^n\/a: \S/, `${row.id}: ${engine} must be "yes" or "n/a: reason"`);
      test(name, { skip: says }, () => {});
      continue;
    }
    test(name, async () => {
      const tab = await env.driver.tab(env.server.url);
      try {
        await waitForGame(tab);
        if (row.steps.some((s) => s.pad_down)) await tab.evaluate(PAD);
        const start = await look(tab, false);
        const trail = [];
        for (const step of row.steps) await runStep(tab, step, start, trail);
        assert.deepEqual(await tab.logged(), [], 'the console');
      } finally {
        await tab.close();
      }
    });
  }
}
