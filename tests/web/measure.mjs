// Measures the browser edition in Debian's Chromium: how long the page takes
// from navigation to the game's first frame (on this machine, median of 5,
// and through a 9 Mbit/s line with a 40 ms round trip and a 1.6 Mbit/s one
// with 150 ms), the bytes a first visit takes from the network, and the CPU
// its processes use while a round plays with no key pressed, against an
// empty page, at device pixel ratio 1 and 2. Prints figures; asserts nothing.
// The strikes are random and each one redraws the striker twice, so one
// round's CPU swings with its number of strikes by a third either way: the
// idle round is played `rounds` times, each printed with the changes the
// page showed, and their median is the figure.
//   node tests/web/measure.mjs [seconds] [rounds]   (default 20 and 5)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { freshPage, launch, serve, waitForGame } from './harness.mjs';

const seconds = Number(process.argv[2] || 20);
const rounds = Number(process.argv[3] || 5);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function allProcesses() {
  const all = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmd = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split(/[\0 ]/);
      all.push({ pid: Number(name), ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]), cmd });
    } catch {
      // gone meanwhile
    }
  }
  return all;
}

// A process and all below it.
function processesOf(top) {
  const all = allProcesses();
  const mine = new Set([top]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) if (!mine.has(p.pid) && mine.has(p.ppid)) { mine.add(p.pid); grew = true; }
  }
  return all.filter((p) => mine.has(p.pid));
}

// Chromium's processes below the browser process, by their --type.
function processes(browserPid) {
  return processesOf(browserPid).map((p) => {
    const type = p.cmd.find((a) => a.startsWith('--type='));
    const kind = p.pid === browserPid ? 'browser' : type ? type.slice(7) : 'other';
    const sub = p.cmd.find((a) => a.startsWith('--utility-sub-type='));
    return { pid: p.pid, kind: sub ? `${kind}:${sub.slice(19)}` : kind, cpu: p.cpu };
  });
}

// % of one core each process used over `ms`.
async function cpuOver(browserPid, ms) {
  const before = new Map(processes(browserPid).map((p) => [p.pid, p]));
  const t0 = process.hrtime.bigint();
  await sleep(ms);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  return processes(browserPid).map((p) => {
    const was = before.get(p.pid);
    const used = (p.cpu - (was ? was.cpu : 0)) / ticksPerSecond;
    return { pid: p.pid, kind: p.kind, percent: (100 * used) / wall };
  });
}

// Prints the page's renderer and, so that no work moved to another
// process goes unseen, the browser's processes together and each of them.
function report(label, rows) {
  const renderers = rows.filter((r) => r.kind === 'renderer').sort((a, b) => b.percent - a.percent);
  const page = renderers[0] ? renderers[0].percent : 0;
  const all = rows.reduce((sum, r) => sum + r.percent, 0);
  console.log(`${label}: the page's renderer ${page.toFixed(2)} % of a core, all processes ${all.toFixed(2)} %`);
  for (const r of rows.sort((a, b) => b.percent - a.percent)) {
    if (r.percent >= 0.05) console.log(`    ${r.kind.padEnd(28)} ${r.percent.toFixed(2)} %`);
  }
  return { page, all };
}

// Counts what the game hands the page to show from now on: the changes and
// their game pixels.
function countChanges(page) {
  return page.evaluate(() => {
    const p = window.QuarnelPage, show = p.show, count = { changes: 0, pixels: 0 };
    window.quarnelMeasured = count;
    p.show = function (x, y, w, h) {
      if (w > 0 && h > 0) {
        count.changes += 1;
        count.pixels += w * h;
      }
      return show.apply(this, arguments);
    };
  });
}

// A relay in front of the server that counts the bytes it sends: what a
// first visit takes from the network, whoever asked (the page, its service
// worker, the browser for the manifest's icons).
function countingRelay(target) {
  const relay = { bytes: 0 };
  const { port } = new URL(target);
  relay.server = net.createServer((client) => {
    const upstream = net.connect(Number(port), '127.0.0.1');
    upstream.on('data', (chunk) => { relay.bytes += chunk.length; });
    client.pipe(upstream).pipe(client);
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on('error', end);
    upstream.on('error', end);
    client.on('close', end);
    upstream.on('close', end);
  });
  return new Promise((resolve) => relay.server.listen(0, '127.0.0.1', () => {
    relay.url = `http://127.0.0.1:${relay.server.address().port}/`;
    resolve(relay);
  }));
}

