// Opens published books over HTTP in headless Chromium on a link throttled to 10 Mbit/s, at
// 1280 x 800 with each device pixel ratio asked for, and reports, for each: the bytes and the
// time until the first spread's pictures are in (looked for at every frame the page draws), the
// browser's own paint time of those pictures (its largest contentful paint, counted from the
// start of the navigation), then the time until the viewer is ready (its extras
// in: the page objects, notes and panels), then the same for a jump to a far page (700 by
// default), made once the viewer is ready. Each book is opened --runs times (3 by default) after one opening that
// warms the browser up; the figures are those of the run with the median first spread, the paint time
// the median of the runs' own.
//
//   node bench/viewer_first_page.mjs [--jump N] [--mbit 10] [--dpr 1,2] [--runs 3] [--list] [--json FILE] BOOK_FOLDER ...
// (--list names what arrived until the first spread and during the jump, with when each was
// asked for and when it had arrived, in ms from the start page's request; --json writes the
// figures as a list of {folder, dpr, firstMs, firstBytes, paintedMs, readyMs, readyBytes, jumpMs, jumpBytes, pictures})
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '..', 'viewer', 'package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); if (i < 0) return fallback; const v = args[i + 1]; args.splice(i, 2); return v; };
const jump = parseInt(option('--jump', '700'), 10);
const mbit = parseFloat(option('--mbit', '10'));
const ratios = option('--dpr', '1').split(',').map(Number);
const runs = Math.max(1, parseInt(option('--runs', '3'), 10));
const json = option('--json', '');
const list = args.indexOf('--list') >= 0 && args.splice(args.indexOf('--list'), 1).length > 0;
if (!args.length) { console.error('usage: viewer_first_page.mjs [--jump N] [--mbit 10] BOOK_FOLDER ...'); process.exit(2); }

const MIME = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.jpg': 'image/jpeg', '.png': 'image/png', '.xml': 'application/xml', '.svg': 'image/svg+xml' };

