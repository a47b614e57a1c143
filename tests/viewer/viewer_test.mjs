// Browser tests of the viewer template in headless Chromium (harness.mjs): each scenario
// opens a hand-made book and waits on the viewer's own state (data-view, data-ready)
// rather than on time.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import { makeBook, makeSearchPage, objectFiles, soundsFile, adElements } from './make_book.mjs';
import { templateDir, work, serve, browser, openPage, viewer, viewIs, ready, picturesSettled, shot, scenario, desktop,
  axeFindings, finish } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const picturesModule = await import(pathToFileURL(path.resolve(here, '..', '..', 'viewer', 'tools', 'pictures.mjs')).href);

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
  // search.xml has no word positions: the hit page and its thumbnail are marked.
  assert.deepEqual(await page.$$eval('.bw-thumbbar .bw-thumb.bw-search-hit', (ts) => ts.map((t) => t.dataset.page)), ['5']);
  await page.click('.bw-hit button');
  await viewIs(page, '4,5');
  assert.equal(await page.textContent('.bw-slot .bw-page[data-page="5"].bw-search-hit .bw-searchmark'), 'Found: harbour');
  assert.equal(await page.locator('.bw-slot .bw-page[data-page="4"] .bw-searchmark').count(), 0);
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
  // A small phone: its page, 311 pixels wide at ratio 2, is sharp with the medium picture.
  const ctx = await browser.newContext({
    viewport: { width: 320, height: 568 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
    userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Mobile/15E148 Safari/604.1',
  });
  const { page, problems, pictures } = await openPage(ctx, httpBase + 'index.html');
  await page.waitForURL(/html5\.html\?page=2$/);
  await ready(page);
  await viewIs(page, '3');
  assert.ok(pictures.some((u) => u.includes('/content/medium/page3.jpg')), 'the mobile page shows medium pictures');
  await shot(page, 'mobile-page3');
  // No arrows beside the page on a phone: the toolbar's buttons turn.
  assert.equal(await page.isVisible('.bw-arrow-right'), false);
  await page.click('button.bw-next');
  await viewIs(page, '4');
  // A swipe to the left turns forward.
  const box = await page.locator('.bw-stage').boundingBox();
  await page.mouse.move(box.x + box.width * 0.8, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 4 });
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  await viewIs(page, '5');
  await page.click('button.bw-prev');
  await viewIs(page, '4');
  // Zooming loads the full picture in place of the medium one.
  assert.ok(!pictures.some((u) => u.includes('/content/pages/page4.jpg')));
  // On a phone the zoom buttons are in the toolbar's "more" menu.
  if (!await page.isVisible('button.bw-zoomIn')) await page.click('button.bw-more');
  await page.click('button.bw-zoomIn');
  await page.waitForFunction(() => /content\/pages\/page4\.jpg$/.test(document.querySelector('.bw-slot-left .bw-picture').src));
  assert.ok(pictures.some((u) => u.includes('/content/pages/page4.jpg')));
  assert.deepEqual(problems, []);
  await ctx.close();
});

// Page pictures of a printed page at 300 dpi (2480 x 3508) and their medium size (658 wide).
const sharpPictures = (() => {
  const { Canvas: C, png: encode } = picturesModule;
  const draw = (w, h) => {
    const c = new C(w, h, [245, 242, 235]);
    for (let y = Math.round(h * 0.08); y < h * 0.92; y += Math.max(4, Math.round(h / 60))) c.rect(Math.round(w * 0.08), y, Math.round(w * 0.84), Math.max(1, Math.round(h / 400)), [60, 60, 60]);
    return encode(c);
  };
  return { full: draw(2480, 3508), medium: draw(658, 931) };
})();

/* Every page picture on the screen, as the page has it: its box, the pixels of the picture
 * it shows and which size that is. */
const picturesOnScreen = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.bw-slot .bw-page img.bw-picture'))
  .map((i) => ({ i, r: i.getBoundingClientRect() }))
  .filter(({ r }) => r.width > 0 && r.right > 0 && r.bottom > 0 && r.left < innerWidth && r.top < innerHeight)
  .map(({ i, r }) => ({ page: i.closest('.bw-page').dataset.page, size: (/\/content\/(pages|medium)\//.exec(i.src) || [])[1],
    box: Math.round(r.width * 10) / 10, pixels: i.complete ? i.naturalWidth : 0, dpr: devicePixelRatio })));
/* Whether each of them has at least as many pixels as its box times the device pixel ratio. */
const sharpEnough = (page) => page.waitForFunction(() => {
  const imgs = Array.from(document.querySelectorAll('.bw-slot .bw-page img.bw-picture')).filter((i) => {
    const r = i.getBoundingClientRect();
    return r.width > 0 && r.right > 0 && r.bottom > 0 && r.left < innerWidth && r.top < innerHeight;
  });
  return imgs.length > 0 && imgs.every((i) => i.complete && i.naturalWidth + 0.5 >= i.getBoundingClientRect().width * devicePixelRatio);
}, null, { timeout: 10000 }).catch(async () => { throw new Error('not sharp: ' + JSON.stringify(await picturesOnScreen(page))); });

