// What is typed, pasted and pressed in the page: nothing lost or run
// together, busy feedback, interrupt keys, completion and help at the cursor.

// A paste event carrying `text`, as the browser sends for Ctrl+V.
function paste(t, text) {
  return t.page.$eval('#input-line', (input, v) => {
    input.focus();
    const data = new DataTransfer();
    data.setData('text/plain', v);
    input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Every line sent has been read and the prompt after the last is shown.
async function waitForPrompt(t) {
  await t.page.waitForFunction(() => document.body.dataset.state === 'waiting' && document.body.dataset.unread === '0' &&
    /0>>$/.test(document.getElementById('transcript').textContent), { timeout: 15000 });
}

export const cases = [
  {
    name: 'a pasted program of three lines is read, echoed and evaluated line by line',
    async run(t, assert) {
      await t.open();
      await paste(t, '(setq a 1)\n(setq b 2)\r\n(plus a b)\n');
      await waitForPrompt(t);
      const text = await t.transcript();
      assert(text.includes('0>>(setq a 1)\na\n0>>(setq b 2)\nb\n0>>(plus a b)\n3\n0>>'), 'the transcript reads ' + text);
      assert(/\n\( 1 2 \) \n0>>$/.test(await t.evaluate('(list a b)')), 'both values are kept');
      assert(await t.page.$eval('#input-warning', (e) => e.hidden), 'a warning shows for short lines');
    },
  },
  {
    name: 'a paste keeps its last line unfinished in the input line, joined to what was typed',
    async run(t, assert) {
      await t.open();
      await t.page.type('#input-line', '(list ');
      await paste(t, "'x)\n(quote ");
      await waitForPrompt(t);
      const shown = await t.transcript();
      assert(shown.includes("0>>(list 'x)\n( x ) \n"), 'the first line is not joined to the typed text: ' + shown.slice(-60));
      assert(await t.page.$eval('#input-line', (e) => e.value) === '(quote ', 'the rest stays to be finished');
    },
  },
  {
    name: 'a pasted line over 253 bytes is cut there, with one warning for the paste',
    async run(t, assert) {
      await t.open();
      const long = '(plus 1 2) ;' + 'a'.repeat(300);
      await paste(t, long + '\n' + long + '\n(plus 3 4)\n');
      await waitForPrompt(t);
      const warning = await t.page.$eval('#input-warning', (e) => (e.hidden ? '' : e.textContent));
      assert(/2 pasted lines were longer than 253 bytes/.test(warning), 'the warning reads ' + JSON.stringify(warning));
      const text = (await t.transcript()).replace(/\n/g, '');
      assert(text.includes('0>>' + long.slice(0, 253) + '30>>' + long.slice(0, 253) + '30>>(plus 3 4)70>>'),
             'the lines are not cut at 253 bytes: ' + text.slice(-700));
    },
  },
  {
    name: 'lines typed while a program runs are shown waiting until they are read',
    async run(t, assert) {
      await t.open();
      await t.enter('(loop () (setq x 1))');
      await t.waitForState('busy');
      assert(await t.page.evaluate(() => document.title) === 'VELK (running)', 'the title shows no busy mark');
      await t.enter('(plus 1 2)');
      await t.enter('(plus 3 4)');
      const waiting = await t.page.$eval('#typed-ahead', (e) => (e.hidden ? '' : e.textContent));
      assert(waiting === '(plus 1 2)\n(plus 3 4)', 'waiting shows ' + JSON.stringify(waiting));
      await t.page.click('#interrupt');
      await waitForPrompt(t);
      assert(/Error! Interrupted !\n0>>\(plus 1 2\)\n3\n0>>\(plus 3 4\)\n7\n0>>$/.test(await t.transcript()),
             'the waiting lines ran in order: ' + (await t.transcript()).slice(-80));
    },
  },
  {
    name: 'Escape and Ctrl-C with nothing selected interrupt a running program',
    async run(t, assert) {
      await t.open();
      for (const keys of [['Escape'], ['Control', 'c']]) {
        await t.enter('(loop () (setq x 1))');
        await t.waitForState('busy');
        for (const k of keys) await t.page.keyboard.down(k);
        for (const k of keys.reverse()) await t.page.keyboard.up(k);
        await t.waitForText(/Error! Interrupted !\n0>>$/);
        await t.waitForState('waiting');
      }
    },
  },
  {
    name: 'Exit stops a running loop at its next step and ends the session',
    async run(t, assert) {
      await t.open();
      await t.enter('(loop () (setq z 1))');
      await t.waitForState('busy');
      await t.menu('file', 'exit');
      await t.waitForState('ended');
      assert(!/Error!/.test(await t.transcript()), 'Exit reported an error');
    },
  },
  {
    name: 'an interrupt during a wait for the mouse reports on a line of its own',
    async run(t, assert) {
      await t.open();
      await t.evaluate('(gr_open 100 100 0)');
      for (const wait of ['(ms_btn)', '(prog () (print 1) (princ "half") (ms_left))']) {
        await t.enter(wait);
        await t.waitForState('busy');
        await new Promise((r) => setTimeout(r, 200));
        await t.page.click('#interrupt');
        await t.waitForText(/Error! Interrupted !\n0>>$/);
        const lines = (await t.transcript()).split('\n');
        const at = lines.lastIndexOf('Error! Interrupted !');
        assert(at > 0, wait + ': the report does not start a line: ' + lines.slice(-4).join(' | '));
      }
    },
  },
  {
    name: 'Tab completes a symbol, lists the choices, and leaves strings alone',
    async run(t, assert) {
      await t.open();
      const tab = async (typed) => {
        await t.page.$eval('#input-line', (e, v) => { e.value = v; e.focus(); e.setSelectionRange(v.length, v.length); }, typed);
        await t.page.keyboard.press('Tab');
        await new Promise((r) => setTimeout(r, 200));
        return t.page.$eval('#input-line', (e) => e.value);
      };
      assert(await tab('(gr_ope') === '(gr_open', 'one choice is completed');
      assert(await t.page.evaluate(() => document.activeElement.id) === 'input-line', 'Tab moved the focus');
      assert(await tab('(ms_') === '(ms_', 'several choices leave the common prefix');
      const listed = await t.page.$$eval('#completions button:not(.help)', (all) => all.map((b) => b.textContent));
      assert(['ms_btn', 'ms_left', 'ms_right'].every((n) => listed.includes(n)), 'the choices listed: ' + listed);
      await t.evaluate("(de 'my-own-fn '(lambda () 1))");
      assert(await tab('(my-own') === '(my-own-fn', 'a definition of the session is completed');
      assert(await tab('(print "gr_ope') === '(print "gr_ope', 'a word in a string was completed');
    },
  },
  {
    name: 'F1 shows the reference entry of the symbol at the cursor, and the help is searchable',
    async run(t, assert) {
      await t.open();
      await t.page.$eval('#input-line', (e) => { e.value = '(mapcar f l)'; e.focus(); e.setSelectionRange(3, 3); });
      await t.page.keyboard.press('F1');
      await t.page.waitForSelector('#help-dialog[open]');
      const first = await t.page.$eval('#help-text', (help) => {
        const box = help.getBoundingClientRect();
        return [...help.querySelectorAll('section:not([hidden])')]
          .find((s) => s.getBoundingClientRect().bottom > box.top + 1).dataset.title;
      });
      assert(first === 'mapcar', 'the entry in view is ' + first);
      assert(await t.page.$eval('#help-search', (e) => e.value) === 'mapcar', 'the search box holds the symbol');
      await t.page.$eval('#help-search', (e) => { e.value = 'gr_vsize'; e.dispatchEvent(new Event('input')); });
      const shown = await t.page.$$eval('#help-text section:not([hidden])', (all) => all.map((s) => s.dataset.title));
      assert(shown.includes('gr_vsize') && !shown.includes('mapcar'), 'the search kept ' + shown.slice(0, 8));
      await t.page.$eval('#help-search', (e) => { e.value = 'zzqqxx'; e.dispatchEvent(new Event('input')); });
      const none = await t.page.$eval('#help-text', (e) => [e.querySelectorAll('section:not([hidden])').length,
                                                             e.querySelector('.no-match').textContent]);
      assert(none[0] === 0 && /Nothing in the reference matches "zzqqxx"/.test(none[1]), 'a search without a match shows ' + none);
    },
  },
  {
    name: 'the PNG download writes the whole surface, named by the window number',
    async run(t, assert) {
      await t.open();
      await t.evaluate('(setq w (gr_open 300 200 0))');
      await t.evaluate('(gr_vsize w 600 400)');
      await t.page.click('.gwin-save');
      await t.page.waitForFunction(() => document.body.dataset.picture, { timeout: 5000 });
      const picture = await t.page.evaluate(() => document.body.dataset.picture);
      assert(picture === '001-window0.png 600x400', 'the download is ' + picture);
    },
  },
];
