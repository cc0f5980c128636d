// The graphic windows: the page shows the pixels the desktop's surface
// holds for the same program (exact for the shapes, within a measured
// margin for text, whose fonts are the browser's), and the mouse reaches
// the program while it waits for a click.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const DESKTOP = process.env.VELK_PROGRAM || path.join(root, 'build/velk');

function fixture(name) {
  return readFileSync(path.join(here, '../fixtures', name), 'utf8').split('\n').filter((l) => l.trim());
}

// The PNG the desktop saves for the program's window 0, headless.
function desktopPicture(lines) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'velk-web-'));
  try {
    const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen' };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    execFileSync(DESKTOP, ['--console', '--save-graphics', dir],
                 { input: lines.join('\n') + '\n(bye)\n', env, cwd: root });
    const saved = readdirSync(dir).filter((f) => f.endsWith('-window0.png')).sort();
    if (!saved.length) throw new Error('the desktop saved no picture');
    return readFileSync(path.join(dir, saved[0])).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Window 0's canvas and the desktop's PNG, as RGBA arrays of the page.
async function pictures(t, lines) {
  for (const line of lines) await t.evaluate(line);
  const png = desktopPicture(lines);
  return t.page.evaluate(async (png) => {
    const { graphicCanvases } = await import('./graphics.js');
    const canvas = graphicCanvases()[0];
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + png)).blob());
    const c = new OffscreenCanvas(image.width, image.height).getContext('2d');
    c.drawImage(image, 0, 0);
    const saved = c.getImageData(0, 0, image.width, image.height);
    return { width: canvas.width, height: canvas.height, savedWidth: image.width, savedHeight: image.height,
             shown: Array.from(shown.data), saved: Array.from(saved.data) };
  }, png);
}

function differences(p) {
  let count = 0, inkShown = 0, inkSaved = 0, first = null;
  for (let i = 0; i < p.shown.length; i += 4) {
    const white = (a, k) => a[k] === 255 && a[k + 1] === 255 && a[k + 2] === 255;
    if (!white(p.shown, i)) inkShown++;
    if (!white(p.saved, i)) inkSaved++;
    if (p.shown[i] !== p.saved[i] || p.shown[i + 1] !== p.saved[i + 1] || p.shown[i + 2] !== p.saved[i + 2]) {
      count++;
      if (!first) first = [(i / 4) % p.width, Math.floor(i / 4 / p.width)];
    }
  }
  return { count, inkShown, inkSaved, first };
}

// The windows open right of the text window: the page is made wide enough
// to show them whole.
async function open(t) {
  await t.page.setViewport({ width: 1400, height: 900 });
  await t.open();
}

// The top left corner of every graphic window's canvas, oldest first.
async function canvasCorners(t) {
  return t.page.$$eval('.gwin-canvas', (cs) => cs.map((c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top };
  }));
}
async function canvasBox(t) {
  return (await canvasCorners(t))[0];
}

