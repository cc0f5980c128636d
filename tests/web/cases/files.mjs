// The page's file system: the examples, Open File, files kept across
// reloads, auto.vk, uploads and the reference.
async function chooseFile(t, title, command, name) {
  await t.menu(title, command);
  await t.page.waitForSelector('#file-dialog[open]');
  const found = await t.page.$eval('#file-list', (list, n) => {
    const option = [...list.options].find((o) => o.textContent === n);
    if (option) list.value = option.value;
    return !!option;
  }, name);
  if (!found) throw new Error(name + ' is not listed: ' + await t.page.$eval('#file-list', (l) => l.textContent));
  await t.page.click('#file-ok');
}

export const cases = [
  {
    name: 'Open File lists the examples and loads the one chosen',
    async run(t, assert) {
      await t.open();
      await chooseFile(t, 'file', 'open', 'examples/guess.vk');
      await t.waitForText('0>>(load "/velk/examples/guess.vk")\n');
      await t.waitForText(/\n0>>$/);
      const shown = await t.evaluate('(getex guess)');
      assert(!/Error!/.test(shown), 'guess is defined: ' + JSON.stringify(shown));
    },
  },
  {
    name: 'a file a program wrote is there after a reload, and auto.vk runs at start-up',
    async run(t, assert) {
      await t.open();
      await t.evaluate('(setq out (openw "kept.txt"))');
      await t.evaluate("(fprint out '(1 \"two\" 3.5))");
      await t.evaluate('(close out)');
      await t.evaluate('(setq out (openw "auto.vk"))');
      await t.evaluate("(fprint out '(setq from-auto 42))");
      await t.evaluate('(close out)');
      await t.reload();
      const text = await t.transcript();
      assert(text.includes('***** Now reading "auto.vk" ! *****'), 'auto.vk was loaded: ' + text);
      assert(/\n42\n/.test(await t.evaluate('from-auto')), 'auto.vk set from-auto');
      await t.evaluate('(setq in (openr "kept.txt"))');
      const back = await t.evaluate('(freads in)');
      assert(back.includes('( 1 "two" 3.5 )'), 'the file reads back as ' + JSON.stringify(back));
    },
  },
  {
    name: 'an uploaded file can be loaded and downloaded again',
    async run(t, assert) {
      await t.open();
      const chooser = await t.page.$('#upload-chooser');
      const path = '/tmp/velk-web-upload-' + process.pid + '.vk';
      const { writeFileSync, unlinkSync } = await import('node:fs');
      writeFileSync(path, '(setq uploaded 7)\n');
      const name = path.slice(path.lastIndexOf('/') + 1);
      // The page reads the file after the chooser's change event: it must
      // still be there then.
      try {
        await chooser.uploadFile(path);
        await t.page.waitForFunction((p) => document.body.dataset.stored === p, { timeout: 15000 }, '/velk/' + name);
      } finally {
        unlinkSync(path);
      }
      await t.evaluate('(load "' + name + '")');
      assert(/\n7\n/.test(await t.evaluate('uploaded')), 'the upload was loaded');
      const downloaded = t.page.evaluate(() => new Promise((resolve) => {
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          HTMLAnchorElement.prototype.click = click;
          fetch(this.href).then((r) => r.text()).then((body) => resolve({ name: this.download, body }));
        };
      }));
      await chooseFile(t, 'file', 'download', name);
      const file = await downloaded;
      assert(file.name === name && file.body === '(setq uploaded 7)\n', 'downloaded ' + JSON.stringify(file));
    },
  },
  {
    name: 'Help shows the reference',
    async run(t, assert) {
      await t.open();
      await t.menu('help', 'help');
      await t.page.waitForSelector('#help-dialog[open]');
      const text = await t.page.$eval('#help-text', (e) => e.textContent);
      assert(text.includes('fread'), 'the help shows ' + text.slice(0, 200));
    },
  },
];
