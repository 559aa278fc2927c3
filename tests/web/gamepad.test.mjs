// Gamepads in the browser edition: the real page in Debian's Chromium with
// a stand-in for navigator.getGamepads, whose buttons the test presses.
//   QUARNEL_WEB_PICTURES=DIR node --test tests/web/gamepad.test.mjs
// (DIR as for e2e.test.mjs; scripts/test-web.sh runs it.)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { expectedFrames, freshPage, launch, serve, shot, waitForGame } from './harness.mjs';
import { labelText, standInPad } from './players.mjs';

// Where the design puts the score and the clock.
const SCORE = { x: 80, y: 8, w: 161, h: 33 };
const CLOCK = { x: 448, y: 8, w: 57, h: 33 };
// The standard mapping's numbers: south 0, start 9.
const SOUTH = 0, START = 9;

const FRAMES = Object.values(expectedFrames());

// The page's server and one browser for both tests.
const run = {};
before(async () => {
  run.server = await serve();
  run.browser = await launch();
});
after(async () => {
  await run.browser?.close();
  run.server?.stop();
});

const text = (s, rect) => labelText(FRAMES, s, rect);
const rightmost = (ink) => Math.max(-1, ...ink.split(' ').filter(Boolean).map((p) => Number(p.split(',')[0])));

async function open() {
  const opened = await freshPage(run.browser);
  await opened.page.addInitScript(standInPad);
  await opened.page.goto(run.server.url);
  await waitForGame(opened.page);
  return opened;
}
const reads = (page) => page.evaluate(() => window.pad.reads);
const plug = (page, on) => page.evaluate((on) => window.pad.plug(on), on);
const set = (page, n, down) => page.evaluate(([n, down]) => window.pad.set(n, down), [n, down]);

test('a pad held kneads and the score rises; Start restarts the round', async () => {
  const { context, page, log } = await open();
  try {
    const first = await shot(page);
    const thirty = text(first, CLOCK), zero = text(first, SCORE);
    assert.ok(thirty && zero, 'no clock or score on the first frame');
    await sleep(300);
    assert.equal(await reads(page), 0, 'the pads were read with none connected');

    await plug(page, true);
    await set(page, SOUTH, true);
    await sleep(1500);
    const held = await shot(page);
    assert.ok(rightmost(text(held, SCORE)) > rightmost(zero) + 20,
              `the score did not rise with south held; ${log.join('\n')}`);
    assert.notEqual(text(held, CLOCK), thirty, 'the clock did not run');
    await set(page, SOUTH, false);

    // The clock keeps its beat at a restart, so 30 may show for only a
    // moment: pressed again until a look catches it.
    let restarted = false;
    for (let attempt = 0; attempt < 5 && !restarted; ++attempt) {
      await set(page, START, true);
      await sleep(60);
      await set(page, START, false);
      const s = await shot(page);
      restarted = text(s, CLOCK) === thirty && text(s, SCORE) === zero;
    }
    assert.ok(restarted, 'Start did not bring back 30 on the clock and a score of 0');
  } finally {
    await context.close();
  }
});

test('a pad pulled out while held lets go, and then the pads are no longer read', async () => {
  const { context, page } = await open();
  try {
    await plug(page, true);
    await set(page, SOUTH, true);
    await sleep(1000);
    assert.ok(await reads(page) > 20, 'a connected pad was not read every frame');
    await plug(page, false);
    await sleep(200);
    const before = await reads(page);
    const score = text(await shot(page), SCORE);
    await sleep(800);
    // The paws came out: no more points, even though the button was never
    // let go.
    assert.equal(text(await shot(page), SCORE), score, 'the score still rises');
    assert.equal(await reads(page), before, 'the pads are still read with none connected');
  } finally {
    await context.close();
  }
});
