// The viewer's pure modules under node: book geometry, page folding, the data.js text
// and the book password scrambling.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const g = require('../../viewer/src/geometry.js');
const d = require('../../viewer/src/data.js');
const s = require('../../viewer/src/strings.js');
const TRANSLATIONS = require('../../viewer/src/translations.js');
const f = require('../../viewer/src/flip.js');
const tb = require('../../viewer/src/toolbar.js');

test('two-page views: the cover alone, then even-odd spreads', () => {
  assert.deepEqual(g.viewOf(1, 12, {}).pages, [1]);
  assert.deepEqual(g.viewOf(1, 12, {}), { left: 0, right: 1, pages: [1], single: false });
  assert.deepEqual(g.viewOf(3, 12, {}), { left: 2, right: 3, pages: [2, 3], single: false });
  assert.deepEqual(g.viewOf(12, 12, {}), { left: 12, right: 0, pages: [12], single: false });
  assert.deepEqual(g.viewOf(11, 11, {}).pages, [10, 11]);
});

test('right-to-left books mirror the spread', () => {
  assert.deepEqual(g.viewOf(2, 6, { rtl: true }), { left: 3, right: 2, pages: [2, 3], single: false });
  assert.deepEqual(g.viewOf(1, 6, { rtl: true }), { left: 1, right: 0, pages: [1], single: false });
});

test('stepping by view and by page', () => {
  assert.equal(g.stepPage(1, 12, 1, {}), 2);
  assert.equal(g.stepPage(3, 12, 1, {}), 4);
  assert.equal(g.stepPage(2, 12, -1, {}), 1);
  assert.equal(g.stepPage(1, 12, -1, {}), 0);
  assert.equal(g.stepPage(12, 12, 1, {}), 0);
  assert.equal(g.stepPage(10, 11, 1, {}), 0);
  assert.equal(g.stepPage(5, 12, 1, { single: true }), 6);
  assert.equal(g.stepPage(12, 12, 1, { single: true }), 0);
});

test('page numbers are clamped to the book', () => {
  assert.equal(g.clampPage(0, 10), 1);
  assert.equal(g.clampPage(12, 10), 10);
  assert.equal(g.clampPage('7', 10), 7);
  assert.equal(g.clampPage('x', 10), 1);
  assert.equal(g.clampPage(3, 0), 0);
});

test('the page field takes a page of the book and nothing else', () => {
  for (const [text, want] of [['7', 7], [' 12 ', 12], ['2-3', 2], ['4 – 5', 4], ['0', 0], ['13', 0], ['6.5', 0], ['abc', 0],
    ['', 0], ['-3', 0], ['3x', 0], [null, 0]]) assert.equal(g.pageOfField(text, 12), want, JSON.stringify(text));
});

test('the book fits its area', () => {
  const f = g.fitBook(1000, 700, 600, 800, 2, 0);
  assert.deepEqual([f.width, f.height, f.x, f.y], [1000, 666, 0, 17]);
  const h = g.fitBook(1000, 700, 600, 800, 1, 0);
  assert.deepEqual([h.width, h.height, h.x, h.y], [525, 700, 237, 0]);
});

test('narrow and portrait screens show one page', () => {
  assert.equal(g.prefersSingle(1280, 800, 600, 800, false), false);
  assert.equal(g.prefersSingle(1280, 800, 600, 800, true), true);
  assert.equal(g.prefersSingle(390, 844, 600, 800, false), true);
  assert.equal(g.prefersSingle(800, 1000, 600, 800, false), true);
});

test('the picture window stays bounded', () => {
  assert.deepEqual(g.pageWindow(1, 1000, 3), [1, 2, 3, 4, 5]);
  assert.equal(g.pageWindow(500, 1000, 3).length, 8);
  assert.deepEqual(g.pageWindow(1000, 1000, 3), [997, 998, 999, 1000]);
});

