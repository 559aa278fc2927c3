// The browser edition end to end: the real page from scripts/serve-web.sh in
// Debian's Chromium, real key events, checked by screenshots and by what
// the browser keeps in IndexedDB.
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/e2e.test.mjs
// DIR holds neko1.ppm, neko2.ppm and back.ppm, the pictures as the desktop
// decodes them (tests/web/decode_pictures.cpp); the expected frames are
// composed from them here, by the sprite layout written out below.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CLIENT, STAGE, expectedFrames, freshPage, serverAndBrowser, shot, sleep, storedHiscore, waitForGame,
} from './harness.mjs';

// The labels' rectangles on the stage, as the game's design places them.
const LABELS = {
  Label1: { x: 192, y: 144, w: 137, h: 65 },   // 失敗, rises from here
  Label2: { x: 72, y: 336, w: 400, h: 17 },    // the life bar
  Label3: { x: 72, y: 312, w: 89, h: 25 },     // ＨＰ
  Label4: { x: 448, y: 8, w: 57, h: 33 },      // the clock
  Label5: { x: 8, y: 8, w: 81, h: 33 },        // 得点：
  Label6: { x: 80, y: 8, w: 161, h: 33 },      // the score
  Label7: { x: 328, y: 8, w: 121, h: 33 },     // 残り時間：
  Label8: { x: 184, y: 64, w: 201, h: 105 },   // 終了
  Label9: { x: 8, y: 40, w: 129, h: 33 },      // 最高得点：
  Label10: { x: 136, y: 40, w: 161, h: 33 },   // the best score
  Label11: { x: 120, y: 280, w: 313, h: 33 },  // [Enter]＝再スタート
};
const SHOWN_AT_START = ['Label2', 'Label3', 'Label4', 'Label5', 'Label6', 'Label7', 'Label9', 'Label10'];
const BAR_BLUE = 0x0000c0;
const WHITE = 0xffffff;
// The game's working directory in the browser, and its IndexedDB store.
const HOME = '/quarnel';
const HISCORE = `${HOME}/saitoku.dat`;

const FRAMES = expectedFrames();

const env = serverAndBrowser();


