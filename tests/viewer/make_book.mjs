// Writes a hand-made book folder for the viewer tests: the built template plus the data
// files the publishing steps write (pages, search, bookmarks, contents, bookinfo, issues,
// languages, sounds, copyright), data/data.js repeating them, index.html made from
// index.htmlbak, page pictures and, on request, a page one folder down like the web
// search pages.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const viewerDir = path.resolve(here, '..', '..', 'viewer');
const { Canvas, png } = await import(path.join(viewerDir, 'tools', 'pictures.mjs'));
const require = createRequire(import.meta.url);
const { scramblePassword } = require(path.join(viewerDir, 'src', 'data.js'));
const { placeFromFrame } = require(path.join(viewerDir, 'src', 'geometry.js'));

// Every file goes to a temporary name in its folder first, then takes its name.
function writeFile(file, data) {
  const tmp = path.join(path.dirname(file), '.' + path.basename(file) + '.' + process.pid + '.tmp');
  fs.writeFileSync(tmp, data);
  fs.renameSync(tmp, file);
}

const xmlText = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function copyTree(from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const e of fs.readdirSync(from, { withFileTypes: true })) {
    const s = path.join(from, e.name), d = path.join(to, e.name);
    if (e.isDirectory()) copyTree(s, d); else fs.copyFileSync(s, d);
  }
}

function listXml(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (e.name.startsWith('.')) continue;
    const p = path.join(dir, e.name);
    if (e.isDirectory()) listXml(p, out);
    else if (path.extname(e.name) === '.xml') out.push(p);
  }
  return out;
}

/* data.js as the publishing step writes it. */
export function writeDataJs(bookDir) {
  let text = '';
  for (const file of listXml(path.join(bookDir, 'data'))) {
    const body = fs.readFileSync(file, 'utf8').split('&').join('&amp').split("'").join('&apos').split('\r').join('').split('\n').join('');
    text += 'var ' + path.basename(file, '.xml') + "='" + body + "';\r\n\r\n";
  }
  writeFile(path.join(bookDir, 'data', 'data.js'), text);
}

const MOBILE_SCRIPT = '<script type="text/javascript"> var errorName = null; function isBrowserSupportPlugin() {     var supported = null;     try {         new ActiveXObject("");     }     catch (e) {         errorName = e.name;     }     try {         supported = !!new ActiveXObject("htmlfile");     } catch (e) {         supported =  false;     }     if(errorName != \'ReferenceError\' && supported==false){         supported = false;     }else{         supported =true;     }     return supported; } function isMetroIE() {     var matchIE = /MSIE\\s([\\d.]+)/;     if ((matchIE.test(navigator.userAgent)) && !isBrowserSupportPlugin())         return true;     else         return false; } var iRegex = /android|BlackBerry|Windows Phone|(iP(hone|ad))/i; if (iRegex.test(navigator.userAgent) || isMetroIE()){     var url= "HTML5StartPage";     if( false &&  window.parent)         window.parent.location=url;         else             window.location =url;             } </script>';

export function pageText(n) {
  return n === 5 ? 'Harbour lights <b>bold</b> & "quotes" at dusk' : 'Plain text of page ' + n + ' about sailing boats';
}

/* opts: {pages, title, startPage, password, rtl, single, hardCover, bookmarks, contents, mobileSupport, thumbBar,
 *        autoFlip, autoFlipSeconds, bookinfoEdit(text) -> text (theme icons, colours and the like)} */
