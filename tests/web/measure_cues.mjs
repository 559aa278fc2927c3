// Measures how many of the cues the page asks for are heard, in Debian's
// Chromium and Firefox ESR (both driven by puppeteer-core, Firefox over
// WebDriver BiDi), at the monitor of a PulseAudio null sink that the
// caller's private server has (PULSE_SERVER; scripts/measure-web.sh starts
// one). Twelve holds of Space, 1 s each with 1.5 s between (the mallet's
// cues sound between them), Enter after a round that ended. A cue is heard
// when its opening is found in the recording where it was asked, after the
// browser's fixed output delay; a cue cut off by another at the same moment
// (a knead's cue under a miss's) was never meant to sound and is not
// counted. Also how often the page woke its resting sound, and the
// longest wake. Real windows where $DISPLAY is set, headless otherwise.
// Prints figures; asserts nothing.
//   node tests/web/measure_cues.mjs [chromium|firefox ...]   (default both)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { CHROMIUM, root, serve, sleep } from './harness.mjs';

const RATE = 44100;
const HOLDS = 12;
const HOLD_MS = 1000, BETWEEN_MS = 1500;
const OPENING_MS = 25;      // of each cue, matched in the recording
const SAME_MOMENT_MS = 5;   // a cue cut off within this was never to sound
const SEARCH_MS = [-100, 600];  // where the output delay is looked for
const NEAR_MS = 15;         // a cue heard this near its place
const MATCH = 0.7;          // the normalised correlation that counts as heard