function inside(r, x, y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Pixels of `rect` that differ from the frame that fits them best (a strike
// may have left any of the four); `keep` narrows them to one colour.
function ink(s, rect, keep = null) {
  let best = { count: Infinity, right: -1 };
  for (const frame of Object.values(FRAMES)) {
    const here = { count: 0, right: -1 };
    for (let y = rect.y; y < rect.y + rect.h; ++y) {
      for (let x = rect.x; x < rect.x + rect.w; ++x) {
        const p = s.at(x, y);
        if (p !== frame.at(x, y) && (!keep || keep(p))) {
          ++here.count;
          here.right = Math.max(here.right, x);
        }
      }
    }
    if (here.count < best.count) best = here;
  }
  return best;
}

function barWidth(s) {
  const bar = LABELS.Label2;
  let w = 0;
  while (w < 420 && s.at(bar.x + w, bar.y + 8) === BAR_BLUE) ++w;
  return w;
}

// Stage pixels outside `labels` that differ from `frame`.
function wrongOutside(s, frame, labels) {
  let wrong = 0;
  for (let y = 0; y < STAGE.h; ++y) {
    for (let x = 0; x < STAGE.w; ++x) {
      if (labels.some((l) => inside(LABELS[l], x, y))) continue;
      if (s.at(x, y) !== frame.at(x, y)) ++wrong;
    }
  }
  return wrong;
}

// Screenshots until `ok` holds or time runs out; the one that held, or null.
async function waitFor(page, ok, ms) {
  const until = Date.now() + ms;
  do {
    const s = await shot(page);
    if (ok(s)) return s;
    await sleep(100);
  } while (Date.now() < until);
  return null;
}

const red = (p) => (p >> 16 & 255) > 160 && (p >> 8 & 255) < 90 && (p & 255) < 90;
const whiteish = (p) => (p >> 16 & 255) > 230 && (p >> 8 & 255) > 230 && (p & 255) > 230;


async function waitForStored(page, text, ms) {
  const until = Date.now() + ms;
  let got;
  do {
    got = await storedHiscore(page);
    if (got === text) return got;
    await sleep(100);
  } while (Date.now() < until);
  return got;
}

// Puts other bytes in the kept high-score file, as a player's storage might
// hold them.
function storeHiscore(page, text) {
  return page.evaluate(({ home, file, text }) => new Promise((resolve, reject) => {
    const open = indexedDB.open(home);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const store = db.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
      const get = store.get(file);
      get.onsuccess = () => {
        const entry = get.result;
        entry.contents = new TextEncoder().encode(text);
        entry.timestamp = new Date();
        const put = store.put(entry, file);
        put.onsuccess = () => { db.close(); resolve(); };
        put.onerror = () => reject(put.error);
      };
    };
  }), { home: HOME, file: HISCORE, text });
}

async function errorBox(page) {
  const box = page.getByRole('alertdialog');
  await box.waitFor({ state: 'visible', timeout: 10000 });
  return {
    title: await page.locator('#quarnel-error-title').textContent(),
    text: await page.locator('#quarnel-error-message').textContent(),
    named: await box.getAttribute('aria-labelledby'),
  };
}

async function gameHidden(page) {
  return page.evaluate(() => getComputedStyle(document.getElementById('quarnel')).visibility === 'hidden');
}

test('the page holds the game at a whole scale, explains itself, with its title and icon', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    assert.equal(await page.title(), 'Quarnel');
    // 800x600 at device scale 1: room for one game pixel per device pixel.
    const box = await page.locator('#quarnel').boundingBox();
    assert.deepEqual({ w: box.width, h: box.height }, { w: CLIENT.w, h: CLIENT.h });
    const canvas = await page.locator('#quarnel canvas').evaluate((c) => [c.width, c.height]);
    assert.deepEqual(canvas, [CLIENT.w, CLIENT.h]);
    // The game as a picture with a name, the help line (in the browser's
    // language, English here: language.test.mjs has both), the restart
    // button, and nothing else that shows.
    const img = page.getByRole('img');
    assert.match(await img.getAttribute('aria-label'), /Quarnel/);
    const help = await page.locator('#quarnel-help').textContent();
    assert.match(help, /Hold Space, or touch and hold/);
    assert.ok(await page.getByRole('button', { name: 'Restart (Enter)' }).isVisible());
    const others = await page.evaluate(() => [...document.body.children]
      .filter((e) => !['quarnel', 'quarnel-side', 'quarnel-said'].includes(e.id) &&
                     e.getBoundingClientRect().height > 0).map((e) => e.tagName + '#' + e.id));
    assert.deepEqual(others, []);
    assert.equal(await page.locator('#quarnel-said').getAttribute('aria-live'), 'polite');
    const icon = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="icon"]');
      const r = await fetch(link.href);
      const b = new Uint8Array(await r.arrayBuffer());
      return { ok: r.ok, size: b.length, head: [...b.slice(0, 4)] };
    });
    assert.ok(icon.ok);
    assert.deepEqual(icon.head, [0, 0, 1, 0], 'an ICO file');
    const wasm = await page.evaluate(async () => (await fetch('quarnel.wasm')).headers.get('content-type'));
    assert.equal(wasm, 'application/wasm');
    // The labels' font comes with its licence.
    const licence = await page.evaluate(async () => (await fetch('quarnel-labels-LICENSE.txt')).text());
    assert.match(licence, /IPA Font License Agreement v1\.0/);
  } finally {
    await context.close();
  }
});

test('it opens on the moto frame with the labels over it', async () => {
  const { context, page, log } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    // A strike may show the pound frame for one tick; moto comes back at once.
    let best = Infinity, s = null;
    for (let attempt = 0; attempt < 6 && best !== 0; ++attempt) {
      s = await shot(page);
      best = Math.min(best, wrongOutside(s, FRAMES.moto, SHOWN_AT_START));
    }
    assert.equal(best, 0, `stage pixels outside the labels that differ from moto; ${log.join('\n')}`);
    for (let y = STAGE.h; y < CLIENT.h; ++y) {
      for (let x = 0; x < CLIENT.w; ++x) assert.equal(s.at(x, y), WHITE, `strip at ${x},${y}`);
    }
    assert.equal(barWidth(s), 400);
    for (const l of ['Label3', 'Label4', 'Label5', 'Label6', 'Label7', 'Label9', 'Label10']) {
      assert.ok(ink(s, LABELS[l]).count > 20, `${l} shows no text`);
    }
    // The file the game needs was put there for it, once.
    assert.equal(await waitForStored(page, '0\n', 5000), '0\n');
  } finally {
    await context.close();
  }
});

