/* Book data: reads the variables of data/data.js (each one the text of a data file)
 * into plain objects. XML is parsed with the browser's DOMParser; the text helpers
 * and the password decoder are pure and run under node as well. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).data = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';

  /* data.js writes "&" as "&amp" and "'" as "&apos" (no semicolons). Every "&apos" in the
   * written text comes from an apostrophe, since each original "&" became "&amp". */
  function unescapeEntry(text) {
    return String(text).split('&apos').join("'").split('&amp').join('&');
  }

  const PLACEHOLDER_PASSWORD = 'Kel-Nobra';

  function base64ToBytes(b64) {
    const s = String(b64 || '').replace(/[^A-Za-z0-9+/]/g, '');
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    const out = [];
    let buffer = 0, bits = 0;
    for (const ch of s) {
      buffer = (buffer << 6) | alphabet.indexOf(ch);
      bits += 6;
      if (bits >= 8) { bits -= 8; out.push((buffer >> bits) & 0xff); }
    }
    return out;
  }

  function bytesToBase64(bytes) {
    const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    let out = '';
    for (let i = 0; i < bytes.length; i += 3) {
      const a = bytes[i], b = bytes[i + 1], c = bytes[i + 2];
      const n = (a << 16) | ((b || 0) << 8) | (c || 0);
      out += alphabet[(n >> 18) & 63] + alphabet[(n >> 12) & 63];
      out += i + 1 < bytes.length ? alphabet[(n >> 6) & 63] : '=';
      out += i + 2 < bytes.length ? alphabet[n & 63] : '=';
    }
    return out;
  }

  /* The key stream of the book password: a 32-bit linear congruential generator seeded
   * with the page size. Scrambling and unscrambling are the same XOR. */
  function passwordKeyStream(width, height, length) {
    let state = (Math.imul(width | 0, height | 0) ^ 0x2545f491) >>> 0;
    const keys = [];
    for (let i = 0; i < length; i++) {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      keys.push(state >>> 24);
    }
    return keys;
  }

  /* The password as the scramble takes it: one byte per character, the low byte of its
   * (first) UTF-16 code unit; a character beyond U+FFFF counts once. */
  function passwordBytes(text) {
    return Array.from(String(text), (ch) => ch.charCodeAt(0) & 0xff);
  }

  /* Whether a typed password is the book's (the unscrambled bytes of bookinfo.xml). */
  function passwordMatches(typed, unscrambled) {
    return passwordBytes(typed).map((b) => String.fromCharCode(b)).join('') === unscrambled;
  }

  function scramblePassword(text, width, height) {
    const bytes = passwordBytes(text);
    const keys = passwordKeyStream(width, height, bytes.length);
    return bytesToBase64(bytes.map((b, i) => b ^ keys[i]));
  }

  function unscramblePassword(b64, width, height) {
    const bytes = base64ToBytes(b64);
    const keys = passwordKeyStream(width, height, bytes.length);
    return bytes.map((b, i) => String.fromCharCode(b ^ keys[i])).join('');
  }

  /* ---- XML readers (browser only) ---- */

  function parseXml(text) {
    if (text == null || text === '') return null;
    const doc = new root.DOMParser().parseFromString(String(text), 'application/xml');
    if (doc.getElementsByTagName('parsererror').length) return null;
    return doc.documentElement;
  }

  function kids(el, name) {
    if (!el) return [];
    return Array.prototype.filter.call(el.children, (c) => !name || c.tagName === name);
  }
  function kid(el, name) { return kids(el, name)[0] || null; }
  function attr(el, name, fallback) {
    return el && el.hasAttribute(name) ? el.getAttribute(name) : (fallback === undefined ? '' : fallback);
  }
  function bool(el, name, fallback) {
    if (!el || !el.hasAttribute(name)) return !!fallback;
    return el.getAttribute(name).toLowerCase() === 'true';
  }
  function num(el, name, fallback) {
    const v = el && el.hasAttribute(name) ? parseFloat(el.getAttribute(name)) : NaN;
    return isFinite(v) ? v : (fallback || 0);
  }

  /* One entry per page: a book has hundreds, read before its first view is drawn, so the
   * attributes are taken straight (an absent one is null). */
  function readPages(el) {
    const out = [];
    for (let p = el ? el.firstElementChild : null; p; p = p.nextElementSibling) {
      if (p.tagName !== 'page') continue;
      const i = out.length;
      const thumb = p.getAttribute('thumb') || '';
      const m = /([^/]+)\.jpg$/i.exec(thumb);
      const name = m ? m[1] : 'page' + (i + 1);
      const id = parseFloat(p.getAttribute('id'));
      out.push({
        number: i + 1,
        id: isFinite(id) ? id : i + 1,
        shadow: (p.getAttribute('shadow') || '').toLowerCase() === 'true',
        source: p.getAttribute('source') || '',
        thumb: thumb || 'content/thumbs/' + name + '.jpg',
        full: 'content/pages/' + name + '.jpg',
        medium: 'content/medium/' + name + '.jpg',
      });
    }
    return out;
  }

  function readMenu(el) {
    const out = { visible: true, items: {} };
    if (!el) return out;
    for (const a of el.getAttributeNames()) out[a] = el.getAttribute(a);
    out.visible = bool(el, 'visible', true);
    for (const c of kids(el)) {
      const item = {};
      for (const a of c.getAttributeNames()) item[a] = c.getAttribute(a);
      item.visible = bool(c, 'visible', false);
      out.items[c.tagName] = item;
    }
    return out;
  }

  function readBookInfo(el) {
    const info = {};
    if (el) for (const a of el.getAttributeNames()) info[a] = el.getAttribute(a);
    const b = (n, f) => bool(el, n, f), n = (k, f) => num(el, k, f);
    const tks = kids(kid(el, 'tks'), 'tk').map((t) => ({ begin: num(t, 'begin'), end: num(t, 'end'), value: num(t, 'value') }));
    const tip = kid(el, 'tooltip'), thumbs = kid(el, 'bottomthumb');
    const logo = kid(el, 'bookLogo'), intro = kid(el, 'mainAd');
    return {
      raw: info,
      title: attr(el, 'title'), author: attr(el, 'author'),
      pageWidth: n('pageWidth'), pageHeight: n('pageHeight'),
      singlePage: b('singlepageMode'), rightToLeft: b('rightToLeft'), hardCover: b('hardCover'),
      shadow: b('shadow'), autoFlip: b('autoFlip'), autoFlipSeconds: n('autoFlipSeconds', 5),
      flipSpeed: n('flipSpeedBoost'), flipArrow: b('flipArrow'), fullScreen: b('fullScreen'),
      bgColor: attr(el, 'bgColor', '#404040') || '#404040', windowColor: attr(el, 'windowColor', '#454545') || '#454545',
      bgImage: attr(el, 'bgImage'), bgPosition: attr(el, 'bgPosition'),
      zoom: {
        fitScreen: b('fitScreenAfterZoom', true), defaultScale: n('defaultZoomScale', 2),
        clickMode: attr(el, 'clickToZoom', 'doubleclick'), mouseWheel: b('mouseWheelZoom'),
        autoMove: b('autoMoveAfterZoom', true), afterLoaded: b('zoomAfterLoaded'),
      },
      thickness: n('thickness'), tks,
      bookmarkWidth: n('bookmarkWidth', 18), bookmarkHeight: n('bookmarkHeight', 150), bookmarkFontSize: n('bookmarkFontSize', 10),
      password: attr(el, 'password'),
      company: { name: attr(el, 'companyName'), url: attr(el, 'companyUrl'), address: attr(el, 'companyAddress'),
                 tel: attr(el, 'tel'), email: attr(el, 'email'), logo: attr(el, 'companyLogo') },
      downloads: { zip: attr(el, 'zipUrl'), exe: attr(el, 'exeUrl'), pdf: attr(el, 'pdfUrl'),
                   zipIcon: attr(el, 'zipIcon'), exeIcon: attr(el, 'exeIcon') },
      shareUrl: attr(el, 'shareUrl', 'index.html') || 'index.html', gateway: attr(el, 'gateway'),
      leftmenu: readMenu(kid(el, 'leftmenu')), bottommenu: readMenu(kid(el, 'bottommenu')),
      tooltip: { bgColor: attr(tip, 'bgColor', '#000000'), fgColor: attr(tip, 'fgColor', '#ffffff'),
                 showZoomTip: bool(tip, 'showZoomTip', true), showFlipTip: bool(tip, 'showFlipTip', true) },
      thumbBar: bool(thumbs, 'visible', false),
      thumbBarBg: { color: attr(thumbs, 'bgColor', '#000000') || '#000000', alpha: Math.max(0, Math.min(1, num(thumbs, 'bgAlpha', 0.25))) },
      showZoomBox: b('showZoomBox', true),
      bookLogo: logo ? { url: attr(logo, 'url'), href: attr(logo, 'href') } : null,
      loadingLogo: attr(el, 'loadingLogo'),
      intro: intro ? { url: attr(intro, 'url'), href: attr(intro, 'href'), hideWhenOpened: bool(intro, 'hideWhenOpened') } : null,
      topAd: readAd(kid(el, 'topAd')), rightAd: readAd(kid(el, 'rightAd')),
    };
  }

  function readTree(el, tag, map) {
    return kids(el, tag).map((c) => Object.assign(map(c), { children: readTree(c, tag, map) }));
  }

  function readSearch(el) {
    const out = [];
    for (const p of kids(el, 'page')) {
      const t = kid(p, 'text');
      out.push({ page: num(p, 'pageNumber'), text: t ? t.textContent : '' });
    }
    return out;
  }

  function readStrings(el) {
    const out = {};
    for (const s of kids(el, 's')) out[attr(s, 'id')] = s.textContent;
    return out;
  }

  function readSounds(el) {
    const flip = kid(el, 'flipping'), click = kid(el, 'click'), bg = kid(el, 'background');
    const music = kid(bg, 'sound');
    return {
      // The book's sound switch; without it no music or page sound plays.
      enabled: bg ? bool(bg, 'enable') : true,
      background: bg && bool(bg, 'enable') && music ? attr(music, 'url') : '',
      flip: flip && bool(flip, 'enable') ? attr(flip, 'url') : '',
      click: click && bool(click, 'enable') ? attr(click, 'url') : '',
      pages: kids(kid(el, 'pages'), 'sound').map((s) => ({
        page: num(s, 'pageNumber'), repeat: bool(s, 'repeat'), controlBar: bool(s, 'controlBar'), url: attr(s, 'url'),
      })),
    };
  }

  /* ---- page objects: hotlinks, buttons, videos, slideshows ---- */

  function readPlace(e) {
    return { page: num(e, 'page'), pagewidth: num(e, 'pagewidth'), x: num(e, 'x'), y: num(e, 'y'),
             width: num(e, 'width'), height: num(e, 'height') };
  }

  /* What a click on an object does: the action attributes of the publisher. A message's
   * text is the element's own text (a CDATA section). */
  function readAction(e) {
    const a = { destination: attr(e, 'destination'), target: attr(e, 'target'), type: attr(e, 'type'),
                youtubeId: attr(e, 'youtubeId'), popupWidth: num(e, 'popupWidth'), popupHeight: num(e, 'popupHeight'),
                windowColor: attr(e, 'windowColor') };
    if (a.type === 'message' || a.type === 'message-hover') a.message = e.textContent.replace(/^\s+|\s+$/g, '');
    return a.destination || a.type || a.youtubeId ? a : null;
  }

  function readObjects(x) {
    const hotlinks = kids(x('hotlinks'), 'hotlink').map((e) => Object.assign(readPlace(e), {
      kind: 'hotlink', clickSound: bool(e, 'clickSound'), color: attr(e, 'color', '#000000'),
      opacity: num(e, 'opacity'), rolloverOpacity: num(e, 'rolloverOpacity'), rolloverText: attr(e, 'rolloverText'),
      rolloverColor: attr(e, 'rolloverColor', '#000000'), action: readAction(e),
    }));
    const buttons = kids(x('buttons'), 'button').map((e) => Object.assign(readPlace(e), {
      kind: 'button', rollover: attr(e, 'rollover', 'none'), image: attr(e, 'image'), rolloverText: attr(e, 'rolloverText'),
      action: readAction(e),
    }));
    const videos = kids(x('videos'), 'video').map((e) => Object.assign(readPlace(e), {
      kind: 'video', youtubeId: attr(e, 'youtubeId'), url: attr(e, 'url'), autoPlay: bool(e, 'autoPlay'),
      autoRepeat: bool(e, 'autoRepeat'), showControl: bool(e, 'showControl', true),
      // The video's own youtubeId comes before the action's; the action is read without it.
      action: (function () { const a = readAction(e); if (a && a.type !== 'video') a.youtubeId = ''; return a && (a.destination || a.type) ? a : null; })(),
    }));
    const slideshows = kids(x('slideshow'), 'slideshow').map((e) => Object.assign(readPlace(e), {
      kind: 'slideshow', transition: attr(e, 'transition', 'fade'), time: num(e, 'time', 3), bgColor: attr(e, 'bgColor'),
      ctrlBarAlpha: num(e, 'ctrlBarAlpha', 0.3),
      pics: kids(e, 'pic').map((p) => ({ url: attr(p, 'url'), href: attr(p, 'href') })),
    }));
    return { hotlinks, buttons, videos, slideshows };
  }

  /* A banner strip of bookinfo.xml (topAd, rightAd). */
  function readAd(el) {
    if (!el) return null;
    return { slideShow: bool(el, 'slideShow'), position: attr(el, 'position').toLowerCase(),
             pics: kids(el, 'pic').map((p) => ({ url: attr(p, 'url'), href: attr(p, 'href'), width: num(p, 'width'),
                                                 height: num(p, 'height'), time: num(p, 'time', 5) })) };
  }

  function readCopyright(el) { return el ? el.textContent : ''; }

  /* The copyright text of a copyright.xml's text. */
  function readCopyrightText(text) { return readCopyright(parseXml(text)); }

  /* The pages' texts of a search.xml's text. */
  function readSearchText(text) { return readSearch(parseXml(text)); }

  /* The languages of languages.xml and the default one's code ('eng' without any). */
  function readLanguages(el) {
    const languages = kids(el, 'language').map((l) => ({ code: attr(l, 'content'), isDefault: attr(l, 'default') === 'yes' }));
    const def = languages.find((l) => l.isDefault) || languages[0];
    return { languages, lang: def ? def.code : 'eng' };
  }

  function defaultLanguage(text) { return readLanguages(parseXml(text)).lang; }

  /* Everything the viewer needs, read from the global variables that data.js defines, or,
   * with `plain`, from the data files' own texts (read over the web). A book read that way
   * may leave out the search text and the copyright text: `search` and `copyright` are then
   * null until they are first needed. */
  function loadBook(vars, plain) {
    // A file may come read already (an element, as parseXml gives it).
    const x = (name) => (vars[name] != null && typeof vars[name] === 'object' ? vars[name]
      : parseXml(vars[name] == null ? '' : plain ? vars[name] : unescapeEntry(vars[name])));
    const info = readBookInfo(x('bookinfo'));
    const { languages, lang } = readLanguages(x('languages'));
    const copyrightEl = x('copyright');
    return {
      info,
      pages: readPages(x('pages')),
      search: plain && vars.search == null ? null : readSearch(x('search')),
      bookmarks: kids(x('bookmarks'), 'bookmark').map((b) => ({ page: num(b, 'page'), title: attr(b, 'content'), color: attr(b, 'color', '#e0a030') })),
      contents: readTree(x('contents'), 'content', (c) => ({ title: attr(c, 'title'), page: num(c, 'page') })),
      issues: readTree(x('issues'), 'issue', (c) => ({ title: attr(c, 'title'), url: attr(c, 'url') })),
      sounds: readSounds(x('sounds')),
      objects: readObjects(x),
      copyright: plain && vars.copyright == null ? null : readCopyright(copyrightEl),
      languages, lang,
      strings: readStrings(x(lang)),
    };
  }

  return { unescapeEntry, base64ToBytes, bytesToBase64, scramblePassword, unscramblePassword, passwordBytes, passwordMatches,
           PLACEHOLDER_PASSWORD, parseXml, loadBook, readPages, readBookInfo, readSearchText, readCopyrightText, defaultLanguage };
});
