/* The media windows over the book: players, pictures and messages that page objects and
 * the information button open. Comes with the viewer's extras; addresses are checked by the
 * media module's rules. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).windows = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;
  const M = root.BW.media;
  const { windowSize, colorOf, embedUrl, mediaUrl, play } = M;

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  /* One window at a time over the book: a player, a picture or a message, in the size
   * and colour the book gives. Escape or the close button closes it. */
  function Windows(app) {
    const self = this;
    this.app = app;
    this.current = null;
    this.hover = null;
    doc.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && self.current) { self.close(); e.stopImmediatePropagation(); e.preventDefault(); }
    }, true);
  }

  Windows.prototype.open = function (kind, opts) {
    opts = opts || {};
    this.close();
    const app = this.app;
    const win = el('div', 'bw-window bw-window-' + kind, app.root);
    win.setAttribute('role', 'dialog');
    win.setAttribute('aria-label', opts.label || app.t(kind === 'message' ? 'info' : kind === 'image' ? 'picture' : 'player'));
    win.tabIndex = -1;
    const size = windowSize(opts.width, opts.height, root.innerWidth, root.innerHeight, opts.def);
    win.style.width = size.width + 'px';
    if (opts.fitHeight) win.style.maxHeight = (root.innerHeight - 32) + 'px';
    else win.style.height = size.height + 'px';
    win.style.background = colorOf(opts.color, kind === 'message' ? '#ffffff' : '#202020');
    const close = el('button', 'bw-window-close', win);
    close.type = 'button';
    close.setAttribute('aria-label', app.t('close'));
    close.textContent = '×';
    close.addEventListener('click', () => this.close());
    const body = el('div', 'bw-window-body', win);
    this.current = { win, opener: doc.activeElement };
    win.focus();
    return body;
  };

  Windows.prototype.close = function () {
    if (!this.current) return;
    const c = this.current;
    this.current = null;
    for (const m of c.win.querySelectorAll('video, audio')) { m.pause(); this.app.sound.media.delete(m); }
    c.win.remove();
    if (c.opener && c.opener.isConnected && c.opener.focus) c.opener.focus();
  };

  Windows.prototype.message = function (action) {
    const body = this.open('message', { width: action.popupWidth, height: action.popupHeight, color: action.windowColor });
    el('div', 'bw-message', body, action.message || '');
  };

  /* The hover form of a message: shown next to its object while the pointer is on it. */
  Windows.prototype.showHover = function (action, anchor) {
    this.hideHover();
    const tip = el('div', 'bw-window bw-hover', this.app.root, null);
    tip.setAttribute('role', 'tooltip');
    const size = windowSize(action.popupWidth, action.popupHeight, root.innerWidth, root.innerHeight, { w: 240, h: 120 });
    tip.style.width = size.width + 'px';
    tip.style.height = size.height + 'px';
    tip.style.background = colorOf(action.windowColor, '#ffffe0');
    el('div', 'bw-message', tip, action.message || '');
    const r = anchor.getBoundingClientRect();
    let x = r.right + 8, y = r.top;
    if (x + size.width > root.innerWidth - 8) x = Math.max(8, r.left - size.width - 8);
    if (y + size.height > root.innerHeight - 8) y = Math.max(8, root.innerHeight - size.height - 8);
    tip.style.left = x + 'px';
    tip.style.top = Math.max(8, y) + 'px';
    this.hover = tip;
  };
  Windows.prototype.hideHover = function () { if (this.hover) { this.hover.remove(); this.hover = null; } };

  Windows.prototype.audio = function (action) {
    const src = mediaUrl(action.destination, this.app.base);
    if (!src) return;
    const body = this.open('audio', { width: 320, height: 96, color: action.windowColor, def: { w: 320, h: 96 } });
    this.player('audio', body, src);
  };

  /* A player in a window: with its controls, heard as the sound switch says, started at once. */
  Windows.prototype.player = function (tag, body, src) {
    const m = el(tag, 'bw-player', body);
    m.controls = true;
    if (tag === 'video') m.playsInline = true;
    m.src = src;
    this.app.sound.adopt(m);
    m.muted = !this.app.sound.on;
    play(m);
  };

  Windows.prototype.video = function (action) {
    const url = action.youtubeId ? embedUrl(action.youtubeId, { autoplay: true, muted: !this.app.sound.on }) : mediaUrl(action.destination, this.app.base);
    if (!url) return;
    const body = this.open('video', { width: action.popupWidth, height: action.popupHeight, color: action.windowColor, def: { w: 640, h: 360 } });
    if (action.youtubeId) {
      const f = el('iframe', 'bw-player', body);
      f.src = url;
      f.allow = 'autoplay; encrypted-media; picture-in-picture; fullscreen';
      f.setAttribute('allowfullscreen', '');
      f.referrerPolicy = 'strict-origin-when-cross-origin';
      f.title = this.app.t('player');
      return;
    }
    this.player('video', body, url);
  };

  Windows.prototype.image = function (action) {
    const src = mediaUrl(action.destination, this.app.base);
    if (!src) return;
    const body = this.open('image', { width: action.popupWidth || Math.min(900, root.innerWidth - 32), height: action.popupHeight || Math.min(700, root.innerHeight - 32), color: action.windowColor });
    const img = el('img', 'bw-window-picture', body);
    img.alt = '';
    img.src = src;
  };

  return { Windows };
});
