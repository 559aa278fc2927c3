// The page before the game's main() runs. A page cannot read a file while
// the game waits for it, so everything the game reads is made ready first:
// the pictures decoded, the labels' font loaded, and the high-score file
// brought in from the browser's storage (the cues follow the first frame).
// main() starts once all of it has settled; whatever failed is reported by
// the game itself when it asks for it, as the desktop reports a missing
// file.

var QuarnelPage = (function () {
  'use strict';

  // The player's language: the first of the browser's, as for the game's
  // own messages (emscripten hands the game the same as LANG). The texts
  // come from po/*.po through the build (QUARNEL_TEXTS); English is the
  // texts themselves.
  var LANGUAGE = String((navigator.languages && navigator.languages[0]) || navigator.language || '')
    .toLowerCase().split(/[-_.@]/)[0];
  var TEXTS = (typeof QUARNEL_TEXTS === 'object' && QUARNEL_TEXTS[LANGUAGE]) || null;
  // `english` in the player's language, each {name} replaced by values[name].
  function pageText(english, values) {
    var text = (TEXTS && TEXTS[english]) || english;
    return text.replace(/\{([^{}]*)\}/g, function (whole, name) {
      return values && Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole;
    });
  }
  var ERROR_TITLE = pageText('Quarnel: error');
  var FONT_FAMILY = 'QuarnelLabel';
  var FONT_FILE = 'quarnel-labels.woff2';
  var PICTURES = ['neko1.jpg', 'neko2.jpg', 'back.jpg'];
  var CUES = ['pi.wav', 'petan.wav', 'kone.wav', 'shippai.wav'];
  // The working directory of the game, kept in IndexedDB.
  var HOME = '/quarnel';
  var HISCORE_FILE = 'saitoku.dat';
  // A cue cut off by the next fades out over this long rather than clicking.
  var FADE_S = 0.0025;
  // A running audio context costs the page CPU even when silent, but a
  // resting one can take a browser over a second to wake (Firefox), and the
  // cues asked meanwhile are lost. So it runs while any timer of the game
  // does (a round or its count), and rests only once the end screen has
  // been quiet for this long; the next gesture wakes it before its cue.
  var AUDIO_REST_MS = 8000;

  var page = {
    root: document.getElementById('quarnel'),
    canvas: null,
    ctx: null,
    font: '',
    fontProblem: null,
    pictures: Object.create(null),  // file -> {width, height, data} or {error}
    sounds: Object.create(null),    // file -> AudioBuffer
    audio: null,                    // made at the first gesture
    gestured: false,
    playing: null,
    errorTitle: ERROR_TITLE,
    pageText: pageText,
    stage: null,                    // an ImageData over the wasm memory
    stagePtr: 0,
    advances: Object.create(null),  // font px + character -> whole-pixel advance
  };

  // The page's own words in the player's language: each element marked
  // data-text holds its English text, one marked data-text-label its
  // aria-label's.
  if (TEXTS) {
    document.documentElement.lang = LANGUAGE;
    document.querySelectorAll('[data-text]').forEach(function (e) {
      e.textContent = pageText(e.textContent.replace(/\s+/g, ' ').trim());
    });
    document.querySelectorAll('[data-text-label]').forEach(function (e) {
      e.setAttribute('aria-label', pageText(e.getAttribute('aria-label')));
    });
  }

  function message(e) { return (e && e.message) || String(e); }
  // Why something failed, in the player's language: the page's own words,
  // or the browser's, which are English, only on an English page.
  function reason(e) {
    if (e && e.ours) return e.message;
    return TEXTS ? pageText('the browser could not read it') : message(e);
  }
  function ours(text) {
    var e = new Error(text);
    e.ours = true;
    return e;
  }

  // The page may have asked for it already (index.html, for the pictures).
  function fetchOk(file) {
    var early = window.QuarnelEarly && window.QuarnelEarly[file];
    if (early) delete window.QuarnelEarly[file];
    return (early || fetch(file)).then(function (response) {
      if (!response.ok) {
        throw ours('HTTP ' + response.status + (TEXTS ? '' : ' ' + response.statusText));
      }
      return response;
    });
  }

  // The browser's own decode, without colour management or premultiplying,
  // so the pixels are what the JPEG holds, as the desktop decodes them.
  function decodePicture(file) {
    return fetchOk(file)
      .then(function (response) { return response.blob(); })
      .then(function (blob) {
        return createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' })
          .catch(function () { throw ours(pageText('not a picture the browser can decode')); });
      })
      .then(function (bitmap) {
        var canvas = typeof OffscreenCanvas !== 'undefined'
          ? new OffscreenCanvas(bitmap.width, bitmap.height)
          : Object.assign(document.createElement('canvas'), { width: bitmap.width, height: bitmap.height });
        var ctx = canvas.getContext('2d', { willReadFrequently: true });
        ctx.drawImage(bitmap, 0, 0);
        var data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
        page.pictures[file] = { width: bitmap.width, height: bitmap.height, data: data };
        if (bitmap.close) bitmap.close();
      })
      .catch(function (e) { page.pictures[file] = { error: reason(e) }; });
  }

  // Decoded offline: an audio context made before the player's first
  // gesture would start suspended, and the browser says so in the console.
  var decoder = null;
  function decodeCue(file) {
    if (!decoder) return Promise.resolve();
    return fetchOk(file)
      .then(function (response) { return response.arrayBuffer(); })
      .then(function (bytes) {
        return new Promise(function (resolve, reject) {
          decoder.decodeAudioData(bytes, resolve, reject);
        });
      })
      .then(function (buffer) { page.sounds[file] = buffer; })
      .catch(function (e) { console.warn('quarnel: ' + file + ': no sound: ' + message(e)); });
  }

  function loadFont() {
    if (typeof FontFace === 'undefined') {
      page.fontProblem = pageText('this browser cannot load the labels\' font');
      return Promise.resolve();
    }
    var face = new FontFace(FONT_FAMILY, 'url(' + FONT_FILE + ')');
    return face.load()
      .then(function (loaded) { document.fonts.add(loaded); })
      .catch(function (e) {
        page.fontProblem = pageText('{file}: cannot load the labels\' font: {why}',
                                    { file: FONT_FILE, why: reason(e) });
      });
  }

  // The game replaces its file by writing a new one, fsync()ing it and
  // renaming it over the old one. The fsync is where it asks for the file to
  // be kept, so that is where it goes to IndexedDB: once the handler that
  // saved has finished, when the rename is done too.
  var storing = false, storeAgain = false;
  function store() {
    if (storing) { storeAgain = true; return; }
    storing = true;
    FS.syncfs(false, function (err) {
      storing = false;
      if (err) console.error('quarnel: cannot keep the high-score file in the browser: ' + message(err));
      if (storeAgain) { storeAgain = false; store(); }
    });
  }

  // The whole number a high-score file starts with, or null.
  function bestIn(bytes) {
    var m = bytes ? /^\s*\+?(\d+)/.exec(new TextDecoder().decode(bytes)) : null;
    return m ? Number(m[1]) : null;
  }

  // Another tab may have kept a higher best since this one read it: the
  // kept number is read and replaced in one transaction, and only when the
  // new one beats it, so the higher best stays whichever tab saves last.
  // This tab's copy then holds what is kept, as the file on a desktop would.
  var HISCORE_PATH = HOME + '/' + HISCORE_FILE;
  var bestChannel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel('quarnel-best') : null;
  function keepBest() {
    var mine;
    try { mine = FS.readFile(HISCORE_PATH); } catch (e) { store(); return; }
    var stat = FS.stat(HISCORE_PATH);
    var open = indexedDB.open(HOME);
    open.onerror = function () { store(); };
    open.onsuccess = function () {
      var db = open.result;
      if (!db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)) { db.close(); store(); return; }
      var tx = db.transaction(IDBFS.DB_STORE_NAME, 'readwrite');
      var files = tx.objectStore(IDBFS.DB_STORE_NAME);
      var kept = null;
      files.get(HISCORE_PATH).onsuccess = function (e) {
        var entry = e.target.result;
        var was = entry ? bestIn(entry.contents) : null;
        var now = bestIn(mine);
        if (was === null || now === null || now > was) {
          files.put({ timestamp: stat.mtime, mode: stat.mode, contents: mine }, HISCORE_PATH);
        } else {
          kept = entry.contents;
        }
      };
      tx.oncomplete = function () {
        db.close();
        if (kept) FS.writeFile(HISCORE_PATH, kept);
        else if (bestChannel) bestChannel.postMessage('saved');
      };
      tx.onerror = function () {
        db.close();
        console.error('quarnel: cannot keep the high-score file in the browser: ' + message(tx.error));
      };
    };
  }
  // Another tab kept a new best: this tab's file says so too (the shown
  // best changes at the next Enter, as on a desktop).
  if (bestChannel) {
    bestChannel.onmessage = function () {
      var open = indexedDB.open(HOME);
      open.onsuccess = function () {
        var db = open.result;
        if (!db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)) { db.close(); return; }
        var get = db.transaction(IDBFS.DB_STORE_NAME, 'readonly').objectStore(IDBFS.DB_STORE_NAME)
          .get(HISCORE_PATH);
        get.onsuccess = function () {
          db.close();
          if (get.result && get.result.contents) FS.writeFile(HISCORE_PATH, get.result.contents);
        };
      };
    };
  }
  var keepQueued = false;
  function keepSoon() {
    if (keepQueued) return;
    keepQueued = true;
    Promise.resolve().then(function () { keepQueued = false; keepBest(); });
  }
  function keepOnFsync(mount) {
    var ops = MEMFS.ops_table && MEMFS.ops_table.file && MEMFS.ops_table.file.stream;
    if (!ops) throw new Error('cannot watch the file system');
    var fsync = ops.fsync;
    ops.fsync = function (stream) {
      if (stream.node && stream.node.mount === mount) keepSoon();
      return fsync ? fsync.apply(this, arguments) : 0;
    };
  }

  function exists(path) {
    try { FS.stat(path); return true; } catch (e) { return false; }
  }

  // The working directory in IndexedDB, with a high-score file of 0 put
  // there the first time, as the desktop's start script does. Where the
  // browser keeps nothing for the page (storage turned off, some frames),
  // the directory lives in memory.
  function withoutStorage(why) {
    console.warn('quarnel: the browser keeps no files for this page; the best score lasts ' +
                 'until it closes (' + why + ')');
  }
  function openHome() {
    return new Promise(function (resolve) {
      FS.mkdir(HOME);
      var first = function (err) {
        if (!exists(HOME + '/' + HISCORE_FILE)) {
          FS.writeFile(HOME + '/' + HISCORE_FILE, '0\n');
          if (!err) store();
        }
        resolve();
      };
      var probe;
      try { probe = indexedDB.open(HOME); } catch (e) { probe = null; }
      if (!probe) {
        withoutStorage('no IndexedDB');
        FS.chdir(HOME);
        first(true);
        return;
      }
      probe.onerror = function (e) {
        e.preventDefault();
        withoutStorage(message(probe.error));
        FS.chdir(HOME);
        first(true);
      };
      probe.onsuccess = function () {
        probe.result.close();
        var mount = FS.mount(IDBFS, {}, HOME);
        FS.chdir(HOME);
        keepOnFsync(mount.mount || mount);
        FS.syncfs(true, function (err) {
          if (err) withoutStorage(message(err));
          first(err);
        });
      };
    });
  }

  var AudioContextClass = window.AudioContext || window.webkitAudioContext;
  var OfflineClass = window.OfflineAudioContext || window.webkitOfflineAudioContext;
  if (AudioContextClass && OfflineClass) {
    try { decoder = new OfflineClass(1, 1, 44100); } catch (e) { decoder = null; }
  }
  // The cues wait for the first frame (page.showGame): until the player's
  // first gesture none can sound, and on a slow line their bytes would only
  // hold the pictures back.
  var assets = Promise.all([loadFont()].concat(PICTURES.map(decodePicture)));

  Module['preRun'] = (Module['preRun'] || []).concat([function () {
    addRunDependency('quarnel-assets');
    assets.then(function () { removeRunDependency('quarnel-assets'); });
    addRunDependency('quarnel-home');
    openHome().then(function () { removeRunDependency('quarnel-home'); }, function (e) {
      page.showError(ERROR_TITLE, pageText('{file}: cannot open the browser\'s storage: {why}',
                                           { file: HISCORE_FILE, why: reason(e) }));
    });
  }]);
  Module['printErr'] = function (text) { console.error(text); };
  Module['onAbort'] = function (what) {
    page.showError(ERROR_TITLE, pageText('the game stopped: {why}', { why: reason(what) }));
  };

  page.colour = function (rgb) { return '#' + (0x1000000 + rgb).toString(16).slice(1); };

  // The labels' face is bold on the desktop through extra copies of each
  // glyph one pixel further right each, one copy per tenth of the em, each
  // glyph on a whole pixel. Drawn the same way here (the canvas's own bold
  // is a thinner outline, visibly lighter) the labels get the desktop's
  // weight, width and place.
  page.labels = {
    overstrike: function (px) { return Math.floor(px / 10); },
    // The desktop's hinting sets the glyphs of these sizes a pixel lower.
    drop: function (px) { return px === 27 ? 0 : 1; },
    use: function (ctx, px) {
      var font = px + 'px ' + FONT_FAMILY;
      if (page.font !== font) {
        ctx.font = font;
        ctx.textBaseline = 'top';
        page.font = font;
      }
    },
    advance: function (ctx, px, ch) {
      var key = px + ':' + ch;
      var a = page.advances[key];
      if (a === undefined) a = page.advances[key] = Math.round(ctx.measureText(ch).width);
      return a;
    },
  };

  // The audio context comes with the player's first gesture, when the
  // browser lets it run; until then no cue starts.
  var resting = null, timersRun = false;
  page.wakeAudio = function () {
    if (resting !== null) { clearTimeout(resting); resting = null; }
    if (!page.gestured || !decoder) return;
    if (!page.audio) {
      try { page.audio = new AudioContextClass(); } catch (e) { decoder = null; return; }
    }
    if (page.audio.state === 'suspended') page.audio.resume().catch(function () {});
  };
  function gesture() {
    page.gestured = true;
    page.wakeAudio();
  }
  ['pointerdown', 'touchend', 'keydown', 'click'].forEach(function (type) {
    window.addEventListener(type, gesture, { capture: true, passive: true });
  });
  function restAudioSoon() {
    if (resting !== null) clearTimeout(resting);
    resting = setTimeout(function () {
      resting = null;
      if (!page.playing && !timersRun && page.audio.state === 'running') page.audio.suspend().catch(function () {});
    }, AUDIO_REST_MS);
  }
  // Whether a timer of the game runs, as the game arms its timer: the
  // context is woken when one starts and may rest once none does.
  function timersRunning(on) {
    if (on === timersRun) return;
    timersRun = on;
    if (!page.audio) return;
    if (on) page.wakeAudio();
    else if (!page.playing) restAudioSoon();
  }

  // Starts a cue and cuts off the one still sounding with a short fade.
  page.play = function (file) {
    var buffer = page.sounds[file];
    page.wakeAudio();
    var audio = page.audio;
    if (!audio || !buffer) return;
    try {
      var now = audio.currentTime;
      var old = page.playing;
      if (old) {
        old.gain.gain.cancelScheduledValues(now);
        old.gain.gain.setValueAtTime(1, now);
        old.gain.gain.linearRampToValueAtTime(0, now + FADE_S);
        old.source.stop(now + FADE_S);
      }
      var source = audio.createBufferSource();
      source.buffer = buffer;
      var gain = audio.createGain();
      source.connect(gain);
      gain.connect(audio.destination);
      var playing = page.playing = { source: source, gain: gain };
      source.onended = function () {
        source.disconnect();
        gain.disconnect();
        if (page.playing !== playing) return;
        page.playing = null;
        if (!timersRun) restAudioSoon();
      };
      source.start(now);
    } catch (e) {
      // Sound failures are silent, as on the desktop.
    }
  };


  // --- The game's size and place -------------------------------------------
  // The game draws its 1x pixels on a canvas of its own (page.game); the
  // canvas on the page holds one pixel per device pixel, and each frame is
  // copied onto it enlarged. A whole number k of device pixels per game
  // pixel keeps every game pixel a k x k block of one colour; it is taken
  // when it fills most of the room (SHARP_SHARE of the largest size that
  // fits), else the game takes that largest size: enlarged by a whole number
  // nearest neighbour and smoothed the rest of the way, so no edge blurs
  // over more than a device pixel. The address's ?scale=N is taken when it
  // fits.
  // The panel (help and buttons) sits beside the game in a landscape
  // viewport when the game keeps its own size there or loses little by it,
  // else below on the same terms, else its buttons sit small over the
  // game's lower right corner.
  var GAP = 8;
  var SHARP_SHARE = 0.85;
  // A panel that takes less from the game than this is worth its room.
  var PANEL_SHARE = 0.9;
  var layout = { requested: 0, told: false, width: 0, height: 0, scale: 1, whole: true, form: '',
                 device: { width: 0, height: 0 } };
  // The game's size in the page before the game says it: the canvas's own.
  (function () {
    var canvas = page.root && page.root.querySelector('canvas');
    if (canvas) {
      layout.width = canvas.width;
      layout.height = canvas.height;
    }
  })();
  // The address's ?scale= as written, or null.
  page.addressScale = function () {
    try { return new URLSearchParams(location.search).get('scale'); } catch (e) { return null; }
  };
  // The largest number of device pixels per game pixel that fits w x h CSS px.
  function largest(w, h, dpr) {
    return Math.max(0, Math.min(w * dpr / layout.width, h * dpr / layout.height));
  }
  function chooseScale(most) {
    var n = layout.requested;
    if (n && n <= most + 1e-6) return n;
    var k = Math.floor(most + 1e-6);
    return k >= 1 && k >= SHARP_SHARE * most ? k : most;
  }
  // A CSS length that falls on a whole device pixel.
  function onPixel(css, dpr) { return Math.round(css * dpr) / dpr; }
  function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }

  // The panel's room in each arrangement, measured in it.
  function panelRoom(side, form) {
    side.className = form;
    // Its width is its content's only with room to the right of it.
    side.style.left = '0px';
    return { w: side.offsetWidth + GAP, h: side.offsetHeight + GAP };
  }
  function arrange(vw, vh, dpr, side) {
    var all = largest(vw, vh, dpr);
    if (side && !fullscreenElement()) {
      var beside = panelRoom(side, 'beside');
      var room = { form: 'beside', w: vw - beside.w, h: vh };
      var most = largest(room.w, room.h, dpr);
      if (vw > vh && (most >= dpr - 1e-6 || most >= PANEL_SHARE * all)) return { room: room, most: most };
      var below = panelRoom(side, 'below');
      room = { form: 'below', w: vw, h: vh - below.h };
      most = largest(room.w, room.h, dpr);
      if (most >= dpr - 1e-6 || most >= PANEL_SHARE * all) return { room: room, most: most };
    }
    if (side) panelRoom(side, 'compact');
    return { room: { form: 'compact', w: vw, h: vh }, most: all };
  }

  page.layout = function () {
    var root = page.root, side = document.getElementById('quarnel-side');
    if (!root || !layout.width) return;
    var dpr = window.devicePixelRatio || 1;
    var vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    var a = arrange(vw, vh, dpr, side), room = a.room;
    var s = chooseScale(a.most);
    layout.scale = s;
    layout.whole = s === Math.floor(s);
    layout.form = room.form;
    // The box in whole device pixels; the backing store follows it.
    var dw = layout.whole ? layout.width * s : Math.max(1, Math.floor(layout.width * s + 1e-6));
    var dh = layout.whole ? layout.height * s : Math.max(1, Math.floor(layout.height * s + 1e-6));
    var w = dw / dpr, h = dh / dpr;
    var left = onPixel((room.w - w) / 2, dpr), top = onPixel(Math.max(0, (room.h - h) / 2), dpr);
    root.style.width = w + 'px';
    root.style.height = h + 'px';
    root.style.left = left + 'px';
    root.style.top = top + 'px';
    root.dataset.scale = String(layout.whole ? s : Math.round(s * 1000) / 1000);
    root.dataset.layout = room.form;
    if (side) {
      if (room.form === 'beside') {
        side.style.left = (left + w + GAP) + 'px';
        side.style.top = top + 'px';
      } else if (room.form === 'below') {
        side.style.left = Math.max(0, (vw - side.offsetWidth) / 2) + 'px';
        side.style.top = (top + h + GAP) + 'px';
      } else {
        side.style.left = Math.max(0, left + w - side.offsetWidth) + 'px';
        side.style.top = Math.max(0, top + h - side.offsetHeight) + 'px';
      }
      // With ?scale= in the address the game's answer may move it: it shows
      // once the game has said.
      if (layout.told || page.addressScale() === null) side.style.visibility = 'visible';
    }
    layout.device = { width: dw, height: dh };
    sizeBacking(dw, dh);
  };

  // The canvas on the page: as many pixels as the device pixels it covers,
  // as the browser reports them where it can.
  function sizeBacking(width, height) {
    var canvas = page.root && page.root.querySelector('canvas');
    if (!canvas) return;
    if (canvas.width === width && canvas.height === height) return;
    canvas.width = width;
    canvas.height = height;
    present();  // a new size clears it
  }
  if (page.root && typeof ResizeObserver !== 'undefined') {
    try {
      new ResizeObserver(function (entries) {
        var e = entries[entries.length - 1], box = e.devicePixelContentBoxSize;
        // A report from before a change of ratio is passed over: the
        // browser's count differs from the rounded one by a pixel at most.
        if (box && box[0] && Math.abs(box[0].inlineSize - layout.device.width) <= 1 &&
            Math.abs(box[0].blockSize - layout.device.height) <= 1) {
          sizeBacking(box[0].inlineSize, box[0].blockSize);
        }
      }).observe(page.root.querySelector('canvas'), { box: 'device-pixel-content-box' });
    } catch (e) {
      // No device-pixel box here: the rounded CSS size stands.
    }
  }

  // Copies the game's frame onto the page's canvas at the chosen scale, or
  // only `part` of it (what a frame changed, in game pixels): the same
  // drawing, kept to the device pixels the part touches, and at a
  // fractional scale to those its smoothed edge reaches too.
  var middle = null;  // the whole-number enlargement, for a fractional scale
  var middleK = 0;    // the enlargement the middle canvas holds in full
  var view = null;
  // The smoothing's reach around a part, in device pixels.
  var SMOOTH_REACH = 2;
  function onto(ctx, box, draw) {
    if (!box) { draw(); return; }
    ctx.save();
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.w, box.h);
    ctx.clip();
    draw();
    ctx.restore();
  }
  // `part` on a canvas `k` times the game's size, grown by `reach` pixels,
  // in whole pixels; null for all of it.
  function scaled(part, kx, ky, reach, width, height) {
    if (!part) return null;
    var x0 = Math.max(0, Math.floor(part.x * kx) - reach), y0 = Math.max(0, Math.floor(part.y * ky) - reach);
    var x1 = Math.min(width, Math.ceil((part.x + part.w) * kx) + reach);
    var y1 = Math.min(height, Math.ceil((part.y + part.h) * ky) + reach);
    return { x: x0, y: y0, w: Math.max(0, x1 - x0), h: Math.max(0, y1 - y0) };
  }
  // A strike puts a frame up and takes it down again, and the stage has
  // only four: a part that comes back with the same pixels around it gets
  // its enlargement back in one plain copy instead of two scaled draws. The
  // parts shown last are remembered (most recent first); one that comes
  // back keeps its enlargement, so a clock's figures, each shown once, are
  // never copied to be kept. What is kept holds at most KEPT_SHARE of the
  // page's canvas in pixels.
  var KEPT_SHARE = 1.5, REMEMBERED = 8;
  var remembered = [];  // { part, pixels, back: shown again, kept: a canvas or null }
  var rememberedFor = '';  // the canvas size and scale the kept were made at
  var stale = null;  // game pixels the middle canvas has not caught up with
  function union(a, b) {
    if (!a) return b;
    var x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return { x: x, y: y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
  }
  function samePixels(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }
  // The game pixels a part's enlargement depends on: the part and the game
  // pixel around it that the smoothing reaches into.
  function pixelsFor(part, game) {
    var g = scaled(part, 1, 1, 1, game.width, game.height);
    return new Uint32Array(page.ctx.getImageData(g.x, g.y, g.w, g.h).data.buffer);
  }
  // The part as remembered, moved to the front; a new one is put there.
  function recall(part, pixels) {
    var found = null;
    for (var i = 0; i < remembered.length && !found; ++i) {
      var r = remembered[i];
      if (r.part.x !== part.x || r.part.y !== part.y || r.part.w !== part.w || r.part.h !== part.h ||
          !samePixels(r.pixels, pixels)) continue;
      found = remembered.splice(i, 1)[0];
    }
    if (found) found.back = true;
    else found = { part: part, pixels: pixels, kept: null, back: false };
    remembered.unshift(found);
    if (remembered.length > REMEMBERED) remembered.length = REMEMBERED;
    return found;
  }
  // Keeps what `box` of the page's canvas now shows for a part that came back.
  function keep(r, box, canvas) {
    var copy = document.createElement('canvas');
    copy.width = box.w;
    copy.height = box.h;
    var c = copy.getContext('2d', { alpha: false });
    if (!c) return;
    c.drawImage(canvas, box.x, box.y, box.w, box.h, 0, 0, box.w, box.h);
    r.kept = copy;
    var room = KEPT_SHARE * canvas.width * canvas.height;
    for (var i = 0; i < remembered.length; ++i) {
      var k = remembered[i].kept;
      if (!k) continue;
      if (k.width * k.height <= room) room -= k.width * k.height;
      else remembered[i].kept = null;
    }
  }
  function present(part) {
    var game = page.game, canvas = page.root && page.root.querySelector('canvas');
    if (!game || !canvas) return;
    // Desynchronized: a change goes to the screen without a frame of the
    // page's compositor, which costs the page more than the copy itself.
    if (!view || view.canvas !== canvas) view = canvas.getContext('2d', { alpha: false, desynchronized: true });
    if (!view) return;
    var s = layout.scale, from = game;
    if (part && (part.w <= 0 || part.h <= 0)) return;
    if (layout.whole) {
      middleK = 0;  // left behind from here on
      remembered = [];
      view.imageSmoothingEnabled = false;
      onto(view, scaled(part, s, s, 0, canvas.width, canvas.height), function () {
        view.drawImage(game, 0, 0, game.width * s, game.height * s);
      });
      return;
    }
    var box = s < 1 ? null : scaled(part, canvas.width / game.width, canvas.height / game.height,
                                    SMOOTH_REACH, canvas.width, canvas.height);
    var seen = null;
    if (box) {
      var sizes = canvas.width + 'x' + canvas.height + '@' + s;
      if (rememberedFor !== sizes) { remembered = []; rememberedFor = sizes; }
      seen = recall(part, pixelsFor(part, game));
      if (seen.kept) {
        view.drawImage(seen.kept, box.x, box.y);
        stale = union(stale, part);  // the middle canvas catches up when next used
        return;
      }
    }
    // Nearest neighbour to the next whole number, then smoothed down: a
    // blend never spans more than one device pixel at an edge (smoothing
    // the rest of the way up would spread it over up to two).
    var k = Math.ceil(s);
    if (k >= 2) {
      if (!middle) middle = document.createElement('canvas');
      if (middle.width !== game.width * k || middle.height !== game.height * k) {
        middle.width = game.width * k;
        middle.height = game.height * k;
        middleK = 0;
      }
      var m = middle.getContext('2d', { alpha: false });
      m.imageSmoothingEnabled = false;
      var behindThere = part && stale ? union(stale, part) : part;
      onto(m, middleK === k ? scaled(behindThere, k, k, 0, middle.width, middle.height) : null, function () {
        m.drawImage(game, 0, 0, middle.width, middle.height);
      });
      middleK = k;
      stale = null;
      from = middle;
    }
    view.imageSmoothingEnabled = true;
    // Shrinking by less than half: a blend of neighbours; by more (the 1x
    // game on a small screen), the browser's best, which reaches further:
    // all of it then.
    view.imageSmoothingQuality = s < 1 ? 'high' : 'low';
    onto(view, box, function () { view.drawImage(from, 0, 0, canvas.width, canvas.height); });
    if (seen && seen.back) keep(seen, box, canvas);
  }
  // The game says once at the end of each frame what it changed; that goes
  // onto the page at once, in one copy, and the browser shows it at its
  // next frame. Nothing changed, nothing is copied; in a hidden tab nothing
  // is either, until it shows again, all at once.
  var behind = false;
  page.show = function (x, y, w, h) {
    if (document.hidden) behind = true;
    else present({ x: x, y: y, w: w, h: h });
  };
  document.addEventListener('visibilitychange', function () {
    if (document.hidden || !behind) return;
    behind = false;
    present();
  });

  page.setScale = function (width, height, requested) {
    layout.width = width;
    layout.height = height;
    layout.requested = requested;
    layout.told = true;
    page.layout();
  };
  page.layout();
  window.addEventListener('resize', function () { page.layout(); });
  if (window.screen && screen.orientation) {
    screen.orientation.addEventListener('change', function () { page.layout(); });
  }
  // A zoom changes the device pixel ratio, which only a media query tells.
  (function watchRatio() {
    if (!window.matchMedia) return;
    var query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', function once() {
      query.removeEventListener('change', once);
      page.layout();
      watchRatio();
    });
  })();

  // --- Fullscreen -----------------------------------------------------------
  // The page's button asks for the whole screen and gives it back; the game
  // then takes all of it, its buttons over its corner.
  (function watchFullscreen() {
    var button = document.getElementById('quarnel-fullscreen');
    if (!button) return;
    var el = document.documentElement;
    var enter = el.requestFullscreen || el.webkitRequestFullscreen;
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    if (!enter || !(document.fullscreenEnabled || document.webkitFullscreenEnabled)) {
      button.hidden = true;
      page.layout();
      return;
    }
    var ENTER = pageText('Fullscreen'), LEAVE = pageText('Leave fullscreen');
    function update() {
      button.textContent = fullscreenElement() ? LEAVE : ENTER;
      button.setAttribute('aria-pressed', fullscreenElement() ? 'true' : 'false');
      page.layout();
    }
    // Left focused, the button would take the game's Space and Enter.
    button.addEventListener('keydown', function (e) { if (e.key === 'Enter' || e.key === ' ') e.preventDefault(); });
    button.addEventListener('click', function () {
      button.blur();
      var asked = fullscreenElement() ? leave.call(document) : enter.call(el);
      if (asked && asked.catch) {
        asked.catch(function (e) { console.warn('quarnel: no fullscreen: ' + message(e)); });
      }
    });
    document.addEventListener('fullscreenchange', update);
    document.addEventListener('webkitfullscreenchange', update);
    update();
  })();

  // --- The help line --------------------------------------------------------
  // On a device whose only input is touch the help speaks of touching.
  (function touchHelp() {
    var help = document.getElementById('quarnel-help');
    if (!help || !window.matchMedia) return;
    var touchOnly = matchMedia('(any-pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches &&
                    !matchMedia('(any-hover: hover)').matches;
    if (!touchOnly) return;
    help.textContent = pageText('Touch and hold the game to knead between the strikes. The button starts again.');
    page.layout();
  })();


  // --- Touch, the mouse and the button ------------------------------------
  // A finger or the primary button held on the game is Space held; the
  // button is Enter. The game's handlers are the wasm's exports.
  function call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    var f = Module['_' + name];
    if (typeof f === 'function') f.apply(null, args);
  }
  // The pointers held on the game: Space stays held while any is down, and
  // the last one lifted (or slid off the game) is its release. Each new one
  // is a press, as a touch is after another key's release took the paws out.
  var holding = new Set();
  function release(e) {
    if (!holding.delete(e.pointerId)) return;
    if (holding.size > 0) return;  // another finger still kneads
    call('quarnel_hold', 0);
  }
  function releaseAll() {
    if (holding.size === 0) return;
    holding.forEach(function (id) {
      try { page.root.releasePointerCapture(id); } catch (err) { /* not captured */ }
    });
    holding.clear();
    call('quarnel_hold', 0);
  }
  function watchPointer() {
    var root = page.root;
    root.addEventListener('pointerdown', function (e) {
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      e.preventDefault();
      if (holding.has(e.pointerId)) return;
      holding.add(e.pointerId);
      try { root.setPointerCapture(e.pointerId); } catch (err) { /* hold without capture */ }
      call('quarnel_hold', 1);
    });
    // Lifted or taken by the browser, wherever the page sees it; captured
    // by another element, or its capture lost: let go.
    ['pointerup', 'pointercancel'].forEach(function (type) {
      window.addEventListener(type, release, true);
    });
    root.addEventListener('lostpointercapture', release);
    window.addEventListener('gotpointercapture', function (e) { if (e.target !== root) release(e); }, true);
    // Leaving the game lifts the finger, captured or not.
    root.addEventListener('pointermove', function (e) {
      if (!holding.has(e.pointerId)) return;
      var r = root.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom) release(e);
    });
    root.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    var button = document.getElementById('quarnel-restart');
    if (button) {
      button.addEventListener('click', function () { call('quarnel_restart'); });
      button.addEventListener('contextmenu', function (e) { e.preventDefault(); });
      // Enter on the focused button is the game's Enter already.
      button.addEventListener('keydown', function (e) { if (e.key === 'Enter') e.preventDefault(); });
    }
  }

  // --- The timer ------------------------------------------------------------
  // A shown page's ticks come from its own timers: a dedicated worker's cost
  // the page more CPU than the round's own work. A hidden page's timers are
  // slowed to one a second or less and a worker's are not, so while hidden
  // the ticks come from one, and the tick armed when the page hides or shows
  // again moves across with the time it has left.
  var ticker = null, armed = 0, due = 0, tickerFailed = false, local = 0;
  var TICKER_SOURCE =
    'var t = 0; onmessage = function (e) { clearTimeout(t); if (e.data.ms >= 0) ' +
    't = setTimeout(function () { postMessage(e.data.id); }, e.data.ms); };';
  function startTicker() {
    try {
      var url = URL.createObjectURL(new Blob([TICKER_SOURCE], { type: 'text/javascript' }));
      ticker = new Worker(url);
      ticker.onmessage = function (e) { if (e.data === armed) fire(); };
      ticker.onerror = function () {
        tickerFailed = true;
        ticker = null;
        if (armed) schedule();
      };
    } catch (e) {
      tickerFailed = true;
      ticker = null;
    }
  }
  function fire() {
    armed = 0;
    local = 0;
    onTicker = false;
    call('quarnel_timer');
  }
  // The armed tick on the timers that keep pace now, the other's let go.
  var onTicker = false;
  function letGo() {
    if (local) { clearTimeout(local); local = 0; }
    if (onTicker && ticker) ticker.postMessage({ id: 0, ms: -1 });
    onTicker = false;
  }
  function schedule() {
    letGo();
    var id = armed, ms = Math.max(0, due - performance.now());
    if (document.hidden && ticker) {
      onTicker = true;
      ticker.postMessage({ id: id, ms: ms });
    } else {
      local = setTimeout(function () { if (armed === id) fire(); }, ms);
    }
  }
  page.arm = function (ms) {
    var id = ++page.armings;
    timersRunning(ms >= 0);
    if (!ticker && !tickerFailed) startTicker();
    armed = ms >= 0 ? id : 0;
    if (!armed) {
      letGo();
      return;
    }
    due = performance.now() + ms;
    schedule();
  };
  page.armings = 0;
  document.addEventListener('visibilitychange', function () { if (armed) schedule(); });

  // --- What a screen reader hears -----------------------------------------
  page.say = function (text) {
    var region = document.getElementById('quarnel-said');
    if (region) region.textContent = text;
  };

  // --- Focus inside a frame -------------------------------------------------
  // Embedded in another page the game gets no keys until it has the focus.
  function watchFocus() {
    var layer = document.getElementById('quarnel-focus');
    var framed = false;
    try { framed = window.self !== window.top; } catch (e) { framed = true; }
    if (!layer || !framed) return;
    function update() { layer.hidden = document.hasFocus(); }
    layer.addEventListener('click', function () { window.focus(); layer.hidden = true; });
    window.addEventListener('focus', update);
    window.addEventListener('blur', update);
    update();
  }

  // --- Losing the keyboard ---------------------------------------------------
  // Another window or tab in front, or the page left: a key, button or
  // finger let go meanwhile is never told to the page, so everything held
  // is let go at once, each as its own release (any release takes the paws
  // out, and nothing kneads while the player is away). `onAway(away, back)`
  // adds a pair of callbacks; page.away says whether the keys are elsewhere.
  var awayCallbacks = [], backCallbacks = [];
  page.away = document.hidden;
  page.onAway = function (away, back) {
    awayCallbacks.push(away);
    backCallbacks.push(back);
  };
  function goAway() {
    page.away = true;
    awayCallbacks.forEach(function (f) { f(); });
  }
  function comeBack() {
    if (document.hidden) return;
    page.away = false;
    backCallbacks.forEach(function (f) { f(); });
  }
  window.addEventListener('blur', goAway);
  window.addEventListener('pagehide', goAway);
  window.addEventListener('focus', comeBack);
  window.addEventListener('pageshow', comeBack);
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) goAway();
    else if (document.hasFocus()) comeBack();
  });
  page.onAway(function () {
    releaseAll();
    call('quarnel_let_go');
  }, function () {});

  // --- Offline --------------------------------------------------------------
  function keepOffline() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.warn('quarnel: the game will not play offline: ' + message(e));
    });
  }

  if (page.root) watchPointer();
  watchFocus();

  var shown = false;
  page.showGame = function () {
    page.root.style.visibility = 'visible';
    var loading = document.getElementById('quarnel-loading');
    if (loading) loading.hidden = true;
    if (shown) return;
    shown = true;
    if (performance.mark) performance.mark('quarnel-first-frame');
    CUES.forEach(decodeCue);
    // Once the game plays, so it does not compete with the first load.
    setTimeout(keepOffline, 0);
  };
  page.hideGame = function () { page.root.style.visibility = 'hidden'; };

  // The message box: in the page, since a page has no other; it cannot end
  // the program either, so the game stays stopped behind it.
  page.showError = function (title, text) {
    page.hideGame();
    var loading = document.getElementById('quarnel-loading');
    if (loading) loading.hidden = true;
    var box = document.getElementById('quarnel-error');
    if (!box) {
      box = document.createElement('div');
      box.id = 'quarnel-error';
      box.setAttribute('role', 'alertdialog');
      box.setAttribute('aria-modal', 'true');
      box.setAttribute('aria-labelledby', 'quarnel-error-title');
      box.setAttribute('aria-describedby', 'quarnel-error-message');
      var heading = document.createElement('h1');
      heading.id = 'quarnel-error-title';
      var body = document.createElement('p');
      body.id = 'quarnel-error-message';
      var ok = document.createElement('button');
      ok.type = 'button';
      ok.textContent = pageText('OK');
      ok.addEventListener('click', function () { box.hidden = true; });
      box.append(heading, body, ok);
      document.body.append(box);
    }
    box.querySelector('h1').textContent = title;
    box.querySelector('p').textContent = text;
    box.hidden = false;
    box.querySelector('button').focus();
  };

  return page;
})();
