// Browser tests of the viewer as readers take it (harness.mjs): the page in the address
// and the page field, the place kept on reload, the layout following the window, swipes
// over links, focus rings, phones, right-to-left books, notes and highlights, printing a
// spread, shared links on phones, missing pictures, the panels' contrast, focus and nesting.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import { makeBook, objectFiles } from './make_book.mjs';
import { templateDir, work, artifacts, serve, browser, openPage, viewer, viewIs, ready, shot, scenario, desktop,
  axeFindings, finish } from './harness.mjs';

const phone = (width, height) => ({ viewport: { width, height }, isMobile: true, hasTouch: true });
const PHONES = [[320, 568], [390, 844]];

// A 12-page book (start page 3) with a link to page 10 and a web link on page 2.
const LINKS = [
  { kind: 'hotlink', n: 2, frame: { x: 0.05, y: 0.3, width: 0.4, height: 0.2 }, text: 'To page 10', action: { kind: 'page', page: 10 } },
  { kind: 'hotlink', n: 2, frame: { x: 0.05, y: 0.6, width: 0.4, height: 0.2 }, action: { kind: 'web', url: 'https://example.invalid/away' } },
];
const pageBounds = () => ({ width: 600, height: 800 });
const bookDir = path.join(work, 'book');
makeBook(templateDir, bookDir, { pages: 12, startPage: 3, bounds: [600, 800], dataFiles: objectFiles(LINKS, 12, pageBounds).files });
const server = await serve(bookDir);
const httpBase = 'http://127.0.0.1:' + server.address().port + '/';
const fileBase = pathToFileURL(bookDir).href + '/';
const pageParam = (page) => new URL(page.url()).searchParams.get('page');

