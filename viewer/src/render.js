/* Drawing the book: page elements with their pictures, the two slots of a view, the
 * turning leaf, the paper edges and the zoom transform. Knows nothing of toolbars. */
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
    this.opts = opts;                    // {base, mobile, reducedMotion, windowRadius, onPictureRequest}
    this.geometry = root.BW.geometry;
    this.cache = new Map();              // page number -> element, only inside the window
    this.preloaded = new Set();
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

  Renderer.prototype.pageSize = function () {
    const i = this.book.info;
    return { w: i.pageWidth > 0 ? i.pageWidth : 600, h: i.pageHeight > 0 ? i.pageHeight : 800 };
  };

  Renderer.prototype.pictureOf = function (page) {
    const p = this.book.pages[page - 1];
    if (!p) return '';
    const rel = this.opts.mobile && this.zoom <= 1 ? p.medium : p.full;
    return this.opts.base + rel;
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
      const layer = el('div', 'bw-layer', e);
      const size = this.pageSize();
      layer.style.width = size.w + 'px';
      layer.style.height = size.h + 'px';
      for (const fill of layerFillers) fill(page, layer, this.book);
      this.cache.set(page, e);
    }
    const img = e.firstChild;
    if (img.getAttribute('src') !== src) img.setAttribute('src', src);
    return e;
  };

  /* Keeps only the pages around `page`: the window bounds memory and requests. */
  Renderer.prototype.trimWindow = function (page) {
    const radius = this.opts.windowRadius;
    const keep = new Set(this.geometry.pageWindow(page, this.book.pages.length, radius));
    for (const [p, e] of this.cache) {
      if (!keep.has(p) && !e.isConnected) this.cache.delete(p);
    }
    for (const p of keep) {
      const src = this.pictureOf(p);
      if (src && !this.preloaded.has(src)) {
        this.preloaded.add(src);
        const img = new root.Image();
        img.decoding = 'async';
        img.src = src;
      }
    }
    if (this.preloaded.size > 64) this.preloaded.clear();
  };

  Renderer.prototype.slots = function () { return this.single ? 1 : 2; };

  Renderer.prototype.layout = function () {
    const size = this.pageSize();
    const w = this.stage.clientWidth, h = this.stage.clientHeight;
    const fit = this.geometry.fitBook(w, h, size.w, size.h, this.slots(), this.opts.mobile ? 4 : 24);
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
  };

  /* Shows the view holding `page`; with `dir` (+1 forward, -1 back) the page turns. */
  Renderer.prototype.show = function (page, dir) {
    const target = this.viewFor(page);
    const from = this.view;
    this.trimWindow(target.pages[0] || page);
    if (this.busy) { this.busy.finish(); }
    if (!from || !dir || this.opts.reducedMotion() || this.zoom > 1) {
      this.drawView(target);
      return Promise.resolve();
    }
    return this.turn(from, target, dir);
  };

  Renderer.prototype.turn = function (from, to, dir) {
    const rtl = this.book.info.rightToLeft;
    // The leaf lies on the side the reader turns from: the right for forward in a
    // left-to-right book, the left for backward; mirrored for right-to-left books.
    const fromRight = (dir > 0) !== rtl;
    const leaf = el('div', 'bw-leaf', this.bookEl);
    const front = el('div', 'bw-face bw-front', leaf);
    const back = el('div', 'bw-face bw-back', leaf);
    el('div', 'bw-shade', front); el('div', 'bw-shade', back);
    const count = this.book.pages.length;
    const hard = this.book.info.hardCover && (from.pages.concat(to.pages).some((p) => p === 1 || p === count));
    leaf.classList.toggle('bw-hard', hard);
    const duration = Math.max(250, (hard ? 900 : 700) / (1 + Math.max(0, this.book.info.flipSpeed) * 0.35));
    let frames;
    if (this.single) {
      leaf.style.left = '0px';
      leaf.style.width = this.slotLeft.style.width;
      if (dir > 0) {
        front.appendChild(this.pageElement(from.left));
        put(this.slotLeft, this.pageElement(to.left));
        frames = [{ transform: 'rotateY(0deg)', opacity: 1 }, { transform: 'rotateY(-95deg)', opacity: 0.2 }];
      } else {
        front.appendChild(this.pageElement(to.left));
        frames = [{ transform: 'rotateY(-95deg)', opacity: 0.2 }, { transform: 'rotateY(0deg)', opacity: 1 }];
      }
      leaf.style.transformOrigin = 'left center';
    } else {
      const slotW = parseFloat(this.slotLeft.style.width);
      const frontPage = fromRight ? from.right : from.left;
      const backPage = fromRight ? to.left : to.right;
      leaf.style.width = slotW + 'px';
      leaf.style.left = (fromRight ? slotW : 0) + 'px';
      leaf.style.transformOrigin = fromRight ? 'left center' : 'right center';
      if (frontPage) front.appendChild(this.pageElement(frontPage)); else front.classList.add('bw-empty');
      if (backPage) back.appendChild(this.pageElement(backPage)); else back.classList.add('bw-empty');
      // Under the leaf: the page that stays and the page the turn uncovers.
      if (fromRight) put(this.slotRight, to.right ? this.pageElement(to.right) : null);
      else put(this.slotLeft, to.left ? this.pageElement(to.left) : null);
      this.slotRight.classList.toggle('bw-empty', fromRight ? !to.right : !from.right);
      this.slotLeft.classList.toggle('bw-empty', fromRight ? !from.left : !to.left);
      const end = fromRight ? -180 : 180;
      frames = [{ transform: 'rotateY(0deg)' }, { transform: 'rotateY(' + end / 2 + 'deg) scaleX(0.98)', offset: 0.5 }, { transform: 'rotateY(' + end + 'deg)' }];
    }
    const anim = leaf.animate(frames, { duration, easing: 'cubic-bezier(.45,.05,.35,1)', fill: 'forwards' });
    const shade = Array.prototype.map.call(leaf.querySelectorAll('.bw-shade'), (s) =>
      s.animate([{ opacity: 0 }, { opacity: hard ? 0.15 : 0.45, offset: 0.5 }, { opacity: 0 }], { duration, fill: 'forwards' }));
    const self = this;
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      anim.cancel(); shade.forEach((a) => a.cancel());
      if (leaf.parentNode) leaf.parentNode.removeChild(leaf);
      self.busy = null;
      self.drawView(to);
    };
    this.busy = { finish };
    return anim.finished.then(finish, finish);
  };

  Renderer.prototype.setSingle = function (single) {
    if (this.single === single) return;
    this.single = single;
    this.layout();
  };

  return { Renderer, addLayerFiller, addViewListener, el };
});