await scenario('every page picture on screen is sharp, before and after zooming, on desktop and on a phone', async () => {
  const phone = (width, height, dpr) => ({ viewport: { width, height }, isMobile: true, hasTouch: true, deviceScaleFactor: dpr,
    userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Mobile/15E148 Safari/604.1' });
  // The picture each should show: medium while the page takes at most 658 device pixels, else the full one.
  const cases = [
    { name: 'desktop, ratio 1', ctx: desktop, before: 'medium' },
    { name: 'desktop, ratio 2', ctx: { ...desktop, deviceScaleFactor: 2 }, before: 'pages' },
    { name: 'desktop, ratio 1, no mobile support', ctx: desktop, before: 'pages', mobileSupport: false },
    { name: 'phone 390 x 844, ratio 3', ctx: phone(390, 844, 3), before: 'pages', mobilePage: true },
    { name: 'phone 320 x 568, ratio 2', ctx: phone(320, 568, 2), before: 'medium', mobilePage: true },
  ];
  const books = {};
  for (const mobileSupport of [true, false]) {
    const dir = path.join(work, 'sharp-' + mobileSupport);
    makeBook(templateDir, dir, { pages: 6, bounds: [2480, 3508], mobileSupport, bookmarks: [], contents: '' });
    for (let i = 1; i <= 6; i++) {
      fs.writeFileSync(path.join(dir, 'content', 'pages', 'page' + i + '.jpg'), sharpPictures.full);
      if (mobileSupport) fs.writeFileSync(path.join(dir, 'content', 'medium', 'page' + i + '.jpg'), sharpPictures.medium);
      else fs.rmSync(path.join(dir, 'content', 'medium'), { recursive: true, force: true });
    }
    books[mobileSupport] = await serve(dir);
  }
  for (const c of cases) {
    const ctx = await browser.newContext(c.ctx);
    const srv = books[c.mobileSupport ?? true];
    const { page, problems, pictures } = await openPage(ctx, 'http://127.0.0.1:' + srv.address().port + '/index.html?page=2');
    if (c.mobilePage) await page.waitForURL(/html5\.html/);
    await ready(page);
    await page.waitForFunction((sel) => /^\d/.test(document.querySelector(sel).dataset.view || ''), viewer);
    await sharpEnough(page);
    const before = await picturesOnScreen(page);
    assert.ok(before.every((p) => p.size === c.before), c.name + ': ' + JSON.stringify(before));
    // Zoomed in, the full picture takes the medium one's place.
    if (!await page.isVisible('button.bw-zoomIn')) await page.click('button.bw-more');
    await page.click('button.bw-zoomIn');
    await page.waitForFunction((sel) => Number(document.querySelector(sel).dataset.zoom) > 1, viewer);
    await sharpEnough(page);
    const after = await picturesOnScreen(page);
    assert.ok(after.every((p) => p.size === 'pages'), c.name + ', zoomed: ' + JSON.stringify(after));
    console.log(c.name + ': ' + before.map((p) => p.box + ' px as ' + p.size + ' ' + p.pixels).join(', ') + '; zoomed ' +
                after.map((p) => p.box + ' px as ' + p.size + ' ' + p.pixels).join(', '));
    if (c.mobileSupport === false) assert.ok(!pictures.some((u) => u.includes('/content/medium/')), pictures.join(' '));
    assert.deepEqual(problems, [], c.name);
    await ctx.close();
  }
  for (const srv of Object.values(books)) srv.close();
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
  // The first and last page buttons keep their meaning; the row is mirrored (first on the right).
  await page.click('button.bw-last');
  await viewIs(page, '6');
  assert.equal(await page.$eval('button.bw-last', (b) => b.disabled), true);
  await page.click('button.bw-first');
  await viewIs(page, '1');
  assert.equal(await page.$eval('button.bw-first', (b) => b.disabled), true);
  const [firstX, lastX] = await Promise.all(['button.bw-first', 'button.bw-last'].map((s) => page.locator(s).boundingBox().then((b) => b.x)));
  assert.ok(firstX > lastX, 'first page button on the right');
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

// ---- page objects, media, logos and banners ----

const { Canvas, png } = await import(pathToFileURL(path.resolve(here, '..', '..', 'viewer', 'tools', 'pictures.mjs')).href);
const picture = (w, h, rgb) => png(new Canvas(w, h, rgb));
// A one-second clip that Chromium plays: H.264 test pattern.
const clip = path.join(work, 'clip.mp4');
execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=duration=1:size=160x120:rate=15',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', clip + '.part.mp4']);
fs.renameSync(clip + '.part.mp4', clip);

// The book claims 600 x 800 pages; pages 8 and 9 are the halves of a wide page of a
// document whose normal page is 900 x 1200.
const PAGE_COUNT = 12;
const boundsOf = (p) => (p === 8 || p === 9 ? { width: 1800, height: 1200, halfOf: { width: 900, height: 1200 } } : { width: 600, height: 800 });
const EVIL = '<img src=x onerror="window.__evil = 1">Hello & <b>welcome</b>';
const OBJECTS = [
  { kind: 'hotlink', name: 'goto', n: 2, frame: { x: 0.6, y: 0.1, width: 0.3, height: 0.1 }, clickSound: true, text: 'Go to page 7 <now>',
    color: '#ff0000', opacity: 0.3, rolloverColor: '#00ff00', rolloverOpacity: 0.6, action: { kind: 'page', page: 7 } },
  { kind: 'hotlink', name: 'web', n: 2, frame: { x: 0.05, y: 0.1, width: 0.3, height: 0.1 }, color: '#0000ff', opacity: 0.2,
    rolloverColor: '#0000ff', rolloverOpacity: 0.5, action: { kind: 'web', url: 'https://example.invalid/landing?a=1&b=2', target: '_blank' } },
  { kind: 'hotlink', name: 'mail', n: 2, frame: { x: 0.05, y: 0.25, width: 0.3, height: 0.1 }, action: { kind: 'email', email: 'reader@example.invalid' } },
  { kind: 'hotlink', name: 'script', n: 2, frame: { x: 0.05, y: 0.4, width: 0.3, height: 0.1 }, action: { kind: 'web', url: 'javascript:window.__evil=2' } },
  { kind: 'hotlink', name: 'hover', n: 2, frame: { x: 0.6, y: 0.25, width: 0.3, height: 0.1 }, text: 'Hover',
    action: { kind: 'message', hover: true, width: 220, height: 90, windowColor: '#ffffcc', message: 'Hover <i>note</i>' } },
  { kind: 'button', name: 'message', n: 2, frame: { x: 0.55, y: 0.45, width: 0.08, height: 0.08 }, rollover: 'zoom', icon: 'button.png',
    text: 'Read me', action: { kind: 'message', width: 300, height: 200, windowColor: '#ffeecc', message: EVIL } },
  { kind: 'button', name: 'video', n: 2, frame: { x: 0.65, y: 0.45, width: 0.08, height: 0.08 }, rollover: 'light', icon: 'button.png',
    text: 'Film', action: { kind: 'video', url: 'content/videos/clip.mp4', width: 320, height: 240 } },
  { kind: 'button', name: 'webvideo', n: 2, frame: { x: 0.75, y: 0.45, width: 0.08, height: 0.08 }, icon: 'button.png',
    action: { kind: 'video', youtubeId: 'abcDEF123_-' } },
  { kind: 'button', name: 'badvideo', n: 2, frame: { x: 0.85, y: 0.45, width: 0.08, height: 0.08 }, icon: 'button.png',
    action: { kind: 'video', youtubeId: 'x" onload="1' } },
  { kind: 'button', name: 'image', n: 2, frame: { x: 0.55, y: 0.6, width: 0.08, height: 0.08 }, icon: 'button.png',
    action: { kind: 'image', url: 'content/images/big.png', windowColor: '#102030' } },
  { kind: 'button', name: 'audio', n: 2, frame: { x: 0.65, y: 0.6, width: 0.08, height: 0.08 }, icon: 'button.png',
    action: { kind: 'audio', url: 'content/audios/click.mp3' } },
  { kind: 'button', name: 'noaction', n: 2, frame: { x: 0.75, y: 0.6, width: 0.08, height: 0.08 }, icon: 'button.png', noAction: true,
    action: { kind: 'web', url: 'https://example.invalid/never' } },
  { kind: 'slideshow', name: 'slides', n: 4, frame: { x: 0.05, y: 0.5, width: 0.4, height: 0.3 }, duration: 1.9, bgColor: '#202020',
    pics: [{ file: 'slide1.png', href: 'https://example.invalid/one' }, { file: 'slide2.png', href: 'page:2' }, { file: 'slide3.png', href: '' }] },
  { kind: 'video', name: 'clip', n: 4, frame: { x: 0.55, y: 0.05, width: 0.4, height: 0.3 }, file: 'clip.mp4', autoPlay: true, autoRepeat: true, showControl: false },
  // Half pages of the wide page: right and left half.
  { kind: 'hotlink', name: 'half-right', n: 8, frame: { x: 0.7, y: 0.5, width: 0.2, height: 0.25 }, color: '#ff00ff', opacity: 0.4, action: { kind: 'page', page: 1 } },
  { kind: 'button', name: 'half-left', n: 8, frame: { x: 0.1, y: 0.2, width: 0.15, height: 0.1 }, icon: 'button.png', action: { kind: 'page', page: 1 } },
  // Not placed: left of the first page, right of the last.
  { kind: 'hotlink', name: 'unplaced', n: 0, frame: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 }, action: { kind: 'page', page: 3 } },
  { kind: 'hotlink', name: 'unplaced2', n: 12, frame: { x: 0.6, y: 0.1, width: 0.2, height: 0.1 }, action: { kind: 'page', page: 3 } },
];
const objectData = objectFiles(OBJECTS, PAGE_COUNT, boundsOf);
const placedAll = [...objectData.placed.hotlinks.map((o, i) => ({ ...o, index: i })), ...objectData.placed.buttons.map((o, i) => ({ ...o, index: i })),
  ...objectData.placed.videos.map((o, i) => ({ ...o, index: i })), ...objectData.placed.slideshows.map((o, i) => ({ ...o, index: i }))];
const placed = Object.fromEntries(placedAll.map((o) => [o.name, o]));
const objSel = (name) => `.bw-slot .bw-obj[data-kind="${placed[name].kind}"][data-index="${placed[name].index}"]`;

// The pictures and the clip the objects name.
const OBJECT_CONTENT = {
  'content/videos/clip.mp4': fs.readFileSync(clip),
  'content/images/button.png': picture(16, 16, [200, 40, 40]), 'content/images/big.png': picture(40, 30, [40, 200, 40]),
  'content/images/slide1.png': picture(20, 15, [250, 0, 0]), 'content/images/slide2.png': picture(20, 15, [0, 250, 0]),
  'content/images/slide3.png': picture(20, 15, [0, 0, 250]), 'content/images/intro.png': picture(30, 40, [250, 250, 200]),
  'content/images/top1.png': picture(300, 50, [90, 90, 200]), 'content/images/top2.png': picture(200, 50, [90, 200, 90]),
  'content/images/right1.png': picture(120, 200, [200, 90, 90]), 'content/images/right2.png': picture(120, 200, [200, 200, 90]),
  'content/images/company.png': picture(60, 20, [10, 10, 10]), 'content/images/loading.png': picture(60, 60, [120, 120, 120]),
};

const objectsDir = path.join(work, 'objects');
makeBook(templateDir, objectsDir, {
  pages: PAGE_COUNT, startPage: 1, bounds: [600, 800], thumbBar: false, title: 'Objects',
  companyLogo: 'content/images/company.png', loadingLogo: 'content/images/loading.png',
  dataFiles: objectData.files,
  soundsXml: soundsFile({ enable: true, pages: [{ page: 5, repeat: true, controlBar: true, file: 'turn.mp3' }] }),
  bookinfoChildren: adElements({
    intro: { url: 'content/images/intro.png', href: 'https://example.invalid/intro', hideWhenOpened: true },
    top: { slideShow: false, position: 'center', pics: [{ file: 'top1.png', href: 'https://example.invalid/ad-top', width: 300, height: 50, time: 3 },
      { file: 'top2.png', href: 'page:6', width: 200, height: 50, time: 3 }] },
    right: { slideShow: true, position: 'top', pics: [{ file: 'right1.png', href: 'https://example.invalid/ad-right', width: 120, height: 200, time: 1 },
      { file: 'right2.png', href: 'https://example.invalid/ad-right2', width: 120, height: 200, time: 1 }] },
  }),
  contentFiles: OBJECT_CONTENT,
});
const objectsServer = await serve(objectsDir);
const objectsBase = 'http://127.0.0.1:' + objectsServer.address().port + '/';
// Addresses outside the book answer from here, so no test goes to the network.
async function offline(ctx) {
  await ctx.route(/^https:\/\/(example\.invalid|www\.youtube-nocookie\.com)\//, (r) =>
    r.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>outside</title>' }));
}

await scenario('page objects: links, buttons, windows, video, slideshow, banners, logos', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  await offline(ctx);
  const { page, problems } = await openPage(ctx, objectsBase + 'index.html');
  await ready(page);
  await viewIs(page, '1');
  await page.waitForSelector(viewer + '[data-loaded="true"]', { timeout: 15000 });
  // The introduction beside the cover, the logos.
  await page.waitForFunction(() => { const i = document.querySelector('.bw-slot-left .bw-intro img'); return i && i.naturalWidth > 0; });
  assert.equal(await page.getAttribute('.bw-intro a.bw-intro-link', 'href'), 'https://example.invalid/intro');
  await page.waitForFunction(() => document.querySelector('.bw-companylogo img').naturalWidth > 0);
  // Banners: the top one shows its pictures and links; the right one turns its pictures.
  const top = page.locator('.bw-topad a.bw-ad-pic[data-index="0"]');
  assert.equal(await top.getAttribute('href'), 'https://example.invalid/ad-top');
  assert.equal(await top.getAttribute('target'), '_blank');
  await page.waitForFunction(() => [...document.querySelectorAll('.bw-topad img')].every((i) => i.naturalWidth > 0));
  assert.ok(await page.isVisible('.bw-topad .bw-ad-pic[data-index="1"]'));
  const rightStart = await page.getAttribute('.bw-rightad', 'data-index');
  await page.waitForFunction((was) => document.querySelector('.bw-rightad').dataset.index !== was, rightStart, { timeout: 5000 });
  const [adPopup] = await Promise.all([ctx.waitForEvent('page'), top.click()]);
  await adPopup.waitForURL('https://example.invalid/ad-top');
  await adPopup.close();
  await shot(page, 'objects-cover');

  // The spread 2-3: the introduction has gone for good once the book is open.
  await page.click('button.bw-next');
  await viewIs(page, '2,3');
  assert.equal(await page.locator('.bw-intro').count(), 0);
  // A hotlink's colours and rollover text.
  const go = page.locator(objSel('goto'));
  assert.equal(await go.evaluate((e) => getComputedStyle(e).backgroundColor), 'rgba(255, 0, 0, 0.3)');
  await go.hover();
  await page.waitForFunction(() => document.querySelector('.bw-tip.bw-tip-on') !== null);
  assert.equal(await page.textContent('.bw-tip'), 'Go to page 7 <now>');
  assert.equal(await go.evaluate((e) => getComputedStyle(e).backgroundColor), 'rgba(0, 255, 0, 0.6)');
  await shot(page, 'objects-rollover');
  // A web hotlink opens its address in its target; the rollover text falls back to the address.
  const web = page.locator(objSel('web'));
  assert.equal(await web.getAttribute('href'), 'https://example.invalid/landing?a=1&b=2');
  assert.equal(await web.getAttribute('target'), '_blank');
  assert.equal(await web.getAttribute('data-tip'), 'https://example.invalid/landing?a=1&b=2');
  const [popup] = await Promise.all([ctx.waitForEvent('page'), web.click()]);
  await popup.waitForURL('https://example.invalid/landing?a=1&b=2');
  await popup.close();
  assert.equal(await page.getAttribute(objSel('mail'), 'href'), 'mailto:reader@example.invalid');
  // An address of another scheme is not followed.
  const script = page.locator(objSel('script'));
  assert.equal(await script.evaluate((e) => e.tagName + (e.getAttribute('href') || '')), 'BUTTON');
  await script.click();
  // A message button: the message as text, in its window's size and colour.
  await page.click(objSel('message'));
  await page.waitForSelector('.bw-window-message');
  assert.equal(await page.textContent('.bw-window-message .bw-message'), EVIL);
  assert.equal(await page.locator('.bw-window img, .bw-window b').count(), 0);
  const win = await page.locator('.bw-window-message').boundingBox();
  assert.deepEqual([Math.round(win.width), Math.round(win.height)], [300, 200]);
  assert.equal(await page.$eval('.bw-window-message', (e) => getComputedStyle(e).backgroundColor), 'rgb(255, 238, 204)');
  await shot(page, 'objects-message');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.bw-window').count(), 0);
  assert.equal(await page.evaluate(() => window.__evil), undefined);
  // The hover form of a message.
  await page.hover(objSel('hover'));
  await page.waitForSelector('.bw-hover');
  assert.equal(await page.textContent('.bw-hover .bw-message'), 'Hover <i>note</i>');
  await page.mouse.move(5, 5);
  await page.waitForSelector('.bw-hover', { state: 'detached' });
  // Play video: the local clip in a window of its size, playing.
  await page.click(objSel('video'));
  await page.waitForFunction(() => { const v = document.querySelector('.bw-window-video video'); return v && v.currentTime > 0.2; }, null, { timeout: 10000 });
  const vw = await page.locator('.bw-window-video').boundingBox();
  assert.deepEqual([Math.round(vw.width), Math.round(vw.height)], [320, 240]);
  await page.keyboard.press('Escape');
  // A web-service video in its embedded player; an id that is not one opens nothing.
  await Promise.all([page.waitForEvent('requestfinished', (r) => r.url().startsWith('https://www.youtube-nocookie.com/')),
    page.click(objSel('webvideo'))]);
  assert.match(await page.getAttribute('.bw-window-video iframe', 'src'), /^https:\/\/www\.youtube-nocookie\.com\/embed\/abcDEF123_-\?/);
  await page.keyboard.press('Escape');
  await page.click(objSel('badvideo'));
  assert.equal(await page.locator('.bw-window').count(), 0);
  // Open image and play audio.
  await page.click(objSel('image'));
  await page.waitForFunction(() => { const i = document.querySelector('.bw-window-image img'); return i && i.naturalWidth === 40; });
  assert.equal(await page.$eval('.bw-window-image', (e) => getComputedStyle(e).backgroundColor), 'rgb(16, 32, 48)');
  await page.click('.bw-window-close');
  await page.click(objSel('audio'));
  assert.match(await page.getAttribute('.bw-window-audio audio', 'src'), /content\/audios\/click\.mp3$/);
  await page.keyboard.press('Escape');
  // A button without action does nothing.
  assert.equal(await page.locator(objSel('noaction')).evaluate((e) => e.tagName + ':' + e.classList.contains('bw-inert')), 'BUTTON:true');
  // A go-to-page hotlink shows its page.
  await page.click(objSel('goto'));
  await viewIs(page, '6,7');

  // The spread 4-5: the clip plays by itself (muted), the slideshow turns, the page's sound bar shows.
  await page.fill('.bw-pagefield input', '4');
  await page.press('.bw-pagefield input', 'Enter');
  await viewIs(page, '4,5');
  await page.waitForFunction((sel) => { const v = document.querySelector(sel + ' video'); return v && v.currentTime > 0.2; }, objSel('clip'), { timeout: 10000 });
  assert.equal(await page.$eval(objSel('clip') + ' video', (v) => v.loop && !v.controls), true);
  const slides = page.locator(objSel('slides'));
  assert.equal(await slides.getAttribute('data-current'), '0');
  assert.equal(await slides.evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(32, 32, 32)');
  assert.equal(await page.getAttribute(objSel('slides') + ' a.bw-slide[data-slide="0"]', 'href'), 'https://example.invalid/one');
  await page.waitForFunction((sel) => document.querySelector(sel).dataset.current === '1', objSel('slides'), { timeout: 5000 });
  assert.equal(await page.locator('.bw-soundbar[data-page="5"] audio[controls]').count(), 1);
  await shot(page, 'objects-media');
  // The sound switch silences the page's media.
  await page.click('button.bw-sound');
  assert.equal(await page.getAttribute('button.bw-sound', 'aria-pressed'), 'false');
  assert.equal(await page.$eval(objSel('clip') + ' video', (v) => v.muted), true);
  // Print: the full pictures of the pages in view.
  await page.evaluate(() => { window.__printed = null; window.print = () => { window.__printed = [...document.querySelectorAll('.bw-printout img')].map((i) => i.getAttribute('src')); }; });
  await page.click('button.bw-print');
  await page.waitForFunction(() => window.__printed !== null);
  assert.deepEqual((await page.evaluate(() => window.__printed)).map((u) => u.replace(/^.*\/content\//, 'content/')), ['content/pages/page4.jpg', 'content/pages/page5.jpg']);
  // Leaving the spread stops the clip and the page's sound.
  await page.click('button.bw-next');
  await viewIs(page, '6,7');
  assert.equal(await page.locator('.bw-soundbar').count(), 0);
  // Download offers the zip that is set; share offers e-mail for a book at a web address.
  await page.click('button.bw-download');
  assert.match(await page.getAttribute('.bw-panel-download a.bw-download-link', 'href'), /\/offline\/Test\.zip$/);
  assert.equal(await page.locator('.bw-panel-download a.bw-download-link').count(), 1);
  await page.click('button.bw-email');
  assert.equal(await page.getAttribute('.bw-panel-share a.bw-share-email', 'href'),
    'mailto:?subject=Objects&body=' + encodeURIComponent(objectsBase + 'index.html?page=6'));
  assert.equal(await page.locator('.bw-panel-share .bw-share-sns').count(), 0);
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('no sound before the first gesture, and the sound switch', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  await offline(ctx);
  const { page, problems } = await openPage(ctx, objectsBase + 'index.html?page=4');
  await ready(page);
  await viewIs(page, '4,5');
  const clipVideo = objSel('clip') + ' video', bar = '.bw-soundbar[data-page="5"] audio';
  // The clip plays by itself, muted; the page's sound waits.
  await page.waitForFunction((sel) => document.querySelector(sel).currentTime > 0.2, clipVideo, { timeout: 10000 });
  assert.equal(await page.$eval(clipVideo, (v) => v.muted), true);
  assert.equal(await page.$eval(bar, (a) => a.paused), true);
  // The first gesture starts the page's sound; the switch pauses it and brings it back.
  await page.mouse.click(70, 650);                        // beside the book
  await page.waitForFunction((sel) => !document.querySelector(sel).paused, bar, { timeout: 5000 });
  await page.click('button.bw-sound');
  await page.waitForFunction((sel) => document.querySelector(sel).paused, bar);
  await page.click('button.bw-sound');
  await page.waitForFunction((sel) => !document.querySelector(sel).paused, bar, { timeout: 5000 });
  assert.deepEqual(problems, []);
  await ctx.close();
});

/* Element boxes against the XML and against the editor's frame, within 2 pixels: each
 * object's page must be in view. */
async function checkPlacement(page, names, label) {
  for (const name of names) {
    const o = placed[name], p = o.place;
    const pageBox = await page.locator(`.bw-slot .bw-page[data-page="${p.page}"]`).boundingBox();
    const box = await page.locator(objSel(name)).boundingBox();
    const k = pageBox.width / p.pagewidth;
    const want = { x: pageBox.x + p.x * k, y: pageBox.y + p.y * k, width: p.width * k, height: p.height * k };
    for (const key of ['x', 'y', 'width', 'height']) {
      assert.ok(Math.abs(box[key] - want[key]) <= 2, `${label} ${name} ${key}: ${box[key]} vs ${want[key]}`);
    }
    // The frame: x and width in halves of the spread, y and height of the page height.
    const right = o.frame.x + o.frame.width >= 0.5, fx = right ? o.frame.x - 0.5 : o.frame.x;
    const pageH = pageBox.width * (boundsOf(p.page).halfOf || boundsOf(p.page)).height / p.pagewidth;
    assert.ok(Math.abs(box.x - (pageBox.x + fx * 2 * pageBox.width)) <= 2 + k, `${label} ${name} frame x`);
    assert.ok(Math.abs(box.y - (pageBox.y + o.frame.y * pageH)) <= 2 + k, `${label} ${name} frame y`);
  }
}

await scenario('page objects sit where the placement rule puts them', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  await offline(ctx);
  const { page, problems } = await openPage(ctx, objectsBase + 'index.html?page=2');
  await ready(page);
  const check = (names, label) => checkPlacement(page, names, label);
  const spread = ['goto', 'web', 'mail', 'hover', 'message', 'video', 'image'];
  const half = ['half-right', 'half-left'];
  await viewIs(page, '2,3');
  await check(spread, 'zoom 1');
  await page.click('button.bw-zoomIn');
  await page.waitForSelector(viewer + '.bw-is-zoomed');
  await check(spread, 'zoom 1.5');
  await page.click('button.bw-zoomOut');
  await page.fill('.bw-pagefield input', '9');
  await page.press('.bw-pagefield input', 'Enter');
  await viewIs(page, '8,9');
  assert.equal(placed['half-right'].place.pagewidth, 900);
  await check(half, 'half page, zoom 1');
  await page.evaluate(() => window.BW.viewer.zoomTo(2.5));
  await check(half, 'half page, zoom 2.5');
  await shot(page, 'objects-half-page');
  // Objects the rule puts on no page are not shown.
  assert.equal(placed.unplaced, undefined);
  assert.equal(placed.unplaced2, undefined);
  assert.deepEqual(problems, []);
  await page.close();
  await ctx.close();
  // The mobile page: one page at a time, the objects scale with it.
  const mctx = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2, reducedMotion: 'reduce' });
  await offline(mctx);
  const m = await openPage(mctx, objectsBase + 'html5.html?page=2');
  const mpage = m.page;
  await ready(mpage);
  await viewIs(mpage, '3');
  const pageBox = await mpage.locator('.bw-slot .bw-page[data-page="3"]').boundingBox();
  const box = await mpage.locator(objSel('goto')).boundingBox();
  const p = placed.goto.place, k = pageBox.width / p.pagewidth;
  assert.ok(Math.abs(box.x - (pageBox.x + p.x * k)) <= 2 && Math.abs(box.width - p.width * k) <= 2, 'mobile page object box');
  await shot(mpage, 'objects-mobile');
  assert.deepEqual(m.problems, []);
  await mctx.close();
});

await scenario('page objects in a right-to-left book and in single-page mode', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  await offline(ctx);
  // The objects of each page (hotlinks, buttons, a slideshow, a video, the halves of a wide page).
  const onPage = { 2: ['web', 'mail'], 3: ['goto', 'hover', 'message', 'video', 'image'], 4: ['slides'], 5: ['clip'], 8: ['half-left'], 9: ['half-right'] };
  for (const mode of [{ rtl: true }, { single: true }, { rtl: true, single: true }]) {
    const name = Object.keys(mode).join('+');
    const dir = path.join(work, 'objects-' + name.replace('+', '-'));
    makeBook(templateDir, dir, { pages: PAGE_COUNT, bounds: [600, 800], thumbBar: false, title: 'Objects', bookmarks: [],
      dataFiles: objectData.files, contentFiles: OBJECT_CONTENT, ...mode });
    const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href);
    await ready(page);
    for (const [p, names] of Object.entries(onPage)) {
      await page.fill('.bw-pagefield input', p);
      await page.press('.bw-pagefield input', 'Enter');
      await page.waitForSelector(`.bw-slot .bw-page[data-page="${p}"]`);
      await checkPlacement(page, names, `${name} page ${p}`);
      if (mode.rtl && !mode.single && p === '3') assert.equal(await page.getAttribute('.bw-slot-left .bw-page', 'data-page'), '3');
    }
    await page.evaluate(() => window.BW.viewer.zoomTo(2));
    await checkPlacement(page, onPage[9], `${name} zoom 2`);
    await shot(page, 'objects-' + name.replace('+', '-'));
    assert.deepEqual(problems, [], name);
    await page.close();
  }
  await ctx.close();
});

await scenario("autoflip turns by its seconds and stops at the last page and on the reader's input", async () => {
  const dir = path.join(work, 'autoflip');
  makeBook(templateDir, dir, { pages: 8, startPage: 4, autoFlip: true, autoFlipSeconds: 2, bookmarks: [] });
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  // The page's clock is ours: it stands still and the seconds pass when the test says so.
  const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href, async (p) => {
    await p.clock.install({ time: new Date('2026-03-01T10:00:00Z') });
    await p.clock.pauseAt(new Date('2026-03-01T10:00:01Z'));
  });
  // With the clock standing still no frame is drawn: the pages are not painted and the
  // extras not asked for, so the viewer is not ready yet; the book and its toolbar are there.
  await viewIs(page, '4,5');
  const pressed = () => page.getAttribute('button.bw-autoflip', 'aria-pressed');
  const shown = () => page.getAttribute(viewer, 'data-view');
  assert.equal(await pressed(), 'true');
  await page.clock.runFor(1900);
  assert.equal(await shown(), '4,5');
  await page.clock.runFor(200);
  await viewIs(page, '6,7');
  await page.clock.runFor(2000);
  await viewIs(page, '8');
  await page.clock.runFor(2000);
  assert.equal(await pressed(), 'false', 'stopped at the last page');
  await page.clock.runFor(4000);
  assert.equal(await shown(), '8');
  // Started by its button, it stops when the reader turns or jumps.
  for (const [label, act] of [['arrow key', () => page.keyboard.press('ArrowRight')], ['next button', () => page.click('button.bw-next')],
    ['thumbnail', () => page.click('.bw-thumbbar .bw-thumb[data-page="4"]')]]) {
    await page.click('button.bw-first');
    await viewIs(page, '1');
    await page.click('button.bw-autoflip');
    assert.equal(await pressed(), 'true', label);
    await page.clock.runFor(2000);
    await viewIs(page, '2,3');
    await act();
    await viewIs(page, '4,5');
    assert.equal(await pressed(), 'false', label);
    await page.clock.runFor(4000);
    assert.equal(await shown(), '4,5', label);
  }
  // The button itself switches it off.
  await page.click('button.bw-autoflip');
  assert.equal(await pressed(), 'true');
  await page.click('button.bw-autoflip');
  assert.equal(await pressed(), 'false');
  await page.clock.runFor(4000);
  assert.equal(await shown(), '4,5');
  assert.deepEqual(problems, []);
  await ctx.close();
});