// One first visit in a fresh profile: navigation to first frame, and the
// bytes sent until it settles.
async function firstVisit(browser, relay, line = null) {
  const { context, page } = await freshPage(browser);
  if (line) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.emulateNetworkConditions', { offline: false, ...line });
  }
  const before = relay.bytes;
  await page.goto(relay.url);
  await waitForGame(page, 30000);
  const mark = await page.evaluate(() => {
    const m = performance.getEntriesByName('quarnel-first-frame')[0];
    return m ? m.startTime : NaN;
  });
  await sleep(line ? 4000 : 2500);
  const bytes = relay.bytes - before;
  await context.close();
  return { mark, bytes };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serve();
const relay = await countingRelay(server.url);
try {
  {
    const browser = await launch();
    try {
      const local = [];
      for (let i = 0; i < 5; ++i) local.push(await firstVisit(browser, relay));
      console.log(`first frame on this machine: median ${median(local.map((l) => l.mark)).toFixed(0)} ms of ` +
                  `${local.map((l) => l.mark.toFixed(0)).join(', ')} ms after navigation start`);
      console.log(`bytes on the wire for a first visit: ${(median(local.map((l) => l.bytes)) / 1024).toFixed(0)} KB`);
      // Both ways alike: a good line, and a slow mobile one.
      for (const [mbit, rtt] of [[9, 40], [1.6, 150]]) {
        const line = { latency: rtt, downloadThroughput: mbit * 1e6 / 8, uploadThroughput: mbit * 1e6 / 8 };
        const slow = [];
        for (let i = 0; i < 3; ++i) slow.push(await firstVisit(browser, relay, line));
        console.log(`first frame at ${mbit} Mbit/s, ${rtt} ms round trip: median ` +
                    `${median(slow.map((l) => l.mark)).toFixed(0)} ms of ${slow.map((l) => l.mark.toFixed(0)).join(', ')} ms`);
      }
    } finally {
      await browser.close();
    }
  }

  for (const scale of [1, 2]) {
    const browser = await launch({ screen: { scale, width: 1280, height: 800 } });
    try {
      // Playwright starts Chromium as a child of this process.
      const pid = Math.max(...processesOf(process.pid)
        .filter((p) => p.ppid === process.pid && /chrom/.test(p.cmd[0])).map((p) => p.pid));
      let empty;
      {
        const { context, page } = await freshPage(browser, { viewport: null });
        await page.goto('about:blank');
        await sleep(1000);
        empty = report(`device pixel ratio ${scale}: an empty page, ${seconds} s`, await cpuOver(pid, seconds * 1000));
        await context.close();
      }
      const played = [];
      let n = '';
      for (let i = 1; i <= rounds; ++i) {
        const { context, page } = await freshPage(browser, { viewport: null });
        await page.goto(server.url);
        await waitForGame(page);
        n = await page.evaluate(() => document.getElementById('quarnel').dataset.scale);
        await sleep(1000);
        await countChanges(page);
        const round = Math.min(seconds, 27);  // within the round's 30 s
        const rows = await cpuOver(pid, round * 1000);
        const shown = await page.evaluate(() => window.quarnelMeasured);
        played.push(report(`device pixel ratio ${scale}: idle round ${i} of ${rounds} at scale ${n}, ${round} s, ` +
                           `${shown.changes} changes shown (${(shown.pixels / 1000).toFixed(0)} k game pixels)`, rows));
        await context.close();
      }
      const page = median(played.map((p) => p.page)), all = median(played.map((p) => p.all));
      console.log(`device pixel ratio ${scale}, scale ${n}: the page's renderer in an idle round, median of ${rounds}: ` +
                  `${page.toFixed(2)} % (${(page - empty.page).toFixed(2)} above the empty page; rounds ` +
                  `${Math.min(...played.map((p) => p.page)).toFixed(2)} to ${Math.max(...played.map((p) => p.page)).toFixed(2)}); ` +
                  `all processes ${all.toFixed(2)} % (${(all - empty.all).toFixed(2)} above)`);
    } finally {
      await browser.close();
    }
  }
  console.log('(Chromium headless, --disable-gpu, a 1280x800 window)');
} finally {
  relay.server.close();
  server.stop();
}