test('Space held kneads, the score rises, and a miss shows 失敗', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    const zero = ink(await shot(page), LABELS.Label6).right;
    await page.keyboard.down('Space');
    // The kneading paws, where no caption can cover them.
    const paws = { x: 110, y: 130, w: 80, h: 140 };
    const kneads = await waitFor(page, (s) => {
      for (let y = paws.y; y < paws.y + paws.h; ++y)
        for (let x = paws.x; x < paws.x + paws.w; ++x)
          if (s.at(x, y) !== FRAMES.kone.at(x, y)) return false;
      return true;
    }, 3000);
    assert.ok(kneads, 'no kone frame while Space is held');
    assert.ok(await waitFor(page, (s) => ink(s, LABELS.Label6).right > zero + 20, 3000),
              'the score did not grow past one digit');
    // The caption rises from its place to 50 px; white over the stage.
    const rise = { x: 192, y: 50, w: 137, h: 159 };
    const missed = await waitFor(page, (s) => ink(s, rise, whiteish).count > 300, 20000);
    await page.keyboard.up('Space');
    assert.ok(missed, 'no miss caption in 20 s of kneading');
    assert.ok(barWidth(missed) <= 350, 'a miss takes 50 px of life');
  } finally {
    await context.close();
  }
});

// Records what the page asks of WebAudio: each cue started, each one
// stopped or faded, by the length of its sound.
function spyOnAudio() {
  window.audioLog = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    audioLog.push({ op: 'start', length: this.buffer && this.buffer.duration });
    return start.apply(this, args);
  };
  const stop = AudioBufferSourceNode.prototype.stop;
  AudioBufferSourceNode.prototype.stop = function (when = 0) {
    audioLog.push({ op: 'stop', length: this.buffer && this.buffer.duration, at: when,
                    after: when - this.context.currentTime });
    return stop.call(this, when);
  };
  const ramp = AudioParam.prototype.linearRampToValueAtTime;
  AudioParam.prototype.linearRampToValueAtTime = function (value, when) {
    audioLog.push({ op: 'ramp', value, at: when });
    return ramp.call(this, value, when);
  };
}

// The cues' lengths in seconds, from their files.
async function cueLengths(page) {
  return page.evaluate(async () => {
    const lengths = {};
    for (const cue of ['pi', 'petan', 'kone', 'shippai']) {
      const b = new DataView(await (await fetch(`${cue}.wav`)).arrayBuffer());
      let at = 12, rate = 0, frameBytes = 0, data = 0;
      while (at + 8 <= b.byteLength) {
        const id = String.fromCharCode(b.getUint8(at), b.getUint8(at + 1), b.getUint8(at + 2), b.getUint8(at + 3));
        const size = b.getUint32(at + 4, true);
        if (id === 'fmt ') { rate = b.getUint32(at + 12, true); frameBytes = b.getUint16(at + 20, true); }
        if (id === 'data') data = size;
        at += 8 + size + (size & 1);
      }
      lengths[cue] = data / frameBytes / rate;
    }
    return lengths;
  });
}

