// The text window, its input line and the interrupt button.
export const cases = [
  {
    name: 'a typed line is echoed after the prompt and its value printed',
    async run(t, assert) {
      await t.open();
      const shown = await t.evaluate('(plus 1 2)');
      assert(/^\(plus 1 2\)\n3\n0>>$/.test(shown), 'the transcript shows ' + JSON.stringify(shown));
    },
  },
  {
    name: 'Up and Down walk the input history and come back to the draft',
    async run(t, assert) {
      await t.open();
      await t.evaluate('(plus 1 2)');
      await t.evaluate('(times 2 3)');
      await t.page.type('#input-line', 'draft');
      const keys = async (...names) => {
        for (const k of names) await t.page.keyboard.press(k);
        return t.page.$eval('#input-line', (e) => e.value);
      };
      assert(await keys('ArrowUp') === '(times 2 3)', 'Up recalls the last line');
      assert(await keys('ArrowUp', 'ArrowUp') === '(plus 1 2)', 'Up stops at the first line');
      assert(await keys('ArrowDown', 'ArrowDown') === 'draft', 'Down comes back to the draft');
    },
  },
  {
    name: 'a long output wraps at 78 columns and the transcript keeps the last 400 lines',
    async run(t, assert) {
      await t.open();
      await t.evaluate("(loop (n) (setq n (add1 (if n n 0))) (print n) (if (eq n 450) (return 'done)))");
      const lines = (await t.transcript()).split('\n');
      assert(lines.length === 400, 'the transcript has ' + lines.length + ' lines');
      assert(lines[lines.length - 2] === 'done' && lines[lines.length - 3] === '450', 'the end is ' + lines.slice(-3));
      await t.evaluate('(quote ' + 'a'.repeat(90) + ')');
      const after = (await t.transcript()).split('\n');
      const at = after.findIndex((l) => l.startsWith('0>>(quote a'));
      assert(after[at] === '0>>(quote ' + 'a'.repeat(68) && after[at + 1] === 'a'.repeat(22) + ')',
             'the echo wraps as ' + JSON.stringify(after.slice(at, at + 2)));
    },
  },
  {
    name: 'the interrupt button stops an endless loop and the prompt works again',
    async run(t, assert) {
      await t.open();
      await t.enter('(loop () (setq x 1))');
      await t.waitForState('busy');
      await new Promise((r) => setTimeout(r, 300));
      assert(await t.page.$eval('#interrupt', (e) => !e.disabled), 'the button is enabled while busy');
      await t.page.click('#interrupt');
      await t.waitForText(/Error! Interrupted !\n0>>$/);
      const shown = await t.evaluate('(plus 1 2)');
      assert(/\n3\n0>>$/.test(shown), 'after the interrupt the transcript shows ' + JSON.stringify(shown));
    },
  },
  {
    name: 'deep recursion: 20000 levels of a definition, 2000 through mapcar and eval',
    async run(t, assert) {
      await t.open();
      await t.evaluate("(de 'd '(lambda (n) (if (zerop n) 0 (add1 (d (sub1 n))))))");
      await t.evaluate("(de 'm '(lambda (n) (if (zerop n) 0 (add1 (car (mapcar 'm (list (sub1 n))))))))");
      await t.evaluate("(de 'e '(lambda (n) (if (zerop n) 0 (add1 (eval (list 'e (sub1 n)))))))");
      for (const [line, answer] of [['(d 20000)', '20000'], ['(m 2000)', '2000'], ['(e 2000)', '2000']]) {
        const shown = await t.evaluate(line);
        assert(shown.includes('\n' + answer + '\n'), line + ' shows ' + JSON.stringify(shown.slice(0, 300)));
      }
    },
  },
  {
    name: 'a recursion too deep for the browser ends with the overflow report, not a dead worker',
    async run(t, assert) {
      await t.open();
      await t.evaluate("(de 'h '(lambda (n) (if (eq n 0) 0 (add1 (h (sub1 n))))))");
      assert(/\n700\n/.test(await t.evaluate('(h 700)')), 'a recursion of 700 levels works');
      await t.enter('(h 10000000)');
      await t.waitForText('Error! Stack over flow!!\n');
      await t.waitForState('ended');
      const status = await t.page.$eval('#status', (e) => e.textContent);
      assert(!status.includes('stopped'), 'the worker died: ' + status);
    },
  },
  {
    name: 'ontime and time read the local clock, and two ontimes measure a wait',
    async run(t, assert) {
      await t.open();
      const hundredths = () => t.page.evaluate(() => {
        const d = new Date();
        return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10);
      });
      const before = await hundredths();
      const shown = await t.evaluate('(ontime)');
      const after = await hundredths();
      // Printed with six digits: a tenth or a whole second off at most.
      const ontime = Number(/\n([0-9.e+]+)\n/.exec(shown)[1]);
      assert(ontime >= before - 100 && ontime <= after + 100, `ontime ${ontime} is far from ${before}..${after}`);
      const clock = /\n\( (\d+) (\d+) (\d+) \) \n/.exec(await t.evaluate('(time)'));
      assert(clock && Number(clock[1]) < 24 && Number(clock[2]) < 60, 'time answers hours, minutes, seconds');
      const spent = await t.evaluate(
        "(prog (s) (setq s (ontime)) again (if (lessp (difference (ontime) s) 30) (go again)) (return 'done))");
      assert(/\ndone\n/.test(spent), 'a loop on ontime ends: ' + JSON.stringify(spent));
    },
  },
  {
    name: 'Exit ends the session',
    async run(t, assert) {
      await t.open();
      await t.menu('file', 'exit');
      await t.waitForState('ended');
      assert(await t.page.$eval('#input-line', (e) => e.disabled), 'the input line is disabled');
    },
  },
];
