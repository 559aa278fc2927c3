// Chromium and Firefox through puppeteer-core: Debian's browsers, Firefox
// over WebDriver BiDi. Each tab of the situation drivers is a page of a
// fresh browser context (a profile of its own), 800x600 at scale 1; the
// focus goes away to a real second window or tab of the same browser.
import puppeteer from 'puppeteer-core';
import { CHROMIUM } from '../harness.mjs';
import { privateDisplay } from './display.mjs';

export const FIREFOX = process.env.QUARNEL_FIREFOX || '/usr/bin/firefox-esr';

function launchOptions(engine, display) {
  if (engine === 'firefox') {
    // Headless Firefox moves the focus between its windows and tabs as a
    // shown one does.
    return { browser: 'firefox', executablePath: FIREFOX, protocol: 'webDriverBiDi', headless: true };
  }
  // Headless Chromium gives every page the focus at once: a real focus
  // change needs its windows on a screen.
  const root_user = typeof process.getuid === 'function' && process.getuid() === 0;
  return {
    browser: 'chrome', executablePath: CHROMIUM, headless: false, env: { ...process.env, DISPLAY: display },
    // Puppeteer's own flags that keep a page in the background at full
    // pace: a player's browser has none of them.
    ignoreDefaultArgs: ['--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
                        '--disable-renderer-backgrounding'],
    args: [...(root_user ? ['--no-sandbox'] : []), '--disable-gpu', '--no-first-run', '--lang=en-US',
           '--autoplay-policy=no-user-gesture-required', '--window-size=900,760'],
  };
}

// The table's keys as puppeteer names them for both protocols.
const KEYS = { Space: ' ', Enter: 'Enter', KeyA: 'a' };

export async function openPuppeteer(engine) {
  const screen = engine === 'firefox' ? null : await privateDisplay();
  const browser = await puppeteer.launch(launchOptions(engine, screen?.display));
  return {
    close: async () => {
      await browser.close();
      await screen?.close();
    },
    async tab(url) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
      const log = [];
      page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
      page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
      await page.goto(url);
      let active = page, other = null;
      const fingers = new Map();
      const leave = async (type) => {
        other = await context.newPage(type === 'window' ? { type: 'window' } : {});
        await other.bringToFront();
        active = other;
      };
      const back = async () => {
        await page.bringToFront();
        active = page;
      };
      // A window of the whole screen over the game's, then closed.
      const cover = async (on) => {
        if (on) {
          other = await context.newPage({ type: 'window', windowBounds: { left: 0, top: 0, width: 1280, height: 1024 } });
          await other.bringToFront();
          active = other;
        } else {
          await other.close();
          other = null;
          await back();
        }
      };
      return {
        evaluate: (expression) => page.evaluate(expression),
        key: (type, code) => (type === 'down' ? active.keyboard.down(KEYS[code]) : active.keyboard.up(KEYS[code])),
        async finger(type, n, x, y) {
          if (type === 'down') fingers.set(n, await page.touchscreen.touchStart(x, y));
          else await fingers.get(n).end();
        },
        async mouse(type, x, y) {
          if (type === 'down') {
            await page.mouse.move(x, y);
            await page.mouse.down();
          } else {
            // Let go wherever the pointer is now: in the other window, a
            // point of its own.
            if (active === page) await page.mouse.up();
            else if (engine === 'firefox') {
              await active.mouse.move(20, 20);
              await active.mouse.up();
            } else {
              // Puppeteer's mouse of the other page never went down there:
              // the release as the browser's input.
              const cdp = await active.createCDPSession();
              await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: 20, y: 20, button: 'left', buttons: 0, clickCount: 1 });
              await cdp.detach();
            }
          }
        },
        focus: (where) => (where === 'away' ? leave('window') : back()),
        tab: (where) => (where === 'away' ? leave('tab') : back()),
        cover: (state) => cover(state === 'on'),
        screenshot: async () => Buffer.from(await page.screenshot({ type: 'png' })),
        reload: () => page.reload(),
        logged: async () => log,
        close: () => context.close(),
      };
    },
  };
}
