/* Sounds, the actions of links and buttons, and the safety rules for every address the book data names.
 * Only http, https, mailto and page references are followed; media files are read from
 * the book folder or from http(s); a web-service video id is checked before it is used.
 * No sound plays before the reader's first gesture, and the sound switch is honoured. The
 * media windows the actions open are in windows.js. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).media = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;

  /* ---- addresses (pure) ---- */

  /* A link the reader may follow: {kind: 'page', page} | {kind: 'web'|'mail', url} | null. */
  function linkOf(destination) {
    const d = String(destination == null ? '' : destination).trim();
    const m = /^page:\s*(\d+)$/i.exec(d);
    if (m) return { kind: 'page', page: parseInt(m[1], 10) };
    if (/^https?:\/\/[^\s"<>]+$/i.test(d)) return { kind: 'web', url: d };
    if (/^mailto:[^\s"<>]*$/i.test(d)) return { kind: 'mail', url: d };
    return null;
  }

  /* The window a web link opens in: the usual names, or a plain frame name. */
  function targetOf(target) {
    const t = String(target || '').trim();
    if (!t) return '_blank';
    if (/^_(blank|self|parent|top)$/i.test(t)) return t.toLowerCase();
    return /^[A-Za-z][\w-]{0,63}$/.test(t) ? t : '_blank';
  }

  /* The address of a media file: a path inside the book folder (each part escaped) or an
   * http(s) address; anything else (other schemes, absolute paths, "..") gives ''. */
  function mediaUrl(path, base) {
    const s = String(path == null ? '' : path).trim();
    if (!s) return '';
    if (/^https?:\/\/[^\s"<>]+$/i.test(s)) return s;
    if (/^[a-z][a-z0-9+.-]*:/i.test(s) || s[0] === '/' || s[0] === '\\') return '';
    const parts = s.split('/');
    if (parts.some((p) => p === '..' || p === '')) return '';
    return (base || '') + parts.map((p) => encodeURIComponent(decodeSafe(p))).join('/');
  }
  function decodeSafe(p) { try { return decodeURIComponent(p); } catch (e) { return p; } }

  const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
  /* The embedded player of a web-service video, or '' for an id that is not one. */
  function embedUrl(id, opts) {
    if (!VIDEO_ID.test(String(id || ''))) return '';
    opts = opts || {};
    let q = '?rel=0&playsinline=1';
    if (opts.autoplay) q += '&autoplay=1' + (opts.muted ? '&mute=1' : '');
    if (opts.loop) q += '&loop=1&playlist=' + id;
    if (opts.controls === false) q += '&controls=0';
    return 'https://www.youtube-nocookie.com/embed/' + id + q;
  }

  /* "#rrggbb" with an opacity as a CSS colour; a malformed colour gives transparent. */
  function rgba(hex, alpha) {
    const m = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim());
    const a = Math.max(0, Math.min(1, Number(alpha)));
    if (!m) return 'rgba(0, 0, 0, 0)';
    const n = parseInt(m[1], 16);
    return 'rgba(' + (n >> 16) + ', ' + ((n >> 8) & 255) + ', ' + (n & 255) + ', ' + (isFinite(a) ? a : 1) + ')';
  }
  /* Black or white, whichever stands out more on a "#rrggbb" background (at least 4.5:1,
   * which one of them always reaches); `fallback` for a malformed colour. */
  function textColorOn(hex, fallback) {
    const m = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim());
    if (!m) return fallback;
    const n = parseInt(m[1], 16);
    const lin = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); };
    const L = 0.2126 * lin(n >> 16) + 0.7152 * lin((n >> 8) & 255) + 0.0722 * lin(n & 255);
    return (L + 0.05) / 0.05 >= 1.05 / (L + 0.05) ? '#000000' : '#ffffff';
  }
  function colorOf(hex, fallback) {
    return /^#[0-9a-f]{6}$/i.test(String(hex || '').trim()) ? String(hex).trim() : fallback;
  }

  /* Size of a media window: the asked size, or a default, kept inside the screen. */
  function windowSize(w, h, areaW, areaH, def) {
    def = def || { w: 480, h: 320 };
    let width = w > 0 ? w : def.w, height = h > 0 ? h : def.h;
    const k = Math.min(1, (areaW - 32) / width, (areaH - 32) / height);
    if (k > 0 && k < 1) { width *= k; height *= k; }
    return { width: Math.round(width), height: Math.round(height) };
  }

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  /* ---- sound ---- */

  /* Every sound of the book: effects (flip, click), the background music, the sounds of
   * the pages in view and the media the reader starts. Nothing is heard before the first
   * pointer or key gesture; the sound switch silences everything. */
  function Sound(app) {
    const self = this;
    this.app = app;
    this.base = app.base;
    this.sounds = app.book.sounds;
    this.gestured = false;
    this.on = true;
    this.effects = new Map();
    this.music = null;
    this.pageSounds = new Map();         // url -> {audio, page, bar}
    this.media = new Set();              // <video>/<audio> elements on pages and in windows
    this.pages = [];
    const first = () => {
      if (self.gestured) return;
      self.gestured = true;
      doc.removeEventListener('pointerdown', first, true);
      doc.removeEventListener('keydown', first, true);
      self.resume();
    };
    doc.addEventListener('pointerdown', first, true);
    doc.addEventListener('keydown', first, true);
  }

  Sound.prototype.allowed = function () { return this.gestured && this.on; };

  Sound.prototype.has = function () {
    const s = this.sounds;
    return !!(s.flip || s.background || (s.enabled && s.pages.length) || this.app.book.objects.videos.length);
  };

  function play(audio) {
    const p = audio.play();
    if (p && p.catch) p.catch(() => {});
  }

  Sound.prototype.effect = function (url) {
    if (!url || !this.allowed()) return;
    const src = mediaUrl(url, this.base);
    if (!src) return;
    let a = this.effects.get(src);
    if (!a) { a = new root.Audio(src); a.preload = 'auto'; this.effects.set(src, a); }
    try { a.currentTime = 0; } catch (e) { /* not loaded yet */ }
    play(a);
  };

  Sound.prototype.flip = function () { this.effect(this.sounds.flip); };
  Sound.prototype.click = function () { this.effect(this.sounds.click); };

  /* A media element the reader can hear: muted while sound is not allowed. */
  Sound.prototype.adopt = function (media) {
    this.media.add(media);
    if (!this.allowed()) media.muted = true;
    return media;
  };

  Sound.prototype.resume = function () {
    if (!this.allowed()) return;
    const bg = this.sounds.background;
    if (bg && this.sounds.enabled) {
      const src = mediaUrl(bg, this.base);
      if (src && !this.music) { this.music = new root.Audio(src); this.music.loop = true; }
      if (this.music) play(this.music);
    }
    this.view(this.pages);
  };

  Sound.prototype.setOn = function (on) {
    this.on = !!on;
    if (!this.on) {
      if (this.music) this.music.pause();
      for (const s of this.pageSounds.values()) { if (!s.audio.paused) s.held = true; s.audio.pause(); }
      for (const e of this.effects.values()) e.pause();
      for (const m of this.media) if (m.isConnected) m.muted = true;
    } else {
      for (const m of this.media) if (m.isConnected && !m.paused) m.muted = !this.gestured;
      this.resume();
    }
  };

  /* The sounds of the pages in view start (once allowed) and the others stop; a sound
   * with a control bar shows it over the book while its page is in view. */
  Sound.prototype.view = function (pages) {
    this.pages = pages.slice();
    // Forget the videos of pages the renderer has let go of.
    const cache = this.app.renderer && this.app.renderer.cache;
    for (const m of this.media) {
      const pageEl = m.isConnected ? null : m.closest('.bw-page');
      if (pageEl && cache && cache.get(+pageEl.dataset.page) !== pageEl) this.media.delete(m);
    }
    const want = this.sounds.enabled ? this.sounds.pages.filter((s) => pages.indexOf(s.page) >= 0) : [];
    const keep = new Set();
    for (const s of want) {
      const src = mediaUrl(s.url, this.base);
      if (!src) continue;
      keep.add(src);
      let entry = this.pageSounds.get(src);
      if (!entry) {
        const audio = doc.createElement('audio');
        audio.src = src;
        audio.loop = s.repeat;
        audio.preload = 'auto';
        let bar = null;
        if (s.controlBar) {
          bar = el('div', 'bw-soundbar', this.app.main);
          bar.dataset.page = String(s.page);
          audio.controls = true;
          audio.setAttribute('aria-label', this.app.t('sound') + ' – ' + this.app.t('page', s.page));
          bar.appendChild(audio);
        }
        entry = { audio, bar, started: false };
        this.pageSounds.set(src, entry);
      }
      // Each page sound starts once per visit of its page; the switch pauses and resumes it.
      if (this.allowed() && (!entry.started || (entry.held && !entry.audio.ended))) { entry.started = true; entry.held = false; play(entry.audio); }
    }
    for (const [src, entry] of this.pageSounds) {
      if (keep.has(src)) continue;
      entry.audio.pause();
      if (entry.bar) entry.bar.remove();
      this.pageSounds.delete(src);
    }
  };

  /* ---- actions ---- */

  /* Runs the action of a page object (link, button, video, slide). */
  function runAction(app, action, anchor) {
    if (!action) return;
    const w = app.windows;
    switch (action.type) {
      case 'audio': w.audio(action); return;
      case 'video': w.video(action); return;
      case 'image': w.image(action); return;
      case 'message': w.message(action); return;
      case 'message-hover':
        w.showHover(action, anchor);
        return;
      default: break;
    }
    const link = linkOf(action.destination);
    if (!link) return;
    if (link.kind === 'page') { app.goTo(link.page); return; }
    openLink(link.url, link.kind === 'web' ? targetOf(action.target) : '_self');
  }

  function openLink(url, target) {
    const a = el('a');
    a.href = url;
    a.target = target || '_blank';
    if (a.target === '_blank') a.rel = 'noopener';
    a.style.display = 'none';
    doc.body.appendChild(a);
    a.click();
    a.remove();
  }

  /* An element that follows a link or runs an action: <a> for web and e-mail addresses
   * (so the browser opens them in their window), a button otherwise. */
  function actionElement(app, action, cls, parent) {
    const link = action && !action.type ? linkOf(action.destination) : null;
    let e;
    if (link && link.kind !== 'page') {
      e = el('a', cls, parent);
      e.href = link.url;
      e.draggable = false;                 // a swipe that starts on it turns the page
      if (link.kind === 'web') {
        e.target = targetOf(action.target);
        if (e.target === '_blank') e.rel = 'noopener';
      }
    } else {
      e = el('button', cls, parent);
      e.type = 'button';
      if (!action || (!action.type && !link)) e.classList.add('bw-inert');
      e.addEventListener('click', (ev) => { ev.preventDefault(); runAction(app, action, e); });
    }
    if (action && action.type === 'message-hover') {
      e.addEventListener('mouseenter', () => app.windows.showHover(action, e));
      e.addEventListener('mouseleave', () => app.windows.hideHover());
      e.addEventListener('focus', () => app.windows.showHover(action, e));
      e.addEventListener('blur', () => app.windows.hideHover());
    }
    return e;
  }

  return { linkOf, targetOf, mediaUrl, embedUrl, rgba, textColorOn, colorOf, windowSize, Sound, play, runAction, openLink,
           actionElement, VIDEO_ID };
});
