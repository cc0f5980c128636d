// Runs the page's tests in Debian's chromium, headless, through
// puppeteer-core (which never downloads a browser of its own).
//   node run.mjs PAGE_DIR [NAME_FILTER]
// PAGE_DIR is served as a static host would (python3 -m http.server, no
// special headers): the page makes itself cross-origin isolated.
// Each file in cases/ exports `cases`: [{ name, run(t) }], where t holds the
// page helpers below. A case gets a fresh browser context, so the files one
// case keeps in IndexedDB are not seen by the next.
import { spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const pageDir = path.resolve(process.argv[2] || path.join(root, 'build-web/page'));
const filter = process.argv[3] || '';
const CHROMIUM = process.env.VELK_CHROMIUM || '/usr/bin/chromium';
const TIMEOUT_MS = 15000;

// `kind` 'static' is python3 -m http.server; 'isolating' is
// scripts/web-server.py, which sends the isolation headers and compresses.
function startServer(kind = 'static') {
  const command = kind === 'static'
    ? ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', pageDir]
    : [path.join(root, 'scripts/web-server.py'), pageDir, '0'];
  return new Promise((resolve, reject) => {
    const server = spawn('python3', command, { stdio: ['ignore', 'pipe', 'ignore'] });
    server.stdout.on('data', (chunk) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(chunk.toString()) ||
                /Serving HTTP on 127\.0\.0\.1 port (\d+)/.exec(chunk.toString());
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
    });
    server.on('exit', (code) => reject(new Error('the server stopped with status ' + code)));
  });
}

// What a case works with: the page, and waits on what it shows.
function helpers(page, url) {
  const t = {
    page,
    url,
    dir: pageDir,
    startServer,
    // The same helpers for another page (a second tab).
    onPage: (other) => helpers(other, url),
    async open() {
      await page.goto(url);
      await t.waitForState('waiting');
    },
    // As the page itself reloads (CDP's reload skips what the page's
    // service worker adds to the response).
    async reload() {
      await Promise.all([page.waitForNavigation(), page.evaluate(() => location.reload())]);
      await t.waitForState('waiting');
    },
    async waitForState(state) {
      try {
        await page.waitForFunction((s) => document.body.dataset.state === s, { timeout: TIMEOUT_MS }, state);
      } catch (e) {
        const now = await page.evaluate(() => document.body.dataset.state + ': ' + document.getElementById('status').textContent)
          .catch(() => 'unknown');
        throw new Error('the page never came to the state ' + state + '; it is ' + now);
      }
    },
    transcript() { return page.$eval('#transcript', (e) => e.textContent); },
    // Waits until the transcript holds `text` (a string or a RegExp source).
    async waitForText(text) {
      const source = text instanceof RegExp ? text.source : text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      try {
        await page.waitForFunction((s) => new RegExp(s).test(document.getElementById('transcript').textContent),
                                   { timeout: TIMEOUT_MS }, source);
      } catch (e) {
        throw new Error('the transcript never showed ' + text + '; it reads:\n' + await t.transcript());
      }
    },
    // Types a line into the input line and presses Enter.
    async enter(line) {
      // Keys go to the tab in front.
      await page.bringToFront();
      await page.focus('#input-line');
      await page.$eval('#input-line', (e, v) => { e.value = v; }, line);
      await page.keyboard.press('Enter');
    },
    // Enters a line and waits for the next prompt after it.
    async evaluate(line) {
      const before = (await t.transcript()).length;
      await t.enter(line);
      await page.waitForFunction((n) => {
        const text = document.getElementById('transcript').textContent;
        return text.length > n && document.body.dataset.state === 'waiting' && /\d>>$/.test(text);
      }, { timeout: TIMEOUT_MS }, before);
      return (await t.transcript()).slice(before);
    },
    async menu(title, command) {
      await page.click('#menu-' + title);
      await page.click('#cmd-' + command);
    },
  };
  return t;
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

function launch() {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: 'new',
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// One case in a fresh browser context: null when it passed, else why not.
async function runCase(browser, c, url) {
  let context;
  try {
    context = await browser.createIncognitoBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await c.run(helpers(page, url), assert);
    assert(errors.length === 0, 'the page threw: ' + errors.join('; '));
    return null;
  } catch (e) {
    return String(e.message);
  } finally {
    if (context && browser.isConnected()) await context.close().catch(() => {});
  }
}

async function main() {
  const { server, url } = await startServer();
  let browser = await launch();
  let failures = 0;
  let count = 0;
  try {
    for (const file of readdirSync(path.join(here, 'cases')).filter((f) => f.endsWith('.mjs')).sort()) {
      const { cases } = await import(path.join(here, 'cases', file));
      for (const c of cases) {
        const name = file.replace(/\.mjs$/, '') + ': ' + c.name;
        if (filter && !name.includes(filter)) continue;
        count++;
        // Chromium on a loaded machine now and then ends by itself: it is
        // started again and the case it was running runs once more. A case
        // that fails with the browser still there is a failure at once.
        let failure = null;
        for (let attempt = 0; attempt < 2; attempt++) {
          if (!browser.isConnected()) browser = await launch();
          failure = await runCase(browser, c, url);
          if (failure === null || browser.isConnected()) break;
          console.log('     (the browser ended during "' + name + '"; it is started again for one more run)');
        }
        if (failure === null) {
          console.log('ok   ' + name);
        } else {
          failures++;
          console.log('FAIL ' + name + '\n     ' + failure.replace(/\n/g, '\n     '));
        }
      }
    }
  } finally {
    if (browser.isConnected()) await browser.close();
    server.kill();
  }
  console.log(`${count - failures} of ${count} browser cases passed`);
  process.exit(failures || count === 0 ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