function serve(root) {
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream', 'Content-Length': fs.statSync(file).size });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});

// The view in sight, once its pages' pictures have arrived: checked at every frame the page
// draws (a coarser poll would add its own wait to the figure); answers the view ("1" or "2,3").
const shown = (page, wanted) => page.waitForFunction((want) => {
  const view = (document.querySelector('#bw-viewer') || { dataset: {} }).dataset.view || '';
  const pages = view ? view.split(',') : [];
  if (!pages.length || (want && pages.indexOf(String(want)) < 0)) return false;
  const imgs = Array.from(document.querySelectorAll('.bw-slot .bw-page img.bw-picture'));
  return pages.every((n) => imgs.some((i) => i.closest('.bw-page').dataset.page === n && i.complete && i.naturalWidth > 0)) && view;
}, wanted, { timeout: 300000, polling: 'raf' }).then((h) => h.jsonValue());

/* One opening of the book in folder at ratio dpr: the first spread, then the jump. */
async function measure(folder, dpr) {
  const root = path.resolve(folder);
  const server = await serve(root);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: dpr });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  const bytesPerSecond = mbit * 1e6 / 8;
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
  let bytes = 0, start = null;
  const asked = new Map(), finished = [];
  cdp.on('Network.requestWillBeSent', (e) => { if (start == null) start = e.timestamp; asked.set(e.requestId, [e.request.url, e.timestamp]); });
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    const [u, t] = asked.get(e.requestId) || ['?', e.timestamp];
    finished.push(`${new URL(u).pathname} ${e.encodedDataLength} (${Math.round((t - start) * 1e3)}-${Math.round((e.timestamp - start) * 1e3)} ms)`);
  });
  // The browser's own word on when the first spread was on screen: the largest contentful
  // paint (a page picture's, decoded and drawn), in ms from the start of the navigation.
  await page.addInitScript(() => {
    window.BWBenchPaints = [];
    try {
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.BWBenchPaints.push([e.url || '', e.renderTime || e.loadTime]); })
        .observe({ type: 'largest-contentful-paint', buffered: true });
    } catch (e) { /* no such measure in this browser */ }
  });
  const t0 = Date.now();
  await page.goto('http://127.0.0.1:' + server.address().port + '/index.html', { waitUntil: 'commit' });
  // The first spread: the start page's view, drawn (the viewer may not be ready yet: its
  // extras come after the first pictures are painted).
  await shown(page, 0);
  const firstMs = Date.now() - t0, firstBytes = bytes, firstList = finished.slice();
  await page.waitForFunction(() => document.querySelector('#bw-viewer').dataset.ready === 'true', null, { timeout: 300000, polling: 'raf' });
  const readyMs = Date.now() - t0, readyBytes = bytes;
  // The pictures of the first spread, as the viewer chose them.
  const pictures = await page.evaluate(() => Array.from(document.querySelectorAll('.bw-slot .bw-page img.bw-picture'),
    (i) => new URL(i.src).pathname.replace(/^.*\/content\//, '')).join(' '));
  // The last paint of a picture of the first spread (null when the browser names none).
  const paintedMs = await page.evaluate(() => {
    const shown = Array.from(document.querySelectorAll('.bw-slot .bw-page img.bw-picture'), (i) => i.src);
    const times = window.BWBenchPaints.filter(([url]) => shown.indexOf(url) >= 0).map(([, t]) => t);
    return times.length ? Math.round(Math.max.apply(null, times)) : null;
  });
  const count = await page.evaluate(() => window.BW.viewer.book.pages.length);
  const target = Math.min(jump, count);
  const t1 = Date.now(), b1 = bytes, f1 = finished.length;
  await page.evaluate((n) => window.BW.viewer.goTo(n), target);
  await shown(page, target);
  const jumpMs = Date.now() - t1, jumpBytes = bytes - b1, jumpList = finished.slice(f1);
  await context.close();
  server.close();
  return { folder, dpr, pages: count, firstMs, firstBytes, paintedMs, readyMs, readyBytes, jump: target, jumpMs, jumpBytes, pictures, firstList, jumpList };
}

// A browser that has opened no page yet is slower at the first: one opening warms it up.
await measure(args[0], ratios[0]);
const results = [];
for (const folder of args) for (const dpr of ratios) {
  const all = [];
  for (let i = 0; i < runs; i++) all.push(await measure(folder, dpr));
  all.sort((a, b) => a.firstMs - b.firstMs);
  const r = all[Math.floor((all.length - 1) / 2)];
  // The paint times vary more than the arrivals: their own median.
  const painted = all.map((a) => a.paintedMs).filter((t) => t != null).sort((a, b) => a - b);
  r.paintedMs = painted.length ? painted[Math.floor((painted.length - 1) / 2)] : null;
  if (list) {
    for (const f of r.firstList) console.log('  first spread: ' + f);
    for (const f of r.jumpList) console.log('  jump: ' + f);
  }
  console.log(`${folder}: ${r.pages} pages at ${mbit} Mbit/s, ratio ${dpr}: first spread ${(r.firstMs / 1000).toFixed(2)} s, ${(r.firstBytes / 1e6).toFixed(3)} MB (${r.pictures}); ` +
              (r.paintedMs != null ? `painted ${(r.paintedMs / 1000).toFixed(2)} s from the navigation's start (median); ` : '') +
              `ready ${(r.readyMs / 1000).toFixed(2)} s, ${(r.readyBytes / 1e6).toFixed(3)} MB; ` +
              `jump to ${r.jump} ${(r.jumpMs / 1000).toFixed(2)} s, ${(r.jumpBytes / 1e6).toFixed(2)} MB` +
              (runs > 1 ? ` (median of ${runs}; first spreads ${all.map((a) => (a.firstMs / 1000).toFixed(2)).join(' ')} s)` : ''));
  delete r.firstList; delete r.jumpList;
  results.push(r);
}
await browser.close();
if (json) fs.writeFileSync(json, JSON.stringify(results, null, 1));
