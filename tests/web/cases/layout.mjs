// The page on a phone's screen, and the Clear button.
export const cases = [
  {
    name: 'on a 390-pixel screen nothing scrolls sideways and the input line and key row show',
    async run(t, assert) {
      await t.page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
      await t.open();
      await t.evaluate('(gr_open 300 200 0)');
      await t.page.click('#cmd-editor');
      const geometry = await t.page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        return {
          scrollWidth: document.documentElement.scrollWidth,
          input: box('input-line'),
          keys: box('key-row'),
          transcript: box('transcript'),
          editor: box('editor-pane'),
          gwin: document.querySelector('.gwin').getBoundingClientRect().toJSON(),
          viewport: document.querySelector('meta[name=viewport]').content,
        };
      });
      assert(/width=device-width/.test(geometry.viewport), 'no viewport setting');
      assert(geometry.scrollWidth <= 390, 'the page is ' + geometry.scrollWidth + ' pixels wide');
      const inside = (r) => r.left >= 0 && r.right <= 390 && r.width > 0 && r.height > 0;
      assert(inside(geometry.input) && geometry.input.bottom <= 844, 'the input line is out of view: ' + JSON.stringify(geometry.input));
      assert(inside(geometry.keys), 'the key row does not show');
      assert(geometry.editor.top >= geometry.keys.bottom && geometry.gwin.top >= geometry.editor.bottom,
             'the text window, the editor and the graphic window are not stacked');
      await t.page.screenshot({ path: '/tmp/velk-web-phone.png' });
      // The key row types what a phone's keyboard hides, and Enter enters.
      await t.page.$eval('#input-line', (e) => { e.value = 'plus 1 2'; e.setSelectionRange(0, 0); });
      await t.page.click('#key-row [data-insert="("]');
      await t.page.$eval('#input-line', (e) => e.setSelectionRange(e.value.length, e.value.length));
      await t.page.click('#key-row [data-insert=")"]');
      const before = (await t.transcript()).length;
      await t.page.click('#key-row .enter');
      await t.page.waitForFunction((n) => document.getElementById('transcript').textContent.slice(n).includes('\n3\n'),
                                   { timeout: 5000 }, before);
    },
  },
  {
    name: 'Clear empties the text window but for the prompt, and the session goes on',
    async run(t, assert) {
      await t.open();
      await t.evaluate('(plus 1 2)');
      await t.page.click('#cmd-clear');
      assert(await t.transcript() === '0>>', 'the text window holds ' + JSON.stringify(await t.transcript()));
      const shown = await t.evaluate('(times 2 3)');
      assert(await t.transcript() === '0>>(times 2 3)\n6\n0>>', 'after Clear: ' + JSON.stringify(await t.transcript()) + shown);
    },
  },
];
