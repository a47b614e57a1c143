// Browser tests of the viewer template in headless Chromium (Debian's chromium, driven
// by playwright-core). Usage:
//   node viewer_test.mjs --template <built template folder> [--artifacts <folder>]
// Each scenario opens a hand-made book and waits on the viewer's own state (data-view,
// data-ready) rather than on time.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { makeBook, makeSearchPage } from './make_book.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.resolve(here, '..', '..', 'viewer', 'package.json'));
let chromium;
try { ({ chromium } = require('playwright-core')); }
catch (e) { console.error('playwright-core is missing from viewer/node_modules: run scripts/bootstrap'); process.exit(1); }

const args = process.argv.slice(2);
const arg = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const templateDir = path.resolve(arg('--template', path.resolve(here, '..', '..', 'viewer', 'dist', 'template')));
const artifacts = path.resolve(arg('--artifacts', path.join(os.tmpdir(), 'bw-viewer-artifacts')));
fs.mkdirSync(artifacts, { recursive: true });
assert.ok(fs.existsSync(path.join(templateDir, 'AC_OETags.js')), 'built template at ' + templateDir);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-viewer-test-'));
const notFound = [];
const MIME = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.jpg': 'image/jpeg', '.png': 'image/png', '.gif': 'image/gif', '.mp3': 'audio/mpeg', '.xml': 'application/xml', '.swf': 'application/octet-stream' };

function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) { notFound.push(url.pathname); res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});

