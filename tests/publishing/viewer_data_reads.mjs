// Which data files the built viewer asks for, found by running it: the start page's own
// scripts, then the viewer over the web (at first view, then its search and about texts
// when first needed) and from disk. Files the built template carries itself (the strings
// of each language) are not the book's and are left out.
//   node viewer_data_reads.mjs <built template folder>
// Prints {"early": [...], "firstView": [...], "whenFirstNeeded": [...], "fromDisk": [...]},
// each a sorted list of names inside the data folder.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const template = path.resolve(process.argv[2] || '');
const viewer = fs.readFileSync(path.join(template, 'AC_OETags.js'), 'utf8');
const startPage = fs.readFileSync(path.join(template, 'index.htmlbak'), 'utf8');

/* A window with just what the start-up touches; every address fetched, or loaded as a
   script, goes to asked. Each file's text is a small XML document. */
function windowFor(base, asked) {
  const node = () => ({
    style: {}, dataset: {}, setAttribute() {}, appendChild(child) { return child; }, addEventListener() {},
    classList: { add() {}, remove() {}, toggle() {}, contains: () => false },
  });
  const page = new URL('index.html', base);
  const win = {
    console, URL, Promise, JSON, setTimeout, clearTimeout,
    location: { href: page.href, search: '', hash: '', protocol: page.protocol },
    sessionStorage: { getItem: () => null, setItem() {}, removeItem() {} },
    history: { replaceState() {} },
    addEventListener() {},
    matchMedia: () => ({ matches: false, addEventListener() {} }),
    DOMParser: class {
      parseFromString() { return { querySelector: () => null, getElementsByTagName: () => [], documentElement: null }; }
    },
    fetch(url) {
      asked.push(String(url));
      const answer = { ok: true, status: 200, text: () => Promise.resolve('<x/>'), clone: () => answer };
      return Promise.resolve(answer);
    },
  };
  win.document = {
    readyState: 'loading', title: '',
    currentScript: { src: base + 'AC_OETags.js' },
    head: { appendChild(child) { if (child.src) asked.push(String(child.src)); return child; } },
    body: node(), documentElement: node(),
    createElement: node, createElementNS: node,
    getElementById: () => null,
    querySelector: (selector) => (/AC_OETags\.js/.test(selector) ? { src: base + 'AC_OETags.js' } : null),
    querySelectorAll: () => [],
    addEventListener() {},
  };
  win.self = win.window = win;
  return vm.createContext(win);
}

/* Names inside the data folder of the addresses under base, less the template's own files. */
function dataNames(base, asked) {
  const data = base + 'data/';
  return [...new Set(asked.filter((url) => url.startsWith(data)).map((url) => url.slice(data.length)))]
    .filter((name) => !fs.existsSync(path.join(template, 'data', name)))
    .sort();
}

/* Waits until every fetch the page started has been answered and no new one follows. */
async function settled(win, asked) {
  for (let seen = -1; seen !== asked.length;) {
    seen = asked.length;
    await Promise.all(Object.values(win.BWEarlyFiles || {}));
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/* The start page's inline scripts, run in order as the page runs them. */
async function earlyReads() {
  const base = 'http://book.test/', asked = [];
  const win = windowFor(base, asked);
  for (const [, body] of startPage.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g))
    vm.runInContext(body, win);
  if (!win.BWEarlyFiles) throw new Error('the start page asked for no data file early');
  await settled(win, asked);
  return dataNames(base, asked);
}

/* The viewer started as the start page starts it; the book it hands over (its start is
   caught before the book is parsed) lets the files read when first needed be asked for. */
async function viewerReads(base) {
  const asked = [];
  const win = windowFor(base, asked);
  vm.runInContext(viewer, win);
  let handOver;
  const handed = new Promise((resolve) => { handOver = resolve; });
  win.BW.data.defaultLanguage = () => 'eng';
  win.BW.data.loadBook = () => { const book = {}; handOver(book); return book; };
  win.BWRunViewer('src', 'main?page=1');
  if (base.startsWith('file:')) return { fromDisk: dataNames(base, asked) };
  const book = await handed;
  const firstView = dataNames(base, asked);
  const before = asked.length;
  await Promise.all([book.loadSearch && book.loadSearch(), book.loadCopyright && book.loadCopyright()]);
  return { firstView, whenFirstNeeded: dataNames(base, asked.slice(before)) };
}

try {
  const early = await earlyReads();
  const web = await viewerReads('http://book.test/');
  const disk = await viewerReads('file:///book/');
  console.log(JSON.stringify({ early, ...web, ...disk }));
} catch (e) {
  // Not the built script's text: its one line fills the screen.
  console.error(String(e && e.stack ? e.stack : e));
  process.exit(1);
}