export function makeBook(templateDir, dir, opts = {}) {
  const n = opts.pages ?? 12, W = 60, H = 80;
  // The page size the book claims (its first page's bounds); the pictures stay small.
  const [BW_, BH_] = opts.bounds ?? [W, H];
  const title = opts.title ?? 'Test <Book> & Co';
  fs.rmSync(dir, { recursive: true, force: true });
  copyTree(templateDir, dir);
  const data = path.join(dir, 'data');
  for (const f of ['pages', 'thumbs', 'medium']) fs.mkdirSync(path.join(dir, 'content', f), { recursive: true });
  // Page pictures: one colour per page, a darker band whose height tells the page apart.
  for (let i = 1; i <= n; i++) {
    const c = new Canvas(W, H, [200 + (i * 37) % 55, 180 + (i * 53) % 75, 160 + (i * 29) % 95]);
    c.rect(0, 0, W, 2 + (i % 60), [40, 60, 120]);
    // Lines of "text" below the band, so that a fold across the page can be seen.
    for (let y = 6 + (i % 60); y < H - 6; y += 4) c.rect(6, y, W - 12 - ((y * 7 + i) % 17), 1, [90, 90, 90]);
    const bytes = png(c);
    for (const f of ['pages', 'thumbs', 'medium']) writeFile(path.join(dir, 'content', f, 'page' + i + '.jpg'), bytes);
  }
  const pages = ['<pages preload="true">'];
  for (let i = 1; i <= n; i++) pages.push(`  <page id="${i}" shadow="true" source="content/pages/page${i}.jpg" thumb="content/thumbs/page${i}.jpg"/>`);
  pages.push('</pages>');
  writeFile(path.join(data, 'pages.xml'), pages.join('\n') + '\n');

  const search = ['<?xml version="1.0" encoding="UTF-8"?>', '<eBook>'];
  for (let i = 1; i <= n; i++) search.push(`  <page pageNumber="${i}">`, `    <text><![CDATA[${opts.pages > 100 ? '' : pageText(i)}]]></text>`, '  </page>');
  search.push('</eBook>');
  writeFile(path.join(data, 'search.xml'), search.join('\n') + '\n');

  const bookmarks = opts.bookmarks ?? [{ page: 4, content: 'Chapter <one>', color: '#e05050' }, { page: 9, content: "Reader's notes", color: '#50a0e0' }];
  writeFile(path.join(data, 'bookmarks.xml'), '<?xml version="1.0" encoding="UTF-8"?>\n<bookmarks>\n' +
    bookmarks.map((b) => `  <bookmark page="${b.page}" content="${xmlText(b.content)}" color="${b.color}"/>`).join('\n') + '\n</bookmarks>\n');

  const contents = opts.contents ?? '  <content title="Start &amp; welcome" page="1">\n    <content title="Harbour" page="6">\n      <content title="Deep &lt;three&gt;" page="8"/>\n    </content>\n  </content>\n  <content title="End" page="' + n + '"/>';
  writeFile(path.join(data, 'contents.xml'), '<?xml version="1.0" encoding="UTF-8"?>\n<contents>\n' + contents + '\n</contents>\n');

  writeFile(path.join(data, 'issues.xml'), '<?xml version="1.0" encoding="UTF-8"?>\n<issues>\n  <issue title="Spring issue" url="https://example.invalid/spring/index.html">\n    <issue title="Extra" url="https://example.invalid/extra/index.html"/>\n  </issue>\n</issues>\n');
  fs.mkdirSync(path.join(data, 'languages'), { recursive: true });
  const langs = [['English', 'eng'], ['Japanese', 'jpn'], ['French', 'fra'], ['Geman', 'deu']];
  const def = opts.lang ?? 'English';
  writeFile(path.join(data, 'languages', 'languages.xml'), '<?xml version="1.0" encoding="UTF-8"?>\n<languages>\n' +
    langs.map(([name, code]) => `  <language content="${code}"${name === def ? ' default="yes"' : ''}/>`).join('\n') + '\n</languages>\n');
  writeFile(path.join(data, 'sounds.xml'), opts.soundsXml ?? '<?xml version="1.0" encoding="UTF-8"?>\n<sounds>\n  <background enable="false"/>\n  <flipping enable="true" url="content/audios/turn.mp3"/>\n  <click enable="true" url="content/audios/click.mp3"/>\n  <pages/>\n</sounds>\n');
  // The page object files, empty unless given: publishing always writes them.
  const objectFilesOf = Object.assign({}, ...['hotlinks', 'buttons', 'videos', 'slideshow'].map((name) =>
    ({ [name + '.xml']: '<?xml version="1.0" encoding="UTF-8"?>\n<' + name + '/>\n' })), opts.dataFiles ?? {});
  for (const [name, text] of Object.entries(objectFilesOf)) writeFile(path.join(data, name), text);
  for (const [rel, bytes] of Object.entries(opts.contentFiles ?? {})) {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    writeFile(path.join(dir, rel), bytes);
  }
  writeFile(path.join(data, 'copyright.xml'), '<?xml version="1.0" encoding="UTF-8"?>\n<copyright><![CDATA[(c) Test <Publisher> & friends]]></copyright>\n');

  const b = (v) => (v ? 'true' : 'false');
  const password = scramblePassword(opts.password ?? 'Kel-Nobra', BW_, BH_);
  const tks = [[1, 2, 1], [3, 5, 2], [6, 10, 3], [11, 20, 4], [21, 30, 5], [31, 40, 6], [41, 60, 7], [61, 120, 8], [121, 0, 9]];
  const vis = (name, v = true) => `    <${name} visible="${b(v)}"/>`;
  const bookinfo = `<?xml version="1.0" encoding="UTF-8"?>
<bookinfo autoFlipSeconds="${opts.autoFlipSeconds ?? 3}"${opts.single ? ' singlepageMode="true"' : ''} bgColor="#336699" windowColor="#223344" shadow="true" pageWidth="${BW_}" pageHeight="${BH_}" flipSpeedBoost="0" title="${xmlText(title)}" author="A. Writer" zipIcon="content/images/iconZip.gif" exeIcon="content/images/iconExe.gif" companyUrl="https://example.invalid" companyAddress="1 Quay" tel="123" fitScreenAfterZoom="true" autoMoveAfterZoom="true" zoomAfterLoaded="false" hardCover="${b(opts.hardCover)}" clickToZoom="doubleclick"${opts.companyLogo ? ` companyLogo="${xmlText(opts.companyLogo)}"` : ''} gateway="https://example.invalid/share/email.php" shareUrl="index.html" id="Test_Book" bookmarkWidth="18" bookmarkHeight="150" bookmarkFontSize="10" rightToLeft="${b(opts.rtl)}" autoFlip="${b(opts.autoFlip)}" companyName="Test &lt;Publisher&gt;"${opts.loadingLogo ? ` loadingLogo="${xmlText(opts.loadingLogo)}"` : ''} zipUrl="offline/Test.zip" exeUrl="" fullScreen="false" password="${password}" analyticsUA="" pdfUrl="" thickness="0" mouseWheelZoom="false" showZoomBox="true" bookSize="10" email="info@example.invalid" flipArrow="true">
  <leftmenu showTabBackground="false" visible="true" hideAfterZoom="false">
    <issues visible="true"/>
    <toc visible="true"/>
    <thumbs visible="true"/>
    <email visible="true"/>
    <sns visible="false"/>
    <print visible="true"/>
    <close visible="false"/>
    <download visible="true"/>
    <pdf visible="false"/>
    <setting visible="false"/>
    <about visible="true"/>
  </leftmenu>
  <bottommenu iconSameSize="false" showBackground="false" background="content/images/menuBackground.png" visible="true" position="bottom" autoHideOnFullScreen="true" limitTo100="false" hideAfterZoom="false">
    <help visible="false"/>
    <info visible="false"/>
    <zoom visible="true" mode="normal"/>
${vis('autoflip')}
${vis('search')}
${vis('bookmark')}
${vis('notes', false)}
${vis('fullscreen')}
${vis('highlight', false)}
${vis('back')}
${vis('forward')}
${vis('firstpage')}
${vis('prevpage')}
${vis('nextpage')}
${vis('lastpage')}
${vis('sound')}
  </bottommenu>
  <contextmenu/>
  <bookLogo url="logo-poweredby.png" href="https://example.invalid/"/>
${opts.bookinfoChildren ?? ''}  <tooltip showZoomTip="true" showFlipTip="true" bgColor="#000000" fgColor="#ffffff" visible="true"/>
  <bottomthumb bgAlpha="0" bgColor="#000000" visible="${b(opts.thumbBar ?? true)}"/>
  <tks>
${tks.map(([x, y, v]) => `    <tk begin="${x}" end="${y}" value="${v}"/>`).join('\n')}
  </tks>
</bookinfo>
`;
  writeFile(path.join(data, 'bookinfo.xml'), opts.bookinfoEdit ? opts.bookinfoEdit(bookinfo) : bookinfo);
  writeDataJs(dir);

  // index.html from index.htmlbak, as the start-page writer makes it (mobile support on).
  const s = Math.min(opts.startPage ?? 1, n);
  let index = fs.readFileSync(path.join(dir, 'index.htmlbak'), 'utf8');
  const all = (t, a, b2) => t.split(a).join(b2);
  index = all(index, 'ThisisStartNum', String(s));
  index = all(index, 'ThisisTitle', title);
  if (opts.mobileSupport ?? true) {
    index = all(index, 'ThisisMobileScript', MOBILE_SCRIPT);
    index = all(index, 'HTML5StartPage', 'html5.html?page=' + (s - 1));
    index = all(index, 'ThisIsPageNumber', String(s - 1));
  } else index = all(index, 'ThisisMobileScript', '');
  index = all(index, 'ThumbImageWidth', String(W));
  index = all(index, 'ThisisFirstPicture', (opts.mobileSupport ?? true) && !opts.password ? `content/medium/page${s}.jpg ${BW_} ${BH_}` : '');
  writeFile(path.join(dir, 'index.html'), index);
  for (const f of ['fmain.swf', 'smain.swf', 'index.htmlbak']) {
    if (f === 'fmain.swf') fs.copyFileSync(path.join(dir, f), path.join(dir, 'main.swf'));
    fs.rmSync(path.join(dir, f));
  }
  return { index, startPage: s };
}

