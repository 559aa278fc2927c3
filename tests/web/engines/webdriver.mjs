// WebKitGTK through plain W3C WebDriver: Debian's WebKitWebDriver and its
// MiniBrowser, on a private Xvfb, spoken to with fetch. Each tab of the
// situation drivers is a session of its own (a fresh profile); the focus
// goes away to a real second window of the session.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { sleep } from '../harness.mjs';
import { privateDisplay } from './display.mjs';

export const WEBKIT_DRIVER = process.env.QUARNEL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const MINIBROWSER = process.env.QUARNEL_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// The table's keys as WebDriver's key actions name them.
const KEYS = { Space: ' ', Enter: '\uE007', KeyA: 'a' };

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts the driver; resolves to { session(), close() }.
export async function openWebKit() {
  const screen = await privateDisplay();
  const port = await freePort();
  const child = spawn(WEBKIT_DRIVER, [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, DISPLAY: screen.display },
  });
  let err = '';
  child.stderr.on('data', (c) => { err = (err + c).slice(-4000); });
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  process.once('exit', stop);
  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body, signal) {
    const r = await fetch(base + path, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal,
    });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`WebDriver ${path}: ${j.value.error}: ${j.value.message}`);
    return j.value;
  }
  // The driver answers once it listens.
  const until = Date.now() + 20000;
  for (;;) {
    try {
      if ((await call('GET', '/status')).ready !== undefined) break;
    } catch (e) {
      if (Date.now() > until || child.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${err}`);
      await sleep(100);
    }
  }

  // A MiniBrowser that dies as it starts leaves the driver waiting for it
  // for ever: no answer to the session's request, and no browser process
  // left (about one start in 500 when many run at once). Such a start is
  // given up after a minute and made again, twice at most.
  async function newSession() {
    const capabilities = { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
    } };
    for (let attempt = 1; ; ++attempt) {
      try {
        return await call('POST', '/session', { capabilities }, AbortSignal.timeout(60000));
      } catch (e) {
        if (e.name !== 'TimeoutError' || attempt === 3) throw e;
        console.error(`WebKitWebDriver: no session after 60 s, starting another; its log:\n${err}`);
      }
    }
  }

  // A session with one window on `url`, driven as one tab of the page.
  async function tab(url) {
    const { sessionId } = await newSession();
    const at = (p) => `/session/${sessionId}${p}`;
    await call('POST', at('/window/rect'), { width: 800, height: 600 }).catch(() => {});
    await call('POST', at('/url'), { url });
    const game = await call('GET', at('/window'));
    let away = null;
    const act = (actions) => call('POST', at('/actions'), { actions });
    return {
      sessionId, call, at,
      // `expression` (a promise is awaited) in the game's page.
      // While the other window has the focus the script is sent from there
      // to the game's page over a BroadcastChannel: switching to the game's
      // window would give it the focus back.
      async evaluate(expression) {
        const r = await call('POST', at('/execute/async'), {
          script: `const done = arguments[arguments.length - 1];
            const source = arguments[0];
            if (!window.quarnelAway) {
              Promise.resolve().then(() => eval(source)).then((v) => done({ v }), (e) => done({ e: String(e) }));
            } else {
              const channel = new BroadcastChannel('quarnel-driver');
              const id = Math.random();
              channel.onmessage = (m) => { if (m.data.id === id) { channel.close(); done(m.data); } };
              channel.postMessage({ id, source });
            }`,
          args: [`(${expression})`],
        });
        if (r.e) throw new Error(`in the page: ${r.e}`);
        return r.v;
      },
      key: (type, code) => act([{ type: 'key', id: 'keys', actions: [{ type: type === 'down' ? 'keyDown' : 'keyUp', value: KEYS[code] }] }]),
      finger() { throw new Error('WebKitWebDriver takes no touch actions'); },
      mouse: (type, x, y) => act([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: type === 'down' ? [{ type: 'pointerMove', x, y }, { type: 'pointerDown', button: 0 }]
                                 : [{ type: 'pointerUp', button: 0 }] }]),
      async focus(where) {
        if (where === 'away') {
          // The game's page answers the other window's looks.
          await this.evaluate(`(() => {
            const channel = window.quarnelDriver ??= new BroadcastChannel('quarnel-driver');
            channel.onmessage = (m) => Promise.resolve().then(() => eval(m.data.source)).then(
              (v) => channel.postMessage({ id: m.data.id, v }), (e) => channel.postMessage({ id: m.data.id, e: String(e) }));
            return true;
          })()`);
          away = (await call('POST', at('/window/new'), { type: 'window' })).handle;
          await call('POST', at('/window'), { handle: away });
          // A page of the game's own origin, to reach the game's page.
          await call('POST', at('/url'), { url: new URL('quarnel-labels-LICENSE.txt', url).href });
          await call('POST', at('/execute/sync'), { script: 'window.quarnelAway = true; return true;', args: [] });
        } else {
          // The other window closed, as a player closes what they went to:
          // the game's window has the focus again.
          await call('DELETE', at('/window'));
          await call('POST', at('/window'), { handle: game });
          away = null;
        }
      },
      tab() { throw new Error('MiniBrowser has no tab that hides the game\'s'); },
      // A window of the whole screen over the game's, then closed.
      async cover(state) {
        await this.focus(state === 'on' ? 'away' : 'back');
        if (state === 'on') await call('POST', at('/window/rect'), { x: 0, y: 0, width: 1280, height: 1024 });
      },
      screenshot: async () => Buffer.from(await call('GET', at('/screenshot')), 'base64'),
      reload: () => call('POST', at('/refresh'), {}),
      logged() { return this.evaluate('window.quarnelConsole'); },
      close: () => call('DELETE', at('')).catch(() => {}),
    };
  }
  return {
    tab,
    close: async () => {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      stop();
      await ended;
      await screen.close();
    },
  };
}
