// Small picture and movie writers for the template's own icons: PNG, GIF and SWF,
// drawn pixel by pixel from code so nothing is taken from elsewhere.
import zlib from 'node:zlib';

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/* A canvas of RGBA pixels with a few drawing operations. */
export class Canvas {
  constructor(w, h, fill = [0, 0, 0, 0]) {
    this.w = w; this.h = h;
    this.px = new Uint8Array(w * h * 4);
    this.rect(0, 0, w, h, fill);
  }
  set(x, y, c) {
    if (x < 0 || y < 0 || x >= this.w || y >= this.h) return;
    const i = (y * this.w + x) * 4;
    const a = (c[3] ?? 255) / 255;
    for (let k = 0; k < 3; k++) this.px[i + k] = Math.round(c[k] * a + this.px[i + k] * (1 - a));
    this.px[i + 3] = Math.max(this.px[i + 3], c[3] ?? 255);
  }
  rect(x, y, w, h, c) { for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) this.set(i, j, c); }
  frame(x, y, w, h, c) { this.rect(x, y, w, 1, c); this.rect(x, y + h - 1, w, 1, c); this.rect(x, y, 1, h, c); this.rect(x + w - 1, y, 1, h, c); }
  disc(cx, cy, r, c) {
    for (let j = Math.floor(cy - r); j <= cy + r; j++) for (let i = Math.floor(cx - r); i <= cx + r; i++) {
      if ((i + 0.5 - cx) ** 2 + (j + 0.5 - cy) ** 2 <= r * r) this.set(i, j, c);
    }
  }
}

export function png(canvas) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(canvas.w, 0); ihdr.writeUInt32BE(canvas.h, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  const raw = Buffer.alloc((canvas.w * 4 + 1) * canvas.h);
  for (let y = 0; y < canvas.h; y++) {
    raw[y * (canvas.w * 4 + 1)] = 0;
    Buffer.from(canvas.px.buffer, y * canvas.w * 4, canvas.w * 4).copy(raw, y * (canvas.w * 4 + 1) + 1);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

/* GIF with a palette of the canvas' colours (fully transparent pixels become the
 * transparent index). LZW codes stay 9 bits wide: a clear code is sent often enough. */
export function gif(canvas) {
  const palette = [[0, 0, 0]], index = new Map(), pixels = [];
  for (let i = 0; i < canvas.w * canvas.h; i++) {
    const p = canvas.px.subarray(i * 4, i * 4 + 4);
    if (p[3] < 128) { pixels.push(0); continue; }
    const key = (p[0] << 16) | (p[1] << 8) | p[2];
    if (!index.has(key)) {
      if (palette.length >= 256) throw new Error('too many colours for a GIF');
      index.set(key, palette.length); palette.push([p[0], p[1], p[2]]);
    }
    pixels.push(index.get(key));
  }
  while (palette.length < 256) palette.push([0, 0, 0]);
  const codes = [256];
  let sinceClear = 0;
  for (const p of pixels) {
    codes.push(p);
    if (++sinceClear === 250) { codes.push(256); sinceClear = 0; }
  }
  codes.push(257);
  const data = [];
  let acc = 0, bits = 0;
  for (const c of codes) {
    acc |= c << bits; bits += 9;
    while (bits >= 8) { data.push(acc & 0xff); acc >>>= 8; bits -= 8; }
  }
  if (bits) data.push(acc & 0xff);
  const blocks = [];
  for (let i = 0; i < data.length; i += 255) {
    const part = data.slice(i, i + 255);
    blocks.push(part.length, ...part);
  }
  const u16 = (v) => [v & 0xff, v >> 8];
  return Buffer.from([
    ...Buffer.from('GIF89a', 'ascii'), ...u16(canvas.w), ...u16(canvas.h), 0xf7, 0, 0,
    ...palette.flat(),
    0x21, 0xf9, 4, 0x01, 0, 0, 0, 0,
    0x2c, 0, 0, 0, 0, ...u16(canvas.w), ...u16(canvas.h), 0,
    8, ...blocks, 0, 0x3b]);
}

/* A valid uncompressed SWF of one empty frame in a background colour. */
export function swf(width, height, rgb = [255, 255, 255]) {
  const tw = width * 20, th = height * 20;
  const nbits = Math.max(tw, th).toString(2).length + 1;
  const fields = [0, tw, 0, th];
  let bitstr = nbits.toString(2).padStart(5, '0');
  for (const f of fields) bitstr += f.toString(2).padStart(nbits, '0');
  while (bitstr.length % 8) bitstr += '0';
  const rect = [];
  for (let i = 0; i < bitstr.length; i += 8) rect.push(parseInt(bitstr.slice(i, i + 8), 2));
  const tag = (code, body) => [((code << 6) | body.length) & 0xff, ((code << 6) | body.length) >> 8, ...body];
  const body = [...rect, 0, 24, 1, 0, ...tag(9, rgb), ...tag(1, []), ...tag(0, [])];
  const total = 8 + body.length;
  return Buffer.from([0x46, 0x57, 0x53, 10, total & 0xff, (total >> 8) & 0xff, (total >> 16) & 0xff, total >>> 24, ...body]);
}
