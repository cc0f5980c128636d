// The page's thread: the text window, its input line, the menus and the
// files kept across visits. The interpreter runs in worker.js and is
// reached through the channel, a SharedArrayBuffer (web/platform/channel.h).

import { RECORD, CHANNEL_WORDS, HEAD, TAIL, INTERRUPT, RING } from './channel.js';

const TRANSCRIPT_LINES = 400;
const INPUT_LINE_MAX = 253;
const HISTORY_LINES = 500;
const HOME = '/velk';
const REFERENCE = HOME + '/reference.md';

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const utf8 = new TextDecoder('utf-8', { fatal: true });
const shiftJis = new TextDecoder('shift_jis');

export const times = { start: performance.now() };
window.velkTimes = times;

// ---- the channel -------------------------------------------------------

// The ring the worker reads (web/platform/channel.h): head, tail, the
// interrupt word, then CHANNEL_WORDS words of records.
class Channel {
  constructor() {
    this.buffer = new SharedArrayBuffer(4 * (RING + CHANNEL_WORDS));
    this.words = new Int32Array(this.buffer);
    this.queue = [];
  }

  send(type, bytes) {
    if (2 + Math.ceil(bytes.length / 4) > CHANNEL_WORDS) return false;
    this.queue.push({ type, bytes });
    this.flush();
    return true;
  }

  // Records wait in the queue while the ring is full.
  flush() {
    while (this.queue.length) {
      const { type, bytes } = this.queue[0];
      const need = 2 + Math.ceil(bytes.length / 4);
      const head = Atomics.load(this.words, HEAD) >>> 0;
      const tail = Atomics.load(this.words, TAIL) >>> 0;
      if (CHANNEL_WORDS - ((head - tail) >>> 0) < need) {
        setTimeout(() => this.flush(), 20);
        return;
      }
      const put = (k, value) => { this.words[RING + ((head + k) >>> 0) % CHANNEL_WORDS] = value; };
      put(0, type);
      put(1, bytes.length);
      for (let i = 0; i < bytes.length; i += 4) {
        put(2 + i / 4, bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
      }
      this.queue.shift();
      Atomics.store(this.words, HEAD, (head + need) | 0);
      Atomics.notify(this.words, HEAD);
    }
  }

  interrupt() {
    Atomics.store(this.words, INTERRUPT, 1);
    this.send(RECORD.INTERRUPT, new Uint8Array(0));
  }
}

let channel = null;

function sendText(type, text) { channel.send(type, encoder.encode(text)); }

// ---- files kept across visits (IndexedDB) -----------------------------

function openStore() {
  return new Promise((resolve) => {
    const request = indexedDB.open('velk', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files', { keyPath: 'path' });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
}

function storedFiles(db) {
  return new Promise((resolve) => {
    if (!db) { resolve([]); return; }
    const request = db.transaction('files').objectStore('files').getAll();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve([]);
  });
}

let db = null;
function keepFile(path, data) {
  if (db) db.transaction('files', 'readwrite').objectStore('files').put({ path, data });
}

// ---- the transcript ------------------------------------------------------

const transcript = { lines: [''] };

function decodeLine(bytes) {
  try { return utf8.decode(bytes); } catch (e) { return shiftJis.decode(bytes); }
}

// The worker sends the lines that changed: the last one it sent before
// (it may have grown) and those after it, or everything after a flood.
function showLines(message) {
  const lines = message.lines.map(decodeLine);
  if (message.reset) transcript.lines = lines;
  else transcript.lines.splice(transcript.lines.length - 1, 1, ...lines);
  if (transcript.lines.length > TRANSCRIPT_LINES) transcript.lines.splice(0, transcript.lines.length - TRANSCRIPT_LINES);
  const view = $('transcript');
  view.textContent = transcript.lines.join('\n');
  // A completed line scrolls the view to the bottom.
  if (message.reset || lines.length > 1) view.scrollTop = view.scrollHeight;
}

// ---- the input line and its history ------------------------------------

const history = { lines: JSON.parse(localStorage.getItem('velk-history') || '[]'), recall: 0, draft: '' };
history.recall = history.lines.length;

function remember(line) {
  if (line === '' || history.lines[history.lines.length - 1] === line) { history.recall = history.lines.length; return; }
  history.lines.push(line);
  if (history.lines.length > HISTORY_LINES) history.lines.shift();
  history.recall = history.lines.length;
  try { localStorage.setItem('velk-history', JSON.stringify(history.lines)); } catch (e) { /* full */ }
}

function recall(step) {
  const input = $('input-line');
  if (!history.lines.length) return;
  if (history.recall === history.lines.length) history.draft = input.value;
  history.recall = Math.max(0, Math.min(history.lines.length, history.recall + step));
  input.value = history.recall === history.lines.length ? history.draft : history.lines[history.recall];
}

function enterLine() {
  const input = $('input-line');
  const line = input.value;
  input.value = '';
  remember(line);
  sendText(RECORD.LINE, line);
}

// ---- the session's state --------------------------------------------------

function setState(state) {
  document.body.dataset.state = state;
  const busy = state === 'busy';
  $('interrupt').disabled = !busy;
  $('cmd-stop').disabled = !busy;
  $('cmd-open').disabled = state !== 'waiting';
  $('input-line').disabled = state === 'ended' || state === 'loading';
  $('status').textContent = { busy: 'Running…', waiting: '', ended: 'The session has ended: reload the page for a new one.' }[state] ?? '';
  if (state === 'waiting') {
    if (!times.interactive) times.interactive = performance.now();
    if (!document.querySelector('dialog[open]')) $('input-line').focus();
  }
}

function interrupt() { if (document.body.dataset.state === 'busy') channel.interrupt(); }

// ---- menus and dialogs ----------------------------------------------------

function closeMenus() { for (const m of document.querySelectorAll('.menu.open')) m.classList.remove('open'); }

function setUpMenus() {
  for (const menu of document.querySelectorAll('.menu')) {
    menu.querySelector('.menu-title').addEventListener('click', (e) => {
      const open = menu.classList.contains('open');
      closeMenus();
      if (!open) menu.classList.add('open');
      e.stopPropagation();
    });
  }
  document.addEventListener('click', closeMenus);
  const command = (id, action) => $(id).addEventListener('click', () => { closeMenus(); action(); });
  command('cmd-open', () => sendText(RECORD.LIST_FILES, 'open'));
  command('cmd-upload', () => $('upload-chooser').click());
  command('cmd-download', () => sendText(RECORD.LIST_FILES, 'download'));
  command('cmd-stop', interrupt);
  command('cmd-exit', () => channel.send(RECORD.CLOSE, new Uint8Array(0)));
  command('cmd-help', () => { pendingHelp = true; sendText(RECORD.DOWNLOAD, REFERENCE); });
  command('cmd-about', () => $('about-dialog').showModal());
  $('interrupt').addEventListener('click', interrupt);
  $('upload-chooser').addEventListener('change', uploadChosen);
  $('input-line').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); enterLine(); }
    else if (e.key === 'ArrowUp') { e.preventDefault(); recall(-1); }
    else if (e.key === 'ArrowDown') { e.preventDefault(); recall(1); }
  });
  $('file-list').addEventListener('dblclick', () => { $('file-dialog').close('ok'); });
  $('file-dialog').addEventListener('close', fileChosen);
}

