// Measures the browser edition in Debian's Chromium: how long the page takes
// from navigation to the game's first frame, and the CPU its processes use
// while a round plays with no key pressed, against an empty page. Prints
// figures; asserts nothing.
//   node tests/web/measure.mjs [seconds]   (default 20)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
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

const server = await serve();
const browser = await launch();
try {
  // Playwright starts Chromium as a child of this process.
  const pid = processesOf(process.pid).find((p) => p.ppid === process.pid && /chrom/.test(p.cmd[0])).pid;

  // Load to first frame, three fresh profiles (nothing cached).
  const loads = [];
  for (let i = 0; i < 3; ++i) {
    const { context, page } = await freshPage(browser);
    const t0 = Date.now();
    await page.goto(server.url);
    await waitForGame(page);
    const wall = Date.now() - t0;
    const mark = await page.evaluate(() => {
      const m = performance.getEntriesByName('quarnel-first-frame')[0];
      return m ? m.startTime : NaN;
    });
    loads.push({ mark, wall });
    await context.close();
  }
  for (const l of loads) {
    console.log(`load to first frame: ${l.mark.toFixed(0)} ms after navigation start ` +
                `(${l.wall} ms as the test saw it)`);
  }

  {
    const { context, page } = await freshPage(browser);
    await page.goto('about:blank');
    await sleep(1000);
    report(`an empty page, ${seconds} s`, await cpuOver(pid, seconds * 1000));
    await context.close();
  }
  {
    const { context, page } = await freshPage(browser);
    await page.goto(server.url);
    await waitForGame(page);
    await sleep(1000);
    const round = Math.min(seconds, 27);  // within the round's 30 s
    report(`an idle round, ${round} s`, await cpuOver(pid, round * 1000));
    await context.close();
  }
  console.log('(Chromium headless, --disable-gpu, device scale 1)');
} finally {
  await browser.close();
  server.stop();
}