// Theme pictures: the background and one icon per toolbar button.
const THEME_ICONS = {
  issues: 'library.png', toc: 'toc.png', thumbs: 'thumb.png', email: 'email.png', print: 'print.png', download: 'download.png', about: 'about.png',
  zoom: ['zoomin.png', 'zoomout.png'], autoflip: 'autoflip.png', search: 'search.png', bookmark: 'bookmark.png',
  fullscreen: ['fullscreen.png', 'exitfullscreen.png'], back: 'back.png', forward: 'forward.png', firstpage: 'first.png',
  prevpage: 'previous.png', nextpage: 'next.png', lastpage: 'last.png', sound: ['audiooff.png', 'audioon.png'],
};
const themeFiles = { 'content/images/theme/paper bg.png': picture(64, 48, [90, 140, 60]) };
Object.values(THEME_ICONS).flat().forEach((f, i) => { themeFiles['content/images/theme/' + f] = picture(24, 24, [20 + i * 9, 200 - i * 7, 90]); });
const themed = (position) => (text) => {
  let t = text.replace('bgColor="#336699"', `bgColor="#2a5d3c" bgPosition="${position}" bgImage="content/images/theme/paper bg.png"`)
    .replace('<tooltip showZoomTip="true" showFlipTip="true" bgColor="#000000" fgColor="#ffffff"', '<tooltip showZoomTip="true" showFlipTip="true" bgColor="#113355" fgColor="#ffee88"');
  for (const [tag, f] of Object.entries(THEME_ICONS)) {
    const [icon, dicon] = [].concat(f);
    t = t.replace(`    <${tag} visible="`, `    <${tag} icon="content/images/theme/${icon}"${dicon ? ` dicon="content/images/theme/${dicon}"` : ''} visible="`);
  }
  return t;
};
const ISSUES = '<?xml version="1.0" encoding="UTF-8"?>\n<issues>\n  <issue title="Year &lt;2025&gt;" url="">\n' +
  '    <issue title="Spring" url="https://example.invalid/2025/spring/index.html">\n' +
  '      <issue title="Spring extra &amp; more" url="https://example.invalid/2025/spring-extra/"/>\n    </issue>\n' +
  '    <issue title="Bad link" url="javascript:window.__evil=3"/>\n  </issue>\n  <issue title="2026" url="https://example.invalid/2026/"/>\n</issues>\n';

