// The Gamepad API: the page reads the pads and hands each one's buttons
// held to the game, which turns their changes into keys as on the desktop.
// The browser tells of a pad only when it comes or goes, so the pads are
// read once a frame while one is connected (a frame is well under the
// game's 55 ms tick: a press as long as a tick is always seen) and not at
// all while none is.

(function () {
  'use strict';
  if (typeof navigator === 'undefined' || typeof navigator.getGamepads !== 'function') return;

  // The standard mapping's button numbers, in the game's order: south,
  // east, west, north, the left and right shoulders, start.
  var BUTTONS = [0, 1, 2, 3, 4, 5, 9];
  var handed = Object.create(null);  // pad index -> the buttons last handed over
  var frame = 0;
  var connected = false;  // a pad came and has not been found gone

  function pads() {
    try { return navigator.getGamepads() || []; } catch (e) { return []; }
  }

  function held(pad) {
    var bits = 0;
    for (var i = 0; i < BUTTONS.length; ++i) {
      var b = pad.buttons[BUTTONS[i]];
      if (b && (b.pressed || b.value > 0.5)) bits |= 1 << i;
    }
    return bits;
  }

  function hand(index, bits) {
    if ((handed[index] || 0) === bits) return;
    var f = Module['_quarnel_pad'];
    if (typeof f !== 'function') return;  // not started yet: the next frame tells again
    handed[index] = bits;
    f(index, bits);
  }

  function read() {
    frame = 0;
    var list = pads(), seen = Object.create(null), any = false;
    for (var i = 0; i < list.length; ++i) {
      var pad = list[i];
      if (!pad || pad.connected === false) continue;
      any = seen[pad.index] = true;
      hand(pad.index, held(pad));
    }
    // A pad gone lets go of what it held.
    Object.keys(handed).forEach(function (index) {
      if (!seen[index]) {
        hand(index, 0);
        delete handed[index];
      }
    });
    connected = any;
    if (any && !QuarnelPage.away) frame = requestAnimationFrame(read);
  }

  function start() { if (connected && !frame && !QuarnelPage.away) frame = requestAnimationFrame(read); }

  window.addEventListener('gamepadconnected', function () {
    connected = true;
    start();
  });
  window.addEventListener('gamepaddisconnected', function () { if (!frame) read(); });
  // Away from the page (another window or tab in front) the pads are not
  // read, as the keys do not come: whatever was held is let go, and the
  // reading starts again when the player is back.
  QuarnelPage.onAway(function () {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    Object.keys(handed).forEach(function (index) { hand(index, 0); });
  }, start);
})();