test('edge thickness follows the page count ranges', () => {
  const tks = [[1, 2, 1], [3, 5, 2], [6, 10, 3], [11, 20, 4], [21, 30, 5], [31, 40, 6], [41, 60, 7], [61, 120, 8], [121, 0, 9]]
    .map(([begin, end, value]) => ({ begin, end, value }));
  assert.equal(g.thicknessLevel(1, tks), 1);
  assert.equal(g.thicknessLevel(10, tks), 3);
  assert.equal(g.thicknessLevel(61, tks), 8);
  assert.equal(g.thicknessLevel(5000, tks), 9);
  assert.deepEqual(g.edgeWidths(1, 100, 8, false), { left: 0, right: 16 });
  assert.deepEqual(g.edgeWidths(100, 100, 8, false), { left: 16, right: 0 });
  assert.deepEqual(g.edgeWidths(1, 100, 8, true), { left: 16, right: 0 });
});

test('page objects scale from page pixels', () => {
  assert.deepEqual(g.objectRect({ pagewidth: 600, x: 120, y: 200, width: 240, height: 80 }, 300), { x: 60, y: 100, width: 120, height: 40 });
});

test('a zoomed page is kept over the area', () => {
  assert.deepEqual(g.clampPan(50, 50, 2000, 1000, 1000, 500), { x: 0, y: 0 });
  assert.deepEqual(g.clampPan(-5000, -5000, 2000, 1000, 1000, 500), { x: -1000, y: -500 });
  assert.deepEqual(g.clampPan(0, 0, 500, 1000, 1000, 500), { x: 250, y: 0 });
});

test('data.js entries are read back exactly', () => {
  const original = `<a t="x &amp; y" u='it&apos;s'>Tom's &lt;b&gt; & &apos</a>`;
  const written = original.split('&').join('&amp').split("'").join('&apos');
  assert.equal(d.unescapeEntry(written), original);
});

test('the book password round-trips through the scramble', () => {
  for (const [pw, w, h] of [['secret', 600, 800], ['Kel-Nobra', 0, 0], ['', 600, 800], ['pässword', 1, 1], ['x'.repeat(70), 65535, 65535]]) {
    const b64 = d.scramblePassword(pw, w, h);
    assert.match(b64, /^[A-Za-z0-9+/]*={0,2}$/);
    assert.equal(d.unscramblePassword(b64, w, h).length, pw.length);
    if (/^[\x00-\xff]*$/.test(pw)) assert.equal(d.unscramblePassword(b64, w, h), pw);
  }
  // Fixed vectors shared with the program's writer (viewer/README-data.md).
  assert.equal(d.scramblePassword('Kel-Nobra', 600, 800), 'R+ZvGiziPdp2');
  // Characters beyond Latin-1 are reduced to their low byte on both sides.
  const wide = d.unscramblePassword(d.scramblePassword('пароль😀', 600, 800), 600, 800);
  assert.equal(wide.length, 7);
  assert.ok(d.passwordMatches('пароль😀', wide));
  assert.ok(!d.passwordMatches('пароль', wide));
  assert.notEqual(d.scramblePassword('secret', 600, 800), d.scramblePassword('secret', 800, 600 + 1));
});

test('every language of the settings table has its texts', () => {
  const codes = ['eng', 'jpn', 'fra', 'deu', 'esn', 'ptg', 'chs', 'cht', 'nld', 'rus', 'arb', 'kor', 'ita', 'nor', 'heb', 'sve', 'den', 'hun', 'tur'];
  assert.deepEqual(Object.keys(TRANSLATIONS).sort(), codes.slice().sort());
  for (const c of codes.slice(1)) assert.ok(TRANSLATIONS[c].next && TRANSLATIONS[c].next !== s.ENGLISH.next, c);
  const t = s.translator({ next: 'Weiter' });
  assert.equal(t('next'), 'Weiter');
  assert.equal(t('prev'), 'Previous page');
  assert.equal(t('pages', 2, 3), 'Pages 2 and 3');
});

test('a text with a count takes the singular for one, unless the book words only the plural', () => {
  for (const [strings, n, want] of [[{}, 0, '0 results'], [{}, 1, '1 result'], [{}, 2, '2 results'], [{}, '1', '1 result'],
    [{ hits: '%1 Treffer' }, 1, '1 Treffer'], [{ hits: '%1 Treffer', hitsOne: '%1 Treffer.' }, 1, '1 Treffer.'],
    [{ hits: '%1 Treffer', hitsOne: '%1 Treffer.' }, 3, '3 Treffer']]) {
    assert.equal(s.translator(strings).counted('hits', n), want, JSON.stringify([strings, n]));
  }
});