export const cases = [
  {
    name: 'lines, boxes, ellipses, arcs and points show the pixels the desktop saves',
    async run(t, assert) {
      await open(t);
      const p = await pictures(t, fixture('shapes.vk'));
      assert(p.width === p.savedWidth && p.height === p.savedHeight,
             `the canvas is ${p.width}x${p.height}, the picture ${p.savedWidth}x${p.savedHeight}`);
      const d = differences(p);
      console.log(`     shapes: ${d.inkSaved} pixels of ink, ${d.count} differ`);
      assert(d.inkSaved > 1000, 'the desktop drew too little: ' + d.inkSaved);
      assert(d.count === 0, `${d.count} pixels differ, the first at ${d.first}`);
    },
  },
  {
    name: 'the shapes and bounce examples draw in the page what they draw on the desktop',
    async run(t, assert) {
      for (const [example, form] of [['shapes', '(demo)'], ['bounce', '(bounce 40)']]) {
        await open(t);
        const p = await pictures(t, [`(load "examples/${example}.vk")`, form]);
        const d = differences(p);
        console.log(`     examples/${example}.vk: ${d.inkSaved} pixels of ink, ${d.count} differ`);
        assert(d.inkSaved > 1000 && d.count === 0, `${example}: ${d.count} pixels differ, the first at ${d.first}`);
      }
    },
  },
  {
    name: 'text is drawn where the desktop draws it, its pixels within a measured margin',
    async run(t, assert) {
      await open(t);
      const p = await pictures(t, fixture('text.vk'));
      const d = differences(p);
      const share = d.count / Math.max(d.inkSaved, 1);
      console.log(`     text: ${d.inkSaved} pixels of ink on the desktop, ${d.inkShown} in the page, ` +
                  `${d.count} differ (${(100 * share).toFixed(1)} % of the desktop's ink)`);
      assert(Math.abs(d.inkShown - d.inkSaved) < d.inkSaved / 5, 'the amounts of ink are far apart');
      assert(share < 0.4, 'the text differs too much');
    },
  },
  {
    name: 'ms_left answers where the left button went down, the page working meanwhile',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(setq w (gr_open 200 150 0))');
      await t.enter('(ms_left)');
      await t.waitForState('busy');
      const at = await canvasBox(t);
      // A right click is not the left one; the page keeps answering.
      await t.page.mouse.click(at.x + 70, at.y + 80, { button: 'right' });
      await t.page.click('#menu-help');
      await t.page.mouse.move(at.x + 10, at.y + 10);
      await t.page.mouse.down();
      await t.page.mouse.move(at.x + 50, at.y + 50, { steps: 4 });
      await t.page.mouse.up();
      await t.waitForText('(ms_left)\n( 0 ( 10 . 10 ) ) \n0>>');
    },
  },
  {
    name: 'ms_right takes the right button; a click in another window makes that one current',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(gr_open 100 100 0)');
      await t.evaluate('(gr_open 100 100 0)');
      await t.enter('(ms_right)');
      await t.waitForState('busy');
      const boxes = await canvasCorners(t);
      await t.page.mouse.click(boxes[0].x + 5, boxes[0].y + 5);
      // Window 1 lies 30 pixels down and right of window 0, which the left
      // click raised: this point is clear of it.
      await t.page.mouse.click(boxes[1].x + 85, boxes[1].y + 90, { button: 'right' });
      await t.waitForText('(ms_right)\n( 1 ( 85 . 90 ) ) \n0>>');
    },
  },
  {
    name: 'drawing into a window while a program runs does not make it the current one',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(gr_open 100 100 0)');
      await t.evaluate('(gr_open 100 100 0)');
      const boxes = await canvasCorners(t);
      // The click is kept until a mouse built-in takes it: ms_left takes it
      // here, before the drawing, so that only the drawing could change
      // the current window.
      await t.enter('(ms_left)');
      await t.page.mouse.click(boxes[1].x + 85, boxes[1].y + 90);
      await t.waitForText('(ms_left)\n( 1 ( 85 . 90 ) ) \n0>>');
      // Long enough for its drawings to be shown while it runs.
      await t.evaluate('(loop (n) (setq n (add1 (if n n 0))) (gr_pset 0 (remainder n 100) 5 255) ' +
                       '(if (eq n 100000) (return n)))');
      // A typed line is an event too: it ends the wait of ms_btn.
      await t.enter('(ms_btn)');
      await t.waitForState('busy');
      await t.enter("'x");
      await t.waitForText('(ms_btn)\n( 1 ( 0 . 0 ) ( 85 . 90 ) ) \n0>>');
    },
  },
  {
    name: 'a click made while a program computes is the one ms_left answers after it',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(gr_open 100 100 0)');
      const boxes = await canvasCorners(t);
      await t.enter('(prog (n) (setq n 30000000) top (setq n (sub1 n)) (if (lessp 0 n) (go top)) (return (ms_left)))');
      await t.waitForState('busy');
      await t.page.mouse.click(boxes[0].x + 20, boxes[0].y + 30);
      await t.waitForText('( 0 ( 20 . 30 ) ) \n0>>');
    },
  },
  {
    name: 'a loop polling ms_btn sees a press released at once',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(gr_open 100 100 0)');
      const boxes = await canvasCorners(t);
      await t.enter('(prog (s) top (setq s (ms_btn)) (if (equal (car (second s)) 1) (return (third s))) (go top))');
      await t.waitForState('busy');
      await t.page.mouse.click(boxes[0].x + 40, boxes[0].y + 50);
      await t.waitForText('( 40 . 50 ) \n0>>');
    },
  },
  {
    name: 'the close box closes the window and frees its number',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(gr_open 100 100 0)');
      await t.page.click('.gwin-close');
      assert(/\nnil\n/.test(await t.evaluate('(gr_close 0)')), 'window 0 is still open');
      assert(await t.page.$$eval('.gwin', (f) => f.length) === 0, 'the frame is still on the page');
      assert(/\n0\n/.test(await t.evaluate('(gr_open 100 100 0)')), 'number 0 is not free again');
    },
  },
  {
    name: 'the interrupt button ends a wait for a click',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(gr_open 100 100 0)');
      await t.enter('(ms_left)');
      await t.waitForState('busy');
      await t.page.click('#interrupt');
      await t.waitForText(/Error! Interrupted !\n0>>$/);
    },
  },
  {
    name: 'the scroll bars move the view over a larger surface',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(setq w (gr_open 200 150 7))');
      await t.evaluate('(gr_vsize w 400 600)');
      await t.evaluate('(gr_pset w 5 20 255)');
      await t.page.click('.gwin-vbar .gwin-arrow:last-child');
      // The drawing area is 134 high: a line down is 13 pixels.
      const xy = await t.evaluate('(gr_xy w)');
      assert(xy.includes('( 0 . 13 )'), 'the view did not move down a line: ' + xy);
      const red = await t.page.evaluate(async () => {
        const { graphicCanvases } = await import('./graphics.js');
        return Array.from(graphicCanvases()[0].getContext('2d').getImageData(5, 7, 1, 1).data);
      });
      assert(red[0] === 255 && red[1] === 0 && red[2] === 0, 'the point is not shown scrolled: ' + red);
    },
  },
  {
    name: 'dragging the thumb and the grip scrolls and resizes by the rules',
    async run(t, assert) {
      await open(t);
      await t.evaluate('(setq w (gr_open 200 150 7))');
      await t.evaluate('(gr_vsize w 400 600)');
      const centre = (selector) => t.page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      });
      const drag = async ([x, y], dx, dy) => {
        await t.page.mouse.move(x, y);
        await t.page.mouse.down();
        await t.page.mouse.move(x + dx, y + dy, { steps: 5 });
        await t.page.mouse.up();
      };
      // To the end: (600 - 134) x 100 / 100.
      await drag(await centre('.gwin-vbar .gwin-thumb'), 0, 400);
      let xy = await t.evaluate('(gr_xy w)');
      assert(xy.includes('( 0 . 466 )'), 'the thumb dragged to the end gives ' + xy);
      // 150 pixels taller: the view of 284 pulls the offset back to 316.
      await drag(await centre('.gwin-grip'), 0, 150);
      xy = await t.evaluate('(gr_xy w)');
      assert(xy.includes('( 0 . 316 )'), 'after the resize ' + xy);
    },
  },
];
