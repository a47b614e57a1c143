/* A toolbar that fits the screen: on narrow screens the side bar's buttons join the
 * toolbar, and the controls that do not fit move into a "more" menu at its end, in the
 * order of `OVERFLOW` (the least needed first). The page field and the previous and next
 * buttons always stay. */
(function (root, factory) {
  const api = factory(root);
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (root.BW = root.BW || {}).toolbar = api;
})(typeof self !== 'undefined' ? self : this, function (root) {
  'use strict';
  const doc = root.document;

  const OVERFLOW = ['close', 'info', 'help', 'about', 'download', 'print', 'email', 'sound', 'highlight', 'notes', 'autoflip', 'forward', 'back',
    'fullscreen', 'issues', 'bookmarks', 'thumbs', 'toc', 'zoomOut', 'zoomIn', 'search', 'first', 'last'];
  // Controls that leave together: the row keeps its symmetry.
  const PAIRS = { first: 'last', last: 'first', back: 'forward', forward: 'back', zoomIn: 'zoomOut', zoomOut: 'zoomIn' };
  const KEEP = ['prev', 'next'];

  /* Below this width the side bar folds into the toolbar. */
  const NARROW = 640;

  /* The order in which controls leave the toolbar: names of `OVERFLOW` by its order,
   * names it does not know before them, the ones to keep never (pure). */
  function overflowOrder(names) {
    const rank = (n) => OVERFLOW.indexOf(n);
    return names.filter((n) => KEEP.indexOf(n) < 0).sort((a, b) => rank(a) - rank(b));
  }

  function install(app, iconSvg) {
    const el = (tag, cls, parent, text) => root.BW.render.el(tag, cls, parent, text);
    const bar = app.toolbar;
    const side = el('div', 'bw-group bw-side', bar);
    const more = el('button', 'bw-button bw-more', bar);
    more.type = 'button';
    more.setAttribute('aria-label', app.t('more'));
    more.dataset.tip = app.t('more');
    more.setAttribute('aria-expanded', 'false');
    more.setAttribute('aria-controls', 'bw-moremenu');
    more.appendChild(iconSvg('more'));
    more.hidden = true;
    const menu = el('nav', 'bw-moremenu', app.root);
    menu.id = 'bw-moremenu';
    menu.setAttribute('aria-label', app.t('more'));
    menu.hidden = true;
    // Every control's home and its place there, to bring it back in order.
    const homes = [];
    for (const group of [bar.querySelector('.bw-nav'), bar.querySelector('.bw-tools'), app.leftMenu]) {
      if (group) homes.push({ group, items: Array.prototype.slice.call(group.children) });
    }
    const sideItems = app.leftMenu && !app.leftMenu.hidden ? Array.prototype.slice.call(app.leftMenu.children) : [];
    const nameOf = (b) => Object.keys(app.buttons).find((k) => app.buttons[k] === b) || '';

    const open = (on) => {
      menu.hidden = !on;
      more.setAttribute('aria-expanded', String(on));
      if (on) { const first = menu.querySelector('button:not([disabled])'); if (first) first.focus(); }
    };
    more.addEventListener('click', () => open(menu.hidden));
    // A control chosen from the menu closes it first; focus goes back to the menu button,
    // so that a panel the control opens returns the focus there.
    menu.addEventListener('click', (e) => {
      if (!e.target.closest('button')) return;
      open(false);
      more.focus();
    }, true);
    menu.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') { e.stopPropagation(); open(false); more.focus(); }
    });
    doc.addEventListener('pointerdown', (e) => {
      if (!menu.hidden && !menu.contains(e.target) && !more.contains(e.target)) open(false);
    }, true);

    const overflowing = () => bar.scrollWidth > bar.clientWidth + 1;

    /* Puts every control back home, folds the side bar on narrow screens and moves what
     * does not fit into the menu. */
    function fit() {
      const barShown = root.getComputedStyle(bar).display !== 'none';
      const narrow = barShown && sideItems.length > 0 && (app.mobile || app.compact || root.innerWidth < NARROW);
      app.root.classList.toggle('bw-side-folded', narrow);
      for (const h of homes) for (const item of h.items) h.group.appendChild(item);
      if (narrow) for (const item of sideItems) side.appendChild(item);
      bar.appendChild(side);
      bar.appendChild(more);
      if (!barShown) { more.hidden = true; return; }
      more.hidden = false;
      const movable = [];
      for (const g of [bar.querySelector('.bw-nav'), bar.querySelector('.bw-tools'), side]) {
        for (const b of g.children) if (b.tagName === 'BUTTON') movable.push(b);
      }
      const byName = new Map(movable.map((b) => [nameOf(b), b]));
      const order = overflowOrder(Array.from(byName.keys()));
      const moved = [];
      for (const name of order) {
        if (!overflowing()) break;
        for (const n of [name, PAIRS[name]]) {
          const b = byName.get(n);
          if (b && b.isConnected && !menu.contains(b)) { moved.push(b); b.remove(); }
        }
      }
      // The menu lists its controls in the toolbar's order.
      moved.sort((a, b) => movable.indexOf(a) - movable.indexOf(b));
      for (const b of moved) menu.appendChild(b);
      more.hidden = moved.length === 0;
      if (more.hidden) open(false);
    }

    return { fit, menu, more };
  }

  return { install, overflowOrder, PAIRS, NARROW };
});
