/* Page folding: pure functions of numbers (points, lines, polygons and 2D matrices).
 * No DOM, no state.
 *
 * A turning page (the leaf) is worked out in its own frame: the leaf is W wide and H
 * high, its spine edge lies on x = 0 and its free edge on x = W; y grows downwards.
 * The reader holds one of its outer corners, C = (W, 0) or (W, H), and drags it to a
 * point P. The page folds along the perpendicular bisector of C and P: the part nearer
 * to the spine stays flat, the part beyond the fold is mirrored across the fold line and
 * shows the back of the leaf. A leaf lying left of the spine is the same leaf mirrored
 * (`side` -1), so one set of formulas serves both turning directions.
 *
 * Matrices are CSS 2D matrices [a, b, c, d, e, f]: x' = a x + c y + e, y' = b x + d y + f. */
(function (root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).flip = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const EPS = 1e-9;
  const IDENTITY = [1, 0, 0, 1, 0, 0];

  const sub = (p, q) => ({ x: p.x - q.x, y: p.y - q.y });
  const dot = (p, q) => p.x * q.x + p.y * q.y;
  const len = (p) => Math.hypot(p.x, p.y);

  /* ---- matrices ---- */

  /* The matrix of "first n, then m". */
  function compose(m, n) {
    return [
      m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1],
      m[0] * n[2] + m[2] * n[3], m[1] * n[2] + m[3] * n[3],
      m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5],
    ];
  }

  function apply(m, p) {
    return { x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] };
  }

  /* A direction (no translation) through a matrix. */
  function applyLinear(m, v) {
    return { x: m[0] * v.x + m[2] * v.y, y: m[1] * v.x + m[3] * v.y };
  }

  /* The mirror image across the line through q with unit normal n. */
  function reflection(q, n) {
    const k = 2 * dot(q, n);
    return [1 - 2 * n.x * n.x, -2 * n.x * n.y, -2 * n.x * n.y, 1 - 2 * n.y * n.y, k * n.x, k * n.y];
  }

  /* ---- polygons ---- */

  /* The part of a convex polygon on the side of the line through q that n points to
   * (points on the line are kept). */
  function clipHalfPlane(poly, q, n) {
    const out = [];
    const side = (p) => dot(sub(p, q), n);
    for (let i = 0; i < poly.length; i++) {
      const a = poly[i], b = poly[(i + 1) % poly.length];
      const sa = side(a), sb = side(b);
      if (sa >= -EPS) out.push(a);
      if ((sa > EPS && sb < -EPS) || (sa < -EPS && sb > EPS)) {
        const t = sa / (sa - sb);
        out.push({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
      }
    }
    return out;
  }

  function area(poly) {
    let s = 0;
    for (let i = 0; i < poly.length; i++) {
      const a = poly[i], b = poly[(i + 1) % poly.length];
      s += a.x * b.y - b.x * a.y;
    }
    return Math.abs(s) / 2;
  }

  /* ---- the fold ---- */

  function rect(W, H) {
    return [{ x: 0, y: 0 }, { x: W, y: 0 }, { x: W, y: H }, { x: 0, y: H }];
  }

  /* The corner held: "top" or "bottom" of the free edge. */
  function cornerPoint(corner, W, H) {
    return { x: W, y: corner === 'top' ? 0 : H };
  }

  /* Where the held corner can go: the leaf is bound at the spine, so the corner stays
   * within W of the spine's near end and within the diagonal of its far end. */
  function constrain(p, corner, W, H) {
    const near = { x: 0, y: corner === 'top' ? 0 : H };
    const far = { x: 0, y: corner === 'top' ? H : 0 };
    const D = Math.hypot(W, H), slack = 1e-9 * (W + H);
    const onto = (center, r) => {
      const d = sub(p, center), l = len(d);
      return l > r ? { x: center.x + d.x * r / l, y: center.y + d.y * r / l } : { x: p.x, y: p.y };
    };
    // The nearest point of the two discs' common part: p itself, or its projection onto
    // one circle when that lies inside the other disc, or else where the circles meet
    // (the corner's rest place and its mirror image across the spine).
    const a = onto(near, W);
    if (len(sub(a, far)) <= D + slack) return a;
    const b = onto(far, D);
    if (len(sub(b, near)) <= W + slack) return b;
    return { x: p.x < 0 ? -W : W, y: near.y };
  }

  /* The fold of a W x H leaf whose corner is dragged to `point`. Answers
   *   point    the corner's place after the constraint,
   *   flat     the polygon that stays in place (leaf frame),
   *   flap     the polygon that folds over, where it lies before folding (leaf frame),
   *   folded   the same polygon after folding,
   *   line     the fold within the leaf, {a, b}, or null when nothing folds,
   *   normal   unit normal of the fold line, pointing into the flap,
   *   mirror   the matrix that folds (a reflection across the fold line),
   *   progress 0 with the corner at rest, 1 when it lies on the other side of the spine. */
  function fold(W, H, corner, point) {
    const c = cornerPoint(corner, W, H);
    const p = constrain(point, corner, W, H);
    const progress = Math.max(0, Math.min(1, (W - p.x) / (2 * W)));
    const d = sub(c, p), l = len(d);
    const page = rect(W, H);
    if (l < 1e-6) {
      return { point: p, flat: page, flap: [], folded: [], line: null, normal: { x: 1, y: 0 }, mirror: IDENTITY.slice(), progress };
    }
    const n = { x: d.x / l, y: d.y / l };
    const m = { x: (c.x + p.x) / 2, y: (c.y + p.y) / 2 };
    const flat = clipHalfPlane(page, m, { x: -n.x, y: -n.y });
    const flap = clipHalfPlane(page, m, n);
    const mirror = reflection(m, n);
    const folded = flap.map((q) => apply(mirror, q));
    // The fold line's ends: the flap's points that lie on the line.
    const on = flap.filter((q) => Math.abs(dot(sub(q, m), n)) < 1e-6 * Math.max(1, W, H));
    const line = on.length >= 2 ? { a: on[0], b: on[on.length - 1] } : null;
    return { point: p, flat, flap, folded, line, normal: n, mirror, progress };
  }

  /* ---- placing the faces of a leaf in the book ---- */

  /* The leaf frame in book pixels: `spine` is the spine's x, `side` +1 for a leaf lying
   * right of the spine, -1 for one lying left of it. */
  function toBook(spine, side) { return [side, 0, 0, 1, spine, 0]; }

  /* A page element of the leaf is W wide with its own x from its left edge. */
  function pageToLeaf(W, side) { return side > 0 ? IDENTITY.slice() : [-1, 0, 0, 1, W, 0]; }

  /* The back of the leaf is the other side of the paper: its x runs the other way. */
  function backToFront(W) { return [-1, 0, 0, 1, W, 0]; }

  /* Where each element of a folding leaf goes, in the book's pixels: for the front, the
   * back and the page beneath, the matrix from the element's own pixels to the book's and
   * its clip polygon in its own pixels; for the shadow on the page beneath and the gloss
   * on the back, the fold line and the normal (into the flap) in that element's pixels. */
  function faces(f, W, H, spine, side) {
    const book = toBook(spine, side);
    const local = pageToLeaf(W, side);                       // its own inverse
    const front = compose(book, local);
    const backLocal = compose(local, backToFront(W));        // back pixels -> leaf frame
    const back = compose(book, compose(f.mirror, backLocal));
    const backInv = compose(backToFront(W), local);          // leaf frame -> back pixels
    const mapLine = (m) => f.line ? { a: apply(m, f.line.a), b: apply(m, f.line.b) } : null;
    const mapDir = (m, v) => { const w = applyLinear(m, v), l = len(w) || 1; return { x: w.x / l, y: w.y / l }; };
    return {
      front: { matrix: front, clip: f.flat.map((q) => apply(local, q)) },
      back: { matrix: back, clip: f.flap.map((q) => apply(backInv, q)),
              line: mapLine(backInv), normal: mapDir(backInv, f.normal) },
      under: { matrix: front, clip: f.flap.map((q) => apply(local, q)),
               line: mapLine(local), normal: mapDir(local, f.normal) },
    };
  }

  /* A band that starts on a line (through a and b) and reaches `depth` pixels along the
   * unit normal n: the matrix that places a box `depth` wide and `reach` high, whose left
   * edge lies on the line centred on the segment. Gradients drawn left to right in that
   * box then run away from the fold. */
  function band(line, n, depth, reach) {
    const mid = { x: (line.a.x + line.b.x) / 2, y: (line.a.y + line.b.y) / 2 };
    const t = { x: -n.y, y: n.x };
    return [n.x, n.y, t.x, t.y, mid.x - t.x * reach / 2, mid.y - t.y * reach / 2];
  }

  /* How dark the shadow on the page beneath and how bright the gloss on the back are,
   * by the turn's progress: strongest early in the turn, gone when the page lies flat. */
  function shading(progress) {
    const p = Math.max(0, Math.min(1, progress));
    const s = Math.sin(Math.PI * p);
    return { shadow: Math.min(1, 4 * p) * (1 - p) * 0.9 + 0.1 * s, gloss: 0.25 + 0.35 * s };
  }

  /* ---- where a turn may begin, and where it ends ---- */

  /* The grab zone of a book drawn `pageW` x `pageH` per page: a band along each outer edge
   * that a turn can start from. `layout`: {single, rtl, hasNext, hasPrev}. For a point in
   * book pixels, answers {dir, side, spine, corner, returning, hot} or null:
   *   dir        +1 turns forward, -1 back;
   *   side/spine the leaf frame (see faces);
   *   corner     "top" or "bottom": the half of the edge held;
   *   returning  the leaf comes back from the other side of the spine (one-page layout,
   *              turning back: the page before lies folded away and is drawn back);
   *   hot        the point lies in the corner square, where hovering lifts the page. */
  function grabZone(x, y, pageW, pageH, layout) {
    const single = !!layout.single, rtl = !!layout.rtl;
    const bandW = Math.max(24, Math.min(pageW * 0.2, 110));
    const bookW = single ? pageW : pageW * 2;
    if (y < -bandW / 2 || y > pageH + bandW / 2) return null;
    let edge = 0;                                  // -1 the left edge, +1 the right edge
    if (x >= bookW - bandW && x <= bookW + bandW / 2) edge = 1;
    else if (x <= bandW && x >= -bandW / 2) edge = -1;
    if (!edge) return null;
    // Forward lies right in left-to-right books, left in right-to-left books.
    const dir = (edge > 0) !== rtl ? 1 : -1;
    if (dir > 0 ? !layout.hasNext : !layout.hasPrev) return null;
    const corner = y < pageH / 2 ? 'top' : 'bottom';
    const hot = (corner === 'top' ? y <= bandW : y >= pageH - bandW);
    if (single) {
      // One page: its spine is the edge turned towards; turning back draws the page
      // before in from that side.
      const side = rtl ? -1 : 1;
      return { dir, side, spine: side > 0 ? 0 : pageW, corner, returning: dir < 0, hot };
    }
    return { dir, side: edge, spine: pageW, corner, returning: false, hot };
  }

  /* The leaf frame of a book point. */
  function toLeaf(x, y, spine, side) { return { x: side * (x - spine), y }; }

  /* Where the held corner is for a pointer: it starts at rest (or, for a returning leaf,
   * folded away on the other side of the spine) and moves with the pointer from where it
   * was pressed; a returning leaf moves twice as fast across, so it crosses the whole page
   * while the pointer does. All in the leaf frame. */
  function cornerFor(grab, start, now, W, H) {
    const c = cornerPoint(grab.corner, W, H);
    if (grab.returning) return { x: -W + 2 * (now.x - start.x), y: c.y + (now.y - start.y) };
    return { x: c.x + (now.x - start.x), y: c.y + (now.y - start.y) };
  }

  /* Whether letting go completes the turn: the pointer has passed the middle (of the
   * book, the spine, in two-page layout; of the page in one-page layout), or was flung
   * that way (vx: the pointer's speed in the leaf frame, pixels per millisecond). */
  function completes(grab, pointer, vx, W, single) {
    const middle = single ? W / 2 : 0;
    const fling = 0.5;
    if (grab.returning) return pointer.x > middle || vx > fling;
    return pointer.x < middle || vx < -fling;
  }

  /* ---- movement ---- */

  function easeInOut(t) { return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2; }
  function easeOut(t) { return 1 - Math.pow(1 - t, 3); }

  /* A point on the way from `from` to `to` at time t (0..1, already eased), lifted by
   * `lift` pixels at the middle of the way (a page turned by a click curls up from its
   * corner and comes down on the other side). */
  function along(from, to, t, lift) {
    const k = Math.sin(Math.PI * Math.max(0, Math.min(1, t)));
    return { x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t - lift * k };
  }

  /* The corner lifted a little while the pointer hovers near it. */
  function hoverPoint(corner, W, H) {
    const d = Math.max(8, Math.min(W, H) * 0.07);
    const c = cornerPoint(corner, W, H);
    return { x: c.x - d, y: corner === 'top' ? c.y + d * 0.8 : c.y - d * 0.8 };
  }

  /* The angle (degrees, 0 to 180) of a stiff leaf (a hard cover) whose edge is at x in
   * the leaf frame: it rotates about the spine and never bends. */
  function stiffAngle(x, W) {
    return Math.acos(Math.max(-1, Math.min(1, x / W))) * 180 / Math.PI;
  }

  /* CSS text of a matrix and of a polygon. */
  function cssMatrix(m) {
    return 'matrix(' + m.map((v) => (Math.abs(v) < 1e-9 ? 0 : +v.toFixed(6))).join(',') + ')';
  }
  function cssPolygon(poly) {
    if (!poly.length) return 'polygon(0 0, 0 0, 0 0)';
    return 'polygon(' + poly.map((p) => (+p.x.toFixed(2)) + 'px ' + (+p.y.toFixed(2)) + 'px').join(', ') + ')';
  }

  return { compose, apply, applyLinear, reflection, clipHalfPlane, area, cornerPoint, constrain, fold, faces,
           band, shading, grabZone, toLeaf, cornerFor, completes, easeInOut, easeOut, along, hoverPoint,
           stiffAngle, cssMatrix, cssPolygon, IDENTITY };
});
