/* Book geometry: pure functions of numbers. No DOM, no state.
 * Pages are numbered from 1. A "view" is what the reader sees at once:
 * one page in single-page mode, otherwise a spread of a left and a right slot. */
(function (root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).geometry = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  function clampPage(page, count) {
    if (count < 1) return 0;
    const n = Math.floor(Number(page));
    if (!isFinite(n) || n < 1) return 1;
    return n > count ? count : n;
  }

  /* The page the reader typed into the page field: a whole number from 1 to count, or the
   * field's own "first-second" text of a spread (its first page); 0 for anything else
   * ("abc", "6.5", "0", a page past the end). */
  function pageOfField(text, count) {
    const m = /^\s*(\d+)(\s*[-\u2013]\s*\d+)?\s*$/.exec(String(text == null ? '' : text));
    if (!m) return 0;
    const n = parseInt(m[1], 10);
    return n >= 1 && n <= count ? n : 0;
  }

  /* The spread index of a page in two-page mode: page 1 stands alone (the cover),
   * then 2-3, 4-5 ... */
  function spreadIndexOf(page) {
    return Math.floor(page / 2);
  }

  /* Pages of the view holding `page`. Answers {left, right, pages} where left/right are
   * page numbers or 0 for an empty slot; in single mode only `left` is used. */
  function viewOf(page, count, opts) {
    opts = opts || {};
    const p = clampPage(page, count);
    if (opts.single || count <= 0) return { left: p, right: 0, pages: p ? [p] : [], single: true };
    const s = spreadIndexOf(p);
    let first = s * 2;          // the even page of the spread (0 for the cover spread)
    let second = s * 2 + 1;     // the odd page
    if (first < 1) first = 0;
    if (second > count) second = 0;
    const pages = [first, second].filter(Boolean);
    // Left-to-right books show the even page on the left; right-to-left books mirror it.
    return opts.rtl ? { left: second, right: first, pages, single: false }
                    : { left: first, right: second, pages, single: false };
  }

  /* The page that starts the next (+1) or previous (-1) view, or 0 when there is none. */
  function stepPage(page, count, dir, opts) {
    opts = opts || {};
    const p = clampPage(page, count);
    if (!p) return 0;
    if (opts.single) {
      const q = p + dir;
      return q >= 1 && q <= count ? q : 0;
    }
    const s = spreadIndexOf(p) + dir;
    const lastSpread = spreadIndexOf(count);
    if (s < 0 || s > lastSpread) return 0;
    return s === 0 ? 1 : s * 2;
  }

  /* The first page of the view holding `page` (the page a view is named by). */
  function viewStart(page, count, opts) {
    const v = viewOf(page, count, opts);
    return v.pages.length ? Math.min.apply(null, v.pages) : 0;
  }

  /* Scale and placement of the book in an area; the book is `slots` pages wide. */
  function fitBook(areaW, areaH, pageW, pageH, slots, margin) {
    margin = margin == null ? 16 : margin;
    const bookW = pageW * slots, bookH = pageH;
    if (bookW <= 0 || bookH <= 0) return { scale: 1, width: 0, height: 0, x: 0, y: 0 };
    const availW = Math.max(1, areaW - margin * 2), availH = Math.max(1, areaH - margin * 2);
    const scale = Math.min(availW / bookW, availH / bookH);
    const width = Math.floor(bookW * scale), height = Math.floor(bookH * scale);
    return { scale, width, height, x: Math.floor((areaW - width) / 2), y: Math.floor((areaH - height) / 2) };
  }

  /* Whether the viewer shows one page at a time: set by the book, or a narrow/portrait screen. */
  function prefersSingle(viewW, viewH, pageW, pageH, bookSingle) {
    if (bookSingle) return true;
    if (viewW < 640) return true;
    if (viewH > viewW) return true;
    // Two pages would end up smaller than a third of the screen width each.
    return pageW > 0 && pageH > 0 && (viewW / (2 * pageW)) * pageH > viewH * 4;
  }

  /* Pages whose pictures are kept loaded around a page: a bounded window. */
  function pageWindow(page, count, radius) {
    const out = [];
    const from = Math.max(1, page - radius), to = Math.min(count, page + radius + 1);
    for (let p = from; p <= to; p++) out.push(p);
    return out;
  }

  /* Edge thickness level 1..9 from the ranges of bookinfo's tks list (end 0 is open). */
  function thicknessLevel(count, ranges) {
    for (const r of ranges || []) {
      if (count >= r.begin && (r.end === 0 || count <= r.end)) return r.value;
    }
    return 0;
  }

  /* Pixel widths of the left and right book edges for the page shown. */
  function edgeWidths(page, count, level, rtl) {
    if (count <= 1 || level <= 0) return { left: 0, right: 0 };
    const total = level * 2;                 // up to 18 pixels of paper edge at full size
    const before = (page - 1) / (count - 1);
    let left = Math.round(total * before), right = total - left;
    return rtl ? { left: right, right: left } : { left, right };
  }

  /* Clamp a pan offset so a zoomed page (content size cw x ch) still covers the area. */
  function clampPan(x, y, cw, ch, areaW, areaH) {
    const minX = Math.min(0, areaW - cw), minY = Math.min(0, areaH - ch);
    const cx = cw <= areaW ? (areaW - cw) / 2 : Math.max(minX, Math.min(0, x));
    const cy = ch <= areaH ? (areaH - ch) / 2 : Math.max(minY, Math.min(0, y));
    return { x: cx, y: cy };
  }

  /* A point of a page object, given in page pixels of a page `pageWidth` wide,
   * scaled to a page shown `shownWidth` wide. */
  function objectRect(obj, shownWidth) {
    const k = obj.pagewidth > 0 ? shownWidth / obj.pagewidth : 1;
    return { x: obj.x * k, y: obj.y * k, width: obj.width * k, height: obj.height * k };
  }

  /* Where the publisher puts a page object: the editor keeps objects by spread (the
   * spread's left page number n, 0 for the first spread, and a frame whose x and width are
   * fractions of the whole spread, y and height fractions of the page height); the viewer
   * wants each object on one page, in that page's pixels. All in single precision, as the
   * publisher computes it.
   *   boundsOf(p) -> {width, height, halfOf: {width, height} | null} of page p (1-based);
   *   a page that is one half of a wide double page is measured with `halfOf`, the bounds
   *   of one normal page of its document.
   * Answers {page, pagewidth, x, y, width, height}, or null when the object lands on no
   * page (left of the first page, right of the last). */
  function placeFromFrame(n, frame, pageCount, boundsOf) {
    const f = Math.fround;
    const x = f(frame.x), y = f(frame.y), w = f(frame.width), h = f(frame.height);
    const right = f(x + w) >= 0.5;           // touching the gutter counts as the right page
    const p = right ? n + 1 : n;
    if (p <= 0 || p > pageCount) return null;
    let b = boundsOf(p);
    if (!b) return null;
    if (b.halfOf) b = b.halfOf;
    const W = f(b.width), H = f(b.height);
    const shifted = right ? f(x - 0.5) : x;
    const t = (v) => Math.trunc(v);
    return {
      page: p, pagewidth: t(W),
      x: t(f(f(shifted * W) * 2)), y: t(f(y * H)),
      width: t(f(f(w * W) * 2)), height: t(f(h * H)),
    };
  }

  /* The box of a placed object on a page shown `shownWidth` pixels wide: the object's
   * pixels are those of a page `pagewidth` wide (for half of a wide page, one normal page
   * of its document), so one factor maps x, y, width and height alike. */
  function objectBox(obj, shownWidth) {
    const k = obj.pagewidth > 0 ? shownWidth / obj.pagewidth : 1;
    return { left: obj.x * k, top: obj.y * k, width: obj.width * k, height: obj.height * k };
  }

  /* Whether a page is in the view: objects are only live (playing, turning slides) there. */
  function inView(page, view) {
    return !!view && view.pages.indexOf(page) >= 0;
  }

  return { clampPage, pageOfField, spreadIndexOf, viewOf, stepPage, viewStart, fitBook, prefersSingle,
           pageWindow, thicknessLevel, edgeWidths, clampPan, objectRect, placeFromFrame, objectBox, inView };
});
