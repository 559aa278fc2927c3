// The page's favicon from the game's own icon: reads the XPM the desktop
// build compiles in and writes it as a PNG and as an ICO holding that PNG.
//   node make_icon.mjs quarnel.xpm favicon.png favicon.ico
import fs from 'node:fs';
import zlib from 'node:zlib';

function fail(text) {
  console.error(`make_icon: ${text}`);
  process.exit(1);
}

const [xpmFile, pngFile, icoFile] = process.argv.slice(2);
if (!xpmFile || !pngFile || !icoFile) fail('usage: make_icon.mjs ICON.xpm OUT.png OUT.ico');

// The quoted strings of the C array, in order.
const lines = [...fs.readFileSync(xpmFile, 'utf8').matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
const [width, height, colours, perPixel] = (lines[0] || '').trim().split(/\s+/).map(Number);
if (!(width > 0 && height > 0 && colours > 0) || perPixel !== 1 || lines.length < 1 + colours + height) {
  fail(`${xpmFile}: not a 1-char-per-pixel XPM`);
}
const palette = new Map();
for (const line of lines.slice(1, 1 + colours)) {
  const value = line.slice(1).match(/\sc\s+(\S+)/);
  if (!value) fail(`${xpmFile}: bad colour line "${line}"`);
  if (value[1] === 'None') palette.set(line[0], [0, 0, 0, 0]);
  else if (/^#[0-9a-fA-F]{6}$/.test(value[1])) {
    const v = parseInt(value[1].slice(1), 16);
    palette.set(line[0], [v >> 16, (v >> 8) & 255, v & 255, 255]);
  } else fail(`${xpmFile}: bad colour ${value[1]}`);
}

// PNG: 8-bit RGBA, each row behind a filter byte of 0.
const raw = Buffer.alloc(height * (1 + width * 4));
lines.slice(1 + colours, 1 + colours + height).forEach((row, y) => {
  if (row.length < width) fail(`${xpmFile}: short row ${y}`);
  for (let x = 0; x < width; ++x) {
    const rgba = palette.get(row[x]);
    if (!rgba) fail(`${xpmFile}: unknown colour key "${row[x]}"`);
    raw.set(rgba, y * (1 + width * 4) + 1 + x * 4);
  }
});

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
const ihdr = Buffer.alloc(13);
ihdr.writeUInt32BE(width, 0);
ihdr.writeUInt32BE(height, 4);
ihdr.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, deflate, no filter choice, no interlace
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', ihdr),
  chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);

// ICO: one image, stored as the PNG itself.
const ico = Buffer.alloc(22);
ico.writeUInt16LE(0, 0);
ico.writeUInt16LE(1, 2);  // an icon
ico.writeUInt16LE(1, 4);  // one image
ico.writeUInt8(width >= 256 ? 0 : width, 6);
ico.writeUInt8(height >= 256 ? 0 : height, 7);
ico.writeUInt16LE(1, 10);   // colour planes
ico.writeUInt16LE(32, 12);  // bits per pixel
ico.writeUInt32LE(png.length, 14);
ico.writeUInt32LE(22, 18);

fs.writeFileSync(pngFile, png);
fs.writeFileSync(icoFile, Buffer.concat([ico, png]));
