// What the browser tests of the viewer share: headless Chromium (Debian's chromium,
// driven by playwright-core), a small file server, a page that records its problems,
// waits on the viewer's own state, screenshots, axe-core and the list of scenarios.
//   node <test>.mjs --template <built template folder> [--artifacts <folder>] [--only <part of a scenario name>]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const require = createRequire(path.resolve(here, '..', '..', 'viewer', 'package.json'));
let chromium;
try { ({ chromium } = require('playwright-core')); }
catch (e) { console.error('playwright-core is missing from viewer/node_modules: run scripts/bootstrap'); process.exit(1); }

export const args = process.argv.slice(2);
export const arg = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
export const templateDir = path.resolve(arg('--template', path.resolve(here, '..', '..', 'viewer', 'dist', 'template')));
export const artifacts = path.resolve(arg('--artifacts', path.join(os.tmpdir(), 'bw-viewer-artifacts')));
fs.mkdirSync(artifacts, { recursive: true });
if (!fs.existsSync(path.join(templateDir, 'AC_OETags.js'))) { console.error('no built template at ' + templateDir); process.exit(1); }

export const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-viewer-test-'));
export const notFound = [];
const MIME = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.jpg': 'image/jpeg', '.png': 'image/png', '.gif': 'image/gif', '.mp3': 'audio/mpeg', '.xml': 'application/xml', '.swf': 'application/octet-stream',
  '.mp4': 'video/mp4' };

const servers = [];
export function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) { notFound.push(url.pathname); res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  servers.push(server);
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});

/* What a request that did not complete says of the page: nothing when the page dropped it
   itself (a picture of a page turned past, a load replaced by another), else the failure.
   A request answered with an error status, refused, or for a file that is not there is one. */
export function requestProblem(request) {
  const reason = (request.failure() || {}).errorText || '';
  return reason === 'net::ERR_ABORTED' ? '' : 'failed: ' + request.url() + (reason ? ' (' + reason + ')' : '');
}
export const responseProblem = (response) => (response.status() >= 400 ? 'status ' + response.status() + ': ' + response.url() : '');

/* A page that records console errors, uncaught exceptions, failed requests and error answers. */
export async function openPage(context, url, before) {
  const page = await context.newPage();
  const problems = [];
  const pictures = [];
  const note = (p) => { if (p) problems.push(p); };
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('exception: ' + e.message));
  page.on('requestfailed', (r) => note(requestProblem(r)));
  page.on('response', (r) => note(responseProblem(r)));
  page.on('request', (r) => { if (/\/content\/(pages|thumbs|medium)\//.test(r.url())) pictures.push(r.url()); });
  if (before) await before(page);
  await page.goto(url);
  return { page, problems, pictures };
}

export const viewer = '#bw-viewer';
export const viewIs = (page, v) => page.waitForFunction(([sel, want]) => {
  const e = document.querySelector(sel);
  return e && e.dataset.view === want && !document.querySelector('.bw-leaf');
}, [viewer, v], { timeout: 10000 });
export const ready = (page) => page.waitForSelector(viewer + '[data-ready="true"]', { timeout: 10000 });
// Every picture the page holds has finished loading (or failed, which the problems list reports).
export const picturesSettled = (page) => page.waitForFunction(() =>
  Array.prototype.every.call(document.images, (i) => !i.getAttribute('src') || i.complete), null, { timeout: 10000 });
export const shot = (page, name) => page.screenshot({ path: path.join(artifacts, name + '.png') });

export const desktop = { viewport: { width: 1280, height: 800 } };

const results = [];
// --only <text>: run just the scenarios whose name holds the text.
const only = arg('--only', '');
export async function scenario(name, fn) {
  if (only && !name.includes(only)) return;
  const t0 = Date.now();
  try { await fn(); results.push([name, 'ok', Date.now() - t0]); }
  catch (e) { results.push([name, 'FAILED', Date.now() - t0]); console.error('FAILED ' + name + ':\n', e); }
}

const axeScript = require.resolve('axe-core/axe.min.js');
/* The serious and critical findings of axe-core on the page as it stands. */
export async function axeFindings(page, label) {
  if (!await page.evaluate(() => !!window.axe)) await page.addScriptTag({ path: axeScript });
  const r = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => label + ': ' + v.id + ' at ' + v.nodes.map((n) => n.target.join(' ')).join(', '));
}

/* Closes everything, lists the scenarios with their times and exits with their verdict. */
export async function finish() {
  if (notFound.length) console.log('not found:', notFound);
  for (const s of servers) if (s.listening) s.close();
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
  for (const [n, r, ms] of results) console.log(r.padEnd(7) + String(ms).padStart(6) + ' ms  ' + n);
  const failed = results.filter((r) => r[1] !== 'ok').length;
  console.log((results.length - failed) + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}