test('text on a coloured tab is black or white, whichever reaches 4.5:1', () => {
  const m = require('../../viewer/src/media.js');
  const lum = (hex) => {
    const n = parseInt(hex.slice(1), 16);
    const lin = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * lin(n >> 16) + 0.7152 * lin((n >> 8) & 255) + 0.0722 * lin(n & 255);
  };
  const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  assert.equal(m.textColorOn('#5050e0'), '#ffffff');
  assert.equal(m.textColorOn('#f0e060'), '#000000');
  assert.equal(m.textColorOn('#FFFFFF'), '#000000');
  assert.equal(m.textColorOn('#000000'), '#ffffff');
  assert.equal(m.textColorOn('red', '#000000'), '#000000');
  assert.equal(m.textColorOn('', '#123456'), '#123456');
  for (let r = 0; r < 256; r += 17) {
    for (let g = 0; g < 256; g += 17) {
      for (let b = 0; b < 256; b += 17) {
        const bg = '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
        assert.ok(ratio(m.textColorOn(bg), bg) >= 4.5, bg);
      }
    }
  }
});

test('the start page master holds the placeholders and texts the writers replace', async () => {
  const fs = await import('node:fs');
  const html = fs.readFileSync(new URL('../../viewer/template/index.htmlbak', import.meta.url), 'utf8');
  for (const text of ['ThisisStartNum', 'ThisisTitle', 'ThisisMobileScript', 'ThisIsPageNumber', 'ThumbImageWidth',
    'src", "main?page=ThisisStartNum', '"main?page=', '<param name="movie" value="main.swf" />', 'html5.html?page=ThisIsPageNumber',
    'history/history.css', 'AC_OETags.js', 'history/history.js', '<title>ThisisTitle</title>', '</body>']) {
    assert.ok(html.includes(text), text);
  }
  // The query is left for the mobile page before the redirect runs, and taken back after it
  // when no redirect started.
  assert.ok(html.indexOf("sessionStorage.setItem('bw-carry'") < html.indexOf('ThisisMobileScript'));
  assert.ok(html.indexOf("sessionStorage.removeItem('bw-carry')") > html.indexOf('ThisisMobileScript'));
  // The title is found between the first <title> and </title>.
  assert.equal(/<title>(.*?)<\/title>/.exec(html)[1], 'ThisisTitle');
});

const m = require('../../viewer/src/media.js');
const pn = require('../../viewer/src/panels.js');

test('page objects: the placement rule from a spread frame to one page', () => {
  const normal = () => ({ width: 600, height: 800 });
  // Page 3 of 600 x 800, frame on the spread 2-3.
  assert.deepEqual(g.placeFromFrame(2, { x: 0.6, y: 0.25, width: 0.2, height: 0.1 }, 10, normal),
    { page: 3, pagewidth: 600, x: 120, y: 200, width: 240, height: 80 });
  // Left of the first page: not placed; the same frame on its right: page 1.
  assert.equal(g.placeFromFrame(0, { x: 0.1, y: 0.1, width: 0.2, height: 0.1 }, 10, normal), null);
  assert.equal(g.placeFromFrame(0, { x: 0.6, y: 0.1, width: 0.2, height: 0.1 }, 10, normal).x, 120);
  // Touching the gutter exactly is the right page, shifted.
  assert.deepEqual(g.placeFromFrame(4, { x: 0.25, y: 0, width: 0.25, height: 0.5 }, 10, normal),
    { page: 5, pagewidth: 600, x: -300, y: 0, width: 300, height: 400 });
  // Right of the last page of an even book: not placed.
  assert.equal(g.placeFromFrame(10, { x: 0.7, y: 0, width: 0.1, height: 0.1 }, 10, normal), null);
  // Half of a wide page: measured with one normal page of its document. In single
  // precision 0.7 - 0.5 is a little under 0.2, so x truncates to 359.
  const wide = (p) => (p === 9 ? { width: 1800, height: 1200, halfOf: { width: 900, height: 1200 } } : normal());
  assert.deepEqual(g.placeFromFrame(8, { x: 0.7, y: 0.5, width: 0.2, height: 0.25 }, 12, wide),
    { page: 9, pagewidth: 900, x: 359, y: 600, width: 360, height: 300 });
  // Truncated toward zero in single precision.
  assert.equal(g.placeFromFrame(2, { x: 0.1, y: 0.3333, width: 0.1, height: 0.1 }, 10, normal).y, 266);
});

