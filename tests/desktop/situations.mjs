// Plays the rows of tests/situations.json (its format: tests/situations.md)
// on a desktop edition: the real program on the private X server in
// $DISPLAY (under a window manager), with real key events from xdotool and
// real windows of other programs (xmessage) taking the focus or covering the
// game. What the player sees is read as the browser driver reads it
// (tests/web/situations.mjs): the client area's screenshot against the
// sprite layout written out in tests/web/harness.mjs, the game's tick log,
// and the high-score file in the game's working directory.
//
//   node situations.mjs RUNTIME PLAY_TEMPLATE [ROW...] -- COMMAND...
//
// RUNTIME is the table's name for the edition (linux, wine). Each row gets
// a fresh copy of the directory PLAY_TEMPLATE (the pictures and whatever
// else the game needs beside it) with a saitoku.dat of 0, and COMMAND is
// run in it with QUARNEL_TICK_LOG set; the shell command
// QUARNEL_SITUATION_AFTER, when set, runs after each row. QUARNEL_WEB_PICTURES names the
// pictures as the desktop decodes them; QUARNEL_LOOK_TOLERANCE how far a
// stage pixel may be off them per channel (0). Exit 0 when every row the table
// marks "yes" for RUNTIME passes; the rows marked "n/a" are listed.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CLIENT, readPpm, sleep } from '../web/harness.mjs';
import { TABLE, observe, see, setTolerance } from '../web/situations.mjs';

const args = process.argv.slice(2);
const split = args.indexOf('--');
if (split < 2 || split === args.length - 1) {
  console.error('usage: situations.mjs RUNTIME PLAY_TEMPLATE [ROW...] -- COMMAND...');
  process.exit(2);
}
const [runtime, template, ...only] = args.slice(0, split);
const command = args.slice(split + 1);
const KEYS = { Space: 'space', Enter: 'Return', KeyA: 'a' };
setTolerance(Number(process.env.QUARNEL_LOOK_TOLERANCE || 0));

// An X tool that cannot hang the driver.
function x(tool, ...words) {
  return execFileSync('timeout', ['20', tool, ...words], { encoding: 'latin1' });
}

function shot(window, dir) {
  const file = path.join(dir, 'shot.ppm');
  x('import', '-window', window, '-depth', '8', `ppm:${file}`);
  const s = readPpm(file);
  if (s.width !== CLIENT.w || s.height !== CLIENT.h) {
    throw new Error(`the client area is ${s.width}x${s.height}, not ${CLIENT.w}x${CLIENT.h}`);
  }
  return s;
}

function tail(file) {
  try {
    const text = fs.readFileSync(file, 'utf8');
    return text.slice(-600);
  } catch {
    return '';
  }
}

async function waitFor(what, seconds, get) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const v = get();
    if (v) return v;
    if (Date.now() > until) throw new Error(`${what}: not within ${seconds} s`);
    await sleep(100);
  }
}

function visible(name) {
  try {
    return x('xdotool', 'search', '--onlyvisible', '--name', name).trim().split('\n')[0] || null;
  } catch {
    return null;
  }
}

// The window that has the keyboard, or one inside it.
function focused() {
  return x('xdotool', 'getwindowfocus', '-f').trim();
}

// Another program's window: `xmessage` titled `title` at `geometry`.
async function otherWindow(title, geometry) {
  const child = spawn('xmessage', ['-name', title, '-title', title, '-geometry', geometry, title], {
    stdio: 'ignore',
  });
  const id = await waitFor(`the window ${title}`, 10, () => visible(`^${title}$`));
  return { child, id };
}

async function activate(id) {
  x('xdotool', 'windowactivate', '--sync', id);
  await waitFor('the focus', 5, () => focused() === id || null);
}

async function playRow(row) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `quarnel-${row.id}-`));
  const play = path.join(dir, 'play');
  fs.cpSync(template, play, { recursive: true });
  fs.writeFileSync(path.join(play, 'saitoku.dat'), '0\n');
  const ticks = path.join(dir, 'ticks');
  const game = spawn(command[0], command.slice(1), {
    cwd: play,
    env: { ...process.env, QUARNEL_TICK_LOG: ticks },
    stdio: ['ignore', 'ignore', fs.openSync(path.join(dir, 'stderr'), 'w')],
  });
  const others = [];
  let window = null;
  try {
    window = await waitFor('the game window', 60, () => game.exitCode === null && visible('^Quarnel$'));
    await activate(window);
    const lookNow = (wantStored) =>
      observe(
        shot(window, dir),
        tail(ticks),
        wantStored ? fs.readFileSync(path.join(play, 'saitoku.dat'), 'utf8') : undefined,
      );
    await waitFor('the first frame', 20, () => tail(ticks).includes(' frame '));
    const start = lookNow(false);
    const trail = [];
    for (const step of row.steps) {
      const [kind] = Object.keys(step).filter((k) => k !== 'within' && k !== 'over');
      const arg = step[kind];
      trail.push(`${kind} ${JSON.stringify(arg)}`);
      switch (kind) {
        case 'down':
        case 'up':
          x('xdotool', kind === 'down' ? 'keydown' : 'keyup', KEYS[arg]);
          break;
        case 'tap':
          x('xdotool', 'key', KEYS[arg]);
          break;
        case 'pause':
          await sleep(arg * 1000);
          break;
        case 'focus':
          if (arg === 'away') {
            // Beside the game, not over it: only the keyboard moves.
            const away = await otherWindow('quarnel-away', '200x60+0+520');
            others.push(away);
            await activate(away.id);
          } else {
            await activate(window);
          }
          break;
        case 'cover':
          if (arg === 'on') {
            others.push(await otherWindow('quarnel-cover', '800x600+0+0'));
          } else {
            const cover = others.find((o) => o.id === visible('^quarnel-cover$'));
            if (cover) cover.child.kill();
            await waitFor('the cover gone', 10, () => !visible('^quarnel-cover$'));
          }
          break;
        case 'see':
          await see(step, lookNow, start, trail);
          break;
        default:
          throw new Error(`a step this driver does not know: ${JSON.stringify(step)}`);
      }
    }
  } finally {
    for (const key of Object.values(KEYS)) {
      try {
        x('xdotool', 'keyup', key);
      } catch {}
    }
    for (const o of others) o.child.kill();
    game.kill();
    await waitFor('the game gone', 20, () => game.exitCode !== null || game.signalCode !== null);
    // Under Wine the program may outlive its starter: QUARNEL_SITUATION_AFTER
    // ends it. No game window may be left for the next row to find.
    if (process.env.QUARNEL_SITUATION_AFTER) {
      execFileSync('sh', ['-c', process.env.QUARNEL_SITUATION_AFTER], { stdio: 'ignore' });
    }
    await waitFor('the game window gone', 20, () => !visible('^Quarnel$'));
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

let failed = 0;
for (const row of TABLE.situations) {
  if (only.length && !only.includes(row.id)) continue;
  const says = row.runtimes[runtime];
  if (says === undefined) throw new Error(`${row.id}: the table says nothing for ${runtime}`);
  if (says !== 'yes') {
    if (!/^n\/a: \S/.test(says)) throw new Error(`${row.id}: "${says}" is neither yes nor n/a`);
    console.log(`n/a  ${row.id}: ${says.slice(5)}`);
    continue;
  }
  const began = Date.now();
  try {
    await playRow(row);
    console.log(`ok   ${row.id} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${row.id}: ${e.message}`);
  }
}
process.exit(failed ? 1 : 0);
