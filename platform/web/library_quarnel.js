// The page's functions the game calls (declared in page.h), over the state
// that pre.js set up in QuarnelPage.

mergeInto(LibraryManager.library, {
  quarnel_page_problem: function (width, height, out, size) {
    var page = QuarnelPage;
    var problem = null;
    if (!page.root) {
      problem = page.pageText('the page has no element with id "quarnel" for the game');
    } else {
      page.canvas = page.root.querySelector('canvas');
      if (!page.canvas) {
        page.canvas = document.createElement('canvas');
        page.root.append(page.canvas);
      }
      // The game draws at 1x on a canvas of its own; the page's canvas gets
      // what changed in each frame enlarged (page.show).
      page.game = document.createElement('canvas');
      page.game.width = width;
      page.game.height = height;
      page.ctx = page.game.getContext('2d', { alpha: false, willReadFrequently: true });
      if (!page.ctx) problem = page.pageText('this browser cannot draw on a canvas');
      else problem = page.fontProblem;
    }
    if (!problem) return 0;
    stringToUTF8(problem, out, size);
    return 1;
  },

  quarnel_put_stage: function (rgba, width, height, sx, sy, sw, sh, dx, dy) {
    var page = QuarnelPage;
    var image = page.stage;
    // A view on the wasm memory: no copy, and putImageData reads only the
    // changed rectangle of it.
    if (!image || image.data.buffer !== HEAPU8.buffer || page.stagePtr !== rgba ||
        image.width !== width || image.height !== height) {
      image = page.stage =
        new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
      page.stagePtr = rgba;
    }
    page.ctx.putImageData(image, dx - sx, dy - sy, sx, sy, sw, sh);
  },

  quarnel_fill: function (x, y, w, h, rgb) {
    var ctx = QuarnelPage.ctx;
    ctx.fillStyle = QuarnelPage.colour(rgb);
    ctx.fillRect(x, y, w, h);
  },

  quarnel_text_width: function (px, utf8) {
    var ctx = QuarnelPage.ctx;
    var text = UTF8ToString(utf8);
    QuarnelPage.labels.use(ctx, px);
    var width = 0, last = null;
    for (var ch of text) {
      last = ch;
      width += QuarnelPage.labels.advance(ctx, px, ch);
    }
    if (last === null) return 0;
    // The last glyph's ink, thickened, may reach past its advance.
    var ink = Math.ceil(ctx.measureText(last).actualBoundingBoxRight + QuarnelPage.labels.overstrike(px));
    return width + Math.max(0, ink - QuarnelPage.labels.advance(ctx, px, last));
  },

  quarnel_text: function (px, rgb, utf8, x, y, cx, cy, cw, ch) {
    var ctx = QuarnelPage.ctx;
    var text = UTF8ToString(utf8);
    // Before save(): restore() would otherwise take the font back.
    QuarnelPage.labels.use(ctx, px);
    ctx.save();
    ctx.beginPath();
    ctx.rect(cx, cy, cw, ch);
    ctx.clip();
    ctx.fillStyle = QuarnelPage.colour(rgb);
    var copies = QuarnelPage.labels.overstrike(px), top = y + QuarnelPage.labels.drop(px), pen = x;
    for (var c of text) {
      for (var i = 0; i <= copies; ++i) ctx.fillText(c, pen + i, top);
      pen += QuarnelPage.labels.advance(ctx, px, c);
    }
    ctx.restore();
  },

  quarnel_show: function (x, y, w, h) { QuarnelPage.show(x, y, w, h); },

  quarnel_picture_size: function (file, width, height, why, whySize) {
    var picture = QuarnelPage.pictures[UTF8ToString(file)];
    if (!picture || picture.error) {
      stringToUTF8(picture ? picture.error : 'the page did not fetch it', why, whySize);
      return -1;
    }
    HEAP32[width >> 2] = picture.width;
    HEAP32[height >> 2] = picture.height;
    return 0;
  },

  quarnel_picture_pixels: function (file, out) {
    HEAPU8.set(QuarnelPage.pictures[UTF8ToString(file)].data, out);
  },

  quarnel_address_scale: function (out, size) {
    var text = QuarnelPage.addressScale();
    if (text === null) return 0;
    stringToUTF8(text, out, size);
    return 1;
  },

  quarnel_set_scale: function (width, height, requested) {
    QuarnelPage.setScale(width, height, requested);
  },

  quarnel_arm: function (ms) { QuarnelPage.arm(ms); },

  quarnel_say: function (text) { QuarnelPage.say(UTF8ToString(text)); },

  quarnel_play: function (file) {
    QuarnelPage.play(UTF8ToString(file));
  },

  quarnel_wake_audio: function () { QuarnelPage.wakeAudio(); },

  quarnel_show_game: function () { QuarnelPage.showGame(); },
  quarnel_hide_game: function () { QuarnelPage.hideGame(); },
  quarnel_show_error: function (title, message) {
    QuarnelPage.showError(UTF8ToString(title), UTF8ToString(message));
  },
});