test('page objects: back onto the page shown', () => {
  assert.deepEqual(g.objectBox({ pagewidth: 600, x: 120, y: 200, width: 240, height: 80 }, 300), { left: 60, top: 100, width: 120, height: 40 });
  // A half page object keeps its own page width: one factor for both axes.
  assert.deepEqual(g.objectBox({ pagewidth: 900, x: 360, y: 600, width: 360, height: 300 }, 450), { left: 180, top: 300, width: 180, height: 150 });
  assert.equal(g.inView(3, { pages: [2, 3] }), true);
  assert.equal(g.inView(4, { pages: [2, 3] }), false);
});

test('addresses the viewer follows, media it reads, video ids it embeds', () => {
  const cases = [
    ['page:7', { kind: 'page', page: 7 }], ['https://example.org/a?b=1&c=2', { kind: 'web', url: 'https://example.org/a?b=1&c=2' }],
    ['HTTP://EXAMPLE.ORG', { kind: 'web', url: 'HTTP://EXAMPLE.ORG' }], ['mailto:a@b.example', { kind: 'mail', url: 'mailto:a@b.example' }],
    ['javascript:alert(1)', null], ['data:text/html,<b>x</b>', null], ['content/x.html', null], ['//evil.example/x', null],
    ['', null], ['https://a.example/"onmouseover="x', null], ['page:x', null], ['ftp://a.example/', null],
  ];
  for (const [input, want] of cases) assert.deepEqual(m.linkOf(input), want, input);
  assert.equal(m.mediaUrl('content/videos/my clip.mp4', 'http://h/b/'), 'http://h/b/content/videos/my%20clip.mp4');
  assert.equal(m.mediaUrl('https://cdn.example/a.mp4', 'x/'), 'https://cdn.example/a.mp4');
  for (const bad of ['javascript:alert(1)', '/etc/passwd', '../secret.mp3', 'content/../../x', 'file:///x', '']) assert.equal(m.mediaUrl(bad, 'b/'), '', bad);
  assert.equal(m.embedUrl('abcdefghi_-'), 'https://www.youtube-nocookie.com/embed/abcdefghi_-?rel=0&playsinline=1');
  for (const bad of ['short', 'abcdefghijkl', 'abc"efghijk', 'abc/efghijk', '']) assert.equal(m.embedUrl(bad), '', bad);
  assert.deepEqual(['', '_self', '_TOP', 'frame-2', 'javascript:x', 'a b'].map(m.targetOf), ['_blank', '_self', '_top', 'frame-2', '_blank', '_blank']);
});

test('object colours and window sizes', () => {
  assert.equal(m.rgba('#ff8000', 0.25), 'rgba(255, 128, 0, 0.25)');
  assert.equal(m.rgba('red', 1), 'rgba(0, 0, 0, 0)');
  assert.equal(m.colorOf('#12abEF', '#000'), '#12abEF');
  assert.equal(m.colorOf('url(x)', '#000'), '#000');
  assert.deepEqual(m.windowSize(300, 200, 1280, 800), { width: 300, height: 200 });
  assert.deepEqual(m.windowSize(0, 0, 1280, 800, { w: 640, h: 360 }), { width: 640, height: 360 });
  assert.deepEqual(m.windowSize(2000, 1000, 1032, 800), { width: 1000, height: 500 });
});