await scenario('theme: background, icons, tooltips, thickness; fullscreen and the issues library', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  await offline(ctx);
  // Background placement by the theme's word; the paper edge grows with the page count (tks levels).
  const cases = [[12, 'fill', { size: '100% auto', repeat: 'no-repeat', level: 4 }], [2, 'center', { size: 'auto', repeat: 'no-repeat', level: 1 }],
    [30, 'stretch', { size: '100% 100%', repeat: 'no-repeat', level: 5 }], [4, 'fit', { size: 'contain', repeat: 'no-repeat', level: 2 }],
    [130, 'tile', { size: 'auto', repeat: 'repeat', level: 9 }]];
  for (const [pages, position, want] of cases) {
    const dir = path.join(work, 'theme books', position);      // a folder name with a space
    makeBook(templateDir, dir, { pages, bookmarks: [], contents: '', bookinfoEdit: themed(position),
      contentFiles: themeFiles, dataFiles: { 'issues.xml': ISSUES } });
    const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href);
    await ready(page);
    await viewIs(page, '1');
    const bg = await page.$eval(viewer, (e) => { const s = getComputedStyle(e); return { color: s.backgroundColor, image: s.backgroundImage, size: s.backgroundSize, repeat: s.backgroundRepeat }; });
    assert.equal(bg.color, 'rgb(42, 93, 60)', position);
    assert.match(bg.image, /\/theme%20books\/[a-z]+\/content\/images\/theme\/paper%20bg\.png"\)$/, position);
    assert.deepEqual([bg.size, bg.repeat], [want.size, want.repeat], position);
    assert.equal(await page.$eval('.bw-edge-right', (e) => e.getBoundingClientRect().width), want.level * 2, position + ' edge');
    assert.deepEqual(problems, [], position);
    if (position !== 'fill') { await page.close(); continue; }

    // Theme icons in place of the built-in ones, every one loaded.
    // (The toolbar's own "more" button is not a theme item.)
    const icons = await page.$$eval('.bw-toolbar .bw-button:not(.bw-more), .bw-leftmenu .bw-button', (bs) => bs.map((b) => {
      const img = b.querySelector('img.bw-icon');
      return [b.className.replace(/^bw-button bw-/, ''), img ? img.getAttribute('src').replace(/^.*\//, '') : 'none', !!b.querySelector('svg')];
    }));
    await picturesSettled(page);
    const file = { first: 'first.png', prev: 'previous.png', next: 'next.png', last: 'last.png', zoomIn: 'zoomin.png', zoomOut: 'zoomout.png',
      bookmarks: 'bookmark.png', sound: 'audiooff.png', issues: 'library.png', thumbs: 'thumb.png' };
    for (const [name, src, svg] of icons) {
      assert.equal(src, file[name] || [].concat(THEME_ICONS[name])[0], name);
      assert.equal(svg, false, name);
    }
    assert.ok(icons.length >= 18, 'buttons: ' + icons.map((i) => i[0]));
    assert.ok(await page.$$eval('.bw-toolbar img.bw-icon, .bw-leftmenu img.bw-icon', (is) => is.every((i) => i.naturalWidth === 24)));
    // Tooltips in the theme's colours.
    await page.hover('button.bw-next');
    await page.waitForSelector('.bw-tip.bw-tip-on');
    assert.deepEqual(await page.$eval('.bw-tip', (e) => [e.textContent, getComputedStyle(e).backgroundColor, getComputedStyle(e).color]),
      ['Next page', 'rgb(17, 51, 85)', 'rgb(255, 238, 136)']);
    await shot(page, 'theme');
    // The sound switch shows the picture of what it does next.
    // Each picture is let finish loading before the next click, or the switch back cancels its request.
    const iconLoaded = (button) => page.waitForFunction((sel) => {
      const i = document.querySelector(sel + ' img');
      return i.complete && i.naturalWidth > 0;
    }, button);
    await page.click('button.bw-sound');
    assert.match(await page.getAttribute('button.bw-sound img', 'src'), /audioon\.png$/);
    await iconLoaded('button.bw-sound');
    await page.click('button.bw-sound');
    assert.match(await page.getAttribute('button.bw-sound img', 'src'), /audiooff\.png$/);
    await iconLoaded('button.bw-sound');
    // Full screen on and off.
    await page.click('button.bw-fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
    await page.waitForFunction(() => document.querySelector('button.bw-fullscreen').getAttribute('aria-pressed') === 'true');
    assert.match(await page.getAttribute('button.bw-fullscreen img', 'src'), /exitfullscreen\.png$/);
    await iconLoaded('button.bw-fullscreen');
    // The toolbar hides in full screen (the book takes its room) and comes back under the pointer.
    await page.waitForSelector(viewer + '.bw-autohide');
    await page.mouse.move(640, 300);
    assert.deepEqual(await page.$eval('.bw-main', (e) => [getComputedStyle(e).bottom, getComputedStyle(document.querySelector('.bw-toolbar')).opacity]), ['96px', '0']);
    await page.hover('button.bw-fullscreen');
    assert.equal(await page.$eval('.bw-toolbar', (e) => getComputedStyle(e).opacity), '1');
    await page.click('button.bw-fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.waitForFunction(() => document.querySelector('button.bw-fullscreen').getAttribute('aria-pressed') === 'false');
    await page.waitForSelector(viewer + ':not(.bw-autohide)');
    assert.match(await page.getAttribute('button.bw-fullscreen img', 'src'), /\/fullscreen\.png$/);
    await viewIs(page, '1');
    // The issues library: nested entries as text, links to their addresses, nothing else followed.
    await page.click('button.bw-issues');
    await page.waitForSelector('.bw-panel-issues');
    const tree = await page.$$eval('.bw-panel-issues li', (lis) => lis.map((li) => {
      const e = li.firstElementChild;
      let depth = 0;
      for (let p = li.parentElement; p && !p.classList.contains('bw-panel-body'); p = p.parentElement) if (p.tagName === 'UL') depth++;
      return [depth, e.tagName, e.textContent, e.getAttribute('href')];
    }));
    assert.deepEqual(tree, [
      [1, 'SPAN', 'Year <2025>', null],
      [2, 'A', 'Spring', 'https://example.invalid/2025/spring/index.html'],
      [3, 'A', 'Spring extra & more', 'https://example.invalid/2025/spring-extra/'],
      [2, 'SPAN', 'Bad link', null],
      [1, 'A', '2026', 'https://example.invalid/2026/'],
    ]);
    assert.equal(await page.locator('.bw-panel-issues b, .bw-panel-issues img').count(), 0);
    await page.click('.bw-panel-issues a:text-is("Spring")');
    await page.waitForURL('https://example.invalid/2025/spring/index.html');
    assert.deepEqual(problems, []);
    await page.close();
  }
  await ctx.close();
});

await scenario('the UI language: a language of the table, an unknown one falls back to English', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const table = (def) => '<?xml version="1.0" encoding="UTF-8"?>\n<languages>\n' + ['eng', 'jpn', 'fra', 'xyz']
    .map((c) => `  <language content="${c}"${c === def ? ' default="yes"' : ''}/>`).join('\n') + '\n</languages>\n';
  for (const [code, next, search, lang] of [['jpn', '次のページ', '検索', 'ja'], ['fra', 'Page suivante', 'Rechercher', 'fr'],
    ['xyz', 'Next page', 'Search', 'en']]) {
    const dir = path.join(work, 'lang-' + code);
    makeBook(templateDir, dir, { pages: 4, bookmarks: [], dataFiles: { 'languages/languages.xml': table(code) } });
    const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href);
    await ready(page);
    assert.equal(await page.getAttribute('button.bw-next', 'aria-label'), next, code);
    assert.equal(await page.getAttribute('html', 'lang'), lang, code);
    await page.click('button.bw-search');
    assert.equal(await page.textContent('.bw-panel-search h2'), search, code);
    // Texts the language lacks are English.
    assert.equal(await page.getAttribute('button.bw-about', 'aria-label'), 'About', code);
    assert.deepEqual(problems, [], code);
    await page.close();
  }
  await ctx.close();
});

// ---- turning pages by hand ----

/* Presses at a point of the book (fractions of its box), moves to the others and lets go
 * unless asked to hold; answers the book's box. */
async function dragBook(page, points, { hold = false, steps = 10, slow = false } = {}) {
  const b = await page.locator('.bw-book').boundingBox();
  const at = ([fx, fy]) => [b.x + b.width * fx, b.y + b.height * fy];
  await page.mouse.move(...at(points[0]));
  await page.mouse.down();
  for (const p of points.slice(1)) await page.mouse.move(...at(p), { steps });
  // A short drag is let go after a pause, so that it is not taken for a flick on a fast machine.
  if (slow) await page.waitForTimeout(250);
  if (!hold) await restAway(page);
  return b;
}
/* Lets go and takes the pointer off the book: a pointer left resting by a corner would
   lift that corner (the hover lift) once the new pages are under it. */
async function restAway(page) {
  await page.mouse.up();
  await page.mouse.move(1, 1);
}
/* Moves a held page to a point of the book (fractions of its box) and lets go. */
async function letGoAt(page, [fx, fy]) {
  const b = await page.locator('.bw-book').boundingBox();
  await page.mouse.move(b.x + b.width * fx, b.y + b.height * fy, { steps: 6 });
  await restAway(page);
}
/* Takes a page at one point, holds it at another: answers the fold drawn then. */
async function holdFold(page, from, to) {
  await dragBook(page, [from, to], { hold: true });
  await foldDrawn(page);
  return foldState(page);
}
/* Waits for the fold under the pointer, and for the frames that draw the pointer's last move. */
const foldDrawn = (page) => page.waitForFunction(() => !!document.querySelector('.bw-fold-front'), null, { timeout: 10000 })
  .then(() => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))));
