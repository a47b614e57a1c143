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

  /* The page the address names: ?page=N as a number (6.5 counts as 6; the viewer then
   * limits it to the book); null when there is none or it is no number ("abc"). The
   * address is put right after the first page is shown (BWHistory). */
  function queryPage() {
    const m = /[?&]page=([^&#]*)/.exec(root.location.search);
    return m ? pageValue(m[1]) : null;
  }

  /* A page= value of an address as a number, or null. */
  function pageValue(v) {
    try { v = decodeURIComponent(v); } catch (e) { return null; }
    if (!/^\s*[-+]?\d+(\.\d*)?\s*$/.test(v)) return null;
    return Math.floor(parseFloat(v));
  }

  /* Runs fn once the page is parsed and its deferred scripts (history/history.js) have run;
   * a script added later to a page still loading waits for the page's load. */
  function whenReady(fn) {
    if (doc.readyState === 'complete') { fn(); return; }
    let done = false;
    const once = () => { if (!done) { done = true; fn(); } };
    doc.addEventListener('DOMContentLoaded', once, { once: true });
    root.addEventListener('load', once, { once: true });
  }

  /* The data files the first view reads over the web. search.xml and copyright.xml are not
   * among them: they are read when the reader first searches or opens the about panel.
   * Publishing's table of the data files (publishing/viewerdatafiles.cpp) says the same, and
   * tests/publishing/test_viewerdatafiles.cpp holds the two, and the start page's list, together. */
  const DATA_FILES = ['bookinfo', 'pages', 'bookmarks', 'contents', 'issues', 'sounds', 'hotlinks', 'buttons',
                      'videos', 'slideshow'];

  /* A data file read when first needed, once: read() answers a promise of its value. */
  function later(file, parse) {
    let loading = null;
    return () => {
      if (!loading) loading = fetchText(file).then((text) => parse(text || ''));
      return loading;
    };
  }

  /* A file's text, or null; the start page may have asked for it already (BWEarlyFiles,
   * by address), while this script was loading. */
  function fetchText(path) {
    const url = base + path, early = root.BWEarlyFiles && root.BWEarlyFiles[url];
    if (early) delete root.BWEarlyFiles[url];
    return (early || root.fetch(url)).then((r) => (r.ok ? r.text() : null)).catch(() => null);
  }

  /* Over http(s): the data files' own texts (pages.xml read already), or null when the book's
   * main files are not there.
   * The interface language's texts are asked for as soon as the language is known. */
  function loadFiles() {
    // The pages, the largest file, are read as soon as they are there, while the rest comes.
    const read = (name, text) => (name === 'pages' && text != null ? BW.data.parseXml(text) || '' : text);
    const texts = DATA_FILES.map((name) => fetchText('data/' + name + '.xml').then((text) => read(name, text)));
    const languages = fetchText('data/languages/languages.xml').then((list) => {
      const lang = BW.data.defaultLanguage(list || '');
      if (!/^[A-Za-z0-9_-]+$/.test(lang)) return { list, lang, text: null };
      return fetchText('data/languages/' + lang + '.xml').then((text) => ({ list, lang, text }));
    });
    return Promise.all([Promise.all(texts), languages]).then(([got, language]) => {
      if (got[0] == null || got[1] == null) return null;
      const vars = {};
      DATA_FILES.forEach((name, i) => { if (got[i] != null) vars[name] = got[i]; });
      vars.languages = language.list || '';
      if (language.text != null) vars[language.lang] = language.text;
      return vars;
    });
  }

  /* The book from data/data.js: what a book opened from disk reads. */
  function loadScript(done) {
    if (typeof root.bookinfo === 'string' && typeof root.pages === 'string') { done(BW.data.loadBook(root)); return; }
    const s = doc.createElement('script');
    s.src = base + 'data/data.js';
    s.onload = () => done(BW.data.loadBook(root));
    s.onerror = () => { root.console.warn('The book data (data/data.js) could not be loaded.'); done(BW.data.loadBook(root)); };
    doc.head.appendChild(s);
  }

  /* Hands the book to done. Over http(s) the data files are read themselves and the search
   * text only when first needed (book.loadSearch); from disk, and when the files cannot be
   * read, from data/data.js. */
  function loadData(done) {
    const web = /^https?:$/i.test(new root.URL(base || '.', root.location.href).protocol);
    if (!web || typeof root.fetch !== 'function' || (typeof root.bookinfo === 'string' && typeof root.pages === 'string')) {
      loadScript(done);
      return;
    }
    loadFiles().then((vars) => {
      if (!vars) { loadScript(done); return; }
      const book = BW.data.loadBook(vars, true);
      book.loadSearch = later('data/search.xml', (text) => (book.search = BW.data.readSearchText(text)));
      book.loadCopyright = later('data/copyright.xml', (text) => (book.copyright = BW.data.readCopyrightText(text)));
      done(book);
    });
  }

  function container() {
    let c = doc.getElementById('bw-viewer');
    if (!c) { c = doc.createElement('div'); c.id = 'bw-viewer'; doc.body.appendChild(c); }
    return c;
  }

  /* Whether the book carries medium pictures: the start page names the mobile page with
   * a page number only when the book was published with mobile support. */
  function hasMedium() {
    const meta = doc.querySelector('meta[name="bw-mobile-page"]');
    return !!meta && /html5\.html\?page=\d+$/.test(meta.getAttribute('content') || '');
  }

  /* Starts the viewer: {mobile, page} with page counted from 1. The data files are asked
   * for at once; the viewer starts once they and the page are there. */
  BW.start = function (opts) {
    opts = opts || {};
    const data = new Promise((resolve) => loadData(resolve));
    whenReady(() => data.then((book) => {
      const app = new BW.app.App({ base, mobile: !!opts.mobile, medium: hasMedium(), page: opts.page, root: container() });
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
  // The start page's call made before this script ran (it loads deferred).
  const called = root.BWRunViewerCalls;
  root.BWRunViewerCalls = null;
  if (called) for (const a of called) root.BWRunViewer.apply(root, a);

  /* The query index.html left when its redirect sent a phone to this page (see
   * index.htmlbak): the page it named, counted from 0 as here, and the rest of its query
   * take the place of the start page the redirect names. Taken once, by the address the
   * redirect makes (?page=N alone) in the start page's folder or the one above it. */
  function takeCarriedQuery() {
    let carried = null;
    try {
      const store = root.sessionStorage;
      const text = store.getItem('bw-carry');
      if (text == null) return;
      store.removeItem('bw-carry');
      carried = JSON.parse(text);
    } catch (e) { return; }
    if (!carried || typeof carried.search !== 'string' || typeof carried.from !== 'string') return;
    if (!/^\?page=\d+$/.test(root.location.search)) return;
    let from = '';
    try { from = new root.URL('.', carried.from).href; } catch (e) { return; }
    const folder = new root.URL('.', root.location.href).href;
    if (from !== folder && new root.URL('..', from).href !== folder) return;
    const own = root.location.search.slice(1);
    let named = false;
    const out = carried.search.replace(/^\?/, '').split('&').filter((p) => p).map((p) => {
      if (!/^page=/.test(p)) return p;
      named = true;
      const v = pageValue(p.slice(5));
      // A page that is no page keeps the start page the redirect names.
      return v == null ? own : 'page=' + (v - 1);
    });
    if (!named) out.unshift(own);
    const search = '?' + out.join('&');
    if (search === root.location.search) return;
    try { root.history.replaceState(root.history.state, '', search + root.location.hash); } catch (e) { /* refused: the address stays */ }
  }

  /* The mobile page: ?page= counts from 0 there. */
  BW.startMobile = function () {
    takeCarriedQuery();
    const q = queryPage();
    BW.start({ mobile: true, page: q != null ? q + 1 : 1 });
  };

  /* The zoom page: one page's full picture, moved by scrolling. */
  BW.startZoom = function () {
    whenReady(() => loadData((book) => {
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
