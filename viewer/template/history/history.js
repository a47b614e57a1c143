/* Keeps the address in step with the page shown, so that reloading or sharing the
 * address opens the same page. The viewer calls BWHistory.pageChanged after each turn.
 * Pages opened from disk keep their address: browsers refuse to rewrite file addresses. */
(function (root) {
  'use strict';
  root.BWHistory = {
    pageChanged: function (page, mobile) {
      if (!/^https?:$/.test(root.location.protocol) || !root.history || !root.history.replaceState) return;
      const value = mobile ? page - 1 : page;
      const search = root.location.search.replace(/([?&])page=-?\d+/, '$1page=' + value);
      const next = /[?&]page=/.test(search) ? search : (search ? search + '&' : '?') + 'page=' + value;
      try { root.history.replaceState(root.history.state, '', next + root.location.hash); } catch (e) { /* ignored */ }
    },
  };
})(this);
