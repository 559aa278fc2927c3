// The viewport table of the layout tests, shared by each engine's: phones
// and tablets (touch), windows and screens, and what must hold at each.
import assert from 'node:assert/strict';
import { CLIENT } from './harness.mjs';

export const GAP = 8;  // between the game and the panel, CSS pixels
// The least share of the limiting side of its room a phone's or tablet's
// game takes.
export const HANDHELD_SHARE = 0.9;

export const HANDHELD = { isMobile: true, hasTouch: true };
export const VIEWPORTS = [
  { w: 320, h: 480, dpr: 1.5, ...HANDHELD },
  { w: 360, h: 640, dpr: 1.5, ...HANDHELD },
  { w: 375, h: 667, dpr: 2, ...HANDHELD },
  { w: 390, h: 844, dpr: 3, ...HANDHELD },
  { w: 412, h: 915, dpr: 2.625, ...HANDHELD },
  { w: 915, h: 412, dpr: 2.625, ...HANDHELD },
  { w: 820, h: 1180, dpr: 2, ...HANDHELD },
  { w: 1180, h: 820, dpr: 2, ...HANDHELD },
  { w: 632, h: 333, dpr: 1 },
  { w: 675, h: 621, dpr: 1 },
  { w: 700, h: 500, dpr: 1 },
  { w: 1366, h: 768, dpr: 1 },
  { w: 1280, h: 800, dpr: 1 },
  { w: 3840, h: 2160, dpr: 2 },
];

export async function placed(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const e = document.getElementById(id);
      const r = e.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height, shown: getComputedStyle(e).visibility === 'visible' };
    };
    const root = document.getElementById('quarnel'), canvas = root.querySelector('canvas');
    return {
      game: box('quarnel'), side: box('quarnel-side'), restart: box('quarnel-restart'),
      fullscreen: box('quarnel-fullscreen'), help: document.getElementById('quarnel-help').textContent,
      form: root.dataset.layout, scale: Number(root.dataset.scale),
      backing: { w: canvas.width, h: canvas.height },
      vw: document.documentElement.clientWidth, vh: document.documentElement.clientHeight,
      scroll: { w: document.documentElement.scrollWidth, h: document.documentElement.scrollHeight },
      dpr: devicePixelRatio,
    };
  });
}

const EPS = 0.01;
export const inside = (r, p) => r.x >= -EPS && r.y >= -EPS && r.x + r.w <= p.vw + EPS && r.y + r.h <= p.vh + EPS;
export const within = (r, o) => r.x >= o.x - EPS && r.y >= o.y - EPS && r.x + r.w <= o.x + o.w + EPS &&
                         r.y + r.h <= o.y + o.h + EPS;
export const apart = (a, b) => a.x + a.w <= b.x + EPS || b.x + b.w <= a.x + EPS || a.y + a.h <= b.y + EPS ||
                        b.y + b.h <= a.y + EPS;

// The room the game has, from where the panel is: beside it, below it, or
// over the game (all of the viewport).
export function room(p) {
  if (p.form === 'beside') return { w: p.vw - p.side.w - GAP, h: p.vh };
  if (p.form === 'below') return { w: p.vw, h: p.vh - p.side.h - GAP };
  return { w: p.vw, h: p.vh };
}

// The game and its buttons inside the viewport, the buttons apart from the
// game (or over its corner when there is no room for them elsewhere),
// nothing to scroll, the canvas one pixel a device pixel; phones and tablets
// filled. `touch`: the engine lets the page see a touch-only device.
export function checkPlaced(p, v, name, { touch = true } = {}) {
  const r = room(p);
  // The side that limits the game is the one it fills the most of.
  const share = Math.max(p.game.w / r.w, p.game.h / r.h);
  const limiting = p.game.w / r.w > p.game.h / r.h ? 'width' : 'height';
  console.log(`${name}: ${p.form}, scale ${p.scale}, the game ${p.game.w.toFixed(1)}x${p.game.h.toFixed(1)} ` +
              `in ${r.w.toFixed(1)}x${r.h.toFixed(1)}: ${(share * 100).toFixed(1)} % of its ${limiting}, ` +
              `${(p.game.w * p.game.h / (p.vw * p.vh) * 100).toFixed(1)} % of the viewport`);
  assert.equal(p.vw, v.w);
  assert.ok(inside(p.game, p), `the game at ${JSON.stringify(p.game)}`);
  assert.ok(share <= 1 + 1e-6, 'the game is larger than its room');
  for (const b of [p.restart, p.fullscreen]) {
    if (b.w === 0) continue;  // no fullscreen here
    assert.ok(b.shown && inside(b, p), `a button at ${JSON.stringify(b)}`);
    // Over the game only in its corner; else apart from it.
    if (p.form === 'compact') assert.ok(within(b, p.game), `a button off the game: ${JSON.stringify(b)}`);
    else assert.ok(apart(b, p.game), `a button over the game: ${JSON.stringify(b)}`);
  }
  assert.ok(p.restart.w > 0, 'no restart button');
  assert.ok(p.scroll.w <= p.vw && p.scroll.h <= p.vh, `the page scrolls: ${JSON.stringify(p.scroll)}`);
  // On whole device pixels, the canvas holding one pixel for each.
  for (const e of [p.game.x, p.game.y]) assert.ok(Math.abs(e * p.dpr - Math.round(e * p.dpr)) < 0.05, `at ${e}`);
  assert.ok(Math.abs(p.backing.w - p.game.w * p.dpr) < 0.6 && Math.abs(p.backing.h - p.game.h * p.dpr) < 0.6,
            `a ${p.backing.w}x${p.backing.h} canvas for ${p.game.w}x${p.game.h} CSS px`);
  if (Number.isInteger(p.scale)) {
    assert.deepEqual(p.backing, { w: CLIENT.w * p.scale, h: CLIENT.h * p.scale });
  }
  if (v.hasTouch) assert.ok(share >= HANDHELD_SHARE, `${(share * 100).toFixed(1)} % of the room's ${limiting}`);
  // The help speaks of the keys unless touch is all there is.
  if (v.hasTouch && touch) assert.match(p.help, /^Touch and hold the game/, 'keys on a touch screen');
  else assert.match(p.help, /^Hold Space/);
  return share;
}