await scenario('the address names a page of the book, also from disk, and keeps it on reload', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  // A page that is no page: the start page, or the page it rounds to, and the address says so.
  for (const [base, query, view, param] of [[httpBase, 'abc', '2,3', '3'], [httpBase, '6.5', '6,7', '6'], [httpBase, '0', '1', '1'],
    [httpBase, '-4', '1', '1'], [httpBase, '99', '12', '12'], [fileBase, 'abc', '2,3', '3']]) {
    const { page, problems } = await openPage(ctx, base + 'index.html?page=' + query + '&x=1#top');
    await ready(page);
    await viewIs(page, view);
    assert.equal(pageParam(page), param, query);
    assert.equal(new URL(page.url()).searchParams.get('x'), '1');
    assert.equal(new URL(page.url()).hash, '#top');
    if (query === '6.5') {
      await page.click('button.bw-next');
      await viewIs(page, '8,9');
      assert.equal(pageParam(page), '8');
    }
    assert.deepEqual(problems, [], query);
    await page.close();
  }
  // The mobile page counts from 0.
  const { page: mobile } = await openPage(ctx, httpBase + 'html5.html?page=abc');
  await ready(mobile);
  await viewIs(mobile, '1');
  assert.equal(pageParam(mobile), '0');
  // Opened from disk: a turn, a reload, the same pages.
  const { page, problems } = await openPage(ctx, fileBase + 'index.html');
  await ready(page);
  await viewIs(page, '2,3');
  assert.equal(pageParam(page), null, 'the address is left alone until the reader turns');
  await page.click('button.bw-next');
  await viewIs(page, '4,5');
  assert.equal(pageParam(page), '4');
  await page.reload();
  await ready(page);
  await viewIs(page, '4,5');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('the page field refuses what is not a page with a hint and hands the focus back to the book', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html?page=4');
  await ready(page);
  await viewIs(page, '4,5');
  const field = '.bw-pagefield input';
  for (const bad of ['abc', '0', '6.5', '13', '']) {
    await page.fill(field, bad);
    await page.press(field, 'Enter');
    assert.ok(await page.isVisible('.bw-fieldhint'), 'hint for ' + JSON.stringify(bad));
    assert.equal(await page.textContent('.bw-fieldhint'), 'Type a page number from 1 to 12');
    assert.equal(await page.getAttribute(field, 'aria-invalid'), 'true');
    assert.equal(await page.getAttribute(viewer, 'data-view'), '4,5');
  }
  await shot(page, 'page-field-hint');
  // Typing again takes the hint away; a page goes there and the keys turn the book again.
  await page.fill(field, '7');
  assert.equal(await page.isVisible('.bw-fieldhint'), false);
  await page.press(field, 'Enter');
  await viewIs(page, '6,7');
  assert.ok(await page.evaluate(() => document.activeElement.classList.contains('bw-stage')));
  assert.equal(await page.inputValue(field), '6-7');
  await page.keyboard.press('ArrowRight');
  await viewIs(page, '8,9');
  // Leaving the field with something else in it shows the pages in view again.
  await page.fill(field, 'xyz');
  await page.click('.bw-stage', { position: { x: 5, y: 5 } });
  assert.equal(await page.inputValue(field), '8-9');
  assert.equal(await page.isVisible('.bw-fieldhint'), false);
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('status, field and thumbnails follow the layout when the window changes', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html?page=2');
  await ready(page);
  await viewIs(page, '2,3');
  const marked = (sel) => page.$$eval(sel + ' .bw-current', (bs) => bs.map((b) => b.dataset.page).join(','));
  assert.equal(await marked('.bw-thumbbar'), '2,3');
  assert.equal(await page.textContent('.bw-live'), 'Pages 2 and 3');
  await page.setViewportSize({ width: 600, height: 800 });
  await viewIs(page, '2');
  assert.equal(await page.textContent('.bw-live'), 'Page 2');
  assert.equal(await page.inputValue('.bw-pagefield input'), '2');
  await page.setViewportSize(desktop.viewport);
  await viewIs(page, '2,3');
  assert.equal(await page.textContent('.bw-live'), 'Pages 2 and 3');
  assert.equal(await marked('.bw-thumbbar'), '2,3');
  await page.click('button.bw-thumbs');
  await page.waitForSelector('.bw-panel-thumbs');
  assert.equal(await marked('.bw-panel-thumbs'), '2,3');
  await page.click('.bw-panel-thumbs .bw-thumb[data-page="6"]');
  await viewIs(page, '6,7');
  assert.equal(await marked('.bw-panel-thumbs'), '6,7');
  assert.deepEqual(problems, []);
  await ctx.close();
});

/* A swipe with a finger from one point to another, over a few moves. */
async function swipe(page, from, to) {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, [x, y]) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  await touch('touchStart', from);
  for (let i = 1; i <= 6; i++) await touch('touchMove', [from[0] + (to[0] - from[0]) * i / 6, from[1] + (to[1] - from[1]) * i / 6]);
  await touch('touchEnd', to);
  await cdp.detach();
}
const centre = (page, sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
const linkTo10 = '.bw-slot .bw-hotlink[aria-label="To page 10"]';
const webLink = '.bw-slot a.bw-hotlink';

await scenario('a swipe that starts on a link turns the page; a tap follows the link', async () => {
  for (const [options, url, turned] of [[phone(390, 844), 'html5.html?page=1', '3'], [desktop, 'index.html?page=2', '4,5']]) {
    const ctx = await browser.newContext({ ...options, reducedMotion: 'reduce' });
    const { page, problems } = await openPage(ctx, httpBase + url);
    await ready(page);
    const before = await page.getAttribute(viewer, 'data-view');
    // A tap (or click) follows the link.
    if (options.hasTouch) await page.tap(linkTo10); else await page.click(linkTo10);
    await viewIs(page, options.hasTouch ? '10' : '10,11');
    await page.fill('.bw-pagefield input', before.split(',')[0]);
    await page.press('.bw-pagefield input', 'Enter');
    await viewIs(page, before);
    let popups = 0;
    page.on('popup', () => { popups++; });
    for (const link of [linkTo10, webLink]) {
      const [x, y] = await centre(page, link);
      if (options.hasTouch) await swipe(page, [x + 60, y], [x - 100, y]);
      else {
        await page.mouse.move(x + 60, y);
        await page.mouse.down();
        for (let i = 1; i <= 6; i++) await page.mouse.move(x + 60 - 160 * i / 6, y);
        await page.mouse.up();
      }
      await viewIs(page, turned);
      await page.click('button.bw-prev');
      await viewIs(page, before);
    }
    assert.equal(popups, 0, 'a swipe over a web link does not follow it');
    assert.deepEqual(problems, []);
    await ctx.close();
  }
});

/* Colours of points of a screenshot (read back in the page through a canvas). */
async function pixels(page, png, points) {
  return page.evaluate(async ([b64, pts]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return pts.map(([x, y]) => Array.from(g.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)));
  }, [png.toString('base64'), points]);
}
function contrast(a, b) {
  const lum = (c) => { const [r, g, bl] = c.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * bl; };
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

await scenario('focus rings stand out at 3:1 on a page link and on the toolbar; axe-core finds nothing', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html?page=2');
  await ready(page);
  await viewIs(page, '2,3');
  for (const sel of [linkTo10, 'button.bw-next']) {
    const box = await page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return { l: r.left, t: r.top, b: r.bottom, r: r.right }; });
    // Where the ring is drawn: a dark ring 1 to 4 pixels and a light one 4 to 6 pixels
    // outside the control's box. Down its left side, one of them stands out from what was there.
    const ring = [];
    for (let y = box.t + 4; y < box.b - 4; y += 3) ring.push([box.l - 2.5, y], [box.l - 5.5, y]);
    const unfocused = await pixels(page, await page.screenshot(), ring);
    await page.focus(sel);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    assert.ok(await page.$eval(sel, (e) => e.matches(':focus-visible')), sel);
    const focused = await pixels(page, await page.screenshot(), ring);
    const ratios = [];
    for (let i = 0; i < ring.length; i += 2) ratios.push(Math.max(contrast(focused[i], unfocused[i]), contrast(focused[i + 1], unfocused[i + 1])));
    const worst = Math.min(...ratios);
    console.log('focus ring of ' + sel + ': contrast ' + worst.toFixed(2) + ' to ' + Math.max(...ratios).toFixed(2) + ' against what it sits on');
    assert.ok(worst >= 3, sel + ' ' + worst);
  }
  await shot(page, 'focus-ring');
  const findings = await axeFindings(page, 'panels closed');
  assert.deepEqual(findings, []);
  assert.deepEqual(problems, []);
  await ctx.close();
});

// ---- phones ----

// Pages of a printed page's shape (A4 at 150 dpi).
const a4Dir = path.join(work, 'a4');
makeBook(templateDir, a4Dir, { pages: 12, startPage: 3, bounds: [1240, 1754] });
const a4 = await serve(a4Dir);
const a4Base = 'http://127.0.0.1:' + a4.address().port + '/';
const bookBox = (page) => page.$eval('.bw-book', (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width, height: r.height }; });