/* One page of the web search folder, made from index.html as that step makes it. */
export function makeSearchPage(dir, pageNumber, startPage, text) {
  let t = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
  const all = (a, b) => { t = t.split(a).join(b); };
  all('</body>', '<noscript> ' + xmlText(text) + ' </noscript> \r\n </body>');
  all('src", "main?page=' + startPage, 'src", "../main?page=' + pageNumber);
  all('history/history.css', '../history/history.css');
  all('AC_OETags.js', '../AC_OETags.js');
  all('history/history.js', '../history/history.js');
  all('<param name="movie" value="main.swf" />', '<param name="movie" value="../main.swf?page=' + pageNumber + '" />');
  all('html5.html?page=' + (startPage - 1), '../html5.html?page=' + (pageNumber - 1));
  fs.mkdirSync(path.join(dir, 'WebSearch'), { recursive: true });
  const file = path.join(dir, 'WebSearch', 'page' + String(pageNumber).padStart(4, '0') + '.html');
  writeFile(file, t);
  return file;
}

/* ---- page objects, written as the publishing steps write them ---- */

// An element as the publisher's XML writer puts it: attributes in the given order,
// pretty-printed with four spaces, a message as one CDATA section.
function element(name, attrs, depth, inner) {
  const pad = ' '.repeat(4 * depth);
  const a = attrs.filter(([, v]) => v !== undefined && v !== null).map(([k, v]) => ` ${k}="${xmlText(v)}"`).join('');
  if (inner == null || inner === '') return `${pad}<${name}${a}/>`;
  if (typeof inner === 'string') return `${pad}<${name}${a}><![CDATA[${inner}]]></${name}>`;
  return `${pad}<${name}${a}>\n${inner.join('\n')}\n${pad}</${name}>`;
}

