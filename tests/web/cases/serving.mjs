// How the page is published: a static folder that any host serves, the
// isolating server of scripts/web, and what the page says where it cannot run.
import { existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

export const cases = [
  {
    name: 'from a static server that sends no isolation headers the page is isolated and answers',
    async run(t, assert) {
      const first = await get(t.url);
      assert(first.status === 200 && !first.headers['cross-origin-embedder-policy'], 'the server sends no isolation headers');
      await t.open();
      assert(await t.page.evaluate(() => self.crossOriginIsolated), 'the page is cross-origin isolated');
      const shown = await t.evaluate('(plus 1 2)');
      assert(/\n3\n0>>$/.test(shown), 'the transcript shows ' + JSON.stringify(shown));
    },
  },
  {
    name: 'opened as a file the page says what it needs and starts nothing',
    async run(t, assert) {
      await t.page.goto('file://' + path.join(t.dir, 'index.html'));
      await t.page.waitForSelector('#notice:not([hidden])', { timeout: 5000 });
      const notice = await t.page.$eval('#notice', (e) => e.textContent);
      assert(/web server/.test(notice) && /python3 -m http\.server/.test(notice), 'the notice reads ' + notice);
      assert(await t.page.$eval('#input-line', (e) => e.disabled), 'the input line is disabled');
    },
  },
  {
    name: 'without a way to isolate the page it says so and disables its controls',
    async run(t, assert) {
      await t.page.evaluateOnNewDocument(() => { Object.defineProperty(navigator, 'serviceWorker', { value: undefined }); });
      await t.page.goto(t.url);
      await t.page.waitForFunction(() => document.body.dataset.state === 'unavailable', { timeout: 10000 });
      const notice = await t.page.$eval('#notice', (e) => e.textContent);
      assert(/SharedArrayBuffer/.test(notice), 'the notice reads ' + notice);
      const live = await t.page.$$eval('button, input', (all) => all.filter((e) => !e.disabled).map((e) => e.id || e.textContent));
      assert(live.length === 0, 'still enabled: ' + live.join(', '));
      // A click on a disabled menu must not throw in the page (the runner checks).
      await t.page.click('#menu-file').catch(() => {});
    },
  },
  {
    name: 'the folder has a favicon and a gzip copy of each asset',
    async run(t, assert) {
      for (const name of ['velk.wasm', 'velk.js', 'velk.data', 'page.js', 'index.html']) {
        const gz = path.join(t.dir, name + '.gz');
        assert(existsSync(gz), name + '.gz is missing');
        assert(gunzipSync(readFileSync(gz)).equals(readFileSync(path.join(t.dir, name))), name + '.gz differs from ' + name);
      }
      const icon = await get(t.url + 'favicon.svg');
      assert(icon.status === 200 && /<svg/.test(icon.body.toString()), 'the favicon answers ' + icon.status);
      const page = readFileSync(path.join(t.dir, 'index.html'), 'utf8');
      assert(/rel="icon" href="favicon\.svg"/.test(page), 'the page names no favicon');
    },
  },
  {
    name: 'scripts/web-server.py sends the isolation headers and compresses what the browser accepts',
    async run(t, assert) {
      const { server, url } = await t.startServer('isolating');
      try {
        const plain = readFileSync(path.join(t.dir, 'velk.wasm'));
        const zipped = await get(url + 'velk.wasm', { 'Accept-Encoding': 'gzip, br' });
        assert(zipped.headers['content-encoding'] === 'gzip', 'velk.wasm came ' + (zipped.headers['content-encoding'] || 'uncompressed'));
        assert(gunzipSync(zipped.body).equals(plain), 'the compressed wasm differs from the file');
        assert(zipped.headers['cross-origin-embedder-policy'] === 'require-corp' &&
               zipped.headers['cross-origin-opener-policy'] === 'same-origin', 'the isolation headers are missing');
        const raw = await get(url + 'velk.wasm');
        assert(!raw.headers['content-encoding'] && raw.body.equals(plain), 'a client without gzip gets the file as it is');
        await t.page.goto(url);
        await t.waitForState('waiting');
        assert(/\n3\n0>>$/.test(await t.evaluate('(plus 1 2)')), 'the page works through the compressing server');
      } finally {
        server.kill();
      }
    },
  },
];