await scenario('phones upright show one page across the width; on their side, the spread', async () => {
  for (const [w, h] of PHONES) {
    for (const url of ['html5.html?page=2', 'index.html?page=3']) {
      const ctx = await browser.newContext({ ...phone(w, h), reducedMotion: 'reduce' });
      const { page, problems } = await openPage(ctx, a4Base + url);
      await ready(page);
      await viewIs(page, '3');
      const box = await bookBox(page);
      const name = url.replace(/\.html.*/, '') + '-' + w + 'x' + h;
      console.log(name + ': page ' + Math.round(box.width) + ' x ' + Math.round(box.height) + ' (' + Math.round(100 * box.width / w) + ' % of the width)');
      assert.ok(box.width >= 0.9 * w, name + ' ' + box.width);
      assert.ok(box.left >= 0 && box.right <= w + 0.5, name);
      // Nothing lies over the page but the toolbar's own row: no arrows, and the book's
      // logo below the page.
      assert.equal(await page.locator('.bw-arrow').evaluateAll((as) => as.filter((a) => a.getClientRects().length).length), 0, name);
      const logo = await page.$eval('.bw-booklogo', (e) => e.getBoundingClientRect().top);
      const bottom = await page.$eval('.bw-book', (e) => e.getBoundingClientRect().bottom);
      assert.ok(logo >= bottom, name + ': logo at ' + logo + ', page down to ' + bottom);
      await shot(page, 'phone-' + name);
      assert.deepEqual(problems, [], name);
      await ctx.close();
    }
  }
  for (const url of ['html5.html?page=2', 'index.html?page=3']) {
    const ctx = await browser.newContext({ ...phone(844, 390), reducedMotion: 'reduce' });
    const { page, problems } = await openPage(ctx, a4Base + url);
    await ready(page);
    await viewIs(page, '2,3');
    const box = await bookBox(page);
    assert.ok(box.height >= 390 - 56 - 20, 'the spread takes the height: ' + box.height);
    await shot(page, 'phone-landscape-' + url.replace(/\.html.*/, ''));
    assert.deepEqual(problems, [], url);
    await ctx.close();
  }
});