test('banner strips: movies left out, sizes bounded', () => {
  const ad = { pics: [{ url: 'content/images/a.png', width: 400, height: 90, time: 2 }, { url: 'content/images/b.swf', width: 10, height: 10, time: 1 },
    { url: 'content/images/c.png', width: 0, height: 0, time: 0 }] };
  const top = pn.bannerPlan(ad, true, 80);
  assert.deepEqual(top.pics.map((p) => p.url), ['content/images/a.png', 'content/images/c.png']);
  assert.equal(top.extent, 80);
  assert.deepEqual(top.times, [2, 5]);
  assert.equal(pn.bannerPlan(ad, false, 500).extent, 400);
  assert.equal(pn.bannerPlan(null, true, 80).pics.length, 0);
});

// ---- page folding ----

const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const samePoint = (p, q, eps = 1e-6) => near(p.x, q.x, eps) && near(p.y, q.y, eps);
// The same points as a set, in any order and with repeated points once.
const samePolygon = (a, b, eps = 1e-6) => {
  const uniq = (ps) => ps.filter((p, i) => ps.findIndex((q) => samePoint(p, q, eps)) === i);
  const ua = uniq(a), ub = uniq(b);
  return ua.length === ub.length && ua.every((p) => ub.some((q) => samePoint(p, q, eps)));
};

test('folding: a corner pulled straight in folds along a vertical line', () => {
  // 400 x 600 leaf, the bottom corner pulled 160 px towards the spine: the fold is at
  // x = 320, the strip beyond it lands between 240 and 320.
  const r = f.fold(400, 600, 'bottom', { x: 240, y: 600 });
  assert.ok(samePolygon(r.flat, [{ x: 0, y: 0 }, { x: 320, y: 0 }, { x: 320, y: 600 }, { x: 0, y: 600 }]));
  assert.ok(samePolygon(r.flap, [{ x: 320, y: 0 }, { x: 400, y: 0 }, { x: 400, y: 600 }, { x: 320, y: 600 }]));
  assert.ok(samePolygon(r.folded, [{ x: 320, y: 0 }, { x: 240, y: 0 }, { x: 240, y: 600 }, { x: 320, y: 600 }]));
  assert.ok(samePoint(r.normal, { x: 1, y: 0 }));
  assert.equal(r.line.a.x, 320); assert.equal(r.line.b.x, 320);
  assert.equal(r.progress, 0.2);
  // At rest nothing folds; fully over, the leaf lies mirrored on the other side.
  const rest = f.fold(400, 600, 'top', { x: 400, y: 0 });
  assert.equal(rest.flap.length, 0); assert.equal(rest.line, null); assert.equal(rest.progress, 0);
  const over = f.fold(400, 600, 'bottom', { x: -400, y: 600 });
  assert.equal(f.area(over.flat), 0);
  assert.ok(samePolygon(over.folded, [{ x: 0, y: 0 }, { x: -400, y: 0 }, { x: -400, y: 600 }, { x: 0, y: 600 }]));
  assert.equal(over.progress, 1);
});

test('folding: a diagonal pull turns a triangle over the corner', () => {
  const r = f.fold(400, 600, 'bottom', { x: 300, y: 500 });
  assert.ok(samePolygon(r.flap, [{ x: 400, y: 500 }, { x: 400, y: 600 }, { x: 300, y: 600 }]));
  assert.ok(samePolygon(r.folded, [{ x: 400, y: 500 }, { x: 300, y: 500 }, { x: 300, y: 600 }]));
  assert.ok(near(f.area(r.flap), 5000));
  assert.ok(samePoint(r.normal, { x: Math.SQRT1_2, y: Math.SQRT1_2 }));
  // The top corner mirrors it.
  const t = f.fold(400, 600, 'top', { x: 300, y: 100 });
  assert.ok(samePolygon(t.flap, [{ x: 400, y: 100 }, { x: 400, y: 0 }, { x: 300, y: 0 }]));
  // Whatever the pull, the flat part and the flap make up the whole leaf.
  for (const p of [{ x: 10, y: 300 }, { x: -200, y: 100 }, { x: 390, y: 20 }, { x: 100, y: 900 }, { x: 250, y: -300 }]) {
    for (const corner of ['top', 'bottom']) {
      const q = f.fold(400, 600, corner, p);
      assert.ok(near(f.area(q.flat) + f.area(q.flap), 400 * 600, 1e-3), JSON.stringify([p, corner]));
      assert.ok(near(f.area(q.flap), f.area(q.folded), 1e-3));
    }
  }
});

