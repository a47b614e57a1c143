/* Drawing the book: page elements with their pictures, the two slots of a view, the
 * turning leaf (folded by the flip module's geometry), the paper edges and the zoom
 * transform. Knows nothing of toolbars. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).render = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;

  /* A new element with its class, appended to parent, holding text as text (never
   * markup). The other modules build their elements with this one. */
  function el(tag, cls, parent, text) {
    const e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }

  /* Fillers of the layer over each page (page objects, media): fn(pageNumber, layer, book). */
  const layerFillers = [];
  function addLayerFiller(fn) { layerFillers.push(fn); }
  /* Listeners of the view drawn (media start and stop with their page): fn(view, renderer). */
  const viewListeners = [];
  function addViewListener(fn) { viewListeners.push(fn); }

  function Renderer(stage, book, opts) {
    this.stage = stage;
    this.book = book;
    this.opts = opts;                    // {base, mobile, medium, reducedMotion, windowRadius, missingText(page), onZoom(), onPainted(on)}
    this.geometry = root.BW.geometry;
    this.cache = new Map();              // page number -> element, only inside the window
    this.preloaded = new Map();          // picture address -> its loader
    this.zoom = 1;
    this.pan = { x: 0, y: 0 };
    this.single = false;
    this.busy = null;
    this.bookEl = el('div', 'bw-book', stage);
    this.bookEl.setAttribute('aria-hidden', 'false');
    this.edgeLeft = el('div', 'bw-edge bw-edge-left', this.bookEl);
    this.edgeRight = el('div', 'bw-edge bw-edge-right', this.bookEl);
    this.slotLeft = el('div', 'bw-slot bw-slot-left', this.bookEl);
    this.slotRight = el('div', 'bw-slot bw-slot-right', this.bookEl);
    this.spine = el('div', 'bw-spine', this.bookEl);
    this.tabs = el('div', 'bw-tabs', this.bookEl);
    this.view = null;
  }

  /* Hands the pages made so far and the view in sight to the layer fillers and view listeners
   * added since (the viewer's extras come after the first pages are painted). */
  Renderer.prototype.catchUp = function () {
    for (const [page, e] of this.cache) {
      const layer = e.querySelector(':scope > .bw-layer');
      for (const fill of layerFillers.slice(e.filled)) fill(page, layer, this.book);
      e.filled = layerFillers.length;
    }
    if (!this.view) return;
    const heard = this.heard;
    this.heard = viewListeners.length;
    for (const fn of viewListeners.slice(heard)) fn(this.view, this);
  };

  Renderer.prototype.pageSize = function () {
    const i = this.book.info;
    return { w: i.pageWidth > 0 ? i.pageWidth : 600, h: i.pageHeight > 0 ? i.pageHeight : 800 };
  };

  /* The width of the medium pictures, which books published with mobile support carry. */
  const MEDIUM_WIDTH = 658;

  /* The smallest picture that is sharp where the page is shown: the medium one while a page
   * takes at most its width in device pixels, the full one when wider or zoomed. */
  Renderer.prototype.pictureOf = function (page) {
    const p = this.book.pages[page - 1];
    if (!p) return '';
    return this.opts.base + (this.mediumFits() ? p.medium : p.full);
  };

  Renderer.prototype.mediumFits = function () {
    if (!this.opts.medium || this.zoom > 1 || !this.fit) return false;
    const pageW = this.single ? this.fit.width : this.fit.width / 2;
    return pageW * (root.devicePixelRatio || 1) <= MEDIUM_WIDTH;
  };

  Renderer.prototype.pageElement = function (page) {
    let e = this.cache.get(page);
    const src = this.pictureOf(page);
    if (!e) {
      e = el('div', 'bw-page');
      e.dataset.page = String(page);
      const info = this.book.pages[page - 1];
      if (info && info.shadow) e.classList.add('bw-gutter');
      const img = el('img', 'bw-picture', e);
      img.alt = '';
      img.draggable = false;
      img.decoding = 'async';
      // A picture that cannot be had leaves a page saying so, in place of a broken picture.
      img.addEventListener('error', () => { if (img.getAttribute('src')) this.markMissing(e, page, true); });
      img.addEventListener('load', () => this.markMissing(e, page, false));
      const layer = el('div', 'bw-layer', e);
      const size = this.pageSize();
      layer.style.width = size.w + 'px';
      layer.style.height = size.h + 'px';
      for (const fill of layerFillers) fill(page, layer, this.book);
      e.filled = layerFillers.length;
      this.cache.set(page, e);
    }
    const img = e.firstChild;
    if (img.getAttribute('src') !== src) img.setAttribute('src', src);
    return e;
  };

  /* Marks a page whose picture is missing (or no longer so): its number and the fact, in
   * words on the page and as the picture's text. */
  Renderer.prototype.markMissing = function (e, page, missing) {
    const img = e.firstChild;
    let note = e.querySelector('.bw-missing-note');
    e.classList.toggle('bw-missing', missing);
    if (!missing) {
      img.alt = '';
      if (note) note.remove();
      return;
    }
    const text = this.opts.missingText ? this.opts.missingText(page) : 'Page ' + page;
    img.alt = text;
    if (!note) {
      note = el('div', 'bw-missing-note');
      note.setAttribute('aria-hidden', 'true');
      e.insertBefore(note, img.nextSibling);
    }
    note.textContent = text;
  };

  /* Starts loading a picture once; answers its loader. */
  Renderer.prototype.preload = function (src) {
    let img = this.preloaded.get(src);
    if (!img) {
      if (this.preloaded.size > 64) this.preloaded.clear();
      img = new root.Image();
      img.decoding = 'async';
      img.src = src;
      this.preloaded.set(src, img);
    }
    return img;
  };

  /* Calls fn once the pictures of the view in sight have arrived (or failed) and have been
   * painted: what the reader does not see yet waits for that. */
  Renderer.prototype.whenPainted = function (fn) {
    if (this.painted) { fn(); return; }
    (this.paintWaits = this.paintWaits || []).push(fn);
  };

  Renderer.prototype.setPainted = function (on) {
    this.painted = on;
    if (this.opts.onPainted) this.opts.onPainted(on);
    if (!on) return;
    const waits = this.paintWaits || [];
    this.paintWaits = [];
    for (const fn of waits) fn();
  };

  /* Calls fn once the pictures have arrived (or failed), unless `key`'s wait was started
   * again meanwhile: the pages asked for load before their neighbours, never beside them. */
  Renderer.prototype.afterPictures = function (key, srcs, fn) {
    const token = {};
    this.waits = this.waits || {};
    this.waits[key] = token;
    let left = 1;
    const one = () => { if (--left === 0 && this.waits[key] === token) fn(); };
    for (const src of srcs) {
      const img = this.preload(src);
      if (img.complete) continue;
      left++;
      img.addEventListener('load', one, { once: true });
      img.addEventListener('error', one, { once: true });
    }
    one();
  };

  /* Keeps only the pages around `page`: the window bounds memory and requests. The view
   * holding `page` is loaded first, the rest of the window once its pictures are in. */
  Renderer.prototype.trimWindow = function (page) {
    const radius = this.opts.windowRadius;
    const keep = new Set(this.geometry.pageWindow(page, this.book.pages.length, radius));
    for (const [p, e] of this.cache) {
      if (keep.has(p) || e.isConnected) continue;
      this.cache.delete(p);
      // A picture still coming for a page left behind makes way for the pages asked for.
      const img = e.firstChild;
      if (img && !img.complete) img.removeAttribute('src');
    }
    const asked = this.viewFor(page).pages;
    const rest = Array.from(keep).filter((p) => asked.indexOf(p) < 0).sort((a, b) => Math.abs(a - page) - Math.abs(b - page));
    const pictures = (pages) => pages.map((p) => this.pictureOf(p)).filter(Boolean);
    // So do the pictures still coming for the preloads of a window left behind.
    const wanted = new Set(pictures(Array.from(keep)));
    for (const [src, img] of this.preloaded) {
      if (!wanted.has(src) && !img.complete) { img.removeAttribute('src'); this.preloaded.delete(src); }
    }
    // The rest of the window once the pages asked for are painted, unless the reader has
    // gone on meanwhile.
    this.afterPictures('window', pictures(asked), () => {
      const token = this.waits.window;
      this.whenPainted(() => { if (this.waits.window === token) for (const src of pictures(rest)) this.preload(src); });
    });
  };

  Renderer.prototype.slots = function () { return this.single ? 1 : 2; };

  Renderer.prototype.layout = function () {
    if (this.busy) this.busy.abort();
    const size = this.pageSize();
    const w = this.stage.clientWidth, h = this.stage.clientHeight;
    const fit = this.geometry.fitBook(w, h, size.w, size.h, this.slots(), this.opts.mobile || this.compact ? 4 : 24);
    this.fit = fit;
    const pageW = this.single ? fit.width : fit.width / 2;
    const s = this.bookEl.style;
    s.width = fit.width + 'px';
    s.height = fit.height + 'px';
    s.left = fit.x + 'px';
    s.top = fit.y + 'px';
    this.bookEl.classList.toggle('bw-single', this.single);
    this.slotLeft.style.width = pageW + 'px';
    this.slotRight.style.width = pageW + 'px';
    this.slotRight.style.left = (this.single ? 0 : pageW) + 'px';
    this.slotRight.style.display = this.single ? 'none' : '';
    this.spine.style.display = this.single || !this.book.info.shadow ? 'none' : '';
    this.pageScale = pageW / size.w;
    this.bookEl.style.setProperty('--bw-layer-scale', String(this.pageScale));
    this.applyZoom();
  };

  Renderer.prototype.applyZoom = function () {
    const t = this.zoom > 1 ? 'translate(' + this.pan.x + 'px,' + this.pan.y + 'px) scale(' + this.zoom + ')' : '';
    this.bookEl.style.transform = t;
    this.bookEl.classList.toggle('bw-zoomed', this.zoom > 1);
    if (this.opts.onZoom) this.opts.onZoom();
  };

  Renderer.prototype.setZoom = function (zoom, cx, cy) {
    const old = this.zoom;
    this.zoom = Math.max(1, Math.min(6, zoom));
    if (this.zoom <= 1) { this.pan = { x: 0, y: 0 }; }
    else if (cx != null) {
      // Keep the point under the pointer where it is.
      const bx = this.fit.x, by = this.fit.y;
      const px = (cx - bx - this.pan.x) / old, py = (cy - by - this.pan.y) / old;
      this.pan.x = cx - bx - px * this.zoom;
      this.pan.y = cy - by - py * this.zoom;
    }
    this.clampPan();
    this.applyZoom();
    if (this.view) for (const p of this.view.pages) this.pageElement(p);   // full pictures when zoomed
  };

  Renderer.prototype.clampPan = function () {
    if (this.zoom <= 1) return;
    const cw = this.fit.width * this.zoom, ch = this.fit.height * this.zoom;
    const areaW = this.stage.clientWidth, areaH = this.stage.clientHeight;
    const c = this.geometry.clampPan(this.pan.x + this.fit.x, this.pan.y + this.fit.y, cw, ch, areaW, areaH);
    this.pan.x = c.x - this.fit.x;
    this.pan.y = c.y - this.fit.y;
  };

  Renderer.prototype.panBy = function (dx, dy) {
    this.pan.x += dx; this.pan.y += dy;
    this.clampPan();
    this.applyZoom();
  };

  function put(slot, child) {
    while (slot.firstChild) slot.removeChild(slot.firstChild);
    if (child) slot.appendChild(child);
  }

  Renderer.prototype.viewFor = function (page) {
    const info = this.book.info;
    return this.geometry.viewOf(page, this.book.pages.length, { single: this.single, rtl: info.rightToLeft });
  };

  Renderer.prototype.drawView = function (view) {
    put(this.slotLeft, view.left ? this.pageElement(view.left) : null);
    put(this.slotRight, view.right ? this.pageElement(view.right) : null);
    this.slotLeft.classList.toggle('bw-empty', !view.left);
    this.slotRight.classList.toggle('bw-empty', !view.right);
    const count = this.book.pages.length;
    const level = this.book.info.thickness > 0 ? Math.min(9, Math.round(this.book.info.thickness / 10))
      : this.geometry.thicknessLevel(count, this.book.info.tks);
    const first = Math.min.apply(null, view.pages.length ? view.pages : [1]);
    const edges = this.geometry.edgeWidths(first, count, this.single ? 0 : level, this.book.info.rightToLeft);
    this.edgeLeft.style.width = (view.left ? edges.left : 0) + 'px';
    this.edgeRight.style.width = (view.right ? edges.right : 0) + 'px';
    this.view = view;
    for (const fn of viewListeners) fn(view, this);
    this.heard = viewListeners.length;
    this.prepareAround(view);
  };

  /* Shows the view holding `page`; with `dir` (+1 forward, -1 back) the page turns.
   * A turn the reader holds towards that view is let go to complete it. */
  Renderer.prototype.show = function (page, dir) {
    const target = this.viewFor(page);
    const held = this.busy;
    if (held && held.heading !== 'to' && held.to.pages.join() === target.pages.join() && held.dir === dir) return held.settle(true);
    if (held) held.abort();
    const from = this.view;
    // What waits for the pages in view waits for these now.
    this.setPainted(false);
    this.trimWindow(target.pages[0] || page);
    if (!from || !dir || this.opts.reducedMotion() || this.zoom > 1) {
      this.drawView(target);
      return Promise.resolve();
    }
    const turn = new Turn(this, from, target, dir, null);
    return turn.play();
  };

  /* Whether the reader may take pages by hand: not zoomed, not with reduced motion. */
  Renderer.prototype.canFold = function () {
    return !!this.view && this.zoom <= 1 && !this.opts.reducedMotion();
  };

  /* The reader takes a page (`zone` from the flip module's grabZone) to turn towards the
   * view holding `page`; a page lifted by hovering is taken as it is. */
  Renderer.prototype.grab = function (page, dir, zone) {
    const target = this.viewFor(page);
    const b = this.busy;
    if (b && b.state === 'peek' && b.dir === dir && b.zone.corner === zone.corner && b.heading !== 'from') {
      b.state = 'drag';
      b.stop();
      return b;
    }
    if (b) b.abort();
    this.setPainted(false);
    this.trimWindow(target.pages[0] || page);
    const turn = new Turn(this, this.view, target, dir, zone);
    turn.state = 'drag';
    return turn;
  };

  /* Hovering near a corner lifts it a little; answers the lifted turn or null. */
  Renderer.prototype.peek = function (page, dir, zone) {
    const b = this.busy;
    if (b) {
      if (b.state === 'peek' && b.dir === dir && b.zone.corner === zone.corner && b.heading !== 'from') return b;
      if (b.state !== 'peek') return null;
      b.abort();
    }
    const turn = new Turn(this, this.view, this.viewFor(page), dir, zone);
    turn.state = 'peek';
    turn.animateTo(BW().flip.hoverPoint(zone.corner, turn.W, turn.H), 160, BW().flip.easeOut, 0);
    return turn;
  };

  /* Lays a lifted page back. */
  Renderer.prototype.unpeek = function () {
    if (this.busy && this.busy.state === 'peek' && this.busy.heading !== 'from') this.busy.settle(false);
  };

  /* Decodes the pictures of the views before and after this one, so a turn never waits;
   * they are asked for once the pictures of this view are in and painted. */
  Renderer.prototype.prepareAround = function (view) {
    const shown = view.pages.map((p) => this.pictureOf(p)).filter(Boolean);
    this.setPainted(false);
    this.afterPictures('around', shown, () => {
      if (this.view !== view) return;
      // Painted once the next frame after the pictures' arrival has been drawn.
      const frame = root.requestAnimationFrame || ((f) => root.setTimeout(f, 16));
      frame(() => frame(() => { if (this.view === view) this.setPainted(true); }));
      this.whenPainted(() => this.prepareNeighbours(view));
    });
  };

  Renderer.prototype.prepareNeighbours = function (view) {
    if (this.view !== view) return;
    const count = this.book.pages.length, first = Math.min.apply(null, view.pages.length ? view.pages : [1]);
    const o = { single: this.single, rtl: this.book.info.rightToLeft };
    for (const dir of [1, -1]) {
      const p = this.geometry.stepPage(first, count, dir, o);
      if (!p) continue;
      for (const q of this.viewFor(p).pages) {
        const img = this.pageElement(q).firstChild;
        if (img.decode) img.decode().catch(() => {});
      }
    }
  };

  function BW() { return root.BW; }

  /* One page turning: the leaf folds along the line its held corner defines, showing the
   * next page on its back, a shadow on the page beneath and a gloss along the fold. The
   * corner follows the reader's pointer (drag) or an animation (play, settle). A hard
   * cover turns as a stiff board instead. Everything is drawn in the leaf frame of the
   * flip module: x from the spine towards the free edge. */
  function Turn(r, from, to, dir, zone) {
    const F = BW().flip;
    this.r = r; this.from = from; this.to = to; this.dir = dir;
    this.state = 'play';
    this.heading = '';                     // 'to' or 'from' once it is let go
    this.frame = 0; this.anim = 0; this.done = null;
    const rtl = r.book.info.rightToLeft, single = r.single;
    this.W = single ? r.fit.width : r.fit.width / 2;
    this.H = r.fit.height;
    if (!zone) {
      const fromRight = (dir > 0) !== rtl;
      zone = single ? { side: rtl ? -1 : 1, spine: rtl ? this.W : 0, corner: 'bottom', returning: dir < 0 }
        : { side: fromRight ? 1 : -1, spine: this.W, corner: 'bottom', returning: false };
    }
    this.zone = zone;
    const onRight = zone.side > 0 ? !single : false;
    // The leaf's two sides and the page it uncovers.
    let front, back, under;
    if (single) {
      front = zone.returning ? to.left : from.left;
      under = zone.returning ? from.left : to.left;
      back = 0;
    } else {
      front = onRight ? from.right : from.left;
      back = onRight ? to.left : to.right;
      under = onRight ? to.right : to.left;
    }
    const count = r.book.pages.length;
    this.hard = !!r.book.info.hardCover && [front, back].some((p) => p === 1 || p === count);
    const slot = single ? r.slotLeft : (onRight ? r.slotRight : r.slotLeft);
    put(slot, under ? r.pageElement(under) : null);
    slot.classList.toggle('bw-empty', !under);
    const leaf = this.leaf = el('div', 'bw-leaf', r.bookEl);
    const paper = (face) => { if (!face.firstChild) el('div', 'bw-paper', face); };
    if (this.hard) {
      leaf.classList.add('bw-hard');
      leaf.style.width = this.W + 'px';
      leaf.style.left = (zone.side > 0 ? zone.spine : zone.spine - this.W) + 'px';
      leaf.style.transformOrigin = zone.side > 0 ? 'left center' : 'right center';
      this.front = el('div', 'bw-face bw-front', leaf);
      this.back = el('div', 'bw-face bw-back', leaf);
      this.shade = [el('div', 'bw-shade', this.front), el('div', 'bw-shade', this.back)];
    } else {
      leaf.classList.add('bw-fold');
      this.shadow = el('div', 'bw-fold-under', leaf);
      this.shadowBand = el('div', 'bw-fold-shadow', this.shadow);
      this.front = el('div', 'bw-fold-front', leaf);
      this.back = el('div', 'bw-fold-back', leaf);
      for (const e of [this.shadow, this.front, this.back]) { e.style.width = this.W + 'px'; e.style.height = this.H + 'px'; }
    }
    if (front) this.front.insertBefore(r.pageElement(front), this.front.firstChild); else paper(this.front);
    if (back) this.back.insertBefore(r.pageElement(back), this.back.firstChild); else paper(this.back);
    if (this.hard) r.bookEl.classList.add('bw-3d');
    if (!this.hard) {
      this.crease = el('div', 'bw-fold-crease', this.front);
      this.gloss = el('div', 'bw-fold-gloss', this.back);
    }
    const c = F.cornerPoint(zone.corner, this.W, this.H);
    this.rest = zone.returning ? { x: -this.W, y: c.y } : c;
    this.over = zone.returning ? c : { x: -this.W, y: c.y };
    this.point = this.rest;
    this.draw(this.rest);
    r.busy = this;
  }

  Turn.prototype.draw = function (point) {
    const F = BW().flip, W = this.W, H = this.H, z = this.zone;
    this.point = point;
    if (this.hard) {
      const a = F.stiffAngle(F.constrain(point, z.corner, W, H).x, W);
      this.leaf.style.transform = 'rotateY(' + (z.side > 0 ? -a : a) + 'deg)';
      const k = Math.sin(a * Math.PI / 180) * 0.3;
      for (const s of this.shade) s.style.opacity = String(k);
      return;
    }
    const f = F.fold(W, H, z.corner, point);
    const fc = F.faces(f, W, H, z.spine, z.side);
    // The shading bands run along the whole fold: no fold within the leaf is longer than
    // its diagonal, and the flap reaches past the fold's ends by less than a band's depth.
    const shading = F.shading(f.progress), reach = Math.hypot(W, H) + W;
    this.front.style.transform = F.cssMatrix(fc.front.matrix);
    this.front.style.clipPath = F.cssPolygon(fc.front.clip);
    this.shadow.style.transform = F.cssMatrix(fc.under.matrix);
    this.shadow.style.clipPath = F.cssPolygon(fc.under.clip);
    this.back.style.transform = F.cssMatrix(fc.back.matrix);
    this.back.style.clipPath = F.cssPolygon(fc.back.clip);
    const on = !!f.line;
    this.back.style.visibility = on ? '' : 'hidden';
    this.shadow.style.visibility = on ? '' : 'hidden';
    if (on) {
      const depth = W * 0.45;
      this.shadowBand.style.width = depth + 'px';
      this.shadowBand.style.height = reach + 'px';
      this.shadowBand.style.transform = F.cssMatrix(F.band(fc.under.line, fc.under.normal, depth, reach));
      this.shadowBand.style.opacity = String(shading.shadow);
      this.gloss.style.width = depth + 'px';
      this.gloss.style.height = reach + 'px';
      this.gloss.style.transform = F.cssMatrix(F.band(fc.back.line, fc.back.normal, depth, reach));
      this.gloss.style.opacity = String(shading.gloss);
      const inward = { x: -fc.under.normal.x, y: -fc.under.normal.y };
      this.crease.style.width = (W * 0.12) + 'px';
      this.crease.style.height = reach + 'px';
      this.crease.style.transform = F.cssMatrix(F.band(fc.under.line, inward, W * 0.12, reach));
      this.crease.style.opacity = String(shading.shadow);
    }
    this.crease.style.visibility = on ? '' : 'hidden';
  };

  /* The corner follows the pointer: drawn once per frame. */
  Turn.prototype.drag = function (point) {
    const self = this;
    this.stop();
    this.want = point;
    if (!this.frame) this.frame = root.requestAnimationFrame(() => { self.frame = 0; self.draw(self.want); });
  };

  Turn.prototype.stop = function () {
    if (this.anim) { root.cancelAnimationFrame(this.anim); this.anim = 0; }
    if (this.frame) { root.cancelAnimationFrame(this.frame); this.frame = 0; }
  };

  /* Moves the corner to `target` in `ms` milliseconds; answers a promise of the arrival. */
  Turn.prototype.animateTo = function (target, ms, ease, lift) {
    const F = BW().flip, self = this, start = this.point;
    this.stop();
    return new Promise((resolve) => {
      const t0 = root.performance.now();
      self.arrive = resolve;
      const step = (now) => {
        const t = Math.min(1, (now - t0) / ms);
        self.draw(F.along(start, target, ease(t), lift));
        if (t < 1) self.anim = root.requestAnimationFrame(step);
        else { self.anim = 0; self.arrive = null; resolve(); }
      };
      self.anim = root.requestAnimationFrame(step);
    });
  };

  Turn.prototype.duration = function (share) {
    const info = this.r.book.info;
    const full = Math.max(250, (this.hard ? 900 : 800) / (1 + Math.max(0, info.flipSpeed) * 0.35));
    return Math.max(120, full * share);
  };

  /* A whole turn, as a click, a key or autoflip asks for it: the corner curls up and over. */
  Turn.prototype.play = function () {
    this.heading = 'to';
    const self = this;
    this.done = this.animateTo(this.over, this.duration(1), BW().flip.easeInOut, this.H * 0.12)
      .then(() => self.end(true));
    return this.done;
  };

  /* Let go: on to the other side (complete) or back to rest, from where the corner is. */
  Turn.prototype.settle = function (complete) {
    if (this.heading) return this.done;
    this.heading = complete ? 'to' : 'from';
    const target = complete ? this.over : this.rest;
    const share = Math.min(1, Math.hypot(target.x - this.point.x, target.y - this.point.y) / (2 * this.W));
    const self = this;
    this.done = this.animateTo(target, this.duration(share) * (this.state === 'peek' ? 0.6 : 1), BW().flip.easeOut, 0)
      .then(() => self.end(complete));
    return this.done;
  };

  /* Ends at once, where the turn was heading (back to rest unless it was completing). */
  Turn.prototype.abort = function () {
    this.stop();
    if (this.arrive) { const a = this.arrive; this.arrive = null; a(); }
    this.end(this.heading === 'to');
  };

  Turn.prototype.end = function (complete) {
    if (this.ended) return;
    this.ended = true;
    this.stop();
    if (this.leaf.parentNode) this.leaf.parentNode.removeChild(this.leaf);
    this.r.bookEl.classList.remove('bw-3d');
    if (this.r.busy === this) this.r.busy = null;
    this.r.drawView(complete ? this.to : this.from);
  };
  Renderer.prototype.setSingle = function (single) {
    if (this.single === single) return;
    this.single = single;
    this.layout();
  };

  return { Renderer, addLayerFiller, addViewListener, el };
});
