// Synthesises the viewer's two sounds and encodes them as MP3 into ../assets:
//   turn.mp3  - a page turning: filtered noise swelling and fading, with a soft snap
//   click.mp3 - a short dry tick
// Run by hand (needs ffmpeg); the MP3 files are kept in the repository.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const RATE = 22050;

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(Math.max(-32767, Math.min(32767, Math.round(s * 32767))), i * 2));
  const h = Buffer.alloc(44);
  h.write('RIFF', 0); h.writeUInt32LE(36 + data.length, 4); h.write('WAVE', 8); h.write('fmt ', 12);
  h.writeUInt32LE(16, 16); h.writeUInt16LE(1, 20); h.writeUInt16LE(1, 22); h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(RATE * 2, 28); h.writeUInt16LE(2, 32); h.writeUInt16LE(16, 34); h.write('data', 36); h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

// A deterministic noise source, so the files come out the same every time.
let seed = 12345;
const noise = () => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed / 2 ** 32) * 2 - 1; };

function turn() {
  const n = Math.round(RATE * 0.42), out = new Float32Array(n);
  let low = 0, band = 0;
  for (let i = 0; i < n; i++) {
    const t = i / n;
    const env = Math.sin(Math.PI * Math.min(1, t * 1.15)) ** 1.6;
    const cutoff = 0.05 + 0.25 * t;                    // the swish brightens as the page falls
    low += cutoff * (noise() - low);
    band += 0.3 * (low - band);
    let s = (low - band) * env * 2.2;
    if (t > 0.82) s += noise() * Math.exp(-(t - 0.82) * 60) * 0.5;   // the page lands
    out[i] = s * 0.8;
  }
  return out;
}

function click() {
  const n = Math.round(RATE * 0.06), out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    out[i] = (Math.sin(2 * Math.PI * 2100 * t) * 0.6 + noise() * 0.4) * Math.exp(-t * 120) * 0.8;
  }
  return out;
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-sounds-'));
for (const [name, samples] of [['turn', turn()], ['click', click()]]) {
  const w = path.join(tmp, name + '.wav');
  fs.writeFileSync(w, wav(samples));
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-i', w, '-codec:a', 'libmp3lame', '-b:a', '64k',
    '-map_metadata', '-1', '-fflags', '+bitexact', '-flags:a', '+bitexact', path.join(here, '..', 'assets', name + '.mp3')]);
}
fs.rmSync(tmp, { recursive: true, force: true });