test('folding: the held corner stays bound to the spine', () => {
  // Too far across: no farther than the leaf's width from the spine's near end.
  assert.ok(samePoint(f.constrain({ x: -900, y: 600 }, 'bottom', 400, 600), { x: -400, y: 600 }));
  const within = (q) => Math.hypot(q.x, q.y - 600) <= 400 + 1e-9 && Math.hypot(q.x, q.y) <= Math.hypot(400, 600) + 1e-9;
  // Pulled below the book, the corner slides along the reach of the spine's top end.
  const p = f.constrain({ x: 100, y: 1100 }, 'bottom', 400, 600);
  assert.ok(within(p) && near(Math.hypot(p.x, p.y), Math.hypot(400, 600)));
  assert.ok(within(f.constrain({ x: -700, y: 1400 }, 'bottom', 400, 600)));
  // Pulled far up, the diagonal from the spine's far end holds it.
  const q = f.constrain({ x: 400, y: -800 }, 'bottom', 400, 600);
  assert.ok(Math.hypot(q.x, q.y) <= Math.hypot(400, 600) + 1e-9);
  assert.ok(Math.hypot(q.x, q.y - 600) <= 400 + 1e-9);
  // Within reach it is left alone.
  assert.deepEqual(f.constrain({ x: 200, y: 500 }, 'bottom', 400, 600), { x: 200, y: 500 });
});

test('folding: the faces land where the fold puts them, on either side of the spine', () => {
  const W = 400, H = 600, spine = 400;
  for (const side of [1, -1]) {
    const toBook = (p) => ({ x: spine + side * p.x, y: p.y });
    for (const point of [{ x: 240, y: 600 }, { x: 300, y: 500 }, { x: -100, y: 420 }, { x: 120, y: 80 }]) {
      const corner = point.y < 300 ? 'top' : 'bottom';
      const r = f.fold(W, H, corner, point);
      const fc = f.faces(r, W, H, spine, side);
      // The back, clipped to its own polygon and moved by its matrix, covers the folded flap.
      assert.ok(samePolygon(fc.back.clip.map((q) => f.apply(fc.back.matrix, q)), r.folded.map(toBook)), JSON.stringify([side, point]));
      // The front and the page beneath keep their place; the front shows the flat part,
      // the page beneath is uncovered where the flap was.
      assert.ok(samePolygon(fc.front.clip.map((q) => f.apply(fc.front.matrix, q)), r.flat.map(toBook)));
      assert.ok(samePolygon(fc.under.clip.map((q) => f.apply(fc.under.matrix, q)), r.flap.map(toBook)));
      // The gloss's normal points into the back's clip polygon.
      const c = fc.back.clip.reduce((s, q) => ({ x: s.x + q.x / fc.back.clip.length, y: s.y + q.y / fc.back.clip.length }), { x: 0, y: 0 });
      assert.ok((c.x - fc.back.line.a.x) * fc.back.normal.x + (c.y - fc.back.line.a.y) * fc.back.normal.y > 0);
    }
    // Turned all the way, the back is the next page, upright, on the other side of the spine.
    const done = f.faces(f.fold(W, H, 'bottom', { x: -W, y: H }), W, H, spine, side);
    const m = done.back.matrix;
    assert.ok(near(m[0], 1) && near(m[1], 0) && near(m[2], 0) && near(m[3], 1));
    assert.ok(near(m[4], side > 0 ? spine - W : spine) && near(m[5], 0));
    // Untouched, the front sits in its slot.
    const rest = f.faces(f.fold(W, H, 'bottom', { x: W, y: H }), W, H, spine, side);
    assert.deepEqual(rest.front.matrix, side > 0 ? [1, 0, 0, 1, spine, 0] : [1, 0, 0, 1, spine - W, 0]);
  }
});

