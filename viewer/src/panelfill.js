/* What the panels hold: the contents, bookmarks, issues, search, sharing, downloads, about
 * and the reader's notes. A panel is filled when it opens, so this comes with the viewer's
 * extras, after the first pages are painted; addTo gives the viewer's App its fill_<panel>
 * methods. Every user text is set as text, never parsed as HTML. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).panelFill = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;
  const BW = root.BW;

  const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);

  function addTo(App) {
    const P = App.prototype;
    P.pageLink = function (parent, page, text) {
      const self = this;
      const b = el('button', 'bw-link', parent);
      b.type = 'button';
      b.dataset.page = String(page);
      b.textContent = text;
      b.addEventListener('click', () => { self.goTo(page); if (self.mobile) self.closePanel(); });
      return b;
    };

    P.fill_toc = function (body) {
      const self = this;
      const walk = (nodes, parent) => {
        const ul = el('ul', 'bw-tree', parent);
        for (const n of nodes) {
          const li = el('li', '', ul);
          self.pageLink(li, n.page, n.title);
          el('span', 'bw-pageno', li, String(n.page)).setAttribute('aria-hidden', 'true');
          if (n.children.length) walk(n.children, li);
        }
      };
      walk(this.book.contents, body);
    };

    P.fill_notes = function (body) { this.marks.fillNotes(body); };

    P.fill_bookmarks = function (body) {
      const ul = el('ul', 'bw-list', body);
      for (const b of this.book.bookmarks) {
        const li = el('li', '', ul);
        const chip = el('span', 'bw-chip', li);
        chip.style.background = b.color;
        chip.setAttribute('aria-hidden', 'true');
        this.pageLink(li, b.page, b.title);
      }
    };

    P.fill_issues = function (body) {
      const walk = (nodes, parent) => {
        const ul = el('ul', 'bw-tree', parent);
        for (const n of nodes) {
          const li = el('li', '', ul);
          // Only web and e-mail addresses are followed; anything else is shown as its title.
          const link = BW.media.linkOf(n.url);
          if (link && link.kind !== 'page') { const a = el('a', 'bw-link', li, n.title); a.href = link.url; }
          else el('span', '', li, n.title);
          if (n.children.length) walk(n.children, li);
        }
      };
      walk(this.book.issues, body);
    };

    P.fill_search = function (body) {
      const self = this;
      const form = el('form', 'bw-searchform', body);
      form.setAttribute('role', 'search');
      const input = el('input', 'bw-searchinput', form);
      input.type = 'search';
      input.setAttribute('aria-label', this.t('searchField'));
      input.placeholder = this.t('searchField');
      const go = el('button', 'bw-button bw-searchgo', form, this.t('searchGo'));
      go.type = 'submit';
      const status = el('p', 'bw-searchstatus', body);
      status.setAttribute('role', 'status');
      const results = el('ol', 'bw-results', body);
      form.addEventListener('submit', (e) => {
        e.preventDefault();
        // A book read over the web reads its search text at the first search.
        if (!self.book.search && self.book.loadSearch) { self.book.loadSearch().then(() => show(input.value)); return; }
        show(input.value);
      });
      function show(query) {
        while (results.firstChild) results.removeChild(results.firstChild);
        const hits = self.search(query);
        status.textContent = hits.length ? self.tr.counted('hits', hits.length) : self.t('noHits');
        BW.panels.markSearch(self, String(query).trim(), hits.map((h) => h.page));
        for (const h of hits.slice(0, 200)) {
          const li = el('li', 'bw-hit', results);
          const b = self.pageLink(li, h.page, '');
          el('span', 'bw-hit-page', b, self.t('page', h.page));
          const snip = el('span', 'bw-hit-text', b);
          snip.appendChild(doc.createTextNode(h.before));
          el('mark', '', snip, h.match);
          snip.appendChild(doc.createTextNode(h.after));
        }
      }
    };

    /* Pages whose text holds the query (case-insensitive), with a snippet around the first hit. */
    P.search = function (query) {
      const q = String(query || '').trim().toLowerCase();
      if (!q) return [];
      const out = [];
      for (const p of this.book.search || []) {
        const i = p.text.toLowerCase().indexOf(q);
        if (i < 0) continue;
        const from = Math.max(0, i - 30), to = Math.min(p.text.length, i + q.length + 40);
        out.push({ page: p.page, before: (from ? '…' : '') + p.text.slice(from, i), match: p.text.slice(i, i + q.length),
                   after: p.text.slice(i + q.length, to) + (to < p.text.length ? '…' : '') });
      }
      return out;
    };

    P.shareLink = function () {
      const url = new root.URL(this.base + this.book.info.shareUrl, root.location.href);
      url.search = '?page=' + this.page;
      return url.href;
    };

    /* Sharing: the link to the page in view; the e-mail and social network links only when
     * the book has a web address to share (not when it is opened from a file). */
    P.fill_share = function (body) {
      const link = this.shareLink(), info = this.book.info, it = info.leftmenu.items;
      const label = el('label', 'bw-field', body, this.t('copyLink'));
      const input = el('input', '', label);
      input.readOnly = true;
      input.value = link;
      if (!/^https?:\/\//i.test(link)) { el('p', 'bw-share-note', body, this.t('shareNoAddress')); return; }
      const u = encodeURIComponent(link), title = encodeURIComponent(info.title || '');
      const out = (text, href, cls) => {
        const a = el('a', 'bw-link ' + cls, body, text);
        a.href = href;
        if (!/^mailto:/.test(href)) { a.target = '_blank'; a.rel = 'noopener'; }
        return a;
      };
      if (it.email && it.email.visible) out(this.t('email'), 'mailto:?subject=' + title + '&body=' + u, 'bw-share-email');
      if (it.sns && it.sns.visible) {
        out('Facebook', 'https://www.facebook.com/sharer/sharer.php?u=' + u, 'bw-share-sns');
        out('X', 'https://twitter.com/intent/tweet?url=' + u + '&text=' + title, 'bw-share-sns');
        out('LinkedIn', 'https://www.linkedin.com/sharing/share-offsite/?url=' + u, 'bw-share-sns');
        if (root.navigator.share) {
          const b = el('button', 'bw-button', body, this.t('sns'));
          b.type = 'button';
          b.addEventListener('click', () => root.navigator.share({ title: info.title, url: link }).catch(() => {}));
        }
      }
    };

    P.fill_download = function (body) {
      const d = this.book.info.downloads, it = this.book.info.leftmenu.items;
      const add = (url, icon, text) => {
        const a = el('a', 'bw-link bw-download-link', body);
        a.href = this.base + url;
        a.setAttribute('download', '');
        if (icon) { const i = el('img', '', a); i.alt = ''; i.src = this.base + icon; }
        el('span', '', a, text);
      };
      if (it.download && it.download.visible) {
        if (d.zip) add(d.zip, d.zipIcon, this.t('downloadZip'));
        if (d.exe) add(d.exe, d.exeIcon, this.t('downloadExe'));
      }
      if (it.pdf && it.pdf.visible && d.pdf) add(d.pdf, '', this.t('pdf'));
      // The page or the two pages in view, through the browser's print window (which saves
      // them as a PDF file).
      if (it.pdf && it.pdf.visible) {
        const pages = this.renderer.viewFor(this.page).pages.slice().sort((a, b) => a - b);
        const print = (text, list) => {
          const b = el('button', 'bw-link bw-download-link bw-pdf-pages', body, text);
          b.type = 'button';
          b.addEventListener('click', () => BW.panels.printView(this, list));
        };
        if (it.pdf.singlePage === 'true') print(this.t('pdfPage', pages[0]), [pages[0]]);
        if (it.pdf.doublePage === 'true' && pages.length > 1) print(this.t('pdfPages', pages[0], pages[1]), pages);
      }
    };

    P.fill_about = function (body) {
      const i = this.book.info, c = i.company;
      if (c.logo) { const img = el('img', 'bw-about-logo', body); img.alt = ''; img.src = this.base + c.logo; }
      el('h3', '', body, i.title);
      const dl = el('dl', 'bw-about', body);
      const row = (k, v, href) => {
        if (!v) return;
        el('dt', '', dl, this.t(k));
        const dd = el('dd', '', dl);
        if (href) { const a = el('a', '', dd, v); a.href = href; } else dd.textContent = v;
      };
      row('author', i.author);
      row('company', c.name);
      row('address', c.address);
      row('tel', c.tel);
      row('email', c.email, c.email ? 'mailto:' + c.email : '');
      row('web', c.url, /^https?:/i.test(c.url) ? c.url : '');
      // A book read over the web reads its copyright text when it is first shown.
      const copyright = (text) => { if (text) el('p', 'bw-copyright', body, text); };
      if (this.book.copyright == null && this.book.loadCopyright) this.book.loadCopyright().then(copyright);
      else copyright(this.book.copyright);
    };
  }

  return { addTo };
});
