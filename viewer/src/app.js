/* The viewer's user interface: toolbars, panels, navigation, input and the password
 * gate, on top of the data, geometry and render modules. Every user text is set as
 * text (textContent, attributes), never parsed as HTML. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).app = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;
  const BW = root.BW;

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  // Built-in icons of the toolbar buttons (16 x 16 strokes); a theme's icon picture replaces them.
  const ICONS = {
    first: '<path d="M4 3v10M12 3L7 8l5 5"/>', prev: '<path d="M10 3L5 8l5 5"/>',
    next: '<path d="M6 3l5 5-5 5"/>', last: '<path d="M12 3v10M4 3l5 5-5 5"/>',
    zoomIn: '<circle cx="7" cy="7" r="4.5"/><path d="M10.5 10.5L14 14M5 7h4M7 5v4"/>',
    zoomOut: '<circle cx="7" cy="7" r="4.5"/><path d="M10.5 10.5L14 14M5 7h4"/>',
    search: '<circle cx="7" cy="7" r="4.5"/><path d="M10.5 10.5L14 14"/>',
    autoflip: '<path d="M13 8a5 5 0 1 1-1.5-3.5M12 2v3H9"/>',
    bookmarks: '<path d="M4 2h8v12l-4-3-4 3z"/>',
    fullscreen: '<path d="M2 6V2h4M10 2h4v4M14 10v4h-4M6 14H2v-4"/>',
    back: '<path d="M6 4L2 8l4 4M2 8h8a3 3 0 0 1 0 6H8"/>', forward: '<path d="M10 4l4 4-4 4M14 8H6a3 3 0 0 0 0 6h2"/>',
    sound: '<path d="M2 6h3l4-3v10l-4-3H2zM11 5.5a3.5 3.5 0 0 1 0 5"/>',
    help: '<circle cx="8" cy="8" r="6"/><path d="M6 6.5a2 2 0 1 1 2 2V10M8 12v.5"/>',
    info: '<circle cx="8" cy="8" r="6"/><path d="M8 7v4M8 5v.5"/>', about: '<circle cx="8" cy="8" r="6"/><path d="M8 7v4M8 5v.5"/>',
    issues: '<path d="M2 3h12M2 8h12M2 13h12"/>', toc: '<path d="M5 3h9M5 8h9M5 13h9M2 3h.5M2 8h.5M2 13h.5"/>',
    thumbs: '<path d="M2 2h5v5H2zM9 2h5v5H9zM2 9h5v5H2zM9 9h5v5H9z"/>', email: '<path d="M2 4h12v8H2zM2 4l6 5 6-5"/>',
    print: '<path d="M4 6V2h8v4M4 12H2V6h12v6h-2M4 10h8v4H4z"/>', close: '<path d="M3 3l10 10M13 3L3 13"/>',
    download: '<path d="M8 2v9M4 7l4 4 4-4M2 14h12"/>', pdf: '<path d="M4 2h6l3 3v9H4zM10 2v3h3"/>',
    more: '<path d="M3 8h.01M8 8h.01M13 8h.01" stroke-width="2.6"/>',
    notes: '<path d="M3 2h10v8l-4 4H3zM9 14v-4h4M5.5 5.5h5M5.5 8h3"/>', highlight: '<path d="M2 14h12M4.5 11l7-7 2 2-7 7H4.5zM9.5 6l2 2"/>',
    settings: '<circle cx="8" cy="8" r="2.5"/><path d="M8 1v2M8 13v2M1 8h2M13 8h2M3 3l1.5 1.5M11.5 11.5L13 13M3 13l1.5-1.5M11.5 4.5L13 3"/>',
  };

  /* An icon from the constant table above (never from book data). */
  function iconSvg(name) {
    const svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('class', 'bw-svg');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('focusable', 'false');
    svg.innerHTML = ICONS[name] || ICONS.info;
    return svg;
  }

  function App(options) {
    this.base = options.base || '';
    this.mobile = !!options.mobile;
    // The book carries medium pictures (published with mobile support; the mobile page always).
    this.medium = this.mobile || !!options.medium;
    this.requestedPage = options.page || 0;
    this.root = options.root || doc.body;
    this.history = { back: [], forward: [] };
    this.page = 1;
    this.soundOn = true;
    this.autoTimer = null;
  }

  App.prototype.t = function () { return this.tr.apply(null, arguments); };

  App.prototype.start = function (book) {
    this.book = book;
    this.tr = BW.strings.translator(book.strings);
    this.count = book.pages.length;
    doc.documentElement.lang = ({ eng: 'en', jpn: 'ja', fra: 'fr', deu: 'de', esn: 'es', ptg: 'pt', chs: 'zh-Hans', cht: 'zh-Hant', nld: 'nl', rus: 'ru', arb: 'ar', kor: 'ko', ita: 'it', nor: 'no', heb: 'he', sve: 'sv', den: 'da', hun: 'hu', tur: 'tr' })[book.lang] || 'en';
    if (book.info.title) doc.title = book.info.title;
    this.applyTheme();
    const pw = BW.data.unscramblePassword(book.info.password, book.info.pageWidth, book.info.pageHeight);
    if (book.info.password && pw !== BW.data.PLACEHOLDER_PASSWORD) this.passwordGate(pw);
    else this.open();
  };

  App.prototype.applyTheme = function () {
    const i = this.book.info, s = this.root.style;
    this.root.classList.add('bw-viewer');
    if (this.mobile) this.root.classList.add('bw-mobile');
    // A right-to-left book is mirrored around the pages: side bar, panels, menus, thumbnails.
    if (this.book.info.rightToLeft) this.root.classList.add('bw-rtl');
    s.setProperty('--bw-bg', i.bgColor);
    s.setProperty('--bw-window', i.windowColor);
    s.setProperty('--bw-tip-bg', i.tooltip.bgColor || '#000000');
    s.setProperty('--bw-tip-fg', i.tooltip.fgColor || '#ffffff');
    s.setProperty('--bw-tab-w', i.bookmarkWidth + 'px');
    s.setProperty('--bw-tab-h', i.bookmarkHeight + 'px');
    s.setProperty('--bw-tab-font', i.bookmarkFontSize + 'px');
    // The picture's address inside the book folder, escaped once (the folder's address is already).
    const bg = BW.media.mediaUrl(i.bgImage, this.base);
    if (bg) {
      s.backgroundImage = 'url("' + bg.replace(/["\\]/g, encodeURIComponent) + '")';
      const pos = (i.bgPosition || 'center').toLowerCase();
      s.backgroundRepeat = pos === 'tile' ? 'repeat' : 'no-repeat';
      s.backgroundPosition = pos === 'tile' ? 'left top' : 'center';
      // "fill" takes the full width and keeps the picture's proportions.
      s.backgroundSize = ({ stretch: '100% 100%', fit: 'contain', fill: '100% auto' })[pos] || 'auto';
    }
  };

  App.prototype.passwordGate = function (password) {
    const self = this;
    const gate = el('form', 'bw-gate', this.root);
    gate.setAttribute('role', 'dialog');
    gate.setAttribute('aria-modal', 'true');
    gate.setAttribute('aria-labelledby', 'bw-gate-title');
    const title = el('p', 'bw-gate-title', gate, this.t('passwordPrompt'));
    title.id = 'bw-gate-title';
    const label = el('label', '', gate, this.t('password'));
    const input = el('input', 'bw-gate-input', label);
    input.type = 'password';
    input.autocomplete = 'current-password';
    const error = el('p', 'bw-gate-error', gate);
    error.setAttribute('role', 'alert');
    const ok = el('button', 'bw-gate-open', gate, this.t('open'));
    ok.type = 'submit';
    gate.addEventListener('submit', (e) => {
      e.preventDefault();
      if (BW.data.passwordMatches(input.value, password)) {
        gate.remove();
        self.open();
      } else {
        error.textContent = self.t('passwordWrong');
        input.select();
      }
    });
    input.focus();
  };

  /* ---- opening the book ---- */

  App.prototype.open = function () {
    const self = this, info = this.book.info;
    const reduced = root.matchMedia ? root.matchMedia('(prefers-reduced-motion: reduce)') : { matches: false };
    this.main = el('main', 'bw-main', this.root);
    this.stage = el('div', 'bw-stage', this.main);
    this.stage.setAttribute('role', 'region');
    this.stage.setAttribute('aria-roledescription', 'book');
    this.stage.setAttribute('aria-label', info.title || doc.title || 'Book');
    this.stage.tabIndex = -1;                          // the page field hands the focus back here
    this.renderer = new BW.render.Renderer(this.stage, this.book, {
      base: this.base, mobile: this.mobile, medium: this.medium, windowRadius: 3, reducedMotion: () => reduced.matches,
      onZoom: () => self.updateZoomBox(), missingText: (page) => self.t('pictureMissing', page),
      // Whether the pages in view are painted (what waits for them has been let go).
      onPainted: (on) => { self.root.dataset.painted = String(on); },
    });
    this.live = el('div', 'bw-live', this.root);
    this.live.setAttribute('aria-live', 'polite');
    this.live.setAttribute('role', 'status');
    this.tip = el('div', 'bw-tip', this.root);
    this.tip.setAttribute('aria-hidden', 'true');
    // Sounds and what lies around the book, all before the first page is drawn (banners
    // take room from the stage). The objects over the pages, the media windows, the reader's
    // notes and what the panels hold come with the extras, once the first pages are painted.
    this.M = BW.media;
    this.G = BW.geometry;
    this.sound = new BW.media.Sound(this);
    BW.panels.install(this);
    this.buildToolbar();
    this.buildLeftMenu();
    this.bars = BW.toolbar.install(this, iconSvg);
    if (info.thumbBar && !this.mobile) this.buildThumbBar();
    if (info.flipArrow || this.mobile) this.buildArrows();
    this.buildTabs();
    this.bindInput();
    let start = this.requestedPage || 1;
    start = BW.geometry.clampPage(start, this.count);
    this.firstPage = start;
    // The first view drawn is the start page's: no picture is asked for another one.
    this.page = start || 1;
    this.updateMode();
    if (!this.count) this.renderer.setPainted(true);
    this.goTo(start, { silent: true, noHistory: true });
    root.addEventListener('resize', () => { self.updateMode(); });
    if (info.autoFlip) this.toggleAutoFlip(true);
    if (info.zoom.afterLoaded) this.zoomTo(this.defaultZoom());
    BW.panels.buildLoading(this);
    // In full screen the horizontal toolbar may step aside: the book takes its room and the
    // bar comes back under the pointer or the keyboard focus (not on the mobile page, which
    // has no pointer to bring it back).
    doc.addEventListener('fullscreenchange', () => {
      const hide = !!doc.fullscreenElement && info.bottommenu.autoHideOnFullScreen === 'true' && !self.mobile;
      if (hide === self.root.classList.contains('bw-autohide')) return;
      self.root.classList.toggle('bw-autohide', hide);
      self.updateMode();
    });
    if (info.fullScreen) {
      // Browsers enter full screen only on a user's gesture: the first one does.
      doc.addEventListener('pointerdown', () => { if (!doc.fullscreenElement) self.toggleFullscreen(); }, { once: true });
    }
    this.renderer.whenPainted(() => self.loadExtras());
  };

  /* ---- the extras ---- */

  /* The script beside the viewer's that holds what the first pages do not need: the objects
   * over the pages (links, buttons, media), the media windows, the reader's notes and what
   * the panels hold. */
  const EXTRAS = 'viewer-extras.js';

  const hasExtras = () => !!(BW.objects && BW.windows && BW.notes && BW.panelFill);

  /* Runs fn once the extras are in; asks for them now if they were not asked for yet. */
  App.prototype.whenExtras = function (fn) {
    if (this.extras === 'in') { fn(); return; }
    (this.extrasWaits = this.extrasWaits || []).push(fn);
    this.loadExtras();
  };

  App.prototype.loadExtras = function () {
    if (this.extras) return;
    this.extras = 'loading';
    const self = this;
    // Already on the page: a page that loaded them itself, or a second viewer.
    if (hasExtras()) { this.installExtras(); return; }
    const s = doc.createElement('script');
    s.src = this.base + EXTRAS;
    s.onload = () => self.installExtras();
    s.onerror = () => {
      root.console.warn('The viewer\'s extras (' + EXTRAS + ') could not be loaded: the pages show no links, media or notes.');
      self.installExtras();
    };
    doc.head.appendChild(s);
  };

  /* Hooks the extras in: the pages made so far get their objects and marks, the view in sight
   * starts its media. Only then is the viewer ready: everything in it can be used. */
  App.prototype.installExtras = function () {
    if (hasExtras()) {
      BW.panelFill.addTo(App);
      this.windows = new BW.windows.Windows(this);
      BW.objects.install(this);
      this.marks = BW.notes.install(this);
      this.renderer.catchUp();
    }
    this.extras = 'in';
    this.root.classList.add('bw-ready');
    this.root.dataset.ready = 'true';
    const waits = this.extrasWaits || [];
    this.extrasWaits = [];
    for (const fn of waits) fn();
  };

  App.prototype.updateMode = function () {
    const i = this.book.info;
    // Phones and other small screens: the book takes all the room there is (no side bar, no
    // thumbnail strip, no arrows beside it: swipes and the toolbar turn the pages).
    const compact = root.innerWidth < BW.toolbar.NARROW || root.innerHeight < 500;
    this.compact = compact;
    this.renderer.compact = compact;
    this.root.classList.toggle('bw-compact', compact);
    this.bars.fit();
    const size = this.renderer.pageSize();
    const single = this.mobile && root.innerWidth < root.innerHeight * 1.2 ? true
      : BW.geometry.prefersSingle(root.innerWidth, root.innerHeight, size.w, size.h, i.singlePage);
    const changed = this.renderer.single !== single;
    this.renderer.single = single;
    this.renderer.layout();
    if (this.renderer.view || this.count) this.renderer.drawView(this.renderer.viewFor(this.page || 1));
    this.layoutTabs();
    // One page or two: the status, the field and the thumbnails name the pages now in view.
    if (changed && this.renderer.view) this.afterChange();
  };

  /* ---- navigation ---- */

  App.prototype.opts = function () { return { single: this.renderer.single, rtl: this.book.info.rightToLeft }; };

  App.prototype.goTo = function (page, how) {
    how = how || {};
    page = BW.geometry.clampPage(page, this.count);
    if (!page) return Promise.resolve();
    const before = this.page;
    const sameView = this.renderer.view && this.renderer.viewFor(page).pages.join() === this.renderer.view.pages.join();
    if (!how.noHistory && before && !sameView) { this.history.back.push(before); this.history.forward = []; }
    this.page = page;
    let dir = 0;
    if (!how.silent && !sameView) dir = page > before ? 1 : -1;
    const done = sameView ? Promise.resolve() : this.renderer.show(page, dir);
    if (dir) this.playFlip();
    this.afterChange();
    return done;
  };

  App.prototype.step = function (dir) {
    const next = BW.geometry.stepPage(this.page, this.count, dir, this.opts());
    if (next) return this.goTo(next);
    return Promise.resolve();
  };

  /* The hint of the page field: shown for what is not a page of the book. */
  App.prototype.fieldHint = function (on) {
    if (!this.pageHint) return;
    this.pageHint.textContent = on ? this.t('pageFieldHint', 1, this.count) : '';
    this.pageHint.hidden = !on;
    if (on) {
      // Over the field, inside the screen.
      const r = this.pageField.getBoundingClientRect(), w = this.pageHint.offsetWidth;
      this.pageHint.style.left = Math.max(8, Math.min(root.innerWidth - w - 8, r.left + r.width / 2 - w / 2)) + 'px';
    }
    this.pageField.setAttribute('aria-invalid', String(on));
    if (on) this.pageField.setAttribute('aria-describedby', this.pageHint.id); else this.pageField.removeAttribute('aria-describedby');
  };

  /* Everything that tells which pages are in view: the address, the page field, the
   * status read out, the buttons, the thumbnails. `quiet`: only the field, as when the
   * reader leaves it. */
  App.prototype.afterChange = function (quiet) {
    const view = this.renderer.viewFor(this.page);
    const pages = view.pages.slice().sort((a, b) => a - b);
    if (this.pageField && doc.activeElement !== this.pageField) {
      this.pageField.value = pages.join('-');
      this.pageTotal.textContent = this.t('pageOf', this.count);
    }
    if (quiet === true) return;
    this.root.dataset.page = String(this.page);
    this.root.dataset.view = pages.join(',');
    if (this.pageField && doc.activeElement === this.pageField) this.pageField.value = pages.join('-');
    this.live.textContent = pages.length > 1 ? this.t('pages', pages[0], pages[1]) : this.t('page', pages[0] || '');
    const first = pages[0] === 1 || this.page === 1, last = pages.indexOf(this.count) >= 0;
    for (const [name, off] of [['first', first], ['prev', first], ['next', last], ['last', last]]) {
      const b = this.buttons[name];
      if (b) b.disabled = off;
    }
    if (this.buttons.back) this.buttons.back.disabled = !this.history.back.length;
    if (this.buttons.forward) this.buttons.forward.disabled = !this.history.forward.length;
    if (this.thumbBar) this.markThumbs(this.thumbBar, pages);
    const grid = this.panel && this.panel.querySelector('.bw-thumbgrid');
    if (grid) this.markThumbs(grid, pages);
    if (this.onViewChange) this.onViewChange(pages);
    this.layoutTabs();
    // The address names the page once the reader has left the page the book opened at (or
    // when it named a page itself, which is then put right): a reload comes back there.
    const named = /[?&]page=/.test(root.location.search);
    if (root.BWHistory && root.BWHistory.pageChanged && (named || this.page !== this.firstPage)) root.BWHistory.pageChanged(this.page, this.mobile);
  };

  App.prototype.historyMove = function (from, to) {
    if (!from.length) return;
    const page = from.pop();
    to.push(this.page);
    this.goTo(page, { noHistory: true });
  };

  /* ---- toolbars ---- */

  App.prototype.button = function (parent, name, label, handler, icon) {
    const b = el('button', 'bw-button bw-' + name, parent);
    b.type = 'button';
    b.setAttribute('aria-label', label);
    b.dataset.tip = label;
    if (icon) {
      const img = el('img', 'bw-icon', b);
      img.alt = '';
      img.src = this.base + icon;
      b._bwIcon = img;
    } else {
      b.appendChild(iconSvg(name));
    }
    // The name in words, shown where the button is listed (the "more" menu).
    el('span', 'bw-label', b, label);
    b.addEventListener('click', handler);
    this.buttons[name] = b;
    return b;
  };

  /* A two-state button of the theme shows its second picture (`dicon`) in the second state. */
  App.prototype.iconState = function (b, second, icon, dicon) {
    if (b._bwIcon && icon && dicon) b._bwIcon.src = this.base + (second ? dicon : icon);
  };

  App.prototype.buildToolbar = function () {
    const self = this, menu = this.book.info.bottommenu, it = menu.items;
    this.buttons = {};
    const bar = el('nav', 'bw-toolbar', this.root);
    bar.setAttribute('aria-label', this.t('settings'));
    if (!menu.visible && !this.mobile) bar.classList.add('bw-hidden-bar');
    bar.classList.add(menu.position === 'top' ? 'bw-top' : 'bw-bottom');
    this.root.classList.toggle('bw-bar-top', menu.position === 'top');
    // The theme's toolbar pictures all at one size, or each at its own (within the bar).
    if (menu.iconSameSize === 'true') bar.classList.add('bw-icons-same');
    if (menu.showBackground === 'true') { bar.classList.add('bw-with-background'); bar.style.backgroundImage = 'url("' + this.base + 'content/images/menuBackground.png")'; }
    this.toolbar = bar;
    const on = (k) => it[k] && it[k].visible;
    const icon = (k) => (it[k] && it[k].icon) || '';
    const rtl = this.book.info.rightToLeft;
    const navGroup = el('div', 'bw-group bw-nav', bar);
    const nav = [
      ['first', () => self.goTo(1), 'firstpage'],
      ['prev', () => self.step(-1), 'prevpage'],
    ];
    for (const [n, h, k] of nav) this.button(navGroup, n, this.t(n), h, icon(k));
    const field = el('label', 'bw-pagefield', navGroup);
    const input = el('input', '', field);
    input.type = 'text';
    input.inputMode = 'numeric';
    input.setAttribute('aria-label', this.t('pageField'));
    input.size = 7;
    this.pageField = input;
    this.pageTotal = el('span', 'bw-pagetotal', field, this.t('pageOf', this.count));
    // A hint under the field says what a page is when the field holds something else.
    const hint = el('p', 'bw-fieldhint', this.root);
    hint.id = 'bw-fieldhint';
    hint.setAttribute('role', 'alert');
    hint.hidden = true;
    this.pageHint = hint;
    input.addEventListener('input', () => self.fieldHint(false));
    input.addEventListener('blur', () => { self.fieldHint(false); self.afterChange(true); });
    input.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.stopPropagation();
      e.preventDefault();
      const n = BW.geometry.pageOfField(input.value, self.count);
      if (!n) { self.fieldHint(true); input.select(); return; }
      self.fieldHint(false);
      self.goTo(n);
      // The reader goes on with the book: the keys turn its pages again.
      self.stage.focus({ preventScroll: true });
    });
    this.button(navGroup, 'next', this.t('next'), () => self.step(1), icon('nextpage'));
    this.button(navGroup, 'last', this.t('last'), () => self.goTo(self.count), icon('lastpage'));
    // A right-to-left book reads its buttons from the right: the whole row runs from the
    // right, and the arrows of the page buttons point the other way.
    if (rtl) { bar.dir = 'rtl'; navGroup.classList.add('bw-rtl-nav'); input.dir = 'ltr'; }
    const tools = el('div', 'bw-group bw-tools', bar);
    if (on('back')) this.button(tools, 'back', this.t('back'), () => self.historyMove(self.history.back, self.history.forward), icon('back'));
    if (on('forward')) this.button(tools, 'forward', this.t('forward'), () => self.historyMove(self.history.forward, self.history.back), icon('forward'));
    if (on('zoom')) {
      this.button(tools, 'zoomIn', this.t('zoomIn'), () => self.zoomTo(self.renderer.zoom * 1.5), icon('zoom'));
      this.button(tools, 'zoomOut', this.t('zoomOut'), () => self.zoomTo(self.renderer.zoom / 1.5), it.zoom.dicon || '');
    }
    if (on('autoflip')) this.button(tools, 'autoflip', this.t('autoflip'), () => self.toggleAutoFlip(), icon('autoflip'));
    if (on('search')) this.button(tools, 'search', this.t('search'), () => self.showPanel('search'), icon('search'));
    if (on('bookmark') && this.book.bookmarks.length) this.button(tools, 'bookmarks', this.t('bookmarks'), () => self.showPanel('bookmarks'), icon('bookmark'));
    // The reader's own notes and highlights (kept in this browser).
    if (on('notes')) this.button(tools, 'notes', this.t('notes'), () => self.showPanel('notes'), icon('notes'));
    if (on('highlight')) {
      const toggle = () => { if (self.marks) self.marks.setHighlighting(!self.marks.highlighting); };
      this.button(tools, 'highlight', this.t('highlight'), () => self.whenExtras(toggle), icon('highlight'))
        .setAttribute('aria-pressed', 'false');
    }
    if (on('fullscreen')) {
      const b = this.button(tools, 'fullscreen', this.t('fullscreen'), () => self.toggleFullscreen(), icon('fullscreen'));
      const state = () => {
        b.setAttribute('aria-pressed', String(!!doc.fullscreenElement));
        self.iconState(b, !!doc.fullscreenElement, icon('fullscreen'), it.fullscreen.dicon);
      };
      doc.addEventListener('fullscreenchange', state);
      state();
    }
    if (on('sound') && this.sound.has()) {
      // The theme's first sound picture turns the sound off, the second turns it on.
      const b = this.button(tools, 'sound', this.t('sound'), () => {
        self.soundOn = !self.soundOn;
        self.sound.setOn(self.soundOn);
        self.iconState(b, !self.soundOn, icon('sound'), it.sound.dicon);
        b.setAttribute('aria-pressed', String(self.soundOn));
      }, icon('sound'));
      b.setAttribute('aria-pressed', 'true');
    }
    if (on('help') && BW.media.linkOf(it.help.url)) this.button(tools, 'help', this.t('help'), () => BW.panels.openInfo(self, 'help'), icon('help'));
    if (on('info') && it.info.url) this.button(tools, 'info', this.t('info'), () => BW.panels.openInfo(self, 'info'), icon('info'));
  };

  App.prototype.buildLeftMenu = function () {
    const self = this, menu = this.book.info.leftmenu, it = menu.items;
    const bar = el('nav', 'bw-leftmenu', this.root);
    bar.setAttribute('aria-label', this.t('toc'));
    if (!menu.visible) bar.hidden = true;
    // The theme draws the side bar's buttons on plates of their own.
    if (menu.showTabBackground === 'true') bar.classList.add('bw-tab-plates');
    this.leftMenu = bar;
    const on = (k) => it[k] && it[k].visible;
    const icon = (k) => (it[k] && it[k].icon) || '';
    if (on('issues') && this.book.issues.length) this.button(bar, 'issues', this.t('issues'), () => self.showPanel('issues'), icon('issues'));
    if (on('toc') && this.book.contents.length) this.button(bar, 'toc', this.t('toc'), () => self.showPanel('toc'), icon('toc'));
    if (on('thumbs')) this.button(bar, 'thumbs', this.t('thumbs'), () => self.showPanel('thumbs'), icon('thumbs'));
    if (on('email') || on('sns')) this.button(bar, 'email', this.t('share'), () => self.showPanel('share'), icon('email'));
    if (on('print')) this.button(bar, 'print', this.t('print'), () => BW.panels.printView(self), icon('print'));
    const d = this.book.info.downloads;
    const pdfPages = on('pdf') && (it.pdf.singlePage === 'true' || it.pdf.doublePage === 'true');
    if ((on('download') && (d.zip || d.exe)) || (on('pdf') && (d.pdf || pdfPages))) this.button(bar, 'download', this.t('download'), () => self.showPanel('download'), icon('download'));
    if (on('about')) this.button(bar, 'about', this.t('about'), () => self.showPanel('about'), icon('about'));
    if (on('close')) this.button(bar, 'close', this.t('close'), () => root.close(), icon('close'));
  };

  App.prototype.openUrl = function (url) {
    const link = BW.media.linkOf(url);
    if (link && link.kind === 'page') this.goTo(link.page);
    else if (link) BW.media.openLink(link.url, '_blank');
  };

  /* ---- panels ---- */

  App.prototype.showPanel = function (name) {
    const self = this;
    // What a panel holds comes with the extras: the panel opens once they are in.
    if (!this['fill_' + name]) {
      if (this.extras === 'in') return;
      if (!this.panelAsked) this.whenExtras(() => { const asked = self.panelAsked; self.panelAsked = null; self.showPanel(asked); });
      this.panelAsked = name;
      return;
    }
    if (this.panel) { const was = this.panel.dataset.panel; this.closePanel(); if (was === name) return; }
    this.panelOpener = doc.activeElement;
    const panel = el('section', 'bw-panel bw-panel-' + name, this.root);
    panel.dataset.panel = name;
    panel.setAttribute('role', 'dialog');
    const titles = { toc: 'toc', thumbs: 'thumbs', bookmarks: 'bookmarks', search: 'search', issues: 'issues', share: 'share', download: 'download', about: 'about', notes: 'notes' };
    const head = el('header', 'bw-panel-head', panel);
    const h = el('h2', '', head, this.t(titles[name]));
    h.id = 'bw-panel-title';
    panel.setAttribute('aria-labelledby', h.id);
    const close = el('button', 'bw-button bw-panel-close', head);
    close.type = 'button';
    close.setAttribute('aria-label', this.t('close'));
    close.appendChild(iconSvg('close'));
    close.addEventListener('click', () => self.closePanel());
    const body = el('div', 'bw-panel-body', panel);
    this.panel = panel;
    this['fill_' + name](body);
    // The thumbnails open on the pages in view; the other panels on their first control.
    const focusable = panel.querySelector('.bw-thumb.bw-current') || panel.querySelector('input, textarea, .bw-panel-body button, .bw-panel-body a') || close;
    focusable.focus();
  };

  App.prototype.closePanel = function () {
    if (!this.panel) return;
    if (this.panelObserver) { this.panelObserver.disconnect(); this.panelObserver = null; }
    this.panel.remove();
    this.panel = null;
    if (this.panelOpener && this.panelOpener.isConnected) this.panelOpener.focus();
    this.panelOpener = null;
  };

  /* Thumbnails: pictures are requested only when a thumbnail scrolls into view; with
   * `later`, the thumbnails are made when the browser has time to spare once the pages in
   * view are painted, and their pictures asked for in spare time too, while the pages in view are painted and
   * the thumbnail is still in sight (a jump does not share the line with the thumbnails it
   * scrolls away from). */
  App.prototype.thumbGrid = function (parent, cls, later) {
    const self = this;
    const list = el('div', cls, parent);
    if (this.book.info.rightToLeft) list.dir = 'rtl';       // the first page on the right
    const show = (img) => {
      if (img.isConnected && !img.getAttribute('src')) img.setAttribute('src', img.dataset.src);
      observer.unobserve(img.parentNode);
    };
    const idle = root.requestIdleCallback ? (fn) => root.requestIdleCallback(fn, { timeout: 1000 }) : (fn) => root.setTimeout(fn, 50);
    const inSight = new Set();
    const showWhenFree = (img) => self.renderer.whenPainted(() => idle(() => {
      if (!inSight.has(img) || img.getAttribute('src')) return;
      if (self.renderer.painted) show(img); else showWhenFree(img);
    }));
    const observer = new root.IntersectionObserver((entries) => {
      for (const e of entries) {
        const img = e.target.querySelector('img');
        if (!img) continue;
        if (!e.isIntersecting) { inSight.delete(img); continue; }
        if (!later) show(img);
        else if (!inSight.has(img)) { inSight.add(img); showWhenFree(img); }
      }
    }, { root: list, rootMargin: '40px' });
    const make = () => { for (const p of this.book.pages) thumb(p); };
    const thumb = (p) => {
      const b = el('button', 'bw-thumb', list);
      b.type = 'button';
      b.dataset.page = String(p.number);
      if (this.searchHits && this.searchHits.has(p.number)) b.classList.add('bw-search-hit');
      b.setAttribute('aria-label', this.t('page', p.number));
      const img = el('img', '', b);
      img.alt = '';
      img.dataset.src = this.base + p.thumb;
      el('span', 'bw-thumb-no', b, String(p.number)).setAttribute('aria-hidden', 'true');
      b.addEventListener('click', () => self.goTo(p.number));
      observer.observe(b);
    };
    if (later) this.renderer.whenPainted(() => idle(() => { make(); self.markThumbs(list, self.renderer.viewFor(self.page).pages); }));
    else make();
    return { list, observer };
  };

  App.prototype.fill_thumbs = function (body) {
    const g = this.thumbGrid(body, 'bw-thumbgrid');
    this.panelObserver = g.observer;
    this.markThumbs(g.list, this.renderer.viewFor(this.page).pages);
  };

  App.prototype.buildThumbBar = function () {
    const wrap = el('nav', 'bw-thumbbar', this.root);
    wrap.setAttribute('aria-label', this.t('thumbs'));
    const g = this.thumbGrid(wrap, 'bw-thumbstrip', true);
    const bg = this.book.info.thumbBarBg;
    wrap.style.background = BW.media.rgba(bg.color, bg.alpha);
    this.thumbBar = g.list;
    this.root.classList.add('bw-has-thumbbar');
  };

  App.prototype.markThumbs = function (list, pages) {
    for (const c of list.querySelectorAll('.bw-current')) { c.classList.remove('bw-current'); c.removeAttribute('aria-current'); }
    for (const p of pages) {
      const b = list.querySelector('[data-page="' + p + '"]');
      if (b) { b.classList.add('bw-current'); b.setAttribute('aria-current', 'page'); if (b.scrollIntoView) b.scrollIntoView({ block: 'nearest', inline: 'nearest' }); }
    }
  };

  /* ---- flip arrows and bookmark tabs ---- */

  App.prototype.buildArrows = function () {
    const self = this;
    const left = el('button', 'bw-arrow bw-arrow-left', this.main);
    const right = el('button', 'bw-arrow bw-arrow-right', this.main);
    const rtl = this.book.info.rightToLeft;
    this.root.classList.add('bw-has-arrows');
    for (const [b, dir, g] of [[left, rtl ? 1 : -1, '‹'], [right, rtl ? -1 : 1, '›']]) {
      b.type = 'button';
      b.setAttribute('aria-label', this.t(dir > 0 ? 'next' : 'prev'));
      el('span', '', b, g).setAttribute('aria-hidden', 'true');
      b.addEventListener('click', () => self.step(dir));
    }
  };

  App.prototype.buildTabs = function () {
    const self = this;
    this.tabEls = [];
    if (!this.book.bookmarks.length || this.mobile) return;
    for (const b of this.book.bookmarks) {
      const tab = el('button', 'bw-tab', this.renderer.tabs);
      tab.type = 'button';
      tab.style.background = b.color;
      // Black or white text, whichever reads better on the tab's own colour.
      tab.style.color = BW.media.textColorOn(b.color, '#000000');
      tab.dataset.page = String(b.page);
      tab.setAttribute('aria-label', b.title);
      el('span', 'bw-tab-text', tab, b.title);
      tab.addEventListener('click', () => self.goTo(b.page));
      this.tabEls.push({ el: tab, page: b.page });
    }
  };

  /* Tabs of pages before the view stick out on the left edge, the others on the right. */
  App.prototype.layoutTabs = function () {
    if (!this.tabEls || !this.tabEls.length) return;
    const rtl = this.book.info.rightToLeft;
    const first = Math.min.apply(null, this.renderer.viewFor(this.page).pages);
    const h = this.book.info.bookmarkHeight, gap = 4;
    const perColumn = Math.max(1, Math.floor((this.renderer.fit.height - 8) / (h + gap)));
    let l = 0, r = 0;
    for (const t of this.tabEls) {
      const onLeft = (t.page < first) !== rtl;
      const i = onLeft ? l++ : r++;
      t.el.classList.toggle('bw-tab-left', onLeft);
      t.el.classList.toggle('bw-tab-right', !onLeft);
      t.el.style.top = (8 + (i % perColumn) * (h + gap)) + 'px';
    }
  };

  /* ---- zoom, autoflip, fullscreen, sound ---- */

  /* How far the reader may zoom: with "no further than 100 %", to the page's own size. */
  App.prototype.maxZoom = function () {
    const r = this.renderer;
    if (this.book.info.bottommenu.limitTo100 !== 'true' || !r.fit || !r.fit.width) return 6;
    return Math.max(1, Math.min(6, r.pageSize().w / (r.fit.width / r.slots())));
  };

  /* The zoom box: while zoomed, the pages in view in small with the part on the screen
   * marked; a press on it brings that part to the middle. */
  App.prototype.updateZoomBox = function () {
    const r = this.renderer;
    if (!this.book.info.showZoomBox || !r.fit || !this.stage) return;
    let box = this.zoomBox;
    if (r.zoom <= 1) { if (box) box.hidden = true; return; }
    if (!box) {
      const self = this;
      box = this.zoomBox = el('div', 'bw-zoombox', this.main);
      box.setAttribute('aria-hidden', 'true');
      box.appendChild(el('div', 'bw-zoombox-pages'));
      box.appendChild(el('div', 'bw-zoombox-view'));
      const move = (e) => {
        const b = box.getBoundingClientRect(), rr = self.renderer;
        const fx = (e.clientX - b.left) / b.width, fy = (e.clientY - b.top) / b.height;
        rr.pan.x = self.stage.clientWidth / 2 - rr.fit.x - fx * rr.fit.width * rr.zoom;
        rr.pan.y = self.stage.clientHeight / 2 - rr.fit.y - fy * rr.fit.height * rr.zoom;
        rr.clampPan();
        rr.applyZoom();
      };
      box.addEventListener('pointerdown', (e) => { e.stopPropagation(); move(e); box.setPointerCapture(e.pointerId); });
      box.addEventListener('pointermove', (e) => { if (e.buttons) move(e); });
    }
    box.hidden = false;
    // A fifth of a phone's width at most, so that it leaves the zoomed page to be read.
    const W = Math.round(Math.max(64, Math.min(140, this.stage.clientWidth * 0.2))), H = Math.round(W * r.fit.height / r.fit.width);
    box.style.width = W + 'px';
    box.style.height = H + 'px';
    const pages = box.firstChild, key = r.view ? [r.view.left, r.view.right].join() : '';
    if (pages.dataset.key !== key) {
      pages.dataset.key = key;
      while (pages.firstChild) pages.removeChild(pages.firstChild);
      for (const p of r.view ? [r.view.left, r.view.right].slice(0, r.single ? 1 : 2) : []) {
        const img = el('img', '', pages);
        img.alt = '';
        if (p) img.src = this.base + this.book.pages[p - 1].thumb; else img.style.visibility = 'hidden';
      }
    }
    const cw = r.fit.width * r.zoom, ch = r.fit.height * r.zoom;
    const x0 = Math.max(0, -(r.fit.x + r.pan.x) / cw), y0 = Math.max(0, -(r.fit.y + r.pan.y) / ch);
    const x1 = Math.min(1, (this.stage.clientWidth - r.fit.x - r.pan.x) / cw), y1 = Math.min(1, (this.stage.clientHeight - r.fit.y - r.pan.y) / ch);
    Object.assign(box.lastChild.style, { left: x0 * W + 'px', top: y0 * H + 'px', width: Math.max(2, (x1 - x0) * W) + 'px', height: Math.max(2, (y1 - y0) * H) + 'px' });
  };

  App.prototype.zoomTo = function (z, cx, cy) {
    z = Math.min(z, this.maxZoom());
    const c = this.stage.getBoundingClientRect();
    this.renderer.setZoom(z, cx != null ? cx - c.left : c.width / 2, cy != null ? cy - c.top : c.height / 2);
    const zoomed = this.renderer.zoom > 1, i = this.book.info;
    this.root.classList.toggle('bw-is-zoomed', zoomed);
    // The toolbars step aside while zoomed when the book asks for it.
    this.root.classList.toggle('bw-hide-left', zoomed && i.leftmenu.hideAfterZoom === 'true');
    this.root.classList.toggle('bw-hide-bottom', zoomed && i.bottommenu.hideAfterZoom === 'true');
    this.root.dataset.zoom = String(Math.round(this.renderer.zoom * 100) / 100);
  };

  App.prototype.defaultZoom = function () {
    const z = this.book.info.zoom;
    if (z.fitScreen) {
      // Fit the page width to the screen.
      const w = this.stage.clientWidth, pw = this.renderer.fit.width / this.renderer.slots();
      return Math.max(1.5, w / pw);
    }
    return Math.max(1.5, z.defaultScale || 2);
  };

  App.prototype.toggleZoom = function (x, y) {
    if (this.renderer.zoom > 1) this.zoomTo(1); else this.zoomTo(this.defaultZoom(), x, y);
  };

  App.prototype.toggleAutoFlip = function (force) {
    const self = this;
    const on = force != null ? force : !this.autoTimer;
    if (this.autoTimer) { root.clearInterval(this.autoTimer); this.autoTimer = null; }
    if (on) {
      const secs = Math.max(1, this.book.info.autoFlipSeconds || 5);
      this.autoTimer = root.setInterval(() => {
        const next = BW.geometry.stepPage(self.page, self.count, 1, self.opts());
        if (next) self.goTo(next); else self.toggleAutoFlip(false);
      }, secs * 1000);
    }
    if (this.buttons.autoflip) this.buttons.autoflip.setAttribute('aria-pressed', String(!!this.autoTimer));
  };

  App.prototype.toggleFullscreen = function () {
    if (doc.fullscreenElement) doc.exitFullscreen().catch(() => {});
    else if (doc.documentElement.requestFullscreen) doc.documentElement.requestFullscreen().catch(() => {});
  };

  App.prototype.playFlip = function () {
    if (this.sound) this.sound.flip();
  };


  /* ---- keyboard, pointer, wheel ---- */

  App.prototype.bindInput = function () {
    this.bindKeys();
    this.bindPointer();
    this.bindWheel();
    this.bindAutoFlipEnd();
    this.bindTips();
  };

  /* The arrows and page keys turn, Home and End jump, Escape closes what is open. */
  App.prototype.bindKeys = function () {
    const self = this, info = this.book.info;
    doc.addEventListener('keydown', (e) => {
      if (e.target && /^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName)) {
        if (e.key === 'Escape') self.closePanel();
        return;
      }
      const rtl = info.rightToLeft;
      switch (e.key) {
        case 'ArrowRight': self.step(rtl ? -1 : 1); break;
        case 'ArrowLeft': self.step(rtl ? 1 : -1); break;
        case 'PageDown': self.step(1); break;
        case 'PageUp': self.step(-1); break;
        case 'Home': self.goTo(1); break;
        case 'End': self.goTo(self.count); break;
        case 'Escape':
          if (self.panel) self.closePanel();
          else if (self.highlighting) self.marks.setHighlighting(false);
          else if (self.renderer.zoom > 1) self.zoomTo(1);
          else return;
          break;
        default: return;
      }
      e.preventDefault();
    });
  };

  /* A page's outer edge or corner is taken by hand and folds under the pointer; a swipe
   * elsewhere turns too; dragging a zoomed page moves it; two fingers pinch (bindPinch). */
  App.prototype.bindPointer = function () {
    const self = this, info = this.book.info;
    const F = BW.flip;
    // What the pointer is doing, shared with the pinch and the clicks.
    const g = { down: null, pinch: null, touches: new Map(), lastTap: null, swallowUntil: 0, lastType: 'mouse' };
    const bookPoint = (e) => {
      const r = self.renderer.bookEl.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    // Where a turn may begin under the pointer: the zone and the page it turns to.
    const zoneAt = (e) => {
      const r = self.renderer;
      if (!r.canFold() || !r.fit) return null;
      const W = r.single ? r.fit.width : r.fit.width / 2, H = r.fit.height;
      const o = self.opts();
      const next = BW.geometry.stepPage(self.page, self.count, 1, o), prev = BW.geometry.stepPage(self.page, self.count, -1, o);
      const p = bookPoint(e);
      const zone = F.grabZone(p.x, p.y, W, H, { single: r.single, rtl: info.rightToLeft, hasNext: !!next, hasPrev: !!prev });
      return zone ? { zone, page: zone.dir > 0 ? next : prev } : null;
    };
    const onObject = (e) => e.target.closest && e.target.closest('button, a, input, textarea, .bw-layer > *, .bw-intro, .bw-marks > *');
    // Links and buttons of the page: a tap follows them, a swipe that starts on them turns.
    const onPageLink = (e) => e.target.closest && e.target.closest('.bw-layer > .bw-hotlink, .bw-layer > .bw-objbutton');
    this.bindPinch(g);
    this.stage.addEventListener('pointerdown', (e) => {
      self.pageTip(e, '');
      if (g.pinch || g.touches.size > 1 || self.highlighting || (e.pointerType === 'mouse' && e.button !== 0)) return;
      if (onObject(e)) {
        if (onPageLink(e) && self.renderer.zoom <= 1) g.down = { x: e.clientX, y: e.clientY, lx: e.clientX, ly: e.clientY, t: Date.now(), moved: false, onLink: true };
        return;
      }
      const down = g.down = { x: e.clientX, y: e.clientY, lx: e.clientX, ly: e.clientY, t: Date.now(), moved: false };
      const hit = zoneAt(e);
      if (!hit || !hit.page) return;
      const turn = self.renderer.grab(hit.page, hit.zone.dir, hit.zone);
      const z = hit.zone, p = bookPoint(e);
      down.turn = turn;
      down.page = hit.page;
      down.start = F.toLeaf(p.x, p.y, z.spine, z.side);
      down.track = [{ t: e.timeStamp, x: down.start.x }];
      if (self.stage.setPointerCapture) { try { self.stage.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ } }
      e.preventDefault();
    });
    this.stage.addEventListener('pointermove', (e) => {
      const down = g.down;
      if (!down) {
        if (self.highlighting) return;
        if (self.renderer.zoom > 1 && info.zoom.autoMove && e.pointerType === 'mouse') self.followMouse(e);
        // Hovering near a corner lifts it a little (not for touch, which has no hover).
        if (e.pointerType !== 'touch' && self.renderer.zoom <= 1) {
          const hit = zoneAt(e);
          const corner = hit && hit.page && hit.zone.hot && !onObject(e);
          if (corner) self.renderer.peek(hit.page, hit.zone.dir, hit.zone);
          else self.renderer.unpeek();
          self.pageTip(e, corner ? 'flip' : onObject(e) ? '' : 'zoom');
        }
        return;
      }
      const dx = e.clientX - down.lx, dy = e.clientY - down.ly;
      if (Math.abs(e.clientX - down.x) + Math.abs(e.clientY - down.y) > 6) down.moved = true;
      down.lx = e.clientX; down.ly = e.clientY;
      if (down.turn) {
        const z = down.turn.zone, p = bookPoint(e), now = F.toLeaf(p.x, p.y, z.spine, z.side);
        down.track.push({ t: e.timeStamp, x: now.x });
        if (down.track.length > 6) down.track.shift();
        down.turn.drag(F.cornerFor(z, down.start, now, down.turn.W, down.turn.H));
        return;
      }
      if (self.renderer.zoom > 1) self.renderer.panBy(dx, dy);
    });
    const up = (e) => {
      if (!g.down) return;
      const d = g.down; g.down = null;
      if (d.turn) {
        const z = d.turn.zone, p = bookPoint(e), now = F.toLeaf(p.x, p.y, z.spine, z.side);
        const first = d.track[0], dt = e.timeStamp - first.t;
        const vx = dt > 0 && dt < 300 ? (now.x - first.x) / dt : 0;
        // A click on the corner turns the page as well.
        const complete = !d.moved || F.completes(z, now, vx, d.turn.W, self.renderer.single);
        if (complete && self.renderer.busy === d.turn) self.goTo(d.page);
        else d.turn.settle(false);
        return;
      }
      const dx = e.clientX - d.x, dy = e.clientY - d.y;
      if (self.renderer.zoom <= 1 && Math.abs(dx) > 40 && Math.abs(dx) > Math.abs(dy) * 1.5) {
        // Forward is a swipe to the left in left-to-right books, to the right in right-to-left ones.
        const dir = dx < 0 ? 1 : -1;
        if (d.onLink) g.swallowUntil = Date.now() + 600;
        self.step(info.rightToLeft ? -dir : dir);
        return;
      }
      if (d.onLink || d.moved) return;
      if (e.pointerType === 'touch' && info.zoom.clickMode === 'doubleclick') {
        // Two taps in the same place zoom in, or back out: the double click of touch screens.
        const now = Date.now(), last = g.lastTap;
        if (last && now - last.t < 350 && Math.hypot(e.clientX - last.x, e.clientY - last.y) < 30) {
          g.lastTap = null;
          self.toggleZoom(e.clientX, e.clientY);
          return;
        }
        g.lastTap = { t: now, x: e.clientX, y: e.clientY };
      }
      if (info.zoom.clickMode === 'singleclick') self.toggleZoom(e.clientX, e.clientY);
    };
    this.stage.addEventListener('pointerup', up);
    this.stage.addEventListener('pointercancel', () => {
      const d = g.down; g.down = null;
      if (d && d.turn) d.turn.settle(false);
    });
    this.stage.addEventListener('pointerleave', (e) => {
      if (!g.down && e.pointerType !== 'touch') self.renderer.unpeek();
      self.pageTip(e, '');
    });
    this.stage.addEventListener('dblclick', (e) => {
      if (e.target.closest && e.target.closest('.bw-layer > *, .bw-intro')) return;
      if (zoneAt(e)) return;                           // two clicks on a corner turn two pages
      if (g.lastType === 'touch') return;              // two taps are counted in the pointer's up
      if (info.zoom.clickMode === 'doubleclick') self.toggleZoom(e.clientX, e.clientY);
    });
  };

  /* Two fingers pinch the book larger or smaller about their middle; one finger then pans.
   * Listens in the capture phase, ahead of the turning in bindPointer (g: their shared state). */
  App.prototype.bindPinch = function (g) {
    const self = this;
    const spread = () => {
      const [a, b] = Array.from(g.touches.values());
      return { d: Math.max(1, Math.hypot(a.x - b.x, a.y - b.y)), x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    };
    this.stage.addEventListener('pointerdown', (e) => {
      g.lastType = e.pointerType;
      g.swallowUntil = 0;                              // a touch swipe is followed by no click
      if (e.pointerType !== 'touch') return;
      g.touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (g.touches.size !== 2) return;
      // A turn begun by the first finger is laid back.
      if (g.down && g.down.turn) g.down.turn.settle(false);
      g.down = null;
      const s = spread();
      g.pinch = { d: s.d, x: s.x, y: s.y, zoom: self.renderer.zoom };
      g.lastTap = null;
    }, true);
    this.stage.addEventListener('pointermove', (e) => {
      if (!g.touches.has(e.pointerId)) return;
      g.touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
      const pinch = g.pinch;
      if (!pinch || g.touches.size < 2) return;
      const s = spread();
      self.renderer.panBy(s.x - pinch.x, s.y - pinch.y);
      self.zoomTo(pinch.zoom * s.d / pinch.d, s.x, s.y);
      pinch.x = s.x; pinch.y = s.y;
      e.stopImmediatePropagation();
    }, true);
    const lift = (e) => {
      if (!g.touches.delete(e.pointerId)) return;
      if (g.pinch) { if (!g.touches.size) g.pinch = null; e.stopImmediatePropagation(); }
    };
    this.stage.addEventListener('pointerup', lift, true);
    this.stage.addEventListener('pointercancel', lift, true);
    // The click that ends a swipe begun on a link does not follow the link.
    this.stage.addEventListener('click', (e) => {
      if (Date.now() < g.swallowUntil) { e.preventDefault(); e.stopPropagation(); g.swallowUntil = 0; }
    }, true);
  };

  /* The wheel zooms (as the book's settings ask, or with Ctrl) or moves a zoomed page. */
  App.prototype.bindWheel = function () {
    const self = this, info = this.book.info;
    this.stage.addEventListener('wheel', (e) => {
      if (info.zoom.mouseWheel || e.ctrlKey) {
        e.preventDefault();
        self.zoomTo(self.renderer.zoom * (e.deltaY < 0 ? 1.2 : 1 / 1.2), e.clientX, e.clientY);
      } else if (self.renderer.zoom > 1) {
        e.preventDefault();
        self.renderer.panBy(-e.deltaX, -e.deltaY);
      }
    }, { passive: false });
  };

  /* The reader's own turning, jumping or zooming ends the automatic turning; its own
   * button toggles it, and moving focus with Tab or a modifier key alone does not count. */
  App.prototype.bindAutoFlipEnd = function () {
    const self = this;
    const interrupt = (e) => {
      if (!self.autoTimer) return;
      const onButton = e.target && e.target.closest && e.target.closest('.bw-autoflip');
      if (e.type === 'keydown' ? /^(Tab|Shift|Control|Alt|Meta|CapsLock)$/.test(e.key) || (onButton && /^(Enter| )$/.test(e.key)) : onButton) return;
      self.toggleAutoFlip(false);
    };
    doc.addEventListener('keydown', interrupt, true);
    doc.addEventListener('pointerdown', interrupt, true);
    doc.addEventListener('wheel', interrupt, { capture: true, passive: true });
  };

  /* Tooltips in the theme's colours for every labelled control. */
  App.prototype.bindTips = function () {
    const self = this;
    const showTip = (target) => {
      const b = target && target.closest ? target.closest('[data-tip]') : null;
      // Over the book, the page's own tips (see pageTip) are shown.
      if (!b && target && target.closest && target.closest('.bw-stage')) return;
      delete self.tip.dataset.page;
      // Controls listed in the "more" menu show their names already.
      if (!b || b.closest('.bw-moremenu')) { self.tip.classList.remove('bw-tip-on'); return; }
      self.tip.textContent = b.dataset.tip;
      const r = b.getBoundingClientRect();
      self.tip.classList.add('bw-tip-on');
      const tw = self.tip.offsetWidth;
      self.tip.style.left = Math.max(4, Math.min(root.innerWidth - tw - 4, r.left + r.width / 2 - tw / 2)) + 'px';
      self.tip.style.top = (r.top > 40 ? r.top - 30 : r.bottom + 6) + 'px';
    };
    doc.addEventListener('mouseover', (e) => showTip(e.target));
    doc.addEventListener('focusin', (e) => showTip(e.target));
    doc.addEventListener('focusout', () => self.tip.classList.remove('bw-tip-on'));
  };

  /* The tips over the book, in the tooltips' colours beside the pointer, as the book's
   * settings ask: how a click zooms (`zoom`, while clicks zoom at all) and that the corner
   * turns the page (`flip`); '' hides them. */
  App.prototype.pageTip = function (e, kind) {
    const i = this.book.info, mode = i.zoom.clickMode;
    let text = '';
    if (kind === 'flip' && i.tooltip.showFlipTip) text = this.t('flipTip');
    else if (kind === 'zoom' && i.tooltip.showZoomTip && this.renderer.zoom <= 1 && this.overPage(e)) {
      text = mode === 'singleclick' ? this.t('zoomTipClick') : mode === 'doubleclick' ? this.t('zoomTipDouble') : '';
    }
    const tip = this.tip;
    if (!text) {
      if (tip.dataset.page) { tip.classList.remove('bw-tip-on'); delete tip.dataset.page; }
      return;
    }
    tip.dataset.page = kind;
    if (tip.textContent !== text) tip.textContent = text;
    tip.classList.add('bw-tip-on');
    const tw = tip.offsetWidth;
    tip.style.left = Math.max(4, Math.min(root.innerWidth - tw - 4, e.clientX + 14)) + 'px';
    tip.style.top = Math.max(4, e.clientY + (e.clientY > root.innerHeight - 60 ? -34 : 20)) + 'px';
  };

  /* Whether the pointer lies on a page of the book. */
  App.prototype.overPage = function (e) {
    const r = this.renderer.bookEl.getBoundingClientRect();
    return e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
  };

  App.prototype.followMouse = function (e) {
    const r = this.stage.getBoundingClientRect();
    const fx = (e.clientX - r.left) / r.width, fy = (e.clientY - r.top) / r.height;
    const fit = this.renderer.fit, z = this.renderer.zoom;
    const cw = fit.width * z, ch = fit.height * z;
    this.renderer.pan.x = -fit.x + (r.width - cw) * fx;
    this.renderer.pan.y = -fit.y + (r.height - ch) * fy;
    this.renderer.clampPan();
    this.renderer.applyZoom();
  };

  return { App };
});