test('folding: shading bands start on the fold and run into the flap', () => {
  const line = { a: { x: 300, y: 0 }, b: { x: 300, y: 600 } };
  const m = f.band(line, { x: 1, y: 0 }, 80, 1000);
  assert.ok(samePoint(f.apply(m, { x: 0, y: 500 }), { x: 300, y: 300 }));
  assert.ok(samePoint(f.apply(m, { x: 80, y: 500 }), { x: 380, y: 300 }));
  assert.ok(samePoint(f.apply(m, { x: 0, y: 0 }), { x: 300, y: -200 }));
  assert.ok(f.shading(0).shadow < 0.01 && f.shading(0.2).shadow > 0.5 && f.shading(1).shadow < 0.01);
  assert.equal(f.cssMatrix([1, 0, 0, 1, 2.5, -0]), 'matrix(1,0,0,1,2.5,0)');
  assert.equal(f.cssPolygon([{ x: 1, y: 2 }, { x: 3.456, y: 4 }]), 'polygon(1px 2px, 3.46px 4px)');
});

test('folding: where a turn can be taken, and whether letting go completes it', () => {
  const W = 300, H = 400, both = { hasNext: true, hasPrev: true };
  const cases = [
    // [layout, x, y, want]
    [{ ...both }, 590, 390, { dir: 1, side: 1, spine: 300, corner: 'bottom', returning: false, hot: true }],
    [{ ...both }, 595, 10, { dir: 1, side: 1, spine: 300, corner: 'top', returning: false, hot: true }],
    [{ ...both }, 5, 200, { dir: -1, side: -1, spine: 300, corner: 'bottom', returning: false, hot: false }],
    [{ ...both, rtl: true }, 5, 390, { dir: 1, side: -1, spine: 300, corner: 'bottom', returning: false, hot: true }],
    [{ ...both, rtl: true }, 598, 390, { dir: -1, side: 1, spine: 300, corner: 'bottom', returning: false, hot: true }],
    [{ ...both, single: true }, 295, 390, { dir: 1, side: 1, spine: 0, corner: 'bottom', returning: false, hot: true }],
    [{ ...both, single: true }, 4, 390, { dir: -1, side: 1, spine: 0, corner: 'bottom', returning: true, hot: true }],
    [{ ...both, single: true, rtl: true }, 4, 390, { dir: 1, side: -1, spine: 300, corner: 'bottom', returning: false, hot: true }],
    [{ ...both, single: true, rtl: true }, 296, 100, { dir: -1, side: -1, spine: 300, corner: 'top', returning: true, hot: false }],
    [{ ...both }, 300, 390, null],                        // the spine
    [{ ...both }, 450, 200, null],                        // the middle of a page
    [{ hasNext: false, hasPrev: true }, 590, 390, null],  // nothing to turn to
    [{ hasNext: true, hasPrev: false }, 5, 390, null],
    [{ ...both }, 590, 700, null],                        // below the book
  ];
  for (const [layout, x, y, want] of cases) assert.deepEqual(f.grabZone(x, y, W, H, layout), want, JSON.stringify([layout, x, y]));
  // The leaf frame and the corner that follows the pointer.
  assert.deepEqual(f.toLeaf(500, 30, 300, -1), { x: -200, y: 30 });
  const grab = { corner: 'bottom', returning: false };
  assert.deepEqual(f.cornerFor(grab, { x: 290, y: 390 }, { x: 100, y: 350 }, W, H), { x: 110, y: 360 });
  assert.deepEqual(f.cornerFor({ corner: 'bottom', returning: true }, { x: 5, y: 390 }, { x: 155, y: 390 }, W, H), { x: 0, y: 400 });
  // Past the middle (the spine, or the middle of a lone page) completes; a fling does too.
  assert.equal(f.completes(grab, { x: -5, y: 0 }, 0, W, false), true);
  assert.equal(f.completes(grab, { x: 5, y: 0 }, 0, W, false), false);
  assert.equal(f.completes(grab, { x: 5, y: 0 }, -1, W, false), true);
  assert.equal(f.completes(grab, { x: 140, y: 0 }, 0, W, true), true);
  assert.equal(f.completes({ returning: true }, { x: 140, y: 0 }, 0, W, true), false);
  assert.equal(f.completes({ returning: true }, { x: 160, y: 0 }, 0, W, true), true);
});

