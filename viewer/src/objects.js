/* The page objects over each page: hotlinks, buttons, videos and slideshows, placed in
 * the page's own pixels (the layer scales with the page at every zoom), and their life:
 * videos play and slides turn only while their page is in view. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).objects = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  /* Objects by page, the pictures and videos under the links and buttons. */
  function byPage(objects) {
    const map = new Map();
    const lists = [objects.slideshows, objects.videos, objects.hotlinks, objects.buttons];
    for (const list of lists) {
      list.forEach((obj, i) => {
        if (!(obj.page > 0)) return;
        if (!map.has(obj.page)) map.set(obj.page, []);
        map.get(obj.page).push(Object.assign({ index: i }, obj));
      });
    }
    return map;
  }

  function describe(app, action) {
    if (!action) return '';
    const link = app.M.linkOf(action.destination);
    if (!action.type && link) return link.kind === 'page' ? app.t('page', link.page) : link.url;
    return app.t(action.type === 'audio' || action.type === 'video' ? 'player' : action.type === 'image' ? 'picture' : 'info');
  }

  const make = {
    hotlink(app, obj, layer) {
      const M = app.M;
      const e = M.actionElement(app, obj.action, 'bw-hotlink', layer);
      e.style.setProperty('--bw-out', M.rgba(obj.color, obj.opacity));
      e.style.setProperty('--bw-over', M.rgba(obj.rolloverColor, obj.rolloverOpacity));
      if (obj.rolloverText) e.dataset.tip = obj.rolloverText;
      e.setAttribute('aria-label', obj.rolloverText || describe(app, obj.action) || app.t('link'));
      if (obj.clickSound) e.addEventListener('click', () => app.sound.click());
      return e;
    },

    button(app, obj, layer) {
      const M = app.M;
      const effect = obj.rollover === 'zoom' ? 'zoom' : obj.rollover === 'none' ? 'none' : 'light';
      const e = M.actionElement(app, obj.action, 'bw-objbutton bw-rollover-' + effect, layer);
      const src = M.mediaUrl(obj.image, app.base);
      if (src) { const img = el('img', '', e); img.alt = ''; img.src = src; img.draggable = false; }
      if (obj.rolloverText) e.dataset.tip = obj.rolloverText;
      e.setAttribute('aria-label', obj.rolloverText || describe(app, obj.action) || app.t('link'));
      return e;
    },

    video(app, obj, layer) {
      const M = app.M;
      const box = el('div', 'bw-video', layer);
      box.dataset.live = 'video';
      let video = null, frame = null;
      const src = obj.youtubeId ? '' : M.mediaUrl(obj.url, app.base);
      if (src) {
        video = el('video', '', box);
        video.src = src;
        video.preload = 'metadata';
        video.playsInline = true;
        video.loop = obj.autoRepeat;
        video.controls = obj.showControl;
        video.muted = true;                  // until the reader's first gesture
        video.setAttribute('aria-label', app.t('video'));
        app.sound.adopt(video);
      }
      if (obj.action) {
        // A click on the video (outside its controls) runs its action.
        const hit = M.actionElement(app, obj.action, 'bw-video-action', box);
        hit.setAttribute('aria-label', describe(app, obj.action));
        if (obj.showControl) hit.classList.add('bw-video-action-top');
      }
      box._bw = {
        start() {
          if (video) {
            if (obj.autoPlay) {
              video.muted = !app.sound.allowed();
              const p = video.play();
              // Browsers may refuse sound without a gesture: play muted then.
              if (p && p.catch) p.catch(() => { video.muted = true; const q = video.play(); if (q && q.catch) q.catch(() => {}); });
            }
          } else if (obj.youtubeId && !frame) {
            const url = M.embedUrl(obj.youtubeId, { autoplay: obj.autoPlay, muted: !app.sound.allowed(), loop: obj.autoRepeat, controls: obj.showControl });
            if (!url) return;
            frame = el('iframe', 'bw-video-frame', box);
            frame.src = url;
            frame.allow = 'autoplay; encrypted-media; picture-in-picture; fullscreen';
            frame.title = app.t('video');
            frame.referrerPolicy = 'strict-origin-when-cross-origin';
          }
        },
        stop() {
          if (video && !video.paused) video.pause();
          if (frame) { frame.remove(); frame = null; }
        },
      };
      return box;
    },

    slideshow(app, obj, layer) {
      const M = app.M;
      const box = el('div', 'bw-slideshow', layer);
      box.dataset.live = 'slideshow';
      box.style.background = M.colorOf(obj.bgColor, 'transparent');
      const slides = [];
      obj.pics.forEach((pic, i) => {
        const src = M.mediaUrl(pic.url, app.base);
        if (!src) return;
        const link = M.linkOf(pic.href);
        const s = link ? M.actionElement(app, { destination: pic.href, target: '_blank' }, 'bw-slide', box) : el('div', 'bw-slide', box);
        if (link) s.setAttribute('aria-label', link.kind === 'page' ? app.t('page', link.page) : link.url);
        const img = el('img', '', s);
        img.alt = '';
        img.draggable = false;
        img.src = src;
        s.dataset.slide = String(i);
        slides.push(s);
      });
      let current = 0, timer = null;
      const show = (i) => {
        if (!slides.length) return;
        current = (i + slides.length) % slides.length;
        slides.forEach((s, k) => {
          s.classList.toggle('bw-on', k === current);
          s.setAttribute('aria-hidden', String(k !== current));
          s.tabIndex = k === current ? 0 : -1;
        });
        box.dataset.current = String(current);
      };
      show(0);
      const seconds = obj.time > 0 ? obj.time : 3;
      const restart = () => {
        if (timer) root.clearInterval(timer);
        timer = slides.length > 1 ? root.setInterval(() => show(current + 1), seconds * 1000) : null;
      };
      if (slides.length > 1) {
        const bar = el('div', 'bw-slidebar', box);
        bar.style.setProperty('--bw-bar-alpha', String(obj.ctrlBarAlpha > 0 ? obj.ctrlBarAlpha : 0.3));
        for (const [name, dir, glyph] of [['prev', -1, '‹'], ['next', 1, '›']]) {
          const b = el('button', 'bw-slide-' + name, bar);
          b.type = 'button';
          b.textContent = glyph;
          b.setAttribute('aria-label', app.t(name === 'prev' ? 'previousPicture' : 'nextPicture'));
          b.addEventListener('click', () => { show(current + dir); if (timer) restart(); });
        }
      }
      box._bw = {
        start() { if (!timer) restart(); },
        stop() { if (timer) { root.clearInterval(timer); timer = null; } },
      };
      return box;
    },
  };

  /* Fills the layer of a page with its objects. */
  function fill(app, page, layer) {
    const list = app.objectsByPage.get(page);
    if (!list) return;
    const shown = app.renderer.pageSize().w;
    for (const obj of list) {
      const e = make[obj.kind](app, obj, layer);
      const box = app.G.objectBox(obj, shown);
      e.classList.add('bw-obj');
      e.dataset.kind = obj.kind;
      e.dataset.index = String(obj.index);
      e.style.left = box.left + 'px';
      e.style.top = box.top + 'px';
      e.style.width = box.width + 'px';
      e.style.height = box.height + 'px';
    }
  }

  /* Starts the media of the pages in view and stops the others. */
  function viewChanged(app) {
    const r = app.renderer;
    const now = new Set();
    for (const slot of [r.slotLeft, r.slotRight]) for (const e of slot.querySelectorAll('[data-live]')) now.add(e);
    for (const e of app.liveMedia) if (!now.has(e) && e._bw) e._bw.stop();
    for (const e of now) if (!app.liveMedia.has(e) && e._bw) e._bw.start();
    app.liveMedia = now;
    app.sound.view(r.view ? r.view.pages : []);
  }

  /* Hooks the objects into the renderer; call before the first page is drawn. */
  function install(app) {
    app.M = root.BW.media;
    app.G = root.BW.geometry;
    app.objectsByPage = byPage(app.book.objects);
    app.liveMedia = new Set();
    root.BW.render.addLayerFiller((page, layer, book) => { if (book === app.book) fill(app, page, layer); });
    root.BW.render.addViewListener((view, renderer) => { if (renderer === app.renderer) viewChanged(app); });
  }

  return { install, byPage };
});