/* A page that records console errors, uncaught exceptions and failed requests. */
async function openPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  const pictures = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('exception: ' + e.message));
  page.on('requestfailed', (r) => problems.push('failed: ' + r.url()));
  page.on('request', (r) => { if (/\/content\/(pages|thumbs|medium)\//.test(r.url())) pictures.push(r.url()); });
  await page.goto(url);
  return { page, problems, pictures };
}

const viewer = '#bw-viewer';
const viewIs = (page, v) => page.waitForFunction(([sel, want]) => {
  const e = document.querySelector(sel);
  return e && e.dataset.view === want && !document.querySelector('.bw-leaf');
}, [viewer, v], { timeout: 10000 });
const ready = (page) => page.waitForSelector(viewer + '[data-ready="true"]', { timeout: 10000 });
// Every picture the page holds has finished loading (or failed, which the problems list reports).
const picturesSettled = (page) => page.waitForFunction(() =>
  Array.prototype.every.call(document.images, (i) => !i.getAttribute('src') || i.complete), null, { timeout: 10000 });
const shot = (page, name) => page.screenshot({ path: path.join(artifacts, name + '.png') });

const results = [];
async function scenario(name, fn) {
  const t0 = Date.now();
  try { await fn(); results.push([name, 'ok', Date.now() - t0]); }
  catch (e) { results.push([name, 'FAILED', Date.now() - t0]); console.error('FAILED ' + name + ':\n', e); }
}

const desktop = { viewport: { width: 1280, height: 800 } };

// A 12-page book, start page 3.
const bookDir = path.join(work, 'book');
makeBook(templateDir, bookDir, { pages: 12, startPage: 3 });
makeSearchPage(bookDir, 7, 3, 'text of page 7');
const server = await serve(bookDir);
const httpBase = 'http://127.0.0.1:' + server.address().port + '/';

await scenario('opens from file:// and navigates', async () => {
  const ctx = await browser.newContext(desktop);
  const { page, problems } = await openPage(ctx, pathToFileURL(path.join(bookDir, 'index.html')).href + '?page=1');
  await ready(page);
  await viewIs(page, '1');
  assert.equal(await page.title(), 'Test <Book> & Co');
  await shot(page, 'file-page1');
  await page.click('button.bw-next');
  await page.waitForSelector('.bw-leaf', { state: 'detached' });
  await viewIs(page, '2,3');
  assert.match(await page.textContent('.bw-live'), /2.*3/);
  await shot(page, 'file-page2-3');
  await page.keyboard.press('ArrowRight');
  await viewIs(page, '4,5');
  await page.keyboard.press('ArrowLeft');
  await viewIs(page, '2,3');
  // Page number field.
  await page.fill('.bw-pagefield input', '9');
  await page.press('.bw-pagefield input', 'Enter');
  await viewIs(page, '8,9');
  // Back and forward through the pages visited.
  await page.click('button.bw-back');
  await viewIs(page, '2,3');
  await page.click('button.bw-forward');
  await viewIs(page, '8,9');
  await page.click('button.bw-last');
  await viewIs(page, '12');
  await page.click('button.bw-first');
  await viewIs(page, '1');
  // Every control is a labelled button.
  assert.equal(await page.$$eval('button', (bs) => bs.filter((b) => !(b.getAttribute('aria-label') || b.textContent.trim())).length), 0);
  // A double click zooms, Escape leaves the zoom.
  await page.dblclick('.bw-slot-right');
  await page.waitForSelector(viewer + '.bw-is-zoomed');
  await page.keyboard.press('Escape');
  await page.waitForSelector(viewer + ':not(.bw-is-zoomed)');
  await page.waitForFunction(() => document.querySelector('.bw-booklogo img').naturalWidth > 0);
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('contents, bookmarks, thumbnails and search', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html');
  await ready(page);
  await viewIs(page, '2,3');                                 // the start page of index.html
  // With reduced motion the page changes without a turning leaf.
  await page.click('button.bw-next');
  assert.equal(await page.locator('.bw-leaf').count(), 0);
  await viewIs(page, '4,5');
  await page.click('button.bw-prev');
  await viewIs(page, '2,3');
  // Contents: nested entries shown as text.
  await page.click('button.bw-toc');
  await page.waitForSelector('.bw-panel-toc');
  assert.ok(await page.isVisible('.bw-panel-toc button.bw-link:text-is("Deep <three>")'));
  await page.click('.bw-panel-toc button.bw-link[data-page="6"]');
  await viewIs(page, '6,7');
  await shot(page, 'contents');
  await page.keyboard.press('Escape');
  // Bookmark tabs and the bookmark list.
  const tab = page.locator('.bw-tab[data-page="9"]');
  assert.equal(await tab.getAttribute('aria-label'), "Reader's notes");
  await tab.click();
  await viewIs(page, '8,9');
  await page.click('button.bw-bookmarks');
  await page.click('.bw-panel-bookmarks button.bw-link:text-is("Chapter <one>")');
  await viewIs(page, '4,5');
  await page.click('.bw-panel-close');
  // Thumbnail view and the thumbnail bar.
  await page.click('button.bw-thumbs');
  await page.click('.bw-panel-thumbs .bw-thumb[data-page="10"]');
  await viewIs(page, '10,11');
  await page.click('.bw-panel-close');
  await page.click('.bw-thumbbar .bw-thumb[data-page="12"]');
  await viewIs(page, '12');
  // Search: hits listed, the match highlighted, markup in the text shown as text.
  await page.click('button.bw-search');
  await page.fill('.bw-searchinput', 'harbour');
  await page.press('.bw-searchinput', 'Enter');
  await page.waitForSelector('.bw-hit');
  assert.equal(await page.locator('.bw-hit').count(), 1);
  assert.equal(await page.textContent('.bw-hit mark'), 'Harbour');
  assert.match(await page.textContent('.bw-hit-text'), /<b>bold<\/b> & "quotes"/);
  assert.equal(await page.locator('.bw-hit-text b').count(), 0);
  await shot(page, 'search');
  await page.click('.bw-hit button');
  await viewIs(page, '4,5');
  await page.fill('.bw-searchinput', 'sailing');
  await page.press('.bw-searchinput', 'Enter');
  await page.waitForFunction(() => document.querySelectorAll('.bw-hit').length === 11);
  // About: user texts as text.
  await page.click('.bw-panel-close');
  await page.click('button.bw-about');
  assert.ok(await page.isVisible('.bw-about dd:text-is("Test <Publisher>")'));
  assert.equal(await page.textContent('.bw-copyright'), '(c) Test <Publisher> & friends');
  // Zoom in and out.
  await page.click('button.bw-zoomIn');
  await page.waitForSelector(viewer + '.bw-is-zoomed');
  await page.click('button.bw-zoomOut');
  await page.waitForSelector(viewer + ':not(.bw-is-zoomed)');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('deep links and the web search page one folder down', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  for (const [url, view] of [[httpBase + 'index.html?page=8', '8,9'], [httpBase + 'WebSearch/page0007.html', '6,7'],
    [pathToFileURL(path.join(bookDir, 'WebSearch', 'page0007.html')).href, '6,7']]) {
    const { page, problems } = await openPage(ctx, url);
    await ready(page);
    await viewIs(page, view);
    assert.deepEqual(problems, [], url);
    await page.close();
  }
  await ctx.close();
});

await scenario('a mobile browser lands on html5.html at the start page', async () => {
  const ctx = await browser.newContext({
    viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
    userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Mobile/15E148 Safari/604.1',
  });
  const { page, problems, pictures } = await openPage(ctx, httpBase + 'index.html');
  await page.waitForURL(/html5\.html\?page=2$/);
  await ready(page);
  await viewIs(page, '3');
  assert.ok(pictures.some((u) => u.includes('/content/medium/page3.jpg')), 'the mobile page shows medium pictures');
  await shot(page, 'mobile-page3');
  await page.click('.bw-arrow-right');
  await viewIs(page, '4');
  // A swipe to the left turns forward.
  const box = await page.locator('.bw-stage').boundingBox();
  await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 4 });
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  await viewIs(page, '5');
  await page.click('.bw-arrow-left');
  await viewIs(page, '4');
  // Zooming loads the full picture in place of the medium one.
  assert.ok(!pictures.some((u) => u.includes('/content/pages/page4.jpg')));
  await page.click('button.bw-zoomIn');
  await page.waitForFunction(() => /content\/pages\/page4\.jpg$/.test(document.querySelector('.bw-slot-left .bw-picture').src));
  assert.ok(pictures.some((u) => u.includes('/content/pages/page4.jpg')));
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('password gate', async () => {
  const dir = path.join(work, 'locked');
  makeBook(templateDir, dir, { pages: 4, password: 'open sesame' });
  const ctx = await browser.newContext(desktop);
  const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href);
  await page.waitForSelector('.bw-gate');
  assert.equal(await page.locator('.bw-stage').count(), 0);
  await page.fill('.bw-gate-input', 'wrong');
  await page.click('.bw-gate-open');
  await page.waitForFunction(() => document.querySelector('.bw-gate-error').textContent === 'Wrong password.');
  assert.equal(await page.locator('.bw-stage').count(), 0);
  await shot(page, 'password-gate');
  await page.fill('.bw-gate-input', 'open sesame');
  await page.press('.bw-gate-input', 'Enter');
  await ready(page);
  await viewIs(page, '1');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('right-to-left, single-page mode and a language of the table', async () => {
  const dir = path.join(work, 'rtl');
  makeBook(templateDir, dir, { pages: 6, rtl: true, lang: 'Geman' });
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  let { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href);
  await ready(page);
  await viewIs(page, '1');
  assert.equal(await page.getAttribute('button.bw-next', 'aria-label'), 'Nächste Seite');
  await page.keyboard.press('ArrowLeft');                    // forward in a right-to-left book
  await viewIs(page, '2,3');
  // The higher page is on the left.
  assert.equal(await page.getAttribute('.bw-slot-left .bw-page', 'data-page'), '3');
  assert.deepEqual(problems, []);
  await page.close();
  const single = path.join(work, 'single');
  makeBook(templateDir, single, { pages: 5, single: true, hardCover: true });
  ({ page, problems } = await openPage(ctx, pathToFileURL(path.join(single, 'index.html')).href));
  await ready(page);
  await viewIs(page, '1');
  await page.click('button.bw-next');
  await viewIs(page, '2');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('a 1000-page book loads a bounded number of pictures', async () => {
  const dir = path.join(work, 'big');
  makeBook(templateDir, dir, { pages: 1000, bookmarks: [], contents: '' });
  const big = await serve(dir);
  const ctx = await browser.newContext(desktop);
  const t0 = Date.now();
  const { page, problems, pictures } = await openPage(ctx, 'http://127.0.0.1:' + big.address().port + '/index.html');
  await ready(page);
  await viewIs(page, '1');
  const openMs = Date.now() - t0;
  await picturesSettled(page);
  const atOpen = pictures.length;
  assert.ok(atOpen <= 36, 'picture requests at open: ' + atOpen);
  await page.click('button.bw-next');
  await viewIs(page, '2,3');
  await page.fill('.bw-pagefield input', '500');
  await page.press('.bw-pagefield input', 'Enter');
  await viewIs(page, '500,501');
  await picturesSettled(page);
  assert.ok(pictures.length <= atOpen + 40, 'picture requests after a jump: ' + pictures.length);
  assert.ok(openMs < 15000, 'opened in ' + openMs + ' ms');
  console.log('1000 pages: opened in ' + openMs + ' ms, ' + atOpen + ' picture requests at open, ' + pictures.length + ' after two turns');
  await shot(page, 'big-book');
  assert.deepEqual(problems, []);
  await ctx.close();
  big.close();
});

if (notFound.length) console.log('not found:', notFound);
await browser.close();
server.close();
fs.rmSync(work, { recursive: true, force: true });
for (const [n, r, ms] of results) console.log(r.padEnd(7) + String(ms).padStart(6) + ' ms  ' + n);
process.exit(results.every((r) => r[1] === 'ok') ? 0 : 1);
