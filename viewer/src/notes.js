/* The reader's own notes and highlights: a note pins a short text to a page (a marker on
 * the page, a panel that lists them by page, edit and delete); a highlight marks a
 * rectangle of a page in a chosen colour. Both are kept in the browser's local storage,
 * per book folder, and never leave the machine. The record helpers are pure. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).notes = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  const MAX_TEXT = 500;
  const COLOURS = { yellow: 'rgba(255, 214, 0, .38)', green: 'rgba(60, 200, 90, .35)', pink: 'rgba(255, 80, 170, .32)', blue: 'rgba(60, 150, 255, .32)' };
  const fraction = (v) => typeof v === 'number' && isFinite(v) && v >= 0 && v <= 1;

  /* What was stored, kept only where it makes sense for a book of `count` pages (pure):
   * {notes: [{id, page, text}], highlights: [{id, page, x, y, w, h, colour}]}. */
  function readRecords(text, count) {
    let data = null;
    try { data = JSON.parse(text || 'null'); } catch (e) { data = null; }
    const page = (p) => Number.isInteger(p) && p >= 1 && p <= count;
    const list = (k) => (data && Array.isArray(data[k]) ? data[k] : []);
    const notes = list('notes').filter((n) => n && page(n.page) && typeof n.text === 'string' && n.text.trim() && typeof n.id === 'string')
      .map((n) => ({ id: n.id, page: n.page, text: n.text.slice(0, MAX_TEXT) }));
    const highlights = list('highlights').filter((h) => h && page(h.page) && typeof h.id === 'string' && [h.x, h.y, h.w, h.h].every(fraction)
      && h.x + h.w <= 1.0001 && h.y + h.h <= 1.0001 && Object.prototype.hasOwnProperty.call(COLOURS, h.colour))
      .map((h) => ({ id: h.id, page: h.page, x: h.x, y: h.y, w: h.w, h: h.h, colour: h.colour }));
    return { notes, highlights };
  }

  /* Notes in page order, those of one page in the order they were made (pure). */
  function byPage(notes) {
    return notes.map((n, i) => [n, i]).sort((a, b) => a[0].page - b[0].page || a[1] - b[1]).map((x) => x[0]);
  }

  /* The rectangle between two points, in fractions of a page, kept inside it (pure). */
  function rectBetween(a, b) {
    const c = (v) => Math.max(0, Math.min(1, v));
    const x0 = c(Math.min(a.x, b.x)), x1 = c(Math.max(a.x, b.x)), y0 = c(Math.min(a.y, b.y)), y1 = c(Math.max(a.y, b.y));
    return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
  }

  function Marks(app) {
    this.app = app;
    const where = new root.URL(app.base || '.', root.location.href);
    this.key = 'bw-reader:' + where.origin + where.pathname;
    this.colour = 'yellow';
    this.boxes = new Map();                 // page -> its marks element
    this.data = { notes: [], highlights: [] };
    try { this.data = readRecords(root.localStorage.getItem(this.key), app.count); } catch (e) { /* no storage: kept for this visit only */ }
  }

  Marks.prototype.save = function () {
    try { root.localStorage.setItem(this.key, JSON.stringify(this.data)); } catch (e) { /* full or refused: kept for this visit */ }
  };

  Marks.prototype.newId = function () {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  };

  /* The marks element of a page element, made with it (the layer filler). */
  Marks.prototype.adopt = function (page, layer) {
    const box = el('div', 'bw-marks', layer.parentNode);
    box.dataset.page = String(page);
    this.boxes.set(page, box);
    this.paint(page);
  };

  Marks.prototype.paint = function (page) {
    const box = this.boxes.get(page), app = this.app, self = this;
    if (!box) return;
    while (box.firstChild) box.removeChild(box.firstChild);
    for (const h of this.data.highlights) {
      if (h.page !== page) continue;
      const e = el('button', 'bw-hl', box);
      e.type = 'button';
      e.tabIndex = this.highlighting ? 0 : -1;
      e.dataset.id = h.id;
      e.setAttribute('aria-label', app.t('removeHighlight', page));
      e.setAttribute('aria-hidden', String(!this.highlighting));
      Object.assign(e.style, { left: h.x * 100 + '%', top: h.y * 100 + '%', width: h.w * 100 + '%', height: h.h * 100 + '%', background: COLOURS[h.colour] });
      e.addEventListener('click', () => { if (self.highlighting) self.removeHighlight(h.id); });
    }
    const notes = this.data.notes.filter((n) => n.page === page);
    notes.forEach((n, i) => {
      const m = el('button', 'bw-note-marker', box);
      m.type = 'button';
      m.dataset.id = n.id;
      m.style.top = (8 + i * 50) + 'px';
      m.setAttribute('aria-label', app.t('noteOn', page, n.text));
      m.dataset.tip = n.text;
      m.addEventListener('click', () => self.openNotes(n.id));
    });
  };

  Marks.prototype.changed = function (page) {
    this.save();
    this.paint(page);
  };

  /* ---- notes ---- */

  Marks.prototype.openNotes = function (id) {
    const app = this.app;
    if (!app.panel || app.panel.dataset.panel !== 'notes') app.showPanel('notes');
    const item = id && app.panel && app.panel.querySelector('.bw-note[data-id="' + id + '"] .bw-link');
    if (item) item.focus();
  };

  Marks.prototype.fillNotes = function (body) {
    const app = this.app, self = this;
    const form = el('form', 'bw-noteform', body);
    const pageLabel = el('label', 'bw-field', form, app.t('notePage'));
    const select = el('select', 'bw-notepage', pageLabel);
    for (const p of app.renderer.viewFor(app.page).pages.slice().sort((a, b) => a - b)) {
      const o = el('option', '', select, app.t('page', p));
      o.value = String(p);
    }
    const textLabel = el('label', 'bw-field', form, app.t('noteText'));
    const text = el('textarea', 'bw-notetext', textLabel);
    text.maxLength = MAX_TEXT;
    text.rows = 3;
    const add = el('button', 'bw-button bw-noteadd', form, app.t('addNote'));
    add.type = 'submit';
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const value = text.value.trim();
      if (!value) { text.focus(); return; }
      const page = parseInt(select.value, 10);
      self.data.notes.push({ id: self.newId(), page, text: value.slice(0, MAX_TEXT) });
      self.changed(page);
      text.value = '';
      self.listNotes(list);
      text.focus();
    });
    const list = el('ol', 'bw-notelist', body);
    this.listNotes(list);
  };

  Marks.prototype.listNotes = function (list) {
    const app = this.app, self = this;
    while (list.firstChild) list.removeChild(list.firstChild);
    const notes = byPage(this.data.notes);
    if (!notes.length) { el('li', 'bw-nonotes', list, app.t('noNotes')); return; }
    for (const n of notes) {
      const li = el('li', 'bw-note', list);
      li.dataset.id = n.id;
      li.dataset.page = String(n.page);
      app.pageLink(li, n.page, app.t('page', n.page));
      const p = el('p', 'bw-note-text', li, n.text);
      const tools = el('div', 'bw-note-tools', li);
      const edit = el('button', 'bw-button bw-note-edit', tools, app.t('edit'));
      edit.type = 'button';
      edit.setAttribute('aria-label', app.t('edit') + ': ' + app.t('page', n.page));
      const del = el('button', 'bw-button bw-note-delete', tools, app.t('delete'));
      del.type = 'button';
      del.setAttribute('aria-label', app.t('delete') + ': ' + app.t('page', n.page));
      del.addEventListener('click', () => {
        self.data.notes = self.data.notes.filter((x) => x.id !== n.id);
        self.changed(n.page);
        self.listNotes(list);
        const next = list.querySelector('button') || app.panel.querySelector('.bw-notetext');
        if (next) next.focus();
      });
      edit.addEventListener('click', () => {
        const box = el('textarea', 'bw-notetext bw-note-editor', null);
        box.maxLength = MAX_TEXT;
        box.rows = 3;
        box.value = n.text;
        box.setAttribute('aria-label', app.t('noteText'));
        li.replaceChild(box, p);
        tools.hidden = true;
        const row = el('div', 'bw-note-tools', li);
        const ok = el('button', 'bw-button bw-note-save', row, app.t('save'));
        ok.type = 'button';
        const cancel = el('button', 'bw-button bw-note-cancel', row, app.t('cancel'));
        cancel.type = 'button';
        ok.addEventListener('click', () => {
          const value = box.value.trim();
          if (value) { n.text = value.slice(0, MAX_TEXT); self.changed(n.page); }
          self.listNotes(list);
        });
        cancel.addEventListener('click', () => self.listNotes(list));
        box.focus();
      });
    }
  };

  /* ---- highlights ---- */

  Marks.prototype.removeHighlight = function (id) {
    const h = this.data.highlights.find((x) => x.id === id);
    if (!h) return;
    this.data.highlights = this.data.highlights.filter((x) => x !== h);
    this.changed(h.page);
  };

  Marks.prototype.clearHighlights = function () {
    const pages = new Set(this.data.highlights.map((h) => h.page));
    this.data.highlights = [];
    this.save();
    for (const p of pages) this.paint(p);
  };

  /* Highlighting on: a drag over a page marks a rectangle, a click on a mark removes it;
   * the bar over the book picks the colour, clears every mark and ends it. */
  Marks.prototype.setHighlighting = function (on) {
    const app = this.app, self = this;
    if (!!this.highlighting === on) return;
    this.highlighting = on;
    app.highlighting = on;
    app.root.classList.toggle('bw-highlighting', on);
    if (app.buttons.highlight) app.buttons.highlight.setAttribute('aria-pressed', String(on));
    if (on) {
      const bar = this.bar = el('div', 'bw-markbar', app.main);
      bar.setAttribute('role', 'toolbar');
      bar.setAttribute('aria-label', app.t('highlight'));
      el('span', 'bw-markbar-help', bar, app.t('highlightHelp'));
      for (const name of Object.keys(COLOURS)) {
        const b = el('button', 'bw-swatch', bar);
        b.type = 'button';
        b.dataset.colour = name;
        b.style.background = COLOURS[name].replace(/[\d.]+\)$/, '1)');
        b.setAttribute('aria-label', app.t(name));
        b.setAttribute('aria-pressed', String(name === self.colour));
        b.addEventListener('click', () => {
          self.colour = name;
          for (const s of bar.querySelectorAll('.bw-swatch')) s.setAttribute('aria-pressed', String(s === b));
        });
      }
      const clear = el('button', 'bw-button bw-clearmarks', bar, app.t('clearHighlights'));
      clear.type = 'button';
      clear.addEventListener('click', () => self.clearHighlights());
      const done = el('button', 'bw-button bw-markdone', bar, app.t('done'));
      done.type = 'button';
      done.addEventListener('click', () => { self.setHighlighting(false); if (app.buttons.highlight) app.buttons.highlight.focus(); });
      bar.querySelector('.bw-swatch[aria-pressed="true"]').focus();
    } else if (this.bar) {
      this.bar.remove();
      this.bar = null;
    }
    for (const p of this.boxes.keys()) this.paint(p);
  };

  /* The page under a point, with the point in fractions of that page. */
  Marks.prototype.pageAt = function (x, y) {
    for (const e of this.app.stage.querySelectorAll('.bw-slot .bw-page')) {
      const r = e.getBoundingClientRect();
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom && r.width > 0 && r.height > 0) {
        return { page: parseInt(e.dataset.page, 10), el: e, at: { x: (x - r.left) / r.width, y: (y - r.top) / r.height }, rect: r };
      }
    }
    return null;
  };

  Marks.prototype.bindDrawing = function () {
    const self = this, stage = this.app.stage;
    let drawing = null;
    stage.addEventListener('pointerdown', (e) => {
      if (!self.highlighting || (e.pointerType === 'mouse' && e.button !== 0)) return;
      if (e.target.closest && e.target.closest('.bw-hl, .bw-note-marker')) return;
      const hit = self.pageAt(e.clientX, e.clientY);
      if (!hit) return;
      const box = self.boxes.get(hit.page);
      if (!box) return;
      const preview = el('div', 'bw-hl bw-hl-new', box);
      preview.style.background = COLOURS[self.colour];
      drawing = { hit, preview, id: e.pointerId };
      if (stage.setPointerCapture) { try { stage.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ } }
      e.preventDefault();
    });
    const rectOf = (d, e) => {
      const r = d.hit.rect;
      return rectBetween(d.hit.at, { x: (e.clientX - r.left) / r.width, y: (e.clientY - r.top) / r.height });
    };
    stage.addEventListener('pointermove', (e) => {
      if (!drawing || e.pointerId !== drawing.id) return;
      const q = rectOf(drawing, e);
      Object.assign(drawing.preview.style, { left: q.x * 100 + '%', top: q.y * 100 + '%', width: q.w * 100 + '%', height: q.h * 100 + '%' });
    });
    const end = (e, keep) => {
      if (!drawing || e.pointerId !== drawing.id) return;
      const d = drawing; drawing = null;
      d.preview.remove();
      const q = rectOf(d, e);
      if (!keep || q.w < 0.01 || q.h < 0.005) return;
      self.data.highlights.push({ id: self.newId(), page: d.hit.page, x: q.x, y: q.y, w: q.w, h: q.h, colour: self.colour });
      self.changed(d.hit.page);
    };
    stage.addEventListener('pointerup', (e) => end(e, true));
    stage.addEventListener('pointercancel', (e) => end(e, false));
  };

  function install(app) {
    const it = app.book.info.bottommenu.items;
    const on = (k) => !!(it[k] && it[k].visible);
    if (!on('notes') && !on('highlight')) return null;
    const marks = new Marks(app);
    root.BW.render.addLayerFiller((page, layer, book) => { if (book === app.book) marks.adopt(page, layer); });
    marks.bindDrawing();
    return marks;
  }

  return { install, readRecords, byPage, rectBetween, COLOURS, MAX_TEXT };
});