function documentOf(root, children) {
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + (children.length ? `<${root}>\n${children.join('\n')}\n</${root}>\n` : `<${root}/>\n`);
}

/* The action attributes of a link, button or video, in the publisher's order. */
function actionAttrs(a) {
  if (!a) return [];
  switch (a.kind) {
    case 'web': return [['destination', a.url || undefined], ['target', a.target || '_blank']];
    case 'page': return [['destination', 'page:' + a.page]];
    case 'email': return [['destination', 'mailto:' + a.email]];
    case 'audio': return [['type', 'audio'], ['destination', a.url]];
    case 'video': return a.youtubeId != null ? [['type', 'video'], ['youtubeId', a.youtubeId]]
      : a.webUrl ? [['type', 'video'], ['destination', a.webUrl]]
      : [['type', 'video'], ['destination', a.url], ['popupWidth', String(a.width)], ['popupHeight', String(a.height)]];
    case 'image': return [['type', 'image'], ['destination', a.url], ['windowColor', a.windowColor || '#000000']];
    case 'message': return [['type', a.hover ? 'message-hover' : 'message'], ['popupWidth', String(a.width)],
      ['popupHeight', String(a.height)], ['windowColor', a.windowColor || '#000000']];
    default: return [];
  }
}

const place = (p) => [['page', String(p.page)], ['pagewidth', String(p.pagewidth)], ['x', String(p.x)], ['y', String(p.y)],
  ['width', String(p.width)], ['height', String(p.height)]];
const tf = (v) => (v ? 'true' : 'false');

/* Writes hotlinks.xml, buttons.xml, videos.xml and slideshow.xml of objects kept by spread
 * ({n, frame: {x, y, width, height}}) as the editor keeps them; `boundsOf(p)` gives each
 * page's bounds ({width, height, halfOf}). Answers each written object with its placement. */
