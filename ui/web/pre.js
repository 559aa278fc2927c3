// The page before the game's main() runs. A page cannot read a file while
// the game waits for it, so everything the game reads is made ready first:
// the pictures decoded, the cues decoded, the labels' font loaded, and the
// high-score file brought in from the browser's storage. main() starts once
// all of it has settled; whatever failed is reported by the game itself when
// it asks for it, as the desktop reports a missing file.

var QuarnelPage = (function () {
  'use strict';

  var ERROR_TITLE = 'Quarnel: error';
  var FONT_FAMILY = 'QuarnelLabel';
  var FONT_FILE = 'labels.woff2';
  var PICTURES = ['neko1.jpg', 'neko2.jpg', 'back.jpg'];
  var CUES = ['pi.wav', 'petan.wav', 'kone.wav', 'shippai.wav'];
  // The working directory of the game, kept in IndexedDB.
  var HOME = '/quarnel';
  var HISCORE_FILE = 'saitoku.dat';
  // A cue cut off by the next fades out over this long rather than clicking.
  var FADE_S = 0.0025;
  // A running audio context costs the page CPU even when silent; it rests
  // once no cue has sounded for this long (kone plays at every tick while
  // the paws knead, so it does not rest then).
  var AUDIO_REST_MS = 250;

  var page = {
    root: document.getElementById('quarnel'),
    canvas: null,
    ctx: null,
    font: '',
    fontProblem: null,
    pictures: Object.create(null),  // file -> {width, height, data} or {error}
    sounds: Object.create(null),    // file -> AudioBuffer
    audio: null,
    playing: null,
    errorTitle: ERROR_TITLE,
    stage: null,                    // an ImageData over the wasm memory
    stagePtr: 0,
    advances: Object.create(null),  // font px + character -> whole-pixel advance
  };

  function message(e) { return (e && e.message) || String(e); }

  function fetchOk(file) {
    return fetch(file).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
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
          .catch(function () { throw new Error('not a picture the browser can decode'); });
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
      .catch(function (e) { page.pictures[file] = { error: message(e) }; });
  }

  function decodeCue(file) {
    if (!page.audio) return Promise.resolve();
    return fetchOk(file)
      .then(function (response) { return response.arrayBuffer(); })
      .then(function (bytes) {
        return new Promise(function (resolve, reject) {
          page.audio.decodeAudioData(bytes, resolve, reject);
        });
      })
      .then(function (buffer) { page.sounds[file] = buffer; })
      .catch(function (e) { console.warn('quarnel: ' + file + ': no sound: ' + message(e)); });
  }

  function loadFont() {
    if (typeof FontFace === 'undefined') {
      page.fontProblem = 'this browser cannot load the labels\' font';
      return Promise.resolve();
    }
    var face = new FontFace(FONT_FAMILY, 'url(' + FONT_FILE + ')');
    return face.load()
      .then(function (loaded) { document.fonts.add(loaded); })
      .catch(function (e) {
        page.fontProblem = FONT_FILE + ': cannot load the labels\' font: ' + message(e);
      });
  }

  // The game replaces its file by writing a new one, fsync()ing it and
  // renaming it over the old one. The fsync is where it asks for the file to
  // be kept, so that is where the files go to IndexedDB: once the handler
  // that saved has finished, when the rename is done too.
  var storing = false, storeAgain = false, storeQueued = false;
  function store() {
    if (storing) { storeAgain = true; return; }
    storing = true;
    FS.syncfs(false, function (err) {
      storing = false;
      if (err) console.error('quarnel: cannot keep the high-score file in the browser: ' + message(err));
      if (storeAgain) { storeAgain = false; store(); }
    });
  }
  function storeSoon() {
    if (storeQueued) return;
    storeQueued = true;
    Promise.resolve().then(function () { storeQueued = false; store(); });
  }
  function keepOnFsync(mount) {
    var ops = MEMFS.ops_table && MEMFS.ops_table.file && MEMFS.ops_table.file.stream;
    if (!ops) throw new Error('cannot watch the file system');
    var fsync = ops.fsync;
    ops.fsync = function (stream) {
      if (stream.node && stream.node.mount === mount) storeSoon();
      return fsync ? fsync.apply(this, arguments) : 0;
    };
  }

  function exists(path) {
    try { FS.stat(path); return true; } catch (e) { return false; }
  }

  // The working directory in IndexedDB, with a high-score file of 0 put
  // there the first time, as the desktop's start script does.
  function openHome() {
    return new Promise(function (resolve) {
      FS.mkdir(HOME);
      var mount = FS.mount(IDBFS, {}, HOME);
      FS.chdir(HOME);
      keepOnFsync(mount.mount || mount);
      FS.syncfs(true, function (err) {
        if (err) {
          console.warn('quarnel: the browser keeps no files for this page; the best score lasts ' +
                       'until it closes (' + message(err) + ')');
        }
        if (!exists(HOME + '/' + HISCORE_FILE)) {
          FS.writeFile(HOME + '/' + HISCORE_FILE, '0\n');
          if (!err) store();
        }
        resolve();
      });
    });
  }

  var AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (AudioContextClass) {
    try { page.audio = new AudioContextClass(); } catch (e) { page.audio = null; }
  }
  var assets = Promise.all(
    [loadFont()].concat(PICTURES.map(decodePicture), CUES.map(decodeCue)));

  Module['preRun'] = (Module['preRun'] || []).concat([function () {
    addRunDependency('quarnel-assets');
    assets.then(function () { removeRunDependency('quarnel-assets'); });
    addRunDependency('quarnel-home');
    openHome().then(function () { removeRunDependency('quarnel-home'); }, function (e) {
      page.showError(ERROR_TITLE, HISCORE_FILE + ': cannot open the browser\'s storage: ' + message(e));
    });
  }]);
  Module['printErr'] = function (text) { console.error(text); };
  Module['onAbort'] = function (what) {
    page.showError(ERROR_TITLE, 'the game stopped: ' + message(what));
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

  var resting = null;
  page.wakeAudio = function () {
    var audio = page.audio;
    if (resting !== null) { clearTimeout(resting); resting = null; }
    if (audio && audio.state === 'suspended') audio.resume().catch(function () {});
  };
  function restAudioSoon() {
    if (resting !== null) clearTimeout(resting);
    resting = setTimeout(function () {
      resting = null;
      if (!page.playing && page.audio.state === 'running') page.audio.suspend().catch(function () {});
    }, AUDIO_REST_MS);
  }

  // Starts a cue and cuts off the one still sounding with a short fade.
  page.play = function (file) {
    var audio = page.audio;
    var buffer = page.sounds[file];
    if (!audio || !buffer) return;
    try {
      page.wakeAudio();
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
        restAudioSoon();
      };
      source.start(now);
    } catch (e) {
      // Sound failures are silent, as on the desktop.
    }
  };

  page.showGame = function () {
    page.root.style.visibility = 'visible';
    if (performance.mark) performance.mark('quarnel-first-frame');
  };
  page.hideGame = function () { page.root.style.visibility = 'hidden'; };

  // The message box: in the page, since a page has no other; it cannot end
  // the program either, so the game stays stopped behind it.
  page.showError = function (title, text) {
    page.hideGame();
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
      ok.textContent = 'OK';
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
