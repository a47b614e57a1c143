/* The viewer's user texts. English is built in and is the fallback of every other
 * language; the book's data/languages/<code>.xml files carry the texts of each language. */
(function (root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).strings = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const ENGLISH = {
    first: 'First page', prev: 'Previous page', next: 'Next page', last: 'Last page',
    pageField: 'Page number', pageOf: 'of %1', pageFieldHint: 'Type a page number from %1 to %2',
    toc: 'Table of contents', thumbs: 'Thumbnails', bookmarks: 'Bookmarks',
    search: 'Search', searchField: 'Search text', searchGo: 'Find', noHits: 'No results', hits: '%1 results', hitsOne: '%1 result',
    zoomIn: 'Zoom in', zoomOut: 'Zoom out', fullscreen: 'Full screen', print: 'Print',
    autoflip: 'Auto flip', sound: 'Sound', back: 'Back', forward: 'Forward',
    issues: 'Issues', share: 'Share', email: 'Send by e-mail', sns: 'Share this book', copyLink: 'Link to this page',
    download: 'Download', downloadZip: 'Download ZIP', downloadExe: 'Download program', pdf: 'Download PDF',
    about: 'About', help: 'Help', info: 'Information', close: 'Close', settings: 'Settings',
    password: 'Password', passwordPrompt: 'This book is protected. Please enter the password.',
    passwordWrong: 'Wrong password.', open: 'Open',
    page: 'Page %1', pages: 'Pages %1 and %2', loading: 'Loading…',
    author: 'Author', company: 'Publisher', tel: 'Phone', address: 'Address', web: 'Web',
    single: 'One page', double: 'Two pages',
    player: 'Player', picture: 'Picture', video: 'Video', link: 'Link', banner: 'Advertisement',
    previousPicture: 'Previous picture', nextPicture: 'Next picture', introduction: 'Introduction',
    found: 'Found: %1', more: 'More', pdfPage: 'Page %1 as PDF (print)', pdfPages: 'Pages %1 and %2 as PDF (print)',
    notes: 'Notes', highlight: 'Highlight', notePage: 'Page', noteText: 'Note', addNote: 'Add note', noNotes: 'No notes yet.',
    noteOn: 'Note on page %1: %2', edit: 'Edit', delete: 'Delete', save: 'Save', cancel: 'Cancel', done: 'Done',
    highlightHelp: 'Drag over a page to mark it; click a mark to remove it.', clearHighlights: 'Clear all',
    zoomTipClick: 'Click to zoom', zoomTipDouble: 'Double-click to zoom', flipTip: 'Drag or click the corner to turn the page',
    removeHighlight: 'Remove this mark on page %1', pictureMissing: 'Page %1: picture missing', yellow: 'Yellow', green: 'Green', pink: 'Pink', blue: 'Blue', shareNoAddress: 'This book is opened from a file: publish it on a web site to share it.',
  };

  // Texts of the other languages of the settings' table; what a language lacks is English.
  const TRANSLATIONS = {
    eng: {},
    jpn: { first: '最初のページ', prev: '前のページ', next: '次のページ', last: '最後のページ', toc: '目次', thumbs: 'サムネイル', bookmarks: 'しおり', search: '検索', zoomIn: '拡大', zoomOut: '縮小', fullscreen: '全画面', print: '印刷', close: '閉じる', password: 'パスワード', open: '開く', passwordWrong: 'パスワードが違います。', page: '%1 ページ' , more: 'その他' },
    fra: { first: 'Première page', prev: 'Page précédente', next: 'Page suivante', last: 'Dernière page', toc: 'Table des matières', thumbs: 'Miniatures', bookmarks: 'Signets', search: 'Rechercher', zoomIn: 'Agrandir', zoomOut: 'Réduire', fullscreen: 'Plein écran', print: 'Imprimer', close: 'Fermer', password: 'Mot de passe', open: 'Ouvrir', passwordWrong: 'Mot de passe incorrect.', page: 'Page %1' , more: 'Plus' },
    deu: { first: 'Erste Seite', prev: 'Vorherige Seite', next: 'Nächste Seite', last: 'Letzte Seite', toc: 'Inhaltsverzeichnis', thumbs: 'Miniaturen', bookmarks: 'Lesezeichen', search: 'Suchen', zoomIn: 'Vergrößern', zoomOut: 'Verkleinern', fullscreen: 'Vollbild', print: 'Drucken', close: 'Schließen', password: 'Passwort', open: 'Öffnen', passwordWrong: 'Falsches Passwort.', page: 'Seite %1' , more: 'Mehr' },
    esn: { first: 'Primera página', prev: 'Página anterior', next: 'Página siguiente', last: 'Última página', toc: 'Índice', thumbs: 'Miniaturas', bookmarks: 'Marcadores', search: 'Buscar', zoomIn: 'Ampliar', zoomOut: 'Reducir', fullscreen: 'Pantalla completa', print: 'Imprimir', close: 'Cerrar', password: 'Contraseña', open: 'Abrir', passwordWrong: 'Contraseña incorrecta.', page: 'Página %1' , more: 'Más' },
    ptg: { first: 'Primeira página', prev: 'Página anterior', next: 'Próxima página', last: 'Última página', toc: 'Índice', thumbs: 'Miniaturas', bookmarks: 'Marcadores', search: 'Pesquisar', zoomIn: 'Ampliar', zoomOut: 'Reduzir', fullscreen: 'Ecrã inteiro', print: 'Imprimir', close: 'Fechar', password: 'Senha', open: 'Abrir', passwordWrong: 'Senha incorreta.', page: 'Página %1' , more: 'Mais' },
    chs: { first: '首页', prev: '上一页', next: '下一页', last: '末页', toc: '目录', thumbs: '缩略图', bookmarks: '书签', search: '搜索', zoomIn: '放大', zoomOut: '缩小', fullscreen: '全屏', print: '打印', close: '关闭', password: '密码', open: '打开', passwordWrong: '密码错误。', page: '第 %1 页' , more: '更多' },
    cht: { first: '首頁', prev: '上一頁', next: '下一頁', last: '末頁', toc: '目錄', thumbs: '縮圖', bookmarks: '書籤', search: '搜尋', zoomIn: '放大', zoomOut: '縮小', fullscreen: '全螢幕', print: '列印', close: '關閉', password: '密碼', open: '開啟', passwordWrong: '密碼錯誤。', page: '第 %1 頁' , more: '更多' },
    nld: { first: 'Eerste pagina', prev: 'Vorige pagina', next: 'Volgende pagina', last: 'Laatste pagina', toc: 'Inhoudsopgave', thumbs: 'Miniaturen', bookmarks: 'Bladwijzers', search: 'Zoeken', zoomIn: 'Inzoomen', zoomOut: 'Uitzoomen', fullscreen: 'Volledig scherm', print: 'Afdrukken', close: 'Sluiten', password: 'Wachtwoord', open: 'Openen', passwordWrong: 'Onjuist wachtwoord.', page: 'Pagina %1' , more: 'Meer' },
    rus: { first: 'Первая страница', prev: 'Предыдущая страница', next: 'Следующая страница', last: 'Последняя страница', toc: 'Содержание', thumbs: 'Миниатюры', bookmarks: 'Закладки', search: 'Поиск', zoomIn: 'Увеличить', zoomOut: 'Уменьшить', fullscreen: 'Во весь экран', print: 'Печать', close: 'Закрыть', password: 'Пароль', open: 'Открыть', passwordWrong: 'Неверный пароль.', page: 'Страница %1' , more: 'Ещё' },
    arb: { first: 'الصفحة الأولى', prev: 'الصفحة السابقة', next: 'الصفحة التالية', last: 'الصفحة الأخيرة', toc: 'المحتويات', thumbs: 'الصور المصغرة', bookmarks: 'الإشارات المرجعية', search: 'بحث', zoomIn: 'تكبير', zoomOut: 'تصغير', fullscreen: 'ملء الشاشة', print: 'طباعة', close: 'إغلاق', password: 'كلمة المرور', open: 'فتح', passwordWrong: 'كلمة المرور غير صحيحة.', page: 'صفحة %1' , more: 'المزيد' },
    kor: { first: '첫 페이지', prev: '이전 페이지', next: '다음 페이지', last: '마지막 페이지', toc: '목차', thumbs: '미리보기', bookmarks: '책갈피', search: '검색', zoomIn: '확대', zoomOut: '축소', fullscreen: '전체 화면', print: '인쇄', close: '닫기', password: '암호', open: '열기', passwordWrong: '암호가 틀렸습니다.', page: '%1 페이지' , more: '더 보기' },
    ita: { first: 'Prima pagina', prev: 'Pagina precedente', next: 'Pagina successiva', last: 'Ultima pagina', toc: 'Sommario', thumbs: 'Miniature', bookmarks: 'Segnalibri', search: 'Cerca', zoomIn: 'Ingrandisci', zoomOut: 'Riduci', fullscreen: 'Schermo intero', print: 'Stampa', close: 'Chiudi', password: 'Password', open: 'Apri', passwordWrong: 'Password errata.', page: 'Pagina %1' , more: 'Altro' },
    nor: { first: 'Første side', prev: 'Forrige side', next: 'Neste side', last: 'Siste side', toc: 'Innhold', thumbs: 'Miniatyrer', bookmarks: 'Bokmerker', search: 'Søk', zoomIn: 'Zoom inn', zoomOut: 'Zoom ut', fullscreen: 'Fullskjerm', print: 'Skriv ut', close: 'Lukk', password: 'Passord', open: 'Åpne', passwordWrong: 'Feil passord.', page: 'Side %1' , more: 'Mer' },
    heb: { first: 'עמוד ראשון', prev: 'העמוד הקודם', next: 'העמוד הבא', last: 'עמוד אחרון', toc: 'תוכן העניינים', thumbs: 'תמונות ממוזערות', bookmarks: 'סימניות', search: 'חיפוש', zoomIn: 'הגדלה', zoomOut: 'הקטנה', fullscreen: 'מסך מלא', print: 'הדפסה', close: 'סגירה', password: 'סיסמה', open: 'פתיחה', passwordWrong: 'סיסמה שגויה.', page: 'עמוד %1' , more: 'עוד' },
    sve: { first: 'Första sidan', prev: 'Föregående sida', next: 'Nästa sida', last: 'Sista sidan', toc: 'Innehåll', thumbs: 'Miniatyrer', bookmarks: 'Bokmärken', search: 'Sök', zoomIn: 'Zooma in', zoomOut: 'Zooma ut', fullscreen: 'Helskärm', print: 'Skriv ut', close: 'Stäng', password: 'Lösenord', open: 'Öppna', passwordWrong: 'Fel lösenord.', page: 'Sida %1' , more: 'Mer' },
    den: { first: 'Første side', prev: 'Forrige side', next: 'Næste side', last: 'Sidste side', toc: 'Indhold', thumbs: 'Miniaturer', bookmarks: 'Bogmærker', search: 'Søg', zoomIn: 'Zoom ind', zoomOut: 'Zoom ud', fullscreen: 'Fuld skærm', print: 'Udskriv', close: 'Luk', password: 'Adgangskode', open: 'Åbn', passwordWrong: 'Forkert adgangskode.', page: 'Side %1' , more: 'Mere' },
    hun: { first: 'Első oldal', prev: 'Előző oldal', next: 'Következő oldal', last: 'Utolsó oldal', toc: 'Tartalomjegyzék', thumbs: 'Miniatűrök', bookmarks: 'Könyvjelzők', search: 'Keresés', zoomIn: 'Nagyítás', zoomOut: 'Kicsinyítés', fullscreen: 'Teljes képernyő', print: 'Nyomtatás', close: 'Bezárás', password: 'Jelszó', open: 'Megnyitás', passwordWrong: 'Hibás jelszó.', page: '%1. oldal' , more: 'Több' },
    tur: { first: 'İlk sayfa', prev: 'Önceki sayfa', next: 'Sonraki sayfa', last: 'Son sayfa', toc: 'İçindekiler', thumbs: 'Küçük resimler', bookmarks: 'Yer imleri', search: 'Ara', zoomIn: 'Yakınlaştır', zoomOut: 'Uzaklaştır', fullscreen: 'Tam ekran', print: 'Yazdır', close: 'Kapat', password: 'Parola', open: 'Aç', passwordWrong: 'Yanlış parola.', page: 'Sayfa %1' , more: 'Daha fazla' },
  };

  /* A text lookup for one language: the book's texts, then English. %1, %2 take arguments.
   * t.counted(key, n, ...) is a text whose first argument is a count: for one, its singular
   * (key + 'One'), unless the book gives the plural in its own words but not the singular. */
  function translator(bookStrings) {
    const own = (key) => !!(bookStrings && bookStrings[key]);
    function t(key) {
      let s = own(key) ? bookStrings[key] : (ENGLISH[key] || key);
      for (let i = 1; i < arguments.length; i++) s = s.split('%' + i).join(String(arguments[i]));
      return s;
    }
    t.counted = function (key, n) {
      const one = key + 'One';
      const args = Array.prototype.slice.call(arguments, 1);
      const singular = Number(n) === 1 && (own(one) || (!own(key) && ENGLISH[one] != null));
      return t.apply(null, [singular ? one : key].concat(args));
    };
    return t;
  }

  return { ENGLISH, TRANSLATIONS, translator };
});