await scenario('pinching and tapping twice zoom a phone page with the sharp picture', async () => {
  const ctx = await browser.newContext({ ...phone(390, 844), reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, a4Base + 'html5.html?page=2');
  await ready(page);
  await viewIs(page, '3');
  const picture = () => page.$eval('.bw-slot-left .bw-picture', (i) => new URL(i.src).pathname);
  const zoom = async () => Number(await page.getAttribute(viewer, 'data-zoom') || 1);
  assert.equal(await picture(), '/content/medium/page3.jpg');
  const cdp = await ctx.newCDPSession(page);
  const fingers = (type, d) => cdp.send('Input.dispatchTouchEvent', { type,
    touchPoints: type === 'touchEnd' ? [] : [{ x: 195 - d, y: 400, id: 1 }, { x: 195 + d, y: 400, id: 2 }] });
  await fingers('touchStart', 40);
  for (let d = 50; d <= 120; d += 10) await fingers('touchMove', d);
  await fingers('touchEnd', 120);
  const pinched = await zoom();
  console.log('pinched to ' + pinched);
  assert.ok(pinched > 2.5, 'pinched to ' + pinched);
  assert.equal(await picture(), '/content/pages/page3.jpg');
  await shot(page, 'phone-pinched');
  // Pinching in again goes back to the whole page.
  await fingers('touchStart', 150);
  for (let d = 130; d >= 20; d -= 10) await fingers('touchMove', d);
  await fingers('touchEnd', 20);
  assert.equal(await zoom(), 1);
  await viewIs(page, '3');
  // Two taps in the middle of the page zoom in; two more zoom out.
  const tapTwice = async () => {
    for (let i = 0; i < 2; i++) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 190, y: 380, id: 3 }] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }
  };
  await tapTwice();
  await page.waitForSelector(viewer + '.bw-is-zoomed');
  assert.equal(await picture(), '/content/pages/page3.jpg');
  await tapTwice();
  await page.waitForSelector(viewer + ':not(.bw-is-zoomed)');
  await viewIs(page, '3');
  await cdp.detach();
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario("tips over the book and the taps that zoom follow the book's settings; the zoom box leaves a phone page to read", async () => {
  // On a desktop, the tips as the book asks for them: how to zoom over the page, how to
  // turn at the corner; none when they are off or when a click does not zoom.
  // The tip shown once the pointer is over a point of the book (fractions of its box): the
  // one expected as soon as it shows, else whatever shows after a second.
  const tipOver = async (page, fx, fy, expected) => {
    const b = await page.locator('.bw-book').boundingBox();
    await page.mouse.move(b.x + b.width * fx, b.y + b.height * fy, { steps: 3 });
    const shown = () => page.$eval('.bw-tip', (t) => (getComputedStyle(t).display === 'none' ? '' : t.textContent));
    await page.waitForFunction((want) => {
      const t = document.querySelector('.bw-tip');
      return (getComputedStyle(t).display === 'none' ? '' : t.textContent) === want;
    }, expected, { timeout: 1000 }).catch(() => {});
    return shown();
  };
  const cases = [
    ['', 'Double-click to zoom', 'Drag or click the corner to turn the page'],
    ['clickToZoom="doubleclick"|clickToZoom="singleclick"', 'Click to zoom', 'Drag or click the corner to turn the page'],
    ['clickToZoom="doubleclick"|clickToZoom="none"', '', 'Drag or click the corner to turn the page'],
    ['showZoomTip="true" showFlipTip="true"|showZoomTip="false" showFlipTip="false"', '', ''],
  ];
  for (const [edit, zoomTip, flipTip] of cases) {
    const dir = path.join(work, 'tips');
    const [from, to] = edit.split('|');
    makeBook(templateDir, dir, { pages: 6, bookmarks: [], bookinfoEdit: (t) => (from ? t.replace(from, to) : t) });
    const ctx = await browser.newContext(desktop);
    const { page, problems } = await openPage(ctx, pathToFileURL(dir).href + '/index.html?page=2');
    await ready(page);
    assert.equal(await tipOver(page, 0.3, 0.5, zoomTip), zoomTip, edit);
    assert.equal(await tipOver(page, 0.995, 0.99, flipTip), flipTip, edit);
    if (flipTip) await shot(page, 'flip-tip');
    // Off the book, no tip.
    await page.mouse.move(2, 300);
    assert.equal(await page.$eval('.bw-tip', (t) => getComputedStyle(t).display), 'none');
    assert.deepEqual(problems, [], edit);
    await ctx.close();
  }
  // On a phone with no click that zooms, two taps leave the page as it is; a pinch still
  // zooms (it is no click), and the zoom box then takes a fifth of the width at most.
  const dir = path.join(work, 'no-click-zoom');
  makeBook(templateDir, dir, { pages: 6, bounds: [1240, 1754], bookmarks: [], bookinfoEdit: (t) => t.replace('clickToZoom="doubleclick"', 'clickToZoom="none"') });
  const ctx = await browser.newContext({ ...phone(390, 844), reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, pathToFileURL(dir).href + '/html5.html?page=3');
  await ready(page);
  const cdp = await ctx.newCDPSession(page);
  for (let i = 0; i < 2; i++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 190, y: 380, id: 3 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  await page.waitForTimeout(400);
  assert.equal(await page.getAttribute(viewer, 'data-zoom') || '1', '1');
  const fingers = (type, d) => cdp.send('Input.dispatchTouchEvent', { type,
    touchPoints: type === 'touchEnd' ? [] : [{ x: 195 - d, y: 400, id: 1 }, { x: 195 + d, y: 400, id: 2 }] });
  await fingers('touchStart', 40);
  for (let d = 50; d <= 120; d += 10) await fingers('touchMove', d);
  await fingers('touchEnd', 120);
  assert.ok(Number(await page.getAttribute(viewer, 'data-zoom')) > 2, 'pinched');
  const boxWidth = await page.$eval('.bw-zoombox', (e) => e.getBoundingClientRect().width);
  assert.ok(boxWidth <= 390 * 0.2 + 2, 'zoom box ' + boxWidth);   // and its border
  await shot(page, 'phone-zoom-box');
  await cdp.detach();
  assert.deepEqual(problems, []);
  await ctx.close();
});

// ---- right-to-left books ----

const rtlDir = path.join(work, 'rtl');
makeBook(templateDir, rtlDir, { pages: 12, rtl: true, bookmarks: [] });
const rtl = await serve(rtlDir);
const rtlBase = 'http://127.0.0.1:' + rtl.address().port + '/';
const xOf = (page, sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return r.left + r.width / 2; });

await scenario('a right-to-left book is mirrored: toolbar, side bar, thumbnails, arrows and swipes', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, rtlBase + 'index.html?page=4');
  await ready(page);
  await viewIs(page, '4,5');
  await shot(page, 'rtl-desktop');
  // The toolbar reads from the right: first page, previous, the field, next, last, then the tools.
  const order = ['button.bw-first', 'button.bw-prev', '.bw-pagefield input', 'button.bw-next', 'button.bw-last', 'button.bw-search'];
  const xs = [];
  for (const sel of order) xs.push(await xOf(page, sel));
  for (let i = 1; i < xs.length; i++) assert.ok(xs[i] < xs[i - 1], order[i] + ' left of ' + order[i - 1] + ': ' + xs);
  // The side bar on the right, the thumbnail strip from the right.
  assert.ok(await xOf(page, '.bw-leftmenu') > 1200);
  assert.ok(await xOf(page, '.bw-thumbbar .bw-thumb[data-page="1"]') > await xOf(page, '.bw-thumbbar .bw-thumb[data-page="2"]'));
  await page.click('button.bw-thumbs');
  await page.waitForSelector('.bw-panel-thumbs');
  assert.ok(await xOf(page, '.bw-panel-thumbs') > 640, 'the panel opens beside the side bar');
  assert.ok(await xOf(page, '.bw-panel-thumbs .bw-thumb[data-page="1"]') > await xOf(page, '.bw-panel-thumbs .bw-thumb[data-page="2"]'));
  await page.keyboard.press('Escape');
  // The arrow on the left turns forward; so does a swipe to the right, the left arrow key and the left-hand toolbar arrow.
  assert.equal(await page.getAttribute('.bw-arrow-left', 'aria-label'), 'Next page');
  await page.click('.bw-arrow-left');
  await viewIs(page, '6,7');
  const box = await page.$eval('.bw-book', (e) => { const r = e.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.move(box.x - 100, box.y);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(box.x - 100 + 200 * i / 6, box.y);
  await page.mouse.up();
  await viewIs(page, '8,9');
  await page.keyboard.press('ArrowLeft');
  await viewIs(page, '10,11');
  await page.keyboard.press('ArrowRight');
  await viewIs(page, '8,9');
  assert.deepEqual(problems, []);
  await ctx.close();
  // On a phone the toolbar reads from the right too.
  const pctx = await browser.newContext({ ...phone(390, 844), reducedMotion: 'reduce' });
  const { page: p2, problems: p2problems } = await openPage(pctx, rtlBase + 'html5.html?page=3');
  await ready(p2);
  assert.ok(await xOf(p2, 'button.bw-prev') > await xOf(p2, 'button.bw-next'));
  await shot(p2, 'rtl-phone');
  assert.deepEqual(p2problems, []);
  await pctx.close();
});

// ---- the reader's notes and highlights ----

const { Canvas, png } = await import(new URL('../../viewer/tools/pictures.mjs', import.meta.url).href);
const marksDir = path.join(work, 'marks');
makeBook(templateDir, marksDir, {
  pages: 12, bounds: [600, 800], bookmarks: [],
  contentFiles: { 'content/images/theme/note.png': png(new Canvas(24, 24, [250, 200, 40])), 'content/images/theme/mark.png': png(new Canvas(24, 24, [90, 200, 90])) },
  bookinfoEdit: (t) => t.replace('<notes visible="false"/>', '<notes visible="true" icon="content/images/theme/note.png"/>')
    .replace('<highlight visible="false"/>', '<highlight visible="true" icon="content/images/theme/mark.png"/>'),
});
const marks = await serve(marksDir);
const marksBase = 'http://127.0.0.1:' + marks.address().port + '/';

await scenario('notes and highlights: made, kept over a reload, edited, deleted and cleared; no buttons when the book has none', async () => {
  for (const base of [marksBase, pathToFileURL(marksDir).href + '/']) {
    const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
    const { page, problems } = await openPage(ctx, base + 'index.html?page=2');
    await ready(page);
    await viewIs(page, '2,3');
    // The theme's icons.
    assert.match(await page.getAttribute('button.bw-notes img', 'src'), /content\/images\/theme\/note\.png$/);
    assert.match(await page.getAttribute('button.bw-highlight img', 'src'), /content\/images\/theme\/mark\.png$/);
    // A note on page 3.
    await page.click('button.bw-notes');
    await page.waitForSelector('.bw-panel-notes');
    assert.ok(await page.evaluate(() => document.activeElement.classList.contains('bw-notetext')));
    await page.selectOption('.bw-notepage', '3');
    await page.fill('.bw-notetext', 'Ask about <this> & that');
    await page.click('button.bw-noteadd');
    await page.waitForSelector('.bw-note[data-page="3"]');
    assert.equal(await page.textContent('.bw-note .bw-note-text'), 'Ask about <this> & that');
    if (base === marksBase) {
      const found = await axeFindings(page, 'notes panel');
      assert.deepEqual(found, []);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('.bw-panel', { state: 'detached' });
    assert.equal(await page.locator('.bw-slot .bw-page[data-page="3"] .bw-note-marker').count(), 1);
    // A highlight on page 4: a drag over it with highlighting on.
    await page.click('button.bw-next');
    await viewIs(page, '4,5');
    await page.click('button.bw-highlight');
    await page.waitForSelector('.bw-markbar');
    assert.equal(await page.getAttribute('button.bw-highlight', 'aria-pressed'), 'true');
    await page.click('.bw-swatch[data-colour="green"]');
    const r = await page.$eval('.bw-slot .bw-page[data-page="4"]', (e) => { const b = e.getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width, h: b.height }; });
    await page.mouse.move(r.x + r.w * 0.2, r.y + r.h * 0.3);
    await page.mouse.down();
    await page.mouse.move(r.x + r.w * 0.5, r.y + r.h * 0.35, { steps: 4 });
    await page.mouse.move(r.x + r.w * 0.8, r.y + r.h * 0.4, { steps: 4 });
    await page.mouse.up();
    await page.waitForSelector('.bw-slot .bw-page[data-page="4"] .bw-hl:not(.bw-hl-new)');
    await viewIs(page, '4,5');                         // drawing turned no page
    if (base === marksBase) {
      await shot(page, 'highlight-drawn');
      assert.deepEqual(await axeFindings(page, 'highlighting'), []);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('.bw-markbar', { state: 'detached' });
    // Both are there after a reload.
    await page.reload();
    await ready(page);
    await viewIs(page, '4,5');
    const hl = await page.$eval('.bw-slot .bw-page[data-page="4"] .bw-hl', (e) => {
      const p = e.parentNode.getBoundingClientRect(), b = e.getBoundingClientRect();
      return { x: (b.left - p.left) / p.width, w: b.width / p.width, bg: e.style.background };
    });
    assert.ok(Math.abs(hl.x - 0.2) < 0.02 && Math.abs(hl.w - 0.6) < 0.02, JSON.stringify(hl));
    assert.match(hl.bg, /rgba\(60, 200, 90/);
    await page.click('button.bw-prev');
    await viewIs(page, '2,3');
    await page.click('.bw-slot .bw-page[data-page="3"] .bw-note-marker');
    await page.waitForSelector('.bw-panel-notes .bw-note[data-page="3"]');
    // Edited, then deleted.
    await page.click('.bw-note-edit');
    await page.fill('.bw-note-editor', 'Asked.');
    await page.click('.bw-note-save');
    assert.equal(await page.textContent('.bw-note .bw-note-text'), 'Asked.');
    await page.reload();
    await ready(page);
    await page.click('button.bw-notes');
    assert.equal(await page.textContent('.bw-note .bw-note-text'), 'Asked.');
    await page.click('.bw-note-delete');
    await page.waitForSelector('.bw-nonotes');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.bw-note-marker').count(), 0);
    // Cleared.
    await page.click('button.bw-next');
    await viewIs(page, '4,5');
    await page.click('button.bw-highlight');
    await page.click('button.bw-clearmarks');
    assert.equal(await page.locator('.bw-hl').count(), 0);
    await page.reload();
    await ready(page);
    await viewIs(page, '4,5');
    assert.equal(await page.locator('.bw-hl, .bw-note-marker').count(), 0);
    assert.deepEqual(problems, [], base);
    await ctx.close();
  }
  // A book without them has no buttons.
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page } = await openPage(ctx, httpBase + 'index.html');
  await ready(page);
  assert.equal(await page.locator('button.bw-notes, button.bw-highlight, .bw-marks').count(), 0);
  await ctx.close();
});

// ---- the book's settings the viewer honours ----

await scenario("the book's settings: zoom no further than 100 %, the zoom box, icon sizes, tab plates, the thumbnail bar's colour, pages as PDF", async () => {
  const dir = path.join(work, 'settings');
  const settings = (t) => t.replace('limitTo100="false"', 'limitTo100="true"').replace('iconSameSize="false"', 'iconSameSize="true"')
    .replace('showTabBackground="false"', 'showTabBackground="true"').replace('<bottomthumb bgAlpha="0" bgColor="#000000"', '<bottomthumb bgAlpha="0.5" bgColor="#ff0000"')
    .replace('<pdf visible="false"/>', '<pdf visible="true" singlePage="true" doublePage="true"/>')
    .replace('<search visible="true"/>', '<search visible="true" icon="content/images/theme/small.png"/>')
    .replace('<bookmark visible="true"/>', '<bookmark visible="true" icon="content/images/theme/large.png"/>');
  makeBook(templateDir, dir, { pages: 12, bounds: [1200, 1600], bookinfoEdit: settings,
    contentFiles: { 'content/images/theme/small.png': png(new Canvas(12, 12, [200, 60, 60])), 'content/images/theme/large.png': png(new Canvas(40, 30, [60, 60, 200])) } });
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, pathToFileURL(dir).href + '/index.html?page=2');
  await ready(page);
  await viewIs(page, '2,3');
  // Theme icons at one size; the side bar's buttons on plates; the strip in the book's colour.
  const sizes = await page.$$eval('.bw-toolbar .bw-icon', (is) => is.map((i) => i.getBoundingClientRect()).map((r) => [Math.round(r.width), Math.round(r.height)]));
  assert.deepEqual(sizes, [[26, 26], [26, 26]]);
  assert.notEqual(await page.$eval('.bw-leftmenu .bw-button', (b) => getComputedStyle(b).backgroundColor), 'rgba(0, 0, 0, 0)');
  assert.equal(await page.$eval('.bw-thumbbar', (e) => getComputedStyle(e).backgroundColor), 'rgba(255, 0, 0, 0.5)');
  // Pages 1200 wide shown about 500 wide: the zoom stops at the page's own size.
  for (let i = 0; i < 5; i++) await page.click('button.bw-zoomIn');
  const shown = await page.$eval('.bw-slot-left .bw-page', (e) => e.getBoundingClientRect().width);
  assert.ok(Math.abs(shown - 1200) < 2, 'shown ' + shown);
  // The zoom box marks the part on the screen; a press on it moves there.
  assert.ok(await page.isVisible('.bw-zoombox'));
  const view = await page.$eval('.bw-zoombox-view', (e) => e.getBoundingClientRect().width / e.parentNode.getBoundingClientRect().width);
  assert.ok(view > 0.2 && view < 0.7, 'part shown ' + view);
  const before = await page.$eval('.bw-book', (e) => e.style.transform);
  const zb = await page.$eval('.bw-zoombox', (e) => { const r = e.getBoundingClientRect(); return [r.right - 3, r.bottom - 3]; });
  await page.mouse.click(zb[0], zb[1]);
  assert.notEqual(await page.$eval('.bw-book', (e) => e.style.transform), before);
  await shot(page, 'zoom-box');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('.bw-zoombox'), false);
  // The page or the spread in view as PDF through the print window.
  await page.click('button.bw-download');
  await page.waitForSelector('.bw-panel-download');
  assert.deepEqual(await page.$$eval('.bw-pdf-pages', (bs) => bs.map((b) => b.textContent)), ['Page 2 as PDF (print)', 'Pages 2 and 3 as PDF (print)']);
  await page.evaluate(() => { window.print = () => { window.__printed = Array.from(document.querySelectorAll('.bw-printout img'), (i) => i.alt).join(','); }; });
  await page.click('.bw-pdf-pages >> nth=1');
  await page.waitForFunction(() => window.__printed);
  assert.equal(await page.evaluate(() => window.__printed), 'Page 2,Page 3');
  assert.deepEqual(problems, []);
  await ctx.close();
  // Without the zoom box, none shows.
  const off = path.join(work, 'no-zoombox');
  makeBook(templateDir, off, { pages: 4, bookinfoEdit: (t) => t.replace('showZoomBox="true"', 'showZoomBox="false"') });
  const ctx2 = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page: p2 } = await openPage(ctx2, pathToFileURL(off).href + '/index.html?page=2');
  await ready(p2);
  await p2.click('button.bw-zoomIn');
  await p2.waitForSelector(viewer + '.bw-is-zoomed');
  assert.equal(await p2.locator('.bw-zoombox').count(), 0);
  await ctx2.close();
});

