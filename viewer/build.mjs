// Builds the viewer template folder that the application bundle carries:
//   node build.mjs [--out <folder>]      (default: dist/template)
// The folder is made afresh: the viewer scripts (AC_OETags.js and viewer-extras.js, from src/, made small by
// terser), the pages and
// styles of template/, one strings file per language, the sounds of assets/ and the
// icons and placeholder movies drawn by tools/pictures.mjs.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { Canvas, png, gif, swf } from './tools/pictures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const args = process.argv.slice(2);
const outArg = args.indexOf('--out');
const out = path.resolve(outArg >= 0 ? args[outArg + 1] : path.join(here, 'dist', 'template'));

// The modules in load order: data and geometry first, the start-up last. What the first pages
// need is in AC_OETags.js; the rest (the media windows, the objects over the pages, the reader's
// notes, what the panels hold) in viewer-extras.js, which the viewer loads once the first pages are painted.
const SCRIPTS = {
  'AC_OETags.js': ['geometry.js', 'flip.js', 'data.js', 'strings.js', 'render.js', 'media.js', 'panels.js', 'toolbar.js', 'app.js', 'main.js'],
  'viewer-extras.js': ['windows.js', 'objects.js', 'notes.js', 'panelfill.js'],
};

function write(rel, content) {
  const file = path.join(out, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = path.join(path.dirname(file), '.' + path.basename(file) + '.' + process.pid + '.tmp');
  fs.writeFileSync(tmp, content);
  fs.renameSync(tmp, file);
}

function copyTree(from, to) {
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const src = path.join(from, entry.name), dst = path.join(to, entry.name);
    if (entry.isDirectory()) { fs.mkdirSync(dst, { recursive: true }); copyTree(src, dst); }
    else fs.copyFileSync(src, dst);
  }
}

function escapeXml(s) {
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });

// Pages, styles and the small start scripts.
copyTree(path.join(here, 'template'), out);

// The styles without their comments and line breaks: every page loads them before it shows
// anything. Only whitespace that cannot matter goes: the styles' strings may hold only words.
{
  const css = fs.readFileSync(path.join(here, 'template', 'history', 'history.css'), 'utf8');
  const bare = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const strings = bare.match(/"[^"]*"|'[^']*'/g) || [];
  if (!strings.every((q) => /^"[\w-]*( [\w-]+)*"$/.test(q))) throw new Error('history.css: strings here may hold only words: ' + strings.join(' '));
  const small = bare.replace(/\s+/g, ' ').replace(/\s*([{};,])\s*/g, '$1').replace(/:\s+/g, ':').replace(/;}/g, '}').trim();
  write('history/history.css', '/* The viewer\'s look. Built from viewer/template; do not edit here. */\n' + small + '\n');
}

// The viewer itself, loaded by every page as AC_OETags.js, and its extras: each script's modules
// in one file, made small (comments and spaces left out, local names shortened) for readers on
// slow lines.
let minify;
try { ({ minify } = require('terser')); }
catch (e) { console.error('terser is missing from viewer/node_modules: run scripts/bootstrap'); process.exit(1); }
for (const [name, modules] of Object.entries(SCRIPTS)) {
  const sources = Object.fromEntries(modules.map((m) => [m, fs.readFileSync(path.join(here, 'src', m), 'utf8')]));
  const small = await minify(sources, {
    ecma: 2020, compress: { passes: 2 }, mangle: true,
    format: { preamble: '/* Page-flip book viewer. Built from viewer/src; do not edit here. */' },
  });
  write(name, small.code + '\n');
}

// One strings file per language; texts a language lacks are given in English.
const { ENGLISH } = require('./src/strings.js');
const TRANSLATIONS = require('./src/translations.js');
for (const [code, texts] of Object.entries(TRANSLATIONS)) {
  const all = Object.assign({}, ENGLISH, texts);
  const lines = Object.entries(all).map(([k, v]) => '  <s id="' + k + '">' + escapeXml(v) + '</s>');
  write('data/languages/' + code + '.xml', '<?xml version="1.0" encoding="UTF-8"?>\n<strings lang="' + code + '">\n' + lines.join('\n') + '\n</strings>\n');
}

// Sounds, synthesised by tools/make-sounds.mjs.
for (const s of ['turn.mp3', 'click.mp3']) write('content/audios/' + s, fs.readFileSync(path.join(here, 'assets', s)));

// The page-flip movies: the book is shown by the HTML viewer, these only keep the names.
write('fmain.swf', swf(800, 600, [64, 64, 64]));
write('smain.swf', swf(800, 600, [64, 64, 64]));
write('content/images/defaultIntro.swf', swf(400, 300, [255, 255, 255]));

// Download icons: a zipped folder and a program window.
{
  const c = new Canvas(32, 32);
  c.rect(3, 8, 26, 20, [235, 190, 70]); c.rect(3, 5, 11, 4, [220, 170, 50]); c.frame(3, 8, 26, 20, [150, 110, 20]);
  for (let y = 9; y < 27; y += 2) c.rect(15, y, 2, 1, [60, 60, 60]);
  c.rect(14, 20, 4, 5, [90, 90, 90]);
  write('content/images/iconZip.gif', gif(c));
}
{
  const c = new Canvas(32, 32);
  c.rect(2, 5, 28, 22, [240, 240, 240]); c.rect(2, 5, 28, 5, [40, 100, 200]); c.frame(2, 5, 28, 22, [30, 60, 130]);
  c.rect(24, 6, 3, 3, [230, 80, 70]); c.rect(6, 14, 14, 2, [120, 120, 120]); c.rect(6, 18, 18, 2, [120, 120, 120]);
  write('content/images/iconExe.gif', gif(c));
}
// The horizontal toolbar's background: a soft vertical gradient.
{
  const c = new Canvas(8, 48);
  for (let y = 0; y < 48; y++) c.rect(0, y, 8, 1, [70 - y / 2, 70 - y / 2, 76 - y / 2, 235]);
  c.rect(0, 0, 8, 1, [120, 120, 126, 255]);
  write('content/images/menuBackground.png', png(c));
}
// The "powered by" logo: an open book with a turning page.
{
  const c = new Canvas(120, 40);
  c.rect(0, 0, 120, 40, [255, 255, 255, 0]);
  c.rect(8, 8, 22, 26, [245, 245, 245]); c.rect(31, 8, 22, 26, [245, 245, 245]);
  c.frame(8, 8, 22, 26, [60, 90, 160]); c.frame(31, 8, 22, 26, [60, 90, 160]);
  for (let i = 0; i < 14; i++) c.rect(34 + i, 8 + Math.round(i * 0.9), 1, 26 - Math.round(i * 1.6), [120, 160, 230]);
  for (let y = 13; y < 31; y += 4) { c.rect(11, y, 15, 1, [170, 170, 170]); }
  c.disc(70, 20, 6, [60, 90, 160]); c.disc(86, 20, 6, [90, 130, 210]); c.disc(102, 20, 6, [120, 170, 240]);
  write('content/images/logo-poweredby.png', png(c));
}
console.log('viewer template written to ' + out);
