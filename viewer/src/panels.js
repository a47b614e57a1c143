/* Around the book: the company, loading and branding logos, the introduction beside the
 * cover, the top and right banners, printing the pages in view, help and information,
 * and the marks of search hits on pages and thumbnails. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).panels = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  /* Which banner pictures a strip shows and for how long (pure). Movies cannot be shown
   * by this viewer and are left out; a picture without a size gets a usual one. */
  function bannerPlan(ad, horizontal, limit) {
    const pics = (ad && ad.pics ? ad.pics : []).filter((p) => p.url && !/\.swf$/i.test(p.url));
    const sizes = pics.map((p) => ({ w: p.width > 0 ? p.width : (horizontal ? 240 : 160), h: p.height > 0 ? p.height : (horizontal ? 60 : 120) }));
    let extent = 0;
    for (const s of sizes) extent = Math.max(extent, horizontal ? s.h : s.w);
    return { pics, sizes, extent: Math.min(extent, limit), times: pics.map((p) => (p.time > 0 ? p.time : 5)) };
  }

  /* A link element for an address of the book data, or a plain element when the address
   * is not one the viewer follows. */
  function linkBox(app, href, cls, parent) {
    const link = app.M.linkOf(href);
    if (!link) return el('div', cls, parent);
    const e = app.M.actionElement(app, { destination: href, target: '_blank' }, cls, parent);
    e.setAttribute('aria-label', link.kind === 'page' ? app.t('page', link.page) : link.url);
    return e;
  }

  function picture(app, url, parent) {
    const img = el('img', '', parent);
    img.alt = '';
    img.draggable = false;
    img.src = app.M.mediaUrl(url, app.base);
    return img;
  }

  /* ---- banners ---- */

  function buildBanner(app, ad, where) {
    const horizontal = where === 'top';
    const limit = horizontal ? Math.min(160, Math.round(root.innerHeight * 0.2)) : Math.min(240, Math.round(root.innerWidth * 0.2));
    const plan = bannerPlan(ad, horizontal, limit);
    if (!plan.pics.length) return;
    const strip = el('aside', 'bw-ad bw-' + where + 'ad', app.main);
    strip.setAttribute('aria-label', app.t('banner'));
    strip.dataset.position = ad.position || '';
    strip.classList.add(ad.slideShow ? 'bw-ad-slideshow' : 'bw-ad-all');
    strip.style[horizontal ? 'height' : 'width'] = plan.extent + 'px';
    app.main.style.setProperty(horizontal ? '--bw-ad-top' : '--bw-ad-right', plan.extent + 'px');
    const items = plan.pics.map((p, i) => {
      const a = linkBox(app, p.href, 'bw-ad-pic', strip);
      a.dataset.index = String(i);
      const img = picture(app, p.url, a);
      const s = plan.sizes[i], k = Math.min(1, horizontal ? plan.extent / s.h : plan.extent / s.w);
      img.style.width = Math.round(s.w * k) + 'px';
      img.style.height = Math.round(s.h * k) + 'px';
      return a;
    });
    if (ad.slideShow && items.length > 1) {
      let current = 0;
      const show = (i) => {
        current = i % items.length;
        items.forEach((e, k) => { e.classList.toggle('bw-on', k === current); e.setAttribute('aria-hidden', String(k !== current)); });
        strip.dataset.index = String(current);
        root.setTimeout(() => show(current + 1), plan.times[current] * 1000);
      };
      show(0);
    } else {
      items.forEach((e) => e.classList.add('bw-on'));
      strip.dataset.index = '0';
    }
  }

  /* ---- logos and the introduction ---- */

  function buildLogos(app) {
    const info = app.book.info, M = app.M;
    if (info.company.logo) {
      const a = linkBox(app, /^https?:/i.test(info.company.url) ? info.company.url : '', 'bw-companylogo', app.main);
      picture(app, info.company.logo, a);
    }
    const logo = info.bookLogo;
    if (logo && logo.url) {
      // A bare file name is the template's own picture in content/images.
      const url = logo.url.indexOf('/') < 0 ? 'content/images/' + logo.url : logo.url;
      const link = M.linkOf(logo.href);
      const a = link && link.kind === 'web' ? el('a', 'bw-booklogo', app.main) : el('div', 'bw-booklogo', app.main);
      app.root.classList.add('bw-has-booklogo');
      if (a.tagName === 'A') { a.href = link.url; a.target = '_blank'; a.rel = 'noopener'; a.setAttribute('aria-label', link.url); }
      else a.setAttribute('aria-hidden', 'true');
      picture(app, url, a);
    }
  }

  /* The loading logo stays until the pictures of the first view have arrived. */
  function buildLoading(app) {
    const info = app.book.info;
    if (!info.loadingLogo) { app.root.dataset.loaded = 'true'; return; }
    const box = el('div', 'bw-loading', app.root);
    box.setAttribute('role', 'status');
    picture(app, info.loadingLogo, box);
    el('p', '', box, app.t('loading'));
    const done = () => {
      if (!box.isConnected) return;
      box.classList.add('bw-loading-done');
      root.setTimeout(() => box.remove(), 300);
      app.root.dataset.loaded = 'true';
    };
    const wait = () => {
      const imgs = Array.prototype.slice.call(app.stage.querySelectorAll('.bw-slot .bw-picture'));
      const pending = imgs.filter((i) => !i.complete);
      if (!pending.length) { root.setTimeout(done, 400); return; }
      let left = pending.length;
      for (const i of pending) {
        const one = () => { if (--left === 0) root.setTimeout(done, 400); };
        i.addEventListener('load', one, { once: true });
        i.addEventListener('error', one, { once: true });
      }
    };
    root.setTimeout(done, 10000);
    root.requestAnimationFrame(wait);
  }

  /* The introduction lies beside the cover. With hideWhenOpened it goes once the reader
   * has opened the book; otherwise it comes back with the cover. */
  function buildIntro(app) {
    const intro = app.book.info.intro;
    if (!intro || (!intro.url && !intro.href)) return;
    const box = el('div', 'bw-intro');
    box.setAttribute('role', 'complementary');
    box.setAttribute('aria-label', app.t('introduction'));
    if (intro.url && !/\.swf$/i.test(intro.url)) {
      const a = linkBox(app, intro.href, 'bw-intro-link', box);
      picture(app, intro.url, a);
    } else {
      // The default introduction: the book's own title page text.
      const card = el('div', 'bw-intro-card', box);
      el('h2', '', card, app.book.info.title || '');
      if (app.book.info.author) el('p', '', card, app.book.info.author);
      const link = app.M.linkOf(intro.href);
      if (link && link.kind === 'web') {
        const a = el('a', 'bw-link', card, app.t('help'));
        a.href = link.url; a.target = '_blank'; a.rel = 'noopener';
      }
    }
    const close = el('button', 'bw-intro-close', box, '×');
    close.type = 'button';
    close.setAttribute('aria-label', app.t('close'));
    close.addEventListener('click', () => { state.closed = true; box.remove(); });
    const state = { box, closed: false, hideWhenOpened: intro.hideWhenOpened };
    app.intro = state;
  }

  function introView(app, view) {
    const s = app.intro;
    if (!s || s.closed) return;
    const r = app.renderer;
    const cover = view.pages.length === 1 && view.pages[0] === 1;
    if (!cover) {
      s.box.remove();
      if (s.hideWhenOpened) s.closed = true;
      return;
    }
    if (r.single) { s.box.classList.add('bw-intro-over'); app.stage.appendChild(s.box); return; }
    s.box.classList.remove('bw-intro-over');
    const slot = !view.left ? r.slotLeft : !view.right ? r.slotRight : null;
    if (slot) slot.appendChild(s.box);
  }

  /* ---- print, help, information ---- */

  /* Prints the full pictures of the pages in view, one page per sheet. */
  /* Prints the pages in view, or the pages given; the browser's print window also saves
   * them as a PDF file. */
  function printView(app, only) {
    const old = doc.querySelector('.bw-printout');
    if (old) old.remove();
    const box = el('div', 'bw-printout', doc.body);
    const pages = only || app.renderer.viewFor(app.page).pages.slice().sort((a, b) => a - b);
    const loads = pages.map((p) => new Promise((resolve) => {
      const info = app.book.pages[p - 1];
      const img = el('img', '', box);
      img.alt = app.t('page', p);
      img.addEventListener('load', resolve, { once: true });
      img.addEventListener('error', resolve, { once: true });
      img.src = app.base + info.full;
    }));
    const cleanup = () => box.remove();
    root.addEventListener('afterprint', cleanup, { once: true });
    return Promise.all(loads).then(() => { root.print(); });
  }

  /* Help and information: an address opens in a new window; any other information text
   * is shown as text. */
  function openInfo(app, kind) {
    const item = app.book.info.bottommenu.items[kind];
    const value = item && item.url ? item.url : '';
    const link = app.M.linkOf(value);
    if (link && link.kind !== 'page') { app.M.openLink(link.url, '_blank'); return; }
    // The message window comes with the viewer's extras.
    if (kind === 'info' && value) app.whenExtras(() => { if (app.windows) app.windows.message({ message: value, popupWidth: 420, popupHeight: 260, windowColor: '' }); });
  }

  /* ---- search marks ---- */

  /* Search hits: search.xml holds each page's text without positions, so the hit pages
   * are marked as a whole (their page and thumbnail), with the words searched. */
  function markSearch(app, query, pages) {
    app.searchQuery = query || '';
    app.searchHits = new Set(pages || []);
    for (const t of app.root.querySelectorAll('.bw-thumb')) t.classList.toggle('bw-search-hit', app.searchHits.has(+t.dataset.page));
    markPages(app);
  }

  function markPages(app) {
    const hits = app.searchHits || new Set();
    for (const [p, e] of app.renderer.cache) {
      const on = hits.has(p);
      e.classList.toggle('bw-search-hit', on);
      let mark = e.querySelector('.bw-searchmark');
      if (on && !mark) mark = el('div', 'bw-searchmark', e);
      if (on) mark.textContent = app.t('found', app.searchQuery);
      else if (mark) mark.remove();
    }
  }

  /* Builds everything around the book; the banners before the first layout, since they
   * take room from the stage. */
  function install(app) {
    buildBanner(app, app.book.info.topAd, 'top');
    if (!app.mobile) buildBanner(app, app.book.info.rightAd, 'right');
    buildLogos(app);
    buildIntro(app);
    root.BW.render.addViewListener((view, renderer) => {
      if (renderer !== app.renderer) return;
      introView(app, view);
      if (app.searchHits && app.searchHits.size) markPages(app);
    });
  }

  return { install, buildLoading, printView, openInfo, markSearch, bannerPlan };
});