test('each knead starts its cue, and a cue still sounding is cut off with a short fade', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    await context.addInitScript(spyOnAudio);
    await page.goto(env.server.url);
    await waitForGame(page);
    const lengths = await cueLengths(page);
    const is = (cue) => (e) => Math.abs(e.length - lengths[cue]) < 0.002;
    await page.keyboard.down('Space');
    const rise = { x: 192, y: 50, w: 137, h: 159 };
    const missed = await waitFor(page, (s) => ink(s, rise, whiteish).count > 300, 20000);
    assert.ok(missed, 'no miss in 20 s of kneading');
    // Until a later tick's cue has cut the miss's off, and five kneads
    // have sounded.
    let log = [];
    for (const until = Date.now() + 3000; Date.now() < until; await sleep(50)) {
      log = await page.evaluate(() => window.audioLog);
      const cut = log.findIndex((e) => e.op === 'stop' && is('shippai')(e));
      const kneads = log.filter((e) => e.op === 'start' && is('kone')(e)).length;
      if (cut >= 0 && log.slice(cut).some((e) => e.op === 'start') && kneads >= 5) break;
    }
    await page.keyboard.up('Space');
    const starts = log.filter((e) => e.op === 'start');
    assert.ok(starts.filter(is('kone')).length >= 5, JSON.stringify(starts.slice(0, 10)));
    // The miss's cue is longer than a tick: the next knead cuts it off.
    const cut = log.findIndex((e) => e.op === 'stop' && is('shippai')(e));
    assert.ok(cut >= 0, 'the miss\'s cue was never cut off');
    assert.ok(log[cut].after >= 0.002 && log[cut].after <= 0.003, `stopped ${log[cut].after} s later`);
    const fade = log.slice(0, cut).reverse().find((e) => e.op === 'ramp');
    assert.equal(fade.value, 0);
    assert.equal(fade.at, log[cut].at, 'the fade ends when the cue stops');
    // What cut it: the next knead's cue, or another miss's.
    const next = log.slice(cut).find((e) => e.op === 'start');
    assert.ok(next && (is('kone')(next) || is('shippai')(next)), JSON.stringify(next));
  } finally {
    await context.close();
  }
});

test('a key release takes the paws out and a Space repeat puts them back', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    const paws = { x: 110, y: 130, w: 80, h: 140 };
    const showing = (frame) => (s) => {
      for (let y = paws.y; y < paws.y + paws.h; ++y)
        for (let x = paws.x; x < paws.x + paws.w; ++x)
          if (s.at(x, y) !== FRAMES[frame].at(x, y)) return false;
      return true;
    };
    // Seen after the game's own handler: whether it took the key's default
    // action (Space scrolls, Enter activates) away.
    await page.evaluate(() => {
      window.defaults = [];
      addEventListener('keydown', (e) => window.defaults.push([e.code, e.defaultPrevented]));
    });
    await page.keyboard.down('Space');
    assert.ok(await waitFor(page, showing('kone'), 3000), 'no kone frame after Space');
    await page.keyboard.down('KeyA');
    await page.keyboard.up('KeyA');
    assert.ok(await waitFor(page, showing('moto'), 3000), 'the paws stayed in after a key release');
    await page.keyboard.down('Space');  // still held: a repeat
    assert.ok(await waitFor(page, showing('kone'), 3000), 'a Space repeat did not knead');
    await page.keyboard.up('Space');
    assert.deepEqual(await page.evaluate(() => window.defaults),
                     [['Space', true], ['KeyA', false], ['Space', true]]);
  } finally {
    await context.close();
  }
});

test('a whole round counts the life, ends with the prompt, and the best survives a reload', async () => {
  const { context, page, log } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    const best = { ...LABELS.Label10, h: LABELS.Label8.y - LABELS.Label10.y };
    const bestZero = ink(await shot(page), best).right;
    const ended = await waitFor(page, (s) => ink(s, LABELS.Label8, red).count > 1000, 34000);
    assert.ok(ended, 'no end caption after 30 s');
    const counted = await waitFor(page, (s) => ink(s, LABELS.Label11).count > 300, 6000);
    assert.ok(counted, 'no restart prompt after the count');
    assert.equal(barWidth(counted), 0);
    assert.ok(ink(counted, best).right <= bestZero + 2, 'the best changed before Enter');
    // A screen reader is told the final score and the best shown.
    const said = await page.locator('#quarnel-said').textContent();
    assert.match(said, /40000/);
    assert.match(said, /(最高得点|best)\D*0\b/);
    assert.equal(await waitForStored(page, '40000\n', 5000), '40000\n', log.join('\n'));

    await page.reload();
    await waitForGame(page);
    const reloaded = await shot(page);
    assert.ok(ink(reloaded, best).right > bestZero + 40, 'the kept best is not shown after a reload');
    assert.equal(ink(reloaded, LABELS.Label8, red).count, 0);
    assert.equal(barWidth(reloaded), 400);
  } finally {
    await context.close();
  }
});