const noLeaf = (page) => page.waitForSelector('.bw-leaf', { state: 'detached', timeout: 10000 });
// The fold drawn now: the clip polygons of the leaf's two sides and the page on its back.
const foldState = (page) => page.evaluate(() => {
  const front = document.querySelector('.bw-fold-front'), back = document.querySelector('.bw-fold-back');
  const points = (e) => (e.style.clipPath.match(/px/g) || []).length / 2;
  const p = back && back.querySelector('.bw-page');
  return front && { front: points(front), back: points(back), backPage: p ? p.dataset.page : '',
    frontPage: (front.querySelector('.bw-page') || {}).dataset?.page || '' };
});

await scenario('pages turn by hand: a drag folds the page over, a short one lays it back', async () => {
  const dir = path.join(work, 'by-hand');
  makeBook(templateDir, dir, { pages: 12, bookmarks: [] });
  const ctx = await browser.newContext(desktop);
  const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href + '?page=2');
  await ready(page);
  await viewIs(page, '2,3');
  // Hovering near the lower outer corner lifts it; moving away lays it down.
  const box = await page.locator('.bw-book').boundingBox();
  await page.mouse.move(box.x + box.width - 3, box.y + box.height - 3);
  await page.waitForSelector('.bw-leaf.bw-fold');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await noLeaf(page);
  // Held in the middle of the way: the right page folds, page 4 shows on its back.
  const mid = await holdFold(page, [0.995, 0.99], [0.62, 0.75]);
  assert.equal(mid.frontPage, '3');
  assert.equal(mid.backPage, '4');
  assert.ok(mid.front >= 4 && mid.back >= 3, JSON.stringify(mid));
  assert.equal(await page.getAttribute('.bw-slot-right .bw-page', 'data-page'), '5', 'the page beneath');
  await shot(page, 'fold-mid-drag');
  // Let go past the middle: the turn completes.
  await letGoAt(page, [0.05, 0.9]);
  await viewIs(page, '4,5');
  // A short drag lays the page back where it was.
  await dragBook(page, [[0.995, 0.99], [0.85, 0.9]], { slow: true });
  await noLeaf(page);
  await viewIs(page, '4,5');
  assert.equal(await page.getAttribute('.bw-slot-right .bw-page', 'data-page'), '5');
  // The left page's outer corner turns back; the top corner as well as the bottom one.
  await dragBook(page, [[0.005, 0.01], [0.95, 0.1]]);
  await viewIs(page, '2,3');
  // A click on the corner turns the page with the same fold.
  await page.mouse.click(box.x + box.width - 4, box.y + box.height - 4);
  await page.waitForSelector('.bw-leaf.bw-fold');
  await page.mouse.move(1, 1);
  await viewIs(page, '4,5');
  // Keys and buttons turn with the fold animation too.
  await page.keyboard.press('ArrowRight');
  await page.waitForSelector('.bw-leaf.bw-fold');
  await viewIs(page, '6,7');
  await page.click('button.bw-prev');
  await page.waitForSelector('.bw-leaf.bw-fold');
  await viewIs(page, '4,5');
  // Nothing to take at the last page's outer edge.
  await page.click('button.bw-last');
  await viewIs(page, '12');
  await dragBook(page, [[0.995, 0.99], [0.1, 0.9]]);
  await page.waitForTimeout(100);
  await viewIs(page, '12');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('pages turn by hand in a right-to-left book and in one-page layout', async () => {
  const ctx = await browser.newContext(desktop);
  const rtl = path.join(work, 'by-hand-rtl');
  makeBook(templateDir, rtl, { pages: 8, rtl: true, bookmarks: [] });
  let { page, problems } = await openPage(ctx, pathToFileURL(path.join(rtl, 'index.html')).href + '?page=2');
  await ready(page);
  await viewIs(page, '2,3');
  // Forward lies to the left: the left page (3) folds over to the right, 4 on its back.
  const mid = await holdFold(page, [0.005, 0.99], [0.4, 0.8]);
  assert.equal(mid.frontPage, '3');
  assert.equal(mid.backPage, '4');
  await shot(page, 'fold-mid-drag-rtl');
  await letGoAt(page, [0.97, 0.9]);
  await viewIs(page, '4,5');
  await dragBook(page, [[0.005, 0.99], [0.2, 0.95]], { slow: true });
  await noLeaf(page);
  await viewIs(page, '4,5');
  await dragBook(page, [[0.995, 0.99], [0.02, 0.9]]);
  await viewIs(page, '2,3');
  assert.deepEqual(problems, []);
  await page.close();

  // One page at a time: its right edge turns forward, its left edge brings the page before back.
  const single = path.join(work, 'by-hand-single');
  makeBook(templateDir, single, { pages: 6, single: true, bookmarks: [] });
  ({ page, problems } = await openPage(ctx, pathToFileURL(path.join(single, 'index.html')).href + '?page=3'));
  await ready(page);
  await viewIs(page, '3');
  const one = await holdFold(page, [0.99, 0.99], [0.45, 0.7]);
  assert.equal(one.frontPage, '3');
  assert.equal(await page.getAttribute('.bw-slot-left .bw-page', 'data-page'), '4', 'the next page beneath');
  await shot(page, 'fold-mid-drag-single');
  await letGoAt(page, [-0.3, 0.9]);
  await viewIs(page, '4');
  await dragBook(page, [[0.99, 0.99], [0.8, 0.95]], { slow: true });
  await noLeaf(page);
  await viewIs(page, '4');
  await dragBook(page, [[0.01, 0.95], [0.9, 0.9]]);
  await viewIs(page, '3');
  await dragBook(page, [[0.01, 0.95], [0.2, 0.9]], { slow: true });
  await noLeaf(page);
  await viewIs(page, '3');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('a page turns under a finger on a touch screen; with reduced motion it turns without folding', async () => {
  const ctx = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const { page, problems } = await openPage(ctx, httpBase + 'html5.html?page=3');
  await ready(page);
  await viewIs(page, '4');
  const b = await page.locator('.bw-book').boundingBox();
  const cdp = await ctx.newCDPSession(page);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
  const y = b.y + b.height - 6;
  await touch('touchStart', b.x + b.width - 4, y);
  for (let i = 1; i <= 8; i++) await touch('touchMove', b.x + b.width - 4 - i * b.width * 0.12, y - i * 6);
  await foldDrawn(page);
  assert.ok((await foldState(page)).back >= 3, 'the page folds under the finger');
  await shot(page, 'fold-touch');
  await touch('touchEnd');
  await viewIs(page, '5');
  assert.deepEqual(problems, []);
  await ctx.close();
  // Reduced motion: the corner does not fold, a swipe or a click turns at once.
  const still = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const r = await openPage(still, httpBase + 'index.html?page=2');
  await ready(r.page);
  await viewIs(r.page, '2,3');
  await dragBook(r.page, [[0.995, 0.99], [0.6, 0.9]], { hold: true });
  assert.equal(await r.page.locator('.bw-leaf').count(), 0);
  await r.page.mouse.move(300, 300, { steps: 4 });
  await r.page.mouse.up();
  await viewIs(r.page, '4,5');
  assert.deepEqual(r.problems, []);
  await still.close();
});

// ---- the toolbar on every screen ----

/* Every control of the bars (and of the "more" menu when open, scrolled to) with its box,
 * whether a click at its centre reaches it, and whether it lies over the book. */
const barControls = (page) => page.evaluate(() => {
  const book = document.querySelector('.bw-book').getBoundingClientRect();
  const sel = '.bw-toolbar button, .bw-toolbar input, .bw-leftmenu button, .bw-moremenu button, .bw-arrow';
  return [...document.querySelectorAll(sel)].filter((e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden').map((e) => {
    if (e.closest('.bw-moremenu')) e.scrollIntoView({ block: 'nearest' });   // a long menu scrolls
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { label: e.getAttribute('aria-label'), left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
      reached: !!hit && (hit === e || e.contains(hit)), inMenu: !!e.closest('.bw-moremenu'), arrow: e.classList.contains('bw-arrow'),
      overBook: !(r.right <= book.left || r.left >= book.right || r.bottom <= book.top || r.top >= book.bottom) };
  });
});

await scenario('the toolbar fits from 320 pixels up: every control reached and clicked, none over the book', async () => {
  let all = null;
  for (const [w, h, touch, url] of [[1280, 800, false, 'index.html'], [768, 1024, true, 'index.html'], [390, 844, true, 'index.html'],
    [390, 844, true, 'html5.html'], [320, 568, true, 'index.html'], [320, 568, true, 'html5.html']]) {
    const ctx = await browser.newContext({ viewport: { width: w, height: h }, hasTouch: touch, isMobile: touch, reducedMotion: 'reduce' });
    const { page, problems } = await openPage(ctx, httpBase + url + '?page=5');
    await ready(page);
    const name = url.replace('.html', '') + '-' + w + 'x' + h;
    await shot(page, 'toolbar-' + name);
    let controls = (await barControls(page)).filter((c) => !c.inMenu);
    const more = page.locator('button.bw-more');
    if (await more.isVisible()) {
      await more.click();
      await page.waitForSelector('.bw-moremenu:not([hidden])');
      await shot(page, 'toolbar-' + name + '-more');
      controls = controls.concat((await barControls(page)).filter((c) => c.inMenu));
    }
    for (const c of controls) {
      const where = name + ' ' + c.label;
      assert.ok(c.left >= 0 && c.top >= 0 && c.right <= w + 0.5 && c.bottom <= h + 0.5, 'inside the screen: ' + where);
      assert.ok(c.reached, 'reached by a click: ' + where);
      if (!c.inMenu) assert.ok(!c.overBook, 'not over the book: ' + where);
      if (touch) assert.ok(c.width >= 40 && c.height >= 40, 'a touch target: ' + where + ' ' + c.width + 'x' + c.height);
    }
    // The same controls at every size, in the bars or in the menu (small screens have no
    // arrows beside the book: the toolbar's buttons turn there).
    const labels = controls.filter((c) => !c.arrow).map((c) => c.label).filter((l) => l !== 'More').sort();
    assert.equal(controls.some((c) => c.arrow), w >= 640, 'arrows beside the book: ' + name);
    if (!all) all = labels; else assert.deepEqual(labels, all, name);
    // Narrow screens have no side bar: its buttons are in the toolbar or the menu.
    assert.equal(await page.isVisible('.bw-leftmenu'), w >= 640, name);
    if (await page.locator('.bw-moremenu button.bw-thumbs').count()) {
      // A control chosen from the menu works and closes the menu; focus comes back to it.
      if (!await page.isVisible('.bw-moremenu')) await more.click();
      await page.click('.bw-moremenu button.bw-thumbs');
      await page.waitForSelector('.bw-panel-thumbs');
      assert.equal(await page.isVisible('.bw-moremenu'), false);
      await page.keyboard.press('Escape');
      await page.waitForSelector('.bw-panel', { state: 'detached' });
      assert.ok(await page.evaluate(() => document.activeElement.classList.contains('bw-more')));
      await more.click();
      await page.keyboard.press('Escape');
      assert.equal(await page.isVisible('.bw-moremenu'), false);
    } else {
      if (await page.isVisible('.bw-moremenu')) await page.keyboard.press('Escape');
      assert.equal(await page.isVisible('.bw-moremenu'), false);
      await page.click('button.bw-thumbs');
      await page.waitForSelector('.bw-panel-thumbs');
      await page.keyboard.press('Escape');
    }
    const before = await page.getAttribute(viewer, 'data-view');
    await page.click('button.bw-next');
    await page.waitForFunction((v) => document.querySelector('#bw-viewer').dataset.view !== v, before);
    assert.deepEqual(problems, [], name);
    await ctx.close();
  }
});

// ---- accessibility ----

await scenario('accessibility (axe-core): nothing serious or critical, with the panels closed and open', async () => {
  const findings = [];
  const panels = ['search', 'toc', 'thumbs', 'bookmarks', 'issues', 'email', 'download', 'about'];
  for (const [options, url] of [[desktop, httpBase + 'index.html?page=4'], [{ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true }, httpBase + 'html5.html?page=3'],
    [desktop, objectsBase + 'index.html?page=2']]) {
    const ctx = await browser.newContext({ ...options, reducedMotion: 'reduce' });
    const { page, problems } = await openPage(ctx, url);
    await ready(page);
    await picturesSettled(page);
    findings.push(...await axeFindings(page, url));
    for (const name of panels) {
      const b = page.locator('button.bw-' + name);
      if (!await b.count()) continue;
      if (!await b.isVisible()) await page.click('button.bw-more');
      await b.click();
      await page.waitForSelector('.bw-panel-' + (name === 'email' ? 'share' : name));
      if (name === 'search') {
        await page.fill('.bw-searchinput', 'sailing');
        await page.press('.bw-searchinput', 'Enter');
        await page.waitForSelector('.bw-hit');
      }
      findings.push(...await axeFindings(page, url + ' ' + name));
      await page.keyboard.press('Escape');
      await page.waitForSelector('.bw-panel', { state: 'detached' });
    }
    if (await page.isVisible('button.bw-more')) {
      await page.click('button.bw-more');
      findings.push(...await axeFindings(page, url + ' more'));
    }
    assert.deepEqual(problems, [], url);
    await ctx.close();
  }
  // The password gate.
  const locked = path.join(work, 'locked-axe');
  makeBook(templateDir, locked, { pages: 2, password: 'secret' });
  const ctx = await browser.newContext(desktop);
  const { page } = await openPage(ctx, pathToFileURL(path.join(locked, 'index.html')).href);
  await page.waitForSelector('.bw-gate');
  findings.push(...await axeFindings(page, 'password gate'));
  await ctx.close();
  assert.deepEqual(findings, []);
});

await scenario('toolbar on top: the book, the toolbar and the thumbnail bar do not overlap', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const dir = path.join(work, 'bar-top');
  makeBook(templateDir, dir, { pages: 4, bookmarks: [], bookinfoEdit: (t) => t.replace('position="bottom"', 'position="top"') });
  const { page, problems } = await openPage(ctx, pathToFileURL(path.join(dir, 'index.html')).href);
  await ready(page);
  const box = (sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; });
  const bar = await box('.bw-toolbar'), main = await box('.bw-main'), thumbs = await box('.bw-thumbbar');
  assert.equal(bar.top, 0);
  assert.ok(main.top >= bar.bottom - 0.5, 'book below the toolbar');
  assert.ok(main.bottom <= thumbs.top + 0.5, 'book above the thumbnail bar');
  assert.equal(Math.round(thumbs.bottom), desktop.viewport.height);
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('the start page asks for the first picture early only where it is sure to be the one shown', async () => {
  const dir = path.join(work, 'early-picture');
  makeBook(templateDir, dir, { pages: 4, bounds: [2480, 3508], bookmarks: [], contents: '' });
  const srv = await serve(dir);
  // At ratio 1 the page is shown at most 566 pixels wide: its medium picture, asked for once
  // (the viewer's own comes from the cache); at ratio 2 it may be shown wider: none early.
  for (const [ctxOptions, asked] of [[desktop, 1], [{ ...desktop, deviceScaleFactor: 2 }, 0]]) {
    const ctx = await browser.newContext(ctxOptions);
    const requests = [];
    const { page, problems } = await openPage(ctx, 'http://127.0.0.1:' + srv.address().port + '/index.html', (p) => {
      p.on('request', (r) => requests.push(new URL(r.url()).pathname));
    });
    await ready(page);
    await page.waitForSelector(viewer + '[data-painted="true"]');
    await picturesSettled(page);
    // The picture asked for early is the one the viewer shows.
    const shown = await picturesOnScreen(page);
    assert.ok(shown.length > 0 && shown.every((p) => p.size === (asked ? 'medium' : 'pages')), JSON.stringify(shown));
    assert.equal(requests.filter((u) => u === '/content/medium/page1.jpg').length, asked, requests.join(' '));
    assert.equal(await page.evaluate(() => !!window.BWEarlyPicture), asked === 1);
    assert.deepEqual(problems, []);
    await ctx.close();
  }
});

await scenario('a 1000-page book loads a bounded number of pictures', async () => {
  const dir = path.join(work, 'big');
  makeBook(templateDir, dir, { pages: 1000, bookmarks: [], contents: '' });
  const big = await serve(dir);
  const ctx = await browser.newContext(desktop);
  const t0 = Date.now();
  const requests = [];
  // The pictures asked for and arrived, in order.
  const events = [];
  const picture = (r) => /\/content\/(pages|medium|thumbs)\//.test(r.url()) ? new URL(r.url()).pathname : '';
  const { page, problems, pictures } = await openPage(ctx, 'http://127.0.0.1:' + big.address().port + '/index.html', (p) => {
    p.on('request', (r) => { requests.push(new URL(r.url()).pathname); if (picture(r)) events.push('ask ' + picture(r)); });
    p.on('requestfinished', (r) => { if (picture(r)) events.push('done ' + picture(r)); });
  });
  await ready(page);
  await viewIs(page, '1');
  const openMs = Date.now() - t0;
  await page.waitForSelector(viewer + '[data-painted="true"]');
  await picturesSettled(page);
  const atOpen = pictures.length;
  assert.ok(atOpen <= 36, 'picture requests at open: ' + atOpen);
  // The first page's picture comes first: the thumbnail bar's and the neighbours' are asked for
  // only once it has arrived (and is painted).
  assert.match(pictures[0] || '', /\/content\/medium\/page1\.jpg$/, pictures.join(' '));
  const arrived = events.indexOf('done /content/medium/page1.jpg');
  const next = events.findIndex((e) => e.startsWith('ask ') && e !== 'ask /content/medium/page1.jpg');
  assert.ok(arrived >= 0 && next > arrived, events.join(' '));
  // Over http the data files are read themselves; neither data.js nor the search text.
  assert.ok(requests.includes('/data/pages.xml') && requests.includes('/data/bookinfo.xml'), requests.join(' '));
  assert.ok(!requests.includes('/data/data.js') && !requests.includes('/data/search.xml'), requests.join(' '));
  // The start page asks for them and for the interface language's texts early; the viewer
  // takes those answers and asks for none of them again.
  const dataFiles = requests.filter((u) => u.startsWith('/data/'));
  assert.ok(dataFiles.includes('/data/languages/eng.xml'), dataFiles.join(' '));
  assert.equal(new Set(dataFiles).size, dataFiles.length, dataFiles.join(' '));
  await page.click('button.bw-next');
  await viewIs(page, '2,3');
  // What waits for the pages in view (their neighbours) has been asked for.
  await page.waitForSelector(viewer + '[data-painted="true"]');
  const beforeJump = pictures.length;
  await page.fill('.bw-pagefield input', '500');
  await page.$eval('.bw-pagefield input', (f) => f.addEventListener('keydown', () => { window.jumpedAt = performance.now(); }, { capture: true, once: true }));
  await page.press('.bw-pagefield input', 'Enter');
  await viewIs(page, '500,501');
  await page.waitForSelector(viewer + '[data-painted="true"]');
  await picturesSettled(page);
  assert.ok(pictures.length <= atOpen + 40, 'picture requests after a jump: ' + pictures.length);
  // The pages asked for are requested before any neighbour of theirs.
  const afterJump = pictures.slice(beforeJump).map((u) => new URL(u).pathname);
  const firstNeighbour = afterJump.findIndex((u) => !/\/page50[01]\.jpg$/.test(u));
  // (Their medium pictures: a page shown this small on a screen of ratio 1 is sharp with them.)
  assert.ok(afterJump.slice(0, 2).every((u) => /\/content\/medium\/page50[01]\.jpg$/.test(u)), afterJump.join(' '));
  assert.ok(firstNeighbour >= 2, afterJump.join(' '));
  // The thumbnails asked for since are those in sight at the new page: the ones the jump
  // scrolled away from are not fetched beside its pictures.
  const thumbsSince = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => e.startTime >= window.jumpedAt && e.name.includes('/content/thumbs/')).map((e) => Number(/page(\d+)\.jpg$/.exec(e.name)[1])));
  assert.ok(thumbsSince.every((n) => Math.abs(n - 500) < 40), thumbsSince.join(' '));
  // The search text is read at the first search, once.
  await page.click('button.bw-search');
  for (const word of ['anything', 'else']) {
    await page.fill('.bw-searchinput', word);
    await page.press('.bw-searchinput', 'Enter');
    await page.waitForFunction(() => document.querySelector('.bw-searchstatus').textContent === 'No results');
    await page.evaluate(() => { document.querySelector('.bw-searchstatus').textContent = ''; });
  }
  assert.equal(requests.filter((u) => u === '/data/search.xml').length, 1);
  assert.ok(openMs < 15000, 'opened in ' + openMs + ' ms');
  console.log('1000 pages: opened in ' + openMs + ' ms, ' + atOpen + ' picture requests at open, ' + pictures.length + ' after two turns');
  await shot(page, 'big-book');
  assert.deepEqual(problems, []);
  await ctx.close();
  big.close();
});

await finish();
