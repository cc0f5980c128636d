// Times bench/ programs in the page (headless chromium) and the page's
// time to interactive.  node bench.mjs PAGE_DIR [RUNS]
// Each program's definitions are typed in, then its last line (the call)
// is timed from Enter to the next prompt, in a fresh page each run.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const pageDir = path.resolve(process.argv[2] || path.join(root, 'build-web/page'));
const runs = Number(process.argv[3] || 5);
const PROGRAMS = ['fib', 'tak', 'list'];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = spawn('python3', [path.join(root, 'scripts/web-server.py'), pageDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => server.stdout.on('data', (c) => {
  const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(c.toString());
  if (m) resolve(m[0]);
}));
const browser = await puppeteer.launch({ executablePath: process.env.VELK_CHROMIUM || '/usr/bin/chromium',
                                         headless: 'new', args: ['--no-sandbox', '--disable-gpu'] });
const waiting = (page) => page.waitForFunction(() => document.body.dataset.state === 'waiting', { timeout: 120000 });

async function enter(page, line) {
  await page.$eval('#input-line', (e, v) => { e.value = v; }, line);
  await page.focus('#input-line');
  await page.keyboard.press('Enter');
  await new Promise((r) => setTimeout(r, 50));
  await waiting(page);
}

try {
  const interactive = [];
  const results = {};
  for (let r = 0; r < runs; r++) {
    const context = await browser.createIncognitoBrowserContext();
    const page = await context.newPage();
    await page.goto(url);
    await waiting(page);
    interactive.push(await page.evaluate(() => window.velkTimes.interactive));
    for (const name of PROGRAMS) {
      const lines = readFileSync(path.join(root, 'bench', name + '.vk'), 'utf8').split('\n')
        .filter((l) => l.trim() && !l.startsWith(';'));
      for (const line of lines.slice(0, -1)) await enter(page, line);
      const ms = await page.evaluate(async (line) => {
        const input = document.getElementById('input-line');
        input.value = line;
        const start = performance.now();
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
        await new Promise((resolve) => {
          const seen = { busy: false };
          const check = () => {
            const s = document.body.dataset.state;
            if (s !== 'waiting') seen.busy = true;
            if (seen.busy && s === 'waiting') resolve(); else setTimeout(check, 1);
          };
          check();
        });
        return performance.now() - start;
      }, lines[lines.length - 1]);
      (results[name] ||= []).push(ms);
    }
    await context.close();
  }
  console.log(`time to interactive: median ${median(interactive).toFixed(0)} ms (${interactive.map((x) => x.toFixed(0)).join(' ')})`);
  for (const name of PROGRAMS) {
    console.log(`${name}: median ${median(results[name]).toFixed(0)} ms (${results[name].map((x) => x.toFixed(0)).join(' ')})`);
  }
} finally {
  await browser.close();
  server.kill();
}
