// A tab left behind another for 15 s mid-round, in a headed Chromium with
// real tabs (on $DISPLAY; scripts/test-web.sh gives it a private Xvfb): the
// frame ticks keep their 55 ms beat, the clock and the closing count end on
// time, the record is saved on time, and no burst of ticks follows.
//   DISPLAY=:N node --experimental-websocket --test tests/web/hidden.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { headedChromium, serve, sleep } from './harness.mjs';

let server, browser, dir;
before(async () => {
  if (!process.env.DISPLAY) throw new Error('the hidden-tab test needs a display (DISPLAY)');
  server = await serve();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarnel-web-tabs-'));
  browser = await headedChromium(server.url, dir);
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  // Chromium's helpers may still write to the profile for a few seconds after
  // it ends on a loaded machine: the retries wait 0.2 s more each time, 11 s in all.
  if (dir) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

// In the game's tab: each call of the game's timer, with the time and
// whether the tab was hidden then.
const WATCH_TICKS = `new Promise((resolve) => {
  const watch = setInterval(() => {
    const first = performance.getEntriesByName('quarnel-first-frame')[0];
    if (!window.Module || typeof Module._quarnel_timer !== 'function' || !first) return;
    clearInterval(watch);
    window.timerCalls = [];
    // The export replaces itself at its first call; the watch stays in front.
    let inner = Module._quarnel_timer;
    Object.defineProperty(Module, '_quarnel_timer', {
      get: () => function () {
        timerCalls.push([performance.now(), document.hidden]);
        return inner.apply(this, arguments);
      },
      set: (f) => { inner = f; },
    });
    resolve(first.startTime);
  }, 5);
})`;

// The kept high-score file and when the game saved it (its clock).
const STORED = `new Promise((resolve, reject) => {
  const open = indexedDB.open('/quarnel');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const get = open.result.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get('/quarnel/saitoku.dat');
    get.onsuccess = () => {
      open.result.close();
      const e = get.result;
      resolve(e ? [new TextDecoder().decode(e.contents), e.timestamp.getTime() - performance.timeOrigin] : null);
    };
  };
})`;

test('a hidden tab keeps the beat: ticks, clock and count on time, the record saved on time', async () => {
  const [game] = await browser.pages();
  let firstFrame = null;
  for (let i = 0; firstFrame === null; ++i) {
    try {
      firstFrame = await browser.evaluate(game.targetId, WATCH_TICKS);
    } catch (e) {
      if (i > 100) throw e;
      await sleep(100);  // still loading
    }
  }
  await sleep(19000 - (await browser.evaluate(game.targetId, 'performance.now()') - firstFrame));

  // Another tab in front for 15 s: the round ends (30 s) and its count (40
  // steps of 55 ms) is done while the game's tab is hidden.
  const { targetId: other } = await browser.send('Target.createTarget', { url: 'about:blank' });
  await sleep(15000);
  const hiddenNow = await browser.evaluate(game.targetId, 'document.visibilityState');
  await browser.send('Target.closeTarget', { targetId: other });
  await sleep(1500);
  assert.equal(hiddenNow, 'hidden', 'the game\'s tab was not hidden behind the other');
  assert.equal(await browser.evaluate(game.targetId, 'document.visibilityState'), 'visible');
  const calls = await browser.evaluate(game.targetId, 'timerCalls');
  const stored = await browser.evaluate(game.targetId, STORED);

  const hidden = calls.filter(([, h]) => h).map(([t]) => t);
  assert.ok(hidden.length > 0, `no tick while hidden: ${calls.length} in all, ${JSON.stringify(calls.slice(-3))}, stored ${JSON.stringify(stored)}, first frame ${firstFrame}`);
  // The frame timer ticks every 55 ms while the round runs, the count's
  // timer after it the same; a slowed hidden tab gets one a second.
  const gaps = hidden.slice(1).map((t, i) => t - hidden[i]);
  const longest = Math.max(...gaps);
  assert.ok(longest < 200, `a gap of ${longest.toFixed(0)} ms between ticks while hidden`);
  assert.ok(hidden.length > 200, `only ${hidden.length} ticks while hidden`);
  // 30 s of round and 40 count steps of 55 ms after the first frame.
  assert.ok(stored && stored[0] === '40000\n', `kept: ${JSON.stringify(stored)}`);
  const late = stored[1] - firstFrame - (30000 + 40 * 55);
  assert.ok(late < 1000, `the record was saved ${late.toFixed(0)} ms late`);
  assert.ok(stored[1] < hidden[hidden.length - 1] + 1000, 'the record was saved after the tab came back');
  // No burst, hidden or on return: three timers can fall due close together,
  // but never four calls within 20 ms.
  const times = calls.map(([t]) => t);
  const burst = times.slice(3).filter((t, i) => t - times[i] < 20).length;
  assert.equal(burst, 0, 'ticks piled up');
});
