// What the page tests share about a player's hands and eyes: a stand-in
// pad for the page to find, and a label's text as pixels.

// A label's text in `rect` of screen `s`: the pixels that match none of
// `frames`, as "x,y" in reading order. The same text gives the same list
// whatever frame is behind it.
export function labelText(frames, s, rect) {
  const ink = [];
  for (let y = rect.y; y < rect.y + rect.h; ++y) {
    for (let x = rect.x; x < rect.x + rect.w; ++x) {
      const p = s.at(x, y);
      if (frames.every((f) => f.at(x, y) !== p)) ink.push(`${x},${y}`);
    }
  }
  return ink.join(' ');
}

// One standard pad, unplugged; window.pad.plug(on), window.pad.set(n, down)
// and window.pad.reads, the calls of getGamepads. Runs in the page (an
// init script, or evaluated once the page has loaded).
export function standInPad() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = {
    id: 'stand-in pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
    timestamp: 0, axes: [0, 0, 0, 0], buttons,
  };
  const state = window.pad = { reads: 0, plugged: false };
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true,
    value() {
      ++state.reads;
      return [state.plugged ? pad : null, null, null, null];
    },
  });
  state.plug = (on) => {
    state.plugged = on;
    pad.connected = on;
    const e = new Event(on ? 'gamepadconnected' : 'gamepaddisconnected');
    Object.defineProperty(e, 'gamepad', { value: pad });
    window.dispatchEvent(e);
  };
  state.set = (n, down) => {
    buttons[n] = { pressed: down, touched: down, value: down ? 1 : 0 };
    pad.timestamp = performance.now();
  };
}