// ---- printing, shared links on phones, and the rough edges ----

const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Mobile/15E148 Safari/604.1';
const ANDROID_TABLET = 'Mozilla/5.0 (Linux; Android 13; SM-X200) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';

await scenario('printing a spread gives a sheet for each of its pages', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html?page=4');
  await ready(page);
  await viewIs(page, '4,5');
  // The print window itself is the browser's; the printout it would print is laid out as
  // print media, here into a PDF.
  await page.evaluate(() => { window.__printed = null; window.print = () => { window.__printed = Array.from(document.querySelectorAll('.bw-printout img'), (i) => i.alt).join(','); }; });
  await page.click('button.bw-print');
  await page.waitForFunction(() => window.__printed);
  assert.equal(await page.evaluate(() => window.__printed), 'Page 4,Page 5');
  const pdf = path.join(work, 'spread.pdf');
  await page.pdf({ path: pdf, format: 'A4' });
  const pages = /^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }));
  assert.equal(pages && pages[1], '2');
  // One page picture on each sheet.
  const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' }).split('\n').slice(2).filter((l) => l.trim())
    .map((l) => l.trim().split(/\s+/)[0]);
  assert.deepEqual(images, ['1', '2']);
  execFileSync('pdftoppm', ['-png', '-r', '30', pdf, path.join(artifacts, 'print-spread')]);
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('a shared link opens its page on a phone: the page and the rest of the query go to the mobile page', async () => {
  for (const [ua, base] of [[IPHONE, httpBase], [ANDROID_TABLET, httpBase], [IPHONE, fileBase]]) {
    const ctx = await browser.newContext({ ...phone(390, 844), userAgent: ua, reducedMotion: 'reduce' });
    const { page, problems } = await openPage(ctx, base + 'index.html?page=7&lang=x#top');
    await page.waitForURL(/html5\.html/);
    await ready(page);
    await viewIs(page, '7');
    const url = new URL(page.url());
    assert.equal(url.pathname.replace(/^.*\//, '') + url.search, 'html5.html?page=6&lang=x', ua + ' ' + base);
    // Without a page in the address, or with one that is no page, the start page the
    // redirect names.
    for (const query of ['lang=y', 'page=abc&lang=y']) {
      await page.goto(base + 'index.html?' + query);
      await page.waitForURL(/html5\.html/);
      await ready(page);
      await viewIs(page, '3');
      assert.equal(new URL(page.url()).search, '?page=2&lang=y', query);
    }
    // The share panel's link to the page in view leads there again.
    await page.click('button.bw-next');
    await viewIs(page, '4');
    if (!await page.isVisible('button.bw-email')) await page.click('button.bw-more');
    await page.click('button.bw-email');
    const link = await page.inputValue('.bw-panel-share input');
    assert.match(link, /\/index\.html\?page=4$/);
    await page.goto(link);
    await page.waitForURL(/html5\.html\?page=3$/);
    await ready(page);
    await viewIs(page, '4');
    assert.deepEqual(problems, [], ua + ' ' + base);
    await ctx.close();
  }
  // A desktop browser leaves nothing behind for a mobile page opened later in its tab.
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html?page=7');
  await ready(page);
  await viewIs(page, '6,7');
  await page.goto(httpBase + 'html5.html?page=2');
  await ready(page);
  // (A wide window shows the mobile page's spread.)
  await page.waitForFunction((sel) => (document.querySelector(sel).dataset.view || '').split(',').includes('3'), viewer);
  assert.equal(pageParam(page), '2');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('a page whose picture is missing says so, and the book reads on', async () => {
  const dir = path.join(work, 'missing');
  makeBook(templateDir, dir, { pages: 12, bounds: [600, 800] });
  // Both of its sizes: the desktop shows the medium picture of a book with mobile support.
  for (const size of ['pages', 'medium']) fs.rmSync(path.join(dir, 'content', size, 'page5.jpg'));
  const srv = await serve(dir);
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, 'http://127.0.0.1:' + srv.address().port + '/index.html?page=4');
  await ready(page);
  await viewIs(page, '4,5');
  await page.waitForSelector('.bw-slot .bw-page[data-page="5"].bw-missing');
  assert.equal(await page.textContent('.bw-page[data-page="5"] .bw-missing-note'), 'Page 5: picture missing');
  assert.equal(await page.getAttribute('.bw-page[data-page="5"] .bw-picture', 'alt'), 'Page 5: picture missing');
  assert.ok(await page.isVisible('.bw-page[data-page="5"] .bw-missing-note'));
  // Its neighbour shows its picture as ever.
  assert.equal(await page.locator('.bw-page[data-page="4"].bw-missing, .bw-page[data-page="4"] .bw-missing-note').count(), 0);
  assert.equal(await page.getAttribute('.bw-page[data-page="4"] .bw-picture', 'alt'), '');
  await shot(page, 'missing-picture');
  await page.click('button.bw-next');
  await viewIs(page, '6,7');
  await page.click('button.bw-prev');
  await viewIs(page, '4,5');
  assert.ok(await page.isVisible('.bw-page[data-page="5"] .bw-missing-note'));
  // The only problems are the missing file's own answers and the browser's note of them.
  const missing = (p) => /^status 404: .*\/content\/(pages|medium)\/page5\.jpg$/.test(p);
  assert.ok(problems.some(missing), 'the picture was asked for');
  assert.deepEqual(problems.filter((p) => !missing(p) && !/^console: Failed to load resource: .* 404 /.test(p)), []);
  await ctx.close();
  srv.close();
});

// The default theme's panel colour and a bookmark of a dark and of a light colour.
const edgesDir = path.join(work, 'edges');
makeBook(templateDir, edgesDir, { pages: 12, bounds: [600, 800], bookinfoEdit: (t) => t.replace('windowColor="#223344"', 'windowColor="#454545"'),
  bookmarks: [{ page: 4, content: 'Blue chapter', color: '#5050e0' }, { page: 9, content: 'Yellow chapter', color: '#f0e060' }] });
const edges = await serve(edgesDir);
const edgesBase = 'http://127.0.0.1:' + edges.address().port + '/';

await scenario('axe-core finds no contrast fault with the contents open and coloured bookmarks beside the book', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  // Both tabs stand beside the right-hand page, clear of the panel.
  const { page, problems } = await openPage(ctx, edgesBase + 'index.html?page=2');
  await ready(page);
  await viewIs(page, '2,3');
  // White on the blue tab, black on the yellow one.
  assert.equal(await page.$eval('.bw-tab[data-page="4"]', (e) => getComputedStyle(e).color), 'rgb(255, 255, 255)');
  assert.equal(await page.$eval('.bw-tab[data-page="9"]', (e) => getComputedStyle(e).color), 'rgb(0, 0, 0)');
  await page.click('button.bw-toc');
  await page.waitForSelector('.bw-panel-toc .bw-pageno');
  assert.ok(await page.isVisible('.bw-tab[data-page="4"]') && await page.isVisible('.bw-tab[data-page="9"]'));
  await shot(page, 'contents-and-tabs');
  const findings = await axeFindings(page, 'contents open');
  assert.deepEqual(findings, []);
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario("contents: a chapter's sections sit below it, indented, its page number beside its title", async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, edgesBase + 'index.html?page=2');
  await ready(page);
  await page.click('button.bw-toc');
  await page.waitForSelector('.bw-panel-toc');
  const box = (sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom }; });
  // Each parent and its first child, two levels deep.
  for (const [parent, child] of [['1', '6'], ['6', '8']]) {
    const title = await box('.bw-panel-toc button.bw-link[data-page="' + parent + '"]');
    const number = await box('.bw-panel-toc button.bw-link[data-page="' + parent + '"] + .bw-pageno');
    const sub = await box('.bw-panel-toc button.bw-link[data-page="' + child + '"]');
    assert.ok(sub.t >= title.b - 0.5, 'section ' + child + ' below ' + parent + ': ' + JSON.stringify([title, sub]));
    assert.ok(sub.l >= title.l + 8, 'section ' + child + ' indented under ' + parent);
    assert.ok(number.t < title.b && number.b > title.t && number.l >= title.r - 0.5, 'page number of ' + parent + ' beside its title');
  }
  // The page numbers line up at the panel's right.
  const rights = await page.$$eval('.bw-panel-toc .bw-pageno', (ns) => ns.map((n) => Math.round(n.getBoundingClientRect().right)));
  assert.equal(new Set(rights).size, 1, String(rights));
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('the thumbnails open on the pages in view; one search hit reads "1 result"', async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  const { page, problems } = await openPage(ctx, edgesBase + 'index.html?page=8');
  await ready(page);
  await viewIs(page, '8,9');
  await page.focus('button.bw-thumbs');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.bw-panel-thumbs');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.page, document.activeElement.getAttribute('aria-current')]), ['8', 'page']);
  await shot(page, 'thumbnails-focus');
  // The focus stays in the grid: the next thumbnail is one Tab away.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.page), '9');
  await page.keyboard.press('Escape');
  await page.click('button.bw-search');
  for (const [query, status] of [['harbour', '1 result'], ['sailing', '11 results'], ['nothing like it', 'No results']]) {
    await page.fill('.bw-searchinput', query);
    await page.press('.bw-searchinput', 'Enter');
    await page.waitForFunction((want) => document.querySelector('.bw-searchstatus').textContent === want, status);
  }
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario("the first spread is painted before the viewer's extras are asked for; its links come with them", async () => {
  const ctx = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  let asked, release;
  const extrasAsked = new Promise((resolve) => { asked = resolve; });
  const held = new Promise((resolve) => { release = resolve; });
  await ctx.route('**/viewer-extras.js', async (route) => { asked(); await held; await route.continue(); });
  const { page, problems } = await openPage(ctx, httpBase + 'index.html');
  await extrasAsked;
  const state = () => page.evaluate(() => {
    const v = document.querySelector('#bw-viewer');
    const pictures = Array.from(document.querySelectorAll('.bw-slot .bw-page img.bw-picture'));
    return { view: v.dataset.view, painted: v.dataset.painted, ready: v.dataset.ready || '', objects: document.querySelectorAll('.bw-layer > *').length,
      shown: pictures.length > 0 && pictures.every((i) => i.complete && i.naturalWidth > 0) };
  });
  assert.deepEqual(await state(), { view: '2,3', painted: 'true', ready: '', objects: 0, shown: true });
  // A panel asked for meanwhile opens once the extras are in.
  await page.click('.bw-leftmenu button.bw-about');
  assert.equal(await page.locator('.bw-panel').count(), 0);
  release();
  await ready(page);
  await page.waitForSelector('.bw-panel-about');
  assert.equal(await page.locator('.bw-slot .bw-page[data-page="2"] .bw-layer > .bw-hotlink').count(), 2);
  await page.keyboard.press('Escape');
  await page.click(linkTo10);
  await viewIs(page, '10,11');
  assert.deepEqual(problems, []);
  await ctx.close();

  // Without its extras the book still reads, and the viewer says ready.
  const bare = await browser.newContext({ ...desktop, reducedMotion: 'reduce' });
  await bare.route('**/viewer-extras.js', (route) => route.abort());
  const warnings = [];
  const without = await openPage(bare, httpBase + 'index.html', (p) => p.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); }));
  await ready(without.page);
  assert.equal(await without.page.locator('.bw-layer > *').count(), 0);
  assert.ok(warnings.some((w) => w.includes('viewer-extras.js')), warnings.join('\n'));
  await without.page.click('button.bw-next');
  await viewIs(without.page, '4,5');
  assert.deepEqual(without.problems, ['failed: ' + httpBase + 'viewer-extras.js (net::ERR_FAILED)', 'console: Failed to load resource: net::ERR_FAILED']);
  await bare.close();
});

await finish();