export function objectFiles(objects, pageCount, boundsOf) {
  const placed = { hotlinks: [], buttons: [], videos: [], slideshows: [] };
  const out = { hotlinks: [], buttons: [], videos: [], slideshow: [] };
  for (const o of objects) {
    const p = placeFromFrame(o.n, o.frame, pageCount, boundsOf);
    if (!p) continue;
    const message = o.action && o.action.kind === 'message' ? o.action.message : null;
    if (o.kind === 'hotlink') {
      const attrs = [['page', String(p.page)], ['clickSound', tf(o.clickSound)], ...place(p).slice(1),
        ['color', o.color ?? '#000000'], ['fontColor', '#000000'], ['fontSize', '#000000'],
        ['opacity', (o.opacity ?? 0).toFixed(2)], ['rolloverOpacity', (o.rolloverOpacity ?? 0).toFixed(2)],
        ['rolloverText', o.text || (o.action && o.action.kind === 'web' ? o.action.url || '' : '')],
        ['rolloverColor', o.rolloverColor ?? '#000000'], ...actionAttrs(o.action)];
      out.hotlinks.push(element('hotlink', attrs, 1, message));
      placed.hotlinks.push(Object.assign({ place: p }, o));
    } else if (o.kind === 'button') {
      const attrs = [...place(p), ['rollover', o.rollover ?? 'none'], ['image', 'content/images/' + o.icon],
        ['rolloverText', o.text ?? ''], ...(o.noAction ? [] : actionAttrs(o.action))];
      out.buttons.push(element('button', attrs, 1, o.noAction ? null : message));
      placed.buttons.push(Object.assign({ place: p }, o));
    } else if (o.kind === 'video') {
      const attrs = [...place(p), o.youtubeId ? ['youtubeId', o.youtubeId] : ['url', 'content/videos/' + o.file],
        ['autoPlay', tf(o.autoPlay)], ['autoRepeat', tf(o.autoRepeat)], ['showControl', tf(o.showControl)], ...actionAttrs(o.action)];
      out.videos.push(element('video', attrs, 1, message));
      placed.videos.push(Object.assign({ place: p }, o));
    } else if (o.kind === 'slideshow') {
      const attrs = [...place(p), ['transition', 'fade'], ['ctrlBarAlpha', '0.3'], ['time', String(Math.trunc(o.duration))],
        ['bgColor', o.bgColor ?? '']];
      const pics = o.pics.map((pic) => element('pic', [['url', 'content/images/' + pic.file], ['href', pic.href ?? '']], 2));
      out.slideshow.push(element('slideshow', attrs, 1, pics.length ? pics : null));
      placed.slideshows.push(Object.assign({ place: p }, o));
    }
  }
  return {
    files: {
      'hotlinks.xml': documentOf('hotlinks', out.hotlinks), 'buttons.xml': documentOf('buttons', out.buttons),
      'videos.xml': documentOf('videos', out.videos), 'slideshow.xml': documentOf('slideshows', out.slideshow),
    },
    placed,
  };
}

/* sounds.xml as the sounds step writes it. */
export function soundsFile({ enable = true, music = null, flip = true, pages = [] }) {
  const bg = music == null ? element('background', [['enable', tf(enable)]], 1)
    : element('background', [['enable', tf(enable)]], 1, [element('sound', [['url', 'content/audios/' + music]], 2)]);
  const flipping = element('flipping', flip ? [['enable', 'true'], ['url', 'content/audios/turn.mp3']] : [['enable', 'false']], 1);
  const click = element('click', [['enable', 'true'], ['url', 'content/audios/click.mp3']], 1);
  const list = pages.map((s) => element('sound', [['pageNumber', String(s.page)], ['repeat', tf(s.repeat)], ['controlBar', tf(s.controlBar)],
    ['url', 'content/audios/' + s.file]], 2));
  return documentOf('sounds', [bg, flipping, click, element('pages', [], 1, list.length ? list : null)]);
}

/* The bookinfo children of the logos and banners, as the settings step writes them. */
export function adElements({ intro, top, right }) {
  const out = [];
  const ad = (name, a) => element(name, [['slideShow', tf(a.slideShow)], ['position', a.position]], 1,
    a.pics.map((p) => element('pic', [['url', 'content/images/' + p.file], ['href', p.href], ['width', p.width != null ? String(p.width) : undefined],
      ['height', p.height != null ? String(p.height) : undefined], ['time', String(p.time)]], 2)));
  if (intro) out.push(element('mainAd', [['url', intro.url], ['href', intro.href], ['hideWhenOpened', tf(intro.hideWhenOpened)]], 1));
  if (top) out.push(ad('topAd', top));
  if (right) out.push(ad('rightAd', right));
  return out.map((l) => l.replace(/^ {4}/gm, '  ')).join('\n') + (out.length ? '\n' : '');
}
