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
      // Any file, not only a .vk one.
      assert(!await t.page.$eval('#upload-chooser', (e) => e.accept), 'the chooser filters the files');
      const path = '/tmp/velk-web-upload-' + process.pid + '.txt';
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
  {
    name: 'Rename and Delete change the page file system and what it keeps across a reload',
    async run(t, assert) {
      await t.open();
      await t.evaluate('(setq out (openw "first.txt"))');
      await t.evaluate("(fprint out 'one)");
      await t.evaluate('(close out)');
      await t.menu('file', 'rename');
      await t.page.waitForSelector('#file-dialog[open]');
      await t.page.$eval('#file-list', (list) => { list.value = '/velk/first.txt'; });
      await t.page.$eval('#file-new-name', (e) => { e.value = 'second.txt'; });
      await t.page.click('#file-ok');
      await t.page.waitForFunction(() => document.body.dataset.stored === '/velk/second.txt');
      await t.reload();
      const old = await t.evaluate('(openr "first.txt")');
      assert(/Cannot open file/.test(old), 'the old name is still there: ' + old);
      await t.evaluate('(setq in (openr "second.txt"))');
      assert(/\none\n/.test(await t.evaluate('(fread in)')), 'the new name does not read back');
      await t.evaluate('(close in)');
      await chooseFile(t, 'file', 'delete', 'second.txt');
      await t.page.waitForFunction(async () => {
        const db = await new Promise((r) => { const q = indexedDB.open('velk', 1); q.onsuccess = () => r(q.result); });
        const all = await new Promise((r) => { const q = db.transaction('files').objectStore('files').getAllKeys(); q.onsuccess = () => r(q.result); });
        return !all.includes('/velk/second.txt');
      });
      await t.reload();
      assert(/Cannot open file/.test(await t.evaluate('(openr "second.txt")')), 'the deleted file came back');
    },
  },
  {
    name: 'a rename onto an existing file or out of /velk is refused with a message',
    async run(t, assert) {
      await t.open();
      for (const name of ['a.txt', 'b.txt']) {
        await t.evaluate(`(setq out (openw "${name}"))`);
        await t.evaluate('(close out)');
      }
      for (const to of ['b.txt', '/tmp/x.txt', '../x.txt']) {
        const message = new Promise((resolve) => t.page.once('dialog', (d) => { resolve(d.message()); d.dismiss(); }));
        await t.menu('file', 'rename');
        await t.page.waitForSelector('#file-dialog[open]');
        await t.page.$eval('#file-list', (list) => { list.value = '/velk/a.txt'; });
        await t.page.$eval('#file-new-name', (e, v) => { e.value = v; }, to);
        await t.page.click('#file-ok');
        assert(/cannot rename/.test(await message), 'renaming to ' + to + ' said nothing');
      }
      assert(!/Cannot open file/.test(await t.evaluate('(openr "a.txt")')), 'a.txt is gone');
    },
  },
  {
    name: 'two tabs share the file system: a file closed in one is read in the other',
    async run(t, assert) {
      await t.open();
      const b = t.onPage(await t.page.browserContext().newPage());
      await b.open();
      await t.evaluate('(setq out (openw "shared.txt"))');
      await t.evaluate("(fprint out 'from-a)");
      await t.evaluate('(close out)');
      await b.page.waitForFunction(() => document.body.dataset.synced === '/velk/shared.txt', { timeout: 5000 });
      await b.evaluate('(setq in (openr "shared.txt"))');
      assert(/\nfrom-a\n/.test(await b.evaluate('(fread in)')), 'tab B does not read what tab A wrote');
      await b.evaluate('(close in)');
      await t.page.evaluate(() => { delete document.body.dataset.synced; });
      await b.evaluate('(setq out (openw "shared.txt"))');
      await b.evaluate("(fprint out 'from-b)");
      await b.evaluate('(close out)');
      await t.page.waitForFunction(() => document.body.dataset.synced === '/velk/shared.txt', { timeout: 5000 });
      await t.evaluate('(setq in (openr "shared.txt"))');
      assert(/\nfrom-b\n/.test(await t.evaluate('(fread in)')), 'tab A does not read what tab B wrote');
      await t.reload();
      await t.evaluate('(setq in (openr "shared.txt"))');
      assert(/\nfrom-b\n/.test(await t.evaluate('(fread in)')), 'the last write was not the one kept');
      await b.page.close();
    },
  },
];
