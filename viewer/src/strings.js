/* The viewer's user texts. English is built in and is the fallback of every other
 * language; the book's data/languages/<code>.xml files carry the texts of each language
 * (written by the build from translations.js). */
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

  return { ENGLISH, translator };
});
