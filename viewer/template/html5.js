/* The mobile page: one page at a time on narrow screens, medium pictures until zoomed.
 * Its address counts pages from 0: html5.html?page=0 is the first page. */
BW.startMobile();
