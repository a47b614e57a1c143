// The browser tests' own harness (harness.mjs): what it counts as a problem of a page.
// A picture request the page drops itself is none; an error answer, a refused connection
// and a missing file are.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { work, browser, openPage, scenario, desktop, finish } from './harness.mjs';

// A server whose /held.jpg is answered only when the test lets it go, and whose other
// pictures are missing; it says when the held request has arrived.
let arrived;
const heldArrived = new Promise((resolve) => { arrived = resolve; });
const held = [];
const server = http.createServer((req, res) => {
  if (req.url.startsWith('/held.jpg')) { held.push(res); arrived(); return; }
  if (req.url === '/favicon.ico') { res.writeHead(204); res.end(); return; }
  if (req.url === '/' || req.url.startsWith('/index.html')) {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>t</title><img id="p" alt="page">');
    return;
  }
  res.writeHead(404);
  res.end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = 'http://127.0.0.1:' + server.address().port + '/';

// A port nothing listens on: a closed server's.
const closed = http.createServer();
await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
const refusedUrl = 'http://127.0.0.1:' + closed.address().port + '/page1.jpg';
await new Promise((resolve) => closed.close(resolve));

await scenario('a picture the page drops while it loads is no problem of the page', async () => {
  const ctx = await browser.newContext(desktop);
  const { page, problems } = await openPage(ctx, base + 'index.html');
  const dropped = page.waitForEvent('requestfailed');
  await page.evaluate(() => { document.getElementById('p').src = 'held.jpg'; });
  await heldArrived;
  // As the viewer does with the pictures of a page turned past: another picture takes its place.
  await page.evaluate(() => { document.getElementById('p').remove(); window.stop(); });
  assert.equal((await dropped).failure().errorText, 'net::ERR_ABORTED');
  assert.deepEqual(problems, []);
  await ctx.close();
});

await scenario('a picture answered 404, refused or missing on disk is a problem of the page', async () => {
  const dir = path.join(work, 'harness-file');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>t</title><img id="p" alt="page">');
  for (const [name, url, src, expected] of [
    ['an error status', base + 'index.html', 'missing.jpg', /^status 404: .*\/missing\.jpg$/],
    ['a refused connection', base + 'index.html', refusedUrl, /^failed: .*\/page1\.jpg \(net::ERR_CONNECTION_REFUSED\)$/],
    ['a missing file on disk', pathToFileURL(path.join(dir, 'index.html')).href, 'missing.jpg', /^failed: file:.*\/missing\.jpg \(net::ERR_FILE_NOT_FOUND\)$/],
  ]) {
    const ctx = await browser.newContext(desktop);
    const { page, problems } = await openPage(ctx, url);
    await page.evaluate((s) => { document.getElementById('p').src = s; }, src);
    // The browser's events reach the test in their own time: wait for the problem, ten seconds at most.
    for (const end = Date.now() + 10000; !problems.some((p) => expected.test(p)) && Date.now() < end;) await page.waitForTimeout(50);
    assert.ok(problems.some((p) => expected.test(p)), name + ': ' + JSON.stringify(problems));
    await ctx.close();
  }
});

for (const res of held) res.destroy();
server.close();
await finish();
