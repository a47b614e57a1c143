/* Keeps the address in step with the page shown, so that reloading or sharing the
 * address opens the same page, also for a book opened from disk. The viewer calls
 * BWHistory.pageChanged after each turn and once the first page is shown, which also
 * puts right an address whose page was no page (?page=abc, ?page=6.5, ?page=0). */
(function (root) {
  'use strict';
  root.BWHistory = {
    pageChanged: function (page, mobile) {
      if (!root.history || !root.history.replaceState) return;
      const value = mobile ? page - 1 : page;
      const search = root.location.search.replace(/([?&])page=[^&#]*/, '$1page=' + value);
      const next = /[?&]page=/.test(search) ? search : (search ? search + '&' : '?') + 'page=' + value;
      if (next === root.location.search) return;
      try { root.history.replaceState(root.history.state, '', next + root.location.hash); } catch (e) { /* refused: the address stays */ }
    },
  };
})(this);