test('folding: the way of a turn, the hover lift and a stiff cover', () => {
  assert.deepEqual(f.along({ x: 300, y: 400 }, { x: -300, y: 400 }, 0, 50), { x: 300, y: 400 });
  const mid = f.along({ x: 300, y: 400 }, { x: -300, y: 400 }, 0.5, 50);
  assert.ok(near(mid.x, 0) && near(mid.y, 350));
  assert.ok(samePoint(f.along({ x: 300, y: 400 }, { x: -300, y: 400 }, 1, 50), { x: -300, y: 400 }));
  assert.equal(f.easeInOut(0), 0); assert.equal(f.easeInOut(1), 1); assert.equal(f.easeInOut(0.5), 0.5);
  assert.equal(f.easeOut(1), 1);
  const h = f.hoverPoint('bottom', 300, 400);
  assert.ok(h.x < 300 && h.y < 400 && h.x > 250 && h.y > 350);
  assert.ok(f.hoverPoint('top', 300, 400).y > 0);
  assert.equal(f.stiffAngle(300, 300), 0);
  assert.ok(near(f.stiffAngle(0, 300), 90));
  assert.equal(f.stiffAngle(-400, 300), 180);
});

test('the toolbar gives up its least needed controls first and keeps the page row', () => {
  assert.deepEqual(tb.overflowOrder(['first', 'prev', 'next', 'last', 'zoomIn', 'search', 'about', 'thumbs', 'newThing']),
    ['newThing', 'about', 'thumbs', 'zoomIn', 'search', 'first', 'last']);
  for (const [a, b] of Object.entries(tb.PAIRS)) assert.equal(tb.PAIRS[b], a);
});

const notes = require('../../viewer/src/notes.js');

test('stored notes and highlights are kept only where they fit the book', () => {
  const good = { notes: [{ id: 'a', page: 3, text: 'Hello' }], highlights: [{ id: 'h', page: 4, x: 0.1, y: 0.2, w: 0.5, h: 0.1, colour: 'green' }] };
  assert.deepEqual(notes.readRecords(JSON.stringify(good), 12), good);
  for (const bad of ['', 'not json', 'null', '[]', '{"notes": 5}']) assert.deepEqual(notes.readRecords(bad, 12), { notes: [], highlights: [] }, bad);
  const mixed = {
    notes: [{ id: 'a', page: 13, text: 'past the end' }, { id: 'b', page: 2.5, text: 'x' }, { id: 'c', page: 2, text: '   ' }, { id: 'd', page: 2, text: 7 },
      { page: 2, text: 'no id' }, { id: 'e', page: 2, text: 'x'.repeat(900) }],
    highlights: [{ id: 'h1', page: 4, x: 0.9, y: 0, w: 0.5, h: 0.1, colour: 'green' }, { id: 'h2', page: 4, x: 0, y: 0, w: 0.5, h: 0.1, colour: 'url(x)' },
      { id: 'h3', page: 4, x: -1, y: 0, w: 0.5, h: 0.1, colour: 'pink' }, { id: 'h4', page: 4, x: 0, y: 0, w: 1, h: 1, colour: 'toString' }],
  };
  const r = notes.readRecords(JSON.stringify(mixed), 12);
  assert.deepEqual(r.notes.map((n) => [n.id, n.text.length]), [['e', notes.MAX_TEXT]]);
  assert.deepEqual(r.highlights, []);
});

test('notes are listed by page, in the order made; a drag gives a rectangle inside the page', () => {
  const list = [{ id: '1', page: 5 }, { id: '2', page: 3 }, { id: '3', page: 5 }, { id: '4', page: 1 }];
  assert.deepEqual(notes.byPage(list).map((n) => n.id), ['4', '2', '1', '3']);
  assert.deepEqual(notes.rectBetween({ x: 0.8, y: 0.5 }, { x: 0.2, y: 0.25 }), { x: 0.2, y: 0.25, w: 0.6000000000000001, h: 0.25 });
  assert.deepEqual(notes.rectBetween({ x: -0.5, y: 0.5 }, { x: 1.5, y: 2 }), { x: 0, y: 0.5, w: 1, h: 0.5 });
});
