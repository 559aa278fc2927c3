// Measures the browser edition in Debian's Chromium: how long the page takes
// from navigation to the game's first frame (on this machine, median of 5,
// and through a 9 Mbit/s line with a 40 ms round trip and a 1.6 Mbit/s one
// with 150 ms), the bytes a first visit takes from the network, and the CPU
// its processes use while a round plays with no key pressed, against an
// empty page, at device pixel ratio 1 and 2. Prints figures; asserts nothing.
//   node tests/web/measure.mjs [seconds]   (default 20)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { freshPage, launch, serve, waitForGame } from './harness.mjs';

const seconds = Number(process.argv[2] || 20);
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

function report(label, rows) {
  const renderers = rows.filter((r) => r.kind === 'renderer').sort((a, b) => b.percent - a.percent);
  const page = renderers[0] ? renderers[0].percent : 0;
  console.log(`${label}: the page's renderer ${page.toFixed(2)} % of a core`);
  for (const r of rows.sort((a, b) => b.percent - a.percent)) {
    if (r.percent >= 0.05) console.log(`    ${r.kind.padEnd(28)} ${r.percent.toFixed(2)} %`);
  }
  return page;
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
      {
        const { context, page } = await freshPage(browser, { viewport: null });
        await page.goto('about:blank');
        await sleep(1000);
        report(`device pixel ratio ${scale}: an empty page, ${seconds} s`, await cpuOver(pid, seconds * 1000));
        await context.close();
      }
      {
        const { context, page } = await freshPage(browser, { viewport: null });
        await page.goto(server.url);
        await waitForGame(page);
        const n = await page.evaluate(() => document.getElementById('quarnel').dataset.scale);
        await sleep(1000);
        const round = Math.min(seconds, 27);  // within the round's 30 s
        report(`device pixel ratio ${scale}: an idle round at scale ${n}, ${round} s`,
               await cpuOver(pid, round * 1000));
        await context.close();
      }
    } finally {
      await browser.close();
    }
  }
  console.log('(Chromium headless, --disable-gpu, a 1280x800 window)');
} finally {
  relay.server.close();
  server.stop();
}
