// Opens a published book in headless Chromium, from disk and over a loopback HTTP
// server: no console errors, page 1 shows, next turns to pages 2 and 3, the contents
// list the PDF's outline, search finds the PDF's text, and the web search page of page
// 3 opens the viewer at page 3. Exit 0 when all of it holds.
// Usage: node open_book.mjs <book folder> <a contents entry> <a word of page 2>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.resolve(here, '..', '..', 'viewer', 'package.json'));
const { chromium } = require('playwright-core');
const [bookArg, contentsEntry, word] = process.argv.slice(2);
const book = path.resolve(bookArg);

const server = http.createServer((req, res) => {
  const file = path.join(book, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (!file.startsWith(book + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404); res.end(); return;
  }
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.jpg': 'image/jpeg',
    '.png': 'image/png', '.gif': 'image/gif', '.mp3': 'audio/mpeg', '.xml': 'application/xml' };
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const httpBase = 'http://127.0.0.1:' + server.address().port + '/';

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--disable-sync'],
});
const viewIs = (page, want) => page.waitForFunction((w) => {
  const e = document.querySelector('#bw-viewer');
  return e && e.dataset.view === w && !document.querySelector('.bw-leaf');
}, want, { timeout: 20000 });

let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  for (const base of [pathToFileURL(book).href + '/', httpBase]) {
    const page = await context.newPage();
    const problems = [];
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    page.on('pageerror', (e) => problems.push('exception: ' + e.message));
    await page.goto(base + 'index.html');
    await page.waitForSelector('#bw-viewer[data-ready="true"]', { timeout: 20000 });
    await viewIs(page, '1');
    await page.click('button.bw-next');
    await viewIs(page, '2,3');
    await page.click('button.bw-toc');
    await page.click(`.bw-panel-toc button.bw-link:text-is(${JSON.stringify(contentsEntry)})`);
    await page.keyboard.press('Escape');
    await page.click('button.bw-search');
    await page.fill('.bw-searchinput', word);
    await page.press('.bw-searchinput', 'Enter');
    await page.waitForSelector('.bw-hit');
    assert.deepEqual(problems, [], base);
    await page.goto(base + 'WebSearch/page0003.html');
    await page.waitForSelector('#bw-viewer[data-ready="true"]', { timeout: 20000 });
    await viewIs(page, '2,3');
    assert.deepEqual(problems, [], base + 'WebSearch/page0003.html');
    await page.close();
  }
} catch (e) {
  console.log(String(e && e.stack || e));
  failed = true;
} finally {
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);