test('a bad high-score file is reported in a message box, and the game stays stopped', async () => {
  const { context, page, log } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    assert.equal(await waitForStored(page, '0\n', 5000), '0\n');
    await storeHiscore(page, 'zero\n');
    await page.reload();
    const box = await errorBox(page);
    assert.equal(box.title, 'Quarnel: error');
    assert.equal(box.named, 'quarnel-error-title');
    assert.match(box.text, /saitoku\.dat/);
    assert.match(box.text, /zero/);
    assert.ok(await gameHidden(page), 'the game showed');
    assert.ok(log.some((l) => l.includes('quarnel: ') && l.includes('saitoku.dat')), log.join('\n'));
    // Keys do nothing now; the file stays as it was.
    await page.keyboard.press('Enter');
    await sleep(300);
    assert.ok(await gameHidden(page));
    assert.equal(await storedHiscore(page), 'zero\n');
  } finally {
    await context.close();
  }
});

test('a file gone bad during play is reported at the next Enter, and the game stops', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    await page.goto(env.server.url);
    await waitForGame(page);
    // The game's own file, in the page's file system (emscripten's FS).
    await page.evaluate((file) => FS.writeFile(file, '-\n'), HISCORE);
    await page.keyboard.press('Enter');
    const box = await errorBox(page);
    assert.equal(box.title, 'Quarnel: error');
    assert.match(box.text, /saitoku\.dat/);
    assert.ok(await gameHidden(page), 'the game still shows');
    // Nothing ticks or answers keys any more: the canvas stays as it was.
    const canvas = () => page.locator('#quarnel canvas').evaluate((c) => c.toDataURL());
    const before = await canvas();
    await page.keyboard.down('Space');
    await sleep(1300);
    await page.keyboard.up('Space');
    assert.equal(await canvas(), before, 'the stage changed after the error');
  } finally {
    await context.close();
  }
});

// Files of the page that fail to come: each reported by name in the box
// (the pictures by their path in the game's working directory).
const LOAD_FAILURES = [
  { file: 'back.jpg', status: 200, body: 'this is not a picture', message: /^(\/quarnel\/)?back\.jpg: cannot load the picture: / },
  { file: 'neko2.jpg', status: 404, body: '', message: /^(\/quarnel\/)?neko2\.jpg: cannot load the picture: HTTP 404/ },
  { file: 'quarnel-labels.woff2', status: 404, body: '', message: /^(\/quarnel\/)?quarnel-labels\.woff2: cannot load the labels' font/ },
  { file: 'quarnel.wasm', status: 404, body: '', message: /^the game stopped: / },
];

for (const c of LOAD_FAILURES) {
  test(`${c.file} that cannot be loaded is reported in the box`, async () => {
    const { context, page } = await freshPage(env.browser);
    try {
      await page.route(`**/${c.file}`, (route) => route.fulfill({ status: c.status, body: c.body }));
      await page.goto(env.server.url);
      const box = await errorBox(page);
      assert.equal(box.title, 'Quarnel: error');
      assert.match(box.text, c.message);
      assert.ok(await gameHidden(page), 'the game showed');
    } finally {
      await context.close();
    }
  });
}

test('inside a frame without the focus a layer says to click, and the click gives the game the keys', async () => {
  const { context, page } = await freshPage(env.browser);
  try {
    // A host page that embeds the game.
    const host = env.server.url + 'host.html';
    await page.route(host, (route) => route.fulfill({
      contentType: 'text/html',
      body: `<p>a host page</p><iframe src="${env.server.url}" width="780" height="520"></iframe>`,
    }));
    await page.goto(host);
    const frame = page.frameLocator('iframe');
    await frame.locator('#quarnel').waitFor({ state: 'attached' });
    const game = page.frames().find((f) => f !== page.mainFrame());
    await game.waitForFunction(() => getComputedStyle(document.getElementById('quarnel')).visibility === 'visible');
    const layer = frame.locator('#quarnel-focus');
    assert.ok(await layer.isVisible(), 'no click-to-play layer');
    assert.match(await layer.textContent(), /Click to play/);  // the browser's language: English
    await layer.click();
    assert.ok(await layer.isHidden(), 'the layer stayed after the click');
    // The keys now reach the game: Space kneads.
    await game.evaluate(() => { window.held = 0; addEventListener('keydown', (e) => { if (e.code === 'Space') ++held; }); });
    await page.keyboard.press('Space');
    assert.equal(await game.evaluate(() => window.held), 1);
  } finally {
    await context.close();
  }
});