// Real windows where there is a screen for them (measure-web.sh gives
// Firefox one, as players have), headless otherwise.
const HEADLESS = !process.env.DISPLAY;
function onPath(name) {
  try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { return null; }
}
const ENGINES = {
  chromium: () => puppeteer.launch({
    browser: 'chrome', executablePath: CHROMIUM, headless: HEADLESS,
    ignoreDefaultArgs: ['--mute-audio'],
    args: ['--disable-gpu', '--no-first-run', '--lang=en-US',
           ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  }),
  firefox: () => puppeteer.launch({
    browser: 'firefox', executablePath: onPath('firefox-esr') || onPath('firefox'), headless: HEADLESS,
    protocol: 'webDriverBiDi',
  }),
};

// The cues as 44.1 kHz samples (the files are 16-bit mono at 22.05 kHz or
// 44.1 kHz), their openings only.
function opening(file) {
  const b = fs.readFileSync(file);
  let at = 12, rate = 0, data = null;
  while (at + 8 <= b.length) {
    const id = b.toString('latin1', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = b.readUInt32LE(at + 12);
    if (id === 'data') data = b.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  const src = new Float64Array(data.length / 2).map((_, i) => data.readInt16LE(i * 2));
  const n = Math.round((OPENING_MS / 1000) * RATE), out = new Float64Array(n), step = rate / RATE;
  for (let i = 0; i < n; ++i) {
    const x = i * step, k = Math.floor(x), f = x - k;
    out[i] = (src[k] || 0) * (1 - f) + (src[k + 1] || 0) * f;
  }
  return out;
}

// The monitor from now on, with the epoch (ms) of its first sample: each
// chunk comes no sooner than its last sample, so the earliest arrival
// pins it.
function record() {
  const child = spawn('parec', ['-d', process.env.QUARNEL_MONITOR || 'null.monitor', '--raw', '--format=s16le',
                                `--rate=${RATE}`, '--channels=1', '--latency-msec=10'],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const parts = [];
  let samples = 0, start = Infinity;
  child.stdout.on('data', (chunk) => {
    parts.push(chunk);
    samples += chunk.length / 2;
    start = Math.min(start, performance.timeOrigin + performance.now() - (samples * 1000) / RATE);
  });
  return {
    started: async () => { while (samples < RATE / 10) await sleep(20); },
    stop: async () => {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
      const all = Buffer.concat(parts);
      return { start, x: new Float64Array(all.length / 2).map((_, i) => all.readInt16LE(i * 2)) };
    },
  };
}

// The normalised correlation of `t` with `x` at each lag from `lo` to `hi`
// handed to `each(lag, score)` (no score where `x` is silent).
function correlate(x, t, lo, hi, each) {
  let tt = 0;
  for (const v of t) tt += v * v;
  lo = Math.max(0, lo);
  hi = Math.min(x.length - t.length, hi);
  if (hi < lo) return;
  let xx = 0;
  for (let i = 0; i < t.length; ++i) xx += x[lo + i] * x[lo + i];
  for (let lag = lo; lag <= hi; ++lag) {
    if (lag > lo) xx += x[lag + t.length - 1] ** 2 - x[lag - 1] ** 2;
    if (xx <= 1e3) continue;
    let xt = 0;
    for (let i = 0; i < t.length; ++i) xt += x[lag + i] * t[i];
    if (each(lag, xt / Math.sqrt(xx * tt)) === false) return;
  }
}
function bestScore(x, t, lo, hi) {
  let best = -1;
  correlate(x, t, lo, hi, (lag, score) => { best = Math.max(best, score); });
  return best;
}
// Where the opening first sounds in `lo`..`hi`: the peak of the first
// stretch that matches (later cues of a train match too), or null.
function firstMatch(x, t, lo, hi) {
  let found = null;
  correlate(x, t, lo, hi, (lag, score) => {
    if (found !== null && lag > found.lag + 44) return false;
    if (score >= MATCH && (found === null || score > found.score)) found = { lag, score };
    return undefined;
  });
  return found && found.lag;
}

async function measure(name) {
  const dir = path.join(process.env.QUARNEL_WEB_DIST || path.join(root, 'dist'), 'quarnel-web');
  const openings = Object.fromEntries(['pi', 'petan', 'kone', 'shippai']
    .map((c) => [`${c}.wav`, opening(path.join(dir, `${c}.wav`))]));
  const server = await serve();
  const browser = await ENGINES[name]();
  const rec = record();
  let asked, resumes;
  try {
    await rec.started();
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => {
      const e = document.getElementById('quarnel');
      return e && getComputedStyle(e).visibility === 'visible' && typeof QuarnelPage === 'object';
    }, { timeout: 30000 });
    // Each cue the game asks for, by the page's clock since the epoch.
    await page.evaluate(() => {
      // Each wake of the audio context: how long the browser took.
      window.resumes = [];
      const resume = AudioContext.prototype.resume;
      AudioContext.prototype.resume = function () {
        const t0 = performance.now();
        return resume.apply(this, arguments).then((v) => { window.resumes.push(performance.now() - t0); return v; });
      };
      window.asked = [];
      const play = QuarnelPage.play;
      QuarnelPage.play = function (file) {
        window.asked.push([performance.timeOrigin + performance.now(), file, !!QuarnelPage.audio]);
        return play.apply(this, arguments);
      };
    });
    let said = '';
    for (let i = 0; i < HOLDS; ++i) {
      const now = await page.evaluate(() => document.getElementById('quarnel-said').textContent);
      if (now !== said) {  // the round ended: the next one
        said = now;
        await page.keyboard.press('Enter');
        await sleep(300);
      }
      await page.keyboard.down(' ');
      await sleep(HOLD_MS);
      await page.keyboard.up(' ');
      await sleep(BETWEEN_MS);
    }
    ({ asked, resumes } = await page.evaluate(() => ({ asked: window.asked, resumes: window.resumes })));
  } finally {
    await browser.close();
    server.stop();
  }
  const { start, x } = await rec.stop();

  // Only once the page had its sound (the first key), and not one cut off
  // at the moment it began.
  const cues = asked.filter(([t, , sound], i) => sound && !(asked[i + 1] && asked[i + 1][0] - t < SAME_MOMENT_MS))
    .map(([t, file]) => ({ at: Math.round(((t - start) * RATE) / 1000), file }));
  // The output delay: the median over the cues with nothing asked in the
  // search's span before them, each where it first sounds.
  const ms = (v) => Math.round((v * RATE) / 1000);
  const span = ms(SEARCH_MS[1] - SEARCH_MS[0]);
  const lags = cues.filter((c, i) => i === 0 || c.at - cues[i - 1].at > span).map((c) => {
    const lag = firstMatch(x, openings[c.file], c.at + ms(SEARCH_MS[0]), c.at + ms(SEARCH_MS[1]));
    return lag === null ? null : lag - c.at;
  }).filter((l) => l !== null).sort((a, b) => a - b);
  const delay = lags.length ? lags[Math.floor(lags.length / 2)] : 0;
  let heard = 0;
  const byFile = {};
  for (const c of cues) {
    const score = bestScore(x, openings[c.file], c.at + delay - ms(NEAR_MS), c.at + delay + ms(NEAR_MS));
    const f = byFile[c.file] ||= { asked: 0, heard: 0 };
    ++f.asked;
    if (score >= MATCH) { ++heard; ++f.heard; }
  }
  const each = Object.entries(byFile).map(([f, v]) => `${f.replace('.wav', '')} ${v.heard}/${v.asked}`).join(', ');
  console.log(`${name}: cues heard / asked over ${HOLDS} holds: ${heard} / ${cues.length} = ` +
              `${(heard / Math.max(1, cues.length)).toFixed(3)} (${each}); output delay ` +
              `${((delay * 1000) / RATE).toFixed(0)} ms (median of ${lags.length} cues after a quiet spell); ` +
              `${resumes.length} wakes of the sound${resumes.length ? `, the longest ${Math.max(...resumes).toFixed(0)} ms` : ''}`);
}

const engines = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(ENGINES);
for (const name of engines) {
  if (!ENGINES[name]) throw new Error(`no engine ${name}: chromium or firefox`);
  await measure(name);
}
