/* Start-up: finds the book folder from this script's own address (so pages one folder
 * down still find it), loads data/data.js and starts the viewer. Also answers the
 * start page's movie call, which names the start page. */
(function (root) {
  'use strict';
  const doc = root.document;
  const BW = root.BW;
  const script = doc.currentScript;
  const base = script && script.src ? script.src.replace(/[?#].*$/, '').replace(/[^/]*$/, '') : '';
  BW.base = base;

  function queryPage() {
    const m = /[?&]page=(-?\d+)/.exec(root.location.search);
    return m ? parseInt(m[1], 10) : null;
  }

  function whenReady(fn) {
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  }

  function loadData(done) {
    if (typeof root.bookinfo === 'string' && typeof root.pages === 'string') { done(); return; }
    const s = doc.createElement('script');
    s.src = base + 'data/data.js';
    s.onload = done;
    s.onerror = () => { root.console.warn('The book data (data/data.js) could not be loaded.'); done(); };
    doc.head.appendChild(s);
  }

  function container() {
    let c = doc.getElementById('bw-viewer');
    if (!c) { c = doc.createElement('div'); c.id = 'bw-viewer'; doc.body.appendChild(c); }
    return c;
  }

  /* Starts the viewer: {mobile, page} with page counted from 1. */
  BW.start = function (opts) {
    opts = opts || {};
    whenReady(() => loadData(() => {
      const book = BW.data.loadBook(root);
      const app = new BW.app.App({ base, mobile: !!opts.mobile, page: opts.page, root: container() });
      BW.viewer = app;
      app.start(book);
    }));
  };

  /* The start page's call: ("src", "main?page=N", name, value, ...). A ?page=N in the
   * address wins over the page the start page names. */
  root.BWRunViewer = function () {
    const args = {};
    for (let i = 0; i + 1 < arguments.length; i += 2) args[String(arguments[i]).toLowerCase()] = String(arguments[i + 1]);
    const m = /main\?page=(\d+)/.exec(args.src || args.movie || '');
    const q = queryPage();
    BW.start({ page: q != null ? q : (m ? parseInt(m[1], 10) : 1) });
  };

  /* The mobile page: ?page= counts from 0 there. */
  BW.startMobile = function () {
    const q = queryPage();
    BW.start({ mobile: true, page: q != null ? q + 1 : 1 });
  };

  /* The zoom page: one page's full picture, moved by scrolling. */
  BW.startZoom = function () {
    whenReady(() => loadData(() => {
      const book = BW.data.loadBook(root);
      const c = container();
      c.classList.add('bw-viewer', 'bw-zoompage');
      const q = queryPage();
      const page = BW.geometry.clampPage(q != null ? q : 1, book.pages.length);
      const p = book.pages[page - 1];
      if (!p) return;
      const img = doc.createElement('img');
      img.alt = '';
      img.src = base + p.full;
      c.appendChild(img);
      c.dataset.ready = 'true';
    }));
  };
})(typeof self !== 'undefined' ? self : this);