let filePurpose = null;
let pendingHelp = false;

function showFiles(message) {
  const paths = message.purpose === 'open' ? message.paths.filter((p) => p.endsWith('.vk')) : message.paths;
  if (message.purpose === 'open' && document.body.dataset.state !== 'waiting') return;
  filePurpose = message.purpose;
  $('file-dialog-title').textContent = message.purpose === 'open' ? 'Open File' : 'Download';
  const list = $('file-list');
  list.replaceChildren(...paths.map((p) => {
    const option = document.createElement('option');
    option.value = p;
    option.textContent = p.startsWith(HOME + '/') ? p.slice(HOME.length + 1) : p;
    return option;
  }));
  if (paths.length) list.selectedIndex = 0;
  $('file-dialog').showModal();
}

// The reader's strings have no escape for a quote or a backslash, so such a
// path cannot be loaded from the input line.
function loadLine(path) {
  const line = '(load "' + path + '")';
  if (/["\\]/.test(path) || encoder.encode(line).length > INPUT_LINE_MAX) return null;
  return line;
}

function fileChosen() {
  const dialog = $('file-dialog');
  const path = $('file-list').value;
  if (dialog.returnValue !== 'ok' || !path) return;
  if (filePurpose === 'open') {
    const line = loadLine(path);
    if (!line) { alert('This path cannot be loaded from the input line: ' + path); return; }
    if (document.body.dataset.state === 'waiting') sendText(RECORD.LINE, line);
  } else {
    sendText(RECORD.DOWNLOAD, path);
  }
}

// The reference's Markdown as headings, code blocks, tables and
// paragraphs, built as text nodes (nothing in the file is taken as HTML).
function markdownBlocks(text) {
  const blocks = [];
  const add = (tag, content) => {
    const element = document.createElement(tag);
    element.textContent = content;
    blocks.push(element);
  };
  const lines = text.split('\n');
  for (let i = 0; i < lines.length;) {
    const line = lines[i];
    const heading = /^(#{1,4}) (.*)$/.exec(line);
    if (heading) { add('h' + (heading[1].length + 2), heading[2].replace(/`/g, '')); i++; continue; }
    if (line.startsWith('```')) {
      const code = [];
      for (i++; i < lines.length && !lines[i].startsWith('```'); i++) code.push(lines[i]);
      add('pre', code.join('\n'));
      i++;
      continue;
    }
    if (!line.trim()) { i++; continue; }
    const paragraph = [];
    const table = line.startsWith('|');
    while (i < lines.length && lines[i].trim() && !/^(#{1,4} |```)/.test(lines[i]) && lines[i].startsWith('|') === table) {
      paragraph.push(lines[i]);
      i++;
    }
    if (table) add('pre', paragraph.join('\n'));
    else add('p', paragraph.join(' ').replace(/\[([^\]]*)\]\([^)]*\)/g, '$1'));
  }
  return blocks;
}

function saveDownload(message) {
  if (pendingHelp && message.path === REFERENCE) {
    pendingHelp = false;
    const help = $('help-text');
    if (message.error) help.textContent = 'The language reference (docs/reference.md) is missing.';
    else help.replaceChildren(...markdownBlocks(new TextDecoder().decode(message.data)));
    $('help-dialog').showModal();
    return;
  }
  if (message.error) { alert(message.path + ' ' + message.error); return; }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([message.data]));
  link.download = message.path.slice(message.path.lastIndexOf('/') + 1);
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

async function uploadChosen() {
  const chooser = $('upload-chooser');
  for (const file of chooser.files) {
    const name = encoder.encode(file.name);
    const data = new Uint8Array(await file.arrayBuffer());
    const padded = Math.ceil(name.length / 4) * 4;
    const record = new Uint8Array(4 + padded + data.length);
    new DataView(record.buffer).setInt32(0, name.length, true);
    record.set(name, 4);
    record.set(data, 4 + padded);
    if (!channel.send(RECORD.UPLOAD, record)) alert(file.name + ' is too large to upload');
  }
  chooser.value = '';
}

// ---- start-up ---------------------------------------------------------------

let graphics = null;

async function loadGraphics() {
  try {
    const module = await import('./graphics.js');
    module.installGraphics({
      sendEvent: (ints) => channel.send(RECORD.WINDOW_EVENT, new Uint8Array(Int32Array.from(ints).buffer)),
      container: $('graphics'),
    });
    graphics = module.handleGraphicsMessage;
  } catch (e) {
    graphics = null;  // a page built without graphic windows
  }
}

function onWorkerMessage(event) {
  const message = event.data;
  switch (message.kind) {
    case 'ready': times.ready = performance.now(); break;
    case 'lines': showLines(message); break;
    case 'state': setState(message.state); break;
    case 'stored':
      keepFile(message.path, message.data);
      document.body.dataset.stored = message.path;
      break;
    case 'files': showFiles(message); break;
    case 'download': saveDownload(message); break;
    case 'gfx': if (graphics) graphics(message); break;
    case 'ended': setState('ended'); break;
    case 'crashed':
      setState('ended');
      $('status').textContent = 'The interpreter stopped: ' + message.text;
      break;
    case 'log': console.log(message.text); break;
    default: break;
  }
}

// The page cannot start: every control is disabled and the notice says
// in plain words why and what would make it work.
function unavailable(text) {
  document.body.dataset.state = 'unavailable';
  for (const control of document.querySelectorAll('button, input, select, textarea')) control.disabled = true;
  $('status').textContent = 'Not started: see the notice below.';
  $('notice').textContent = text;
  $('notice').hidden = false;
}

const NOT_ISOLATED = 'This page needs SharedArrayBuffer, which the browser gives only to a cross-origin ' +
  'isolated page. This browser did not make it one: reload the page once; else use a recent Chromium, Firefox ' +
  'or Safari over http://localhost or https, with service workers allowed (a private window may block them), ' +
  'or serve the page with scripts/web, which sends the headers Cross-Origin-Opener-Policy: same-origin and ' +
  'Cross-Origin-Embedder-Policy: require-corp.';

// A host that sends no isolation headers gets them from isolation.js, a
// service worker, which takes effect once the page is loaded again under
// it. One reload is tried; after that the browser does not allow it.
async function becomeIsolated() {
  const tried = sessionStorage.getItem('velk-isolation-reload') === '1';
  if (tried || !navigator.serviceWorker || !self.isSecureContext) return false;
  try {
    await navigator.serviceWorker.register('isolation.js');
    await navigator.serviceWorker.ready;
  } catch (e) {
    return false;
  }
  sessionStorage.setItem('velk-isolation-reload', '1');
  location.reload();
  // A reload the browser does not carry out must not leave "Loading…".
  setTimeout(() => unavailable(NOT_ISOLATED), 8000);
  return true;
}

async function start() {
  if (document.body.dataset.state === 'unavailable') return;
  if (!self.crossOriginIsolated) {
    if (await becomeIsolated()) return;
    unavailable(NOT_ISOLATED);
    return;
  }
  sessionStorage.removeItem('velk-isolation-reload');
  setUpMenus();
  const [store] = await Promise.all([openStore(), loadGraphics()]);
  db = store;
  const files = await storedFiles(db);
  const worker = new Worker('worker.js');
  worker.onmessage = onWorkerMessage;
  worker.onerror = (e) => { $('status').textContent = 'The interpreter stopped: ' + e.message; setState('ended'); };
  channel = new Channel();
  worker.postMessage({ kind: 'start', channel: channel.buffer, files });
}

start();
