// The editor pane: highlighting, matching parentheses, Run, Save, Share
// links and the examples menu.

// Puts `text` into the editor (shown) and the cursor at `at`.
async function setBuffer(t, text, at = 0) {
  if (await t.page.$eval('#editor-pane', (e) => e.hidden)) await t.page.click('#cmd-editor');
  await t.page.$eval('#editor-text', (e, [v, a]) => {
    e.value = v;
    e.focus();
    e.setSelectionRange(a, a);
    e.dispatchEvent(new Event('input'));
  }, [text, at]);
}

export const cases = [
  {
    name: 'the highlighting tells comments, strings, numbers, quotes and built-ins apart',
    async run(t, assert) {
      await t.open();
      const source = "(de 'f '(lambda (x) (plus x 1.5 \"a ; b\"))) ; note";
      await setBuffer(t, source);
      const spans = await t.page.$$eval('#editor-view span', (all) => all.map((s) => [s.textContent, s.className]));
      const classOf = (text) => (spans.find(([s]) => s === text) || [null, 'missing'])[1];
      for (const [text, cls] of [['; note', 'tok-comment'], ['"a ; b"', 'tok-string'], ['1.5', 'tok-number'],
                                 ["'", 'tok-quote'], ['plus', 'tok-builtin'], ['x', 'tok-atom']]) {
        assert(classOf(text).includes(cls), text + ' is ' + classOf(text) + ', not ' + cls);
      }
      assert(spans.map(([s]) => s).join('') === source, 'the highlighted copy differs from the buffer');
    },
  },
  {
    name: 'the parenthesis matching the one at the cursor is marked, an unmatched one too',
    async run(t, assert) {
      await t.open();
      const marked = async (text, at) => {
        await setBuffer(t, text, at);
        return t.page.$$eval('#editor-view span', (all) => {
          let offset = 0;
          const out = [];
          for (const s of all) {
            if (/paren-(match|unmatched)/.test(s.className)) out.push(offset + (s.className.includes('unmatched') ? '!' : ''));
            offset += s.textContent.length;
          }
          return out.join(',');
        });
      };
      for (const [text, at, expected] of [
        ['(a (b c) d)', 11, '0,10'],      // after the last ")"
        ['(a (b c) d)', 3, '3,7'],        // before the inner "("
        ['(a ")" (b))', 11, '0,10'],      // a parenthesis in a string does not count
        ['(a (b c)', 0, '0!'],            // no match
        ['(a b)', 2, ''],                 // not at a parenthesis
      ]) {
        const got = await marked(text, at);
        assert(got === expected, `${text} at ${at}: marked ${got}, not ${expected}`);
      }
    },
  },
  {
    name: 'a shared link opens the program in the editor unrun, and Run prints its output',
    async run(t, assert) {
      await t.open();
      const program = "; a shared program\n(de 'twice '(lambda (x) (times 2 x)))\n(print (twice 21))\n";
      await setBuffer(t, program);
      await t.page.click('#editor-share');
      await t.page.waitForFunction(() => /#code=/.test(location.href));
      const link = await t.page.evaluate(() => location.href);
      const other = await t.page.browserContext().newPage();
      const t2 = t.onPage(other);
      await other.goto(link);
      await other.waitForFunction(() => document.body.dataset.state === 'waiting', { timeout: 15000 });
      assert(await other.$eval('#editor-text', (e) => e.value) === program, 'the editor does not hold the program');
      assert(!await other.$eval('#editor-pane', (e) => e.hidden), 'the editor is hidden');
      await new Promise((r) => setTimeout(r, 300));
      assert(!(await other.$eval('#transcript', (e) => e.textContent)).includes('42'), 'the program ran unasked');
      await other.click('#editor-run');
      await other.waitForFunction(() => /\n42\n[^]*0>>$/.test(document.getElementById('transcript').textContent),
                                  { timeout: 15000 });
      const text = await other.$eval('#transcript', (e) => e.textContent);
      assert(text.includes('0>>(load "/velk/editor.vk")\n'), 'Run loads the buffer from a file: ' + text);
      assert(/\n84\n0>>$/.test(await t2.evaluate('(twice 42)')), 'the definition stays');
      await other.close();
    },
  },
  {
    name: 'a link that holds no program says so',
    async run(t, assert) {
      await t.page.goto(t.url + '#code=not-a-program');
      await t.waitForState('waiting');
      const status = await t.page.$eval('#editor-status', (e) => e.textContent);
      assert(/no program/.test(status), 'the editor says ' + status);
    },
  },
  {
    name: 'Save writes the buffer into the page file system under the name given',
    async run(t, assert) {
      await t.open();
      await setBuffer(t, "(de 'saved '(lambda () 'yes))\n");
      await t.page.$eval('#editor-name', (e) => { e.value = 'mine.vk'; });
      await t.page.click('#editor-save');
      await t.page.waitForFunction(() => document.body.dataset.stored === '/velk/mine.vk');
      await t.evaluate('(load "mine.vk")');
      assert(/\nyes\n0>>$/.test(await t.evaluate('(saved)')), 'the saved file defines saved');
      await t.page.$eval('#editor-name', (e) => { e.value = '../x.vk'; });
      await t.page.click('#editor-save');
      assert(/plain name/.test(await t.page.$eval('#editor-status', (e) => e.textContent)), 'a path is refused');
    },
  },
  {
    name: 'the examples menu opens an example in the editor with the call its comment suggests',
    async run(t, assert) {
      await t.open();
      await t.page.click('#menu-examples');
      await t.page.waitForSelector('#examples-items button');
      const names = await t.page.$$eval('#examples-items button', (all) => all.map((b) => b.textContent));
      assert(names.includes('plot.vk') && names.includes('guess.vk'), 'the menu lists ' + names);
      const plot = (await t.page.$$('#examples-items button'))[names.indexOf('plot.vk')];
      await plot.click();
      await t.page.waitForFunction(() => document.getElementById('editor-text').value.startsWith('; plot.vk'));
      const buffer = await t.page.$eval('#editor-text', (e) => e.value);
      assert(buffer.endsWith('\n(plot \'sin -7 7 -1.5 1.5 "y = sin x")\n'), 'the buffer ends ' + JSON.stringify(buffer.slice(-60)));
      assert(await t.page.$eval('#editor-name', (e) => e.value) === 'plot.vk', 'the file name is not plot.vk');
      assert(!(await t.transcript()).includes('plot'), 'opening the example ran something');
    },
  },
  {
    name: 'what is typed into the editor is there again after a reload',
    async run(t, assert) {
      await t.open();
      await t.page.click('#cmd-editor');
      await t.page.type('#editor-text', '(print 1)');
      await t.reload();
      assert(!await t.page.$eval('#editor-pane', (e) => e.hidden), 'the editor is hidden after the reload');
      assert(await t.page.$eval('#editor-text', (e) => e.value) === '(print 1)', 'the buffer is lost');
    },
  },
];
