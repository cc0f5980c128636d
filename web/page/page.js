// The page's thread: the text window, its input line, the menus and the
// files kept across visits. The interpreter runs in worker.js and is
// reached through the channel, a SharedArrayBuffer (web/platform/channel.h).

import { RECORD, CHANNEL_WORDS, HEAD, TAIL, INTERRUPT, RING } from './channel.js';

const TRANSCRIPT_LINES = 400;
const INPUT_LINE_MAX = 253;
const HISTORY_LINES = 500;
const HOME = '/velk';
const REFERENCE = HOME + '/reference.md';
// The file the editor's Run loads.
const EDITOR_FILE = 'editor.vk';

import { installEditor, packProgram, suggestedCall, unpackProgram } from './editor.js';
import { hasEntry, renderReference, searchReference } from './help.js';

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

function sendText(type, text) { return channel.send(type, encoder.encode(text)); }

// A name (or path) length word, the name padded to whole words, the bytes.
function sendNamed(type, name, data) {
  const bytes = encoder.encode(name);
  const padded = Math.ceil(bytes.length / 4) * 4;
  const record = new Uint8Array(4 + padded + data.length);
  new DataView(record.buffer).setInt32(0, bytes.length, true);
  record.set(bytes, 4);
  record.set(data, 4 + padded);
  return channel.send(type, record);
}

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
function forgetFile(path) {
  if (db) db.transaction('files', 'readwrite').objectStore('files').delete(path);
}

// The tabs of the page share one file system: a file kept or removed in
// one is written or removed in the others' at once. A copy that came from
// another tab is not announced again when this tab's worker closes it
// (fromOtherTabs holds the bytes each path last came with).
const tabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('velk-files') : null;
const fromOtherTabs = new Map();
// Paths another tab removed, not announced back nor reported as missing.
const removedByOthers = new Set();

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function fileStored(path, data) {
  // The same bytes as the other tabs have need not go back to them.
  if (sameBytes(fromOtherTabs.get(path), data)) {
    document.body.dataset.synced = path;
    return;
  }
  fromOtherTabs.delete(path);
  keepFile(path, data);
  document.body.dataset.stored = path;
  delete document.body.dataset.synced;
  if (tabs) tabs.postMessage({ kind: 'stored', path, data });
}

function fileRemoved(path) {
  forgetFile(path);
  if (removedByOthers.delete(path)) return;
  if (tabs) tabs.postMessage({ kind: 'removed', path });
}

function fileError(message) {
  if (removedByOthers.delete(message.path)) return;
  alert(message.text);
}

function fromAnotherTab(event) {
  const m = event.data;
  if (!channel || document.body.dataset.state === 'ended') return;
  if (m.kind === 'stored') {
    fromOtherTabs.set(m.path, m.data);
    if (!sendNamed(RECORD.STORE, m.path, m.data)) fromOtherTabs.delete(m.path);
  } else if (m.kind === 'removed') {
    fromOtherTabs.delete(m.path);
    removedByOthers.add(m.path);
    sendText(RECORD.REMOVE, m.path);
  }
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

// Lines sent but not yet read by the interpreter, shown as waiting.
const typedAhead = [];

function showTypedAhead() {
  const box = $('typed-ahead');
  // The first is being read as soon as the interpreter waits.
  const waiting = document.body.dataset.state === 'waiting' ? typedAhead.slice(1) : typedAhead;
  box.hidden = waiting.length === 0;
  box.textContent = waiting.join('\n');
  document.body.dataset.unread = String(typedAhead.length);
}

function sendLine(line) {
  typedAhead.push(line);
  sendText(RECORD.LINE, line);
  showTypedAhead();
}

function enterLine() {
  const input = $('input-line');
  const line = input.value;
  input.value = '';
  hideCompletions();
  remember(line);
  sendLine(line);
}

function lineTaken() {
  typedAhead.shift();
  showTypedAhead();
}

// A pasted text of several lines is taken as lines typed one after
// another: the text before the cursor joins the first, the last stays in
// the input line. A line longer than the interpreter takes is cut there,
// with one warning for the paste.
function pasteLines(event) {
  const text = event.clipboardData && event.clipboardData.getData('text/plain');
  if (!text || !/[\r\n]/.test(text)) return;
  event.preventDefault();
  const input = $('input-line');
  const joined = input.value.slice(0, input.selectionStart) + text + input.value.slice(input.selectionEnd);
  const lines = joined.split(/\r\n|\r|\n/);
  const rest = lines.pop();
  let cut = 0;
  for (const line of lines) {
    if (encoder.encode(line).length > INPUT_LINE_MAX) cut++;
    remember(line);
    sendLine(line);
  }
  input.value = rest;
  const warning = $('input-warning');
  warning.hidden = cut === 0;
  warning.textContent = cut === 0 ? '' : (cut === 1 ? 'A pasted line was' : cut + ' pasted lines were') +
    ' longer than ' + INPUT_LINE_MAX + ' bytes and cut to the first ' + INPUT_LINE_MAX + '.';
}

// ---- completion and the help at the cursor ---------------------------------

const BREAKS = ' \t()\'"';
const symbolRequests = [];

function symbolsStartingWith(prefix) {
  return new Promise((resolve) => {
    symbolRequests.push({ prefix, resolve });
    if (!sendText(RECORD.SYMBOLS, prefix)) symbolRequests.pop().resolve([]);
  });
}

function symbolsCame(message) {
  const at = symbolRequests.findIndex((r) => r.prefix === message.prefix);
  if (at >= 0) symbolRequests.splice(at, 1)[0].resolve(message.names);
}

// The word that ends at the cursor, and where it starts; none inside a
// string.
function wordAtCursor(input) {
  const end = input.selectionStart;
  const before = input.value.slice(0, end);
  if (((before.match(/"/g) || []).length % 2) === 1) return null;
  let start = end;
  while (start > 0 && !BREAKS.includes(before[start - 1])) start--;
  return { start, end, word: before.slice(start) };
}

function hideCompletions() {
  $('completions').hidden = true;
  $('completions').replaceChildren();
}

function insertWord(input, start, end, word) {
  input.setRangeText(word, start, end, 'end');
  input.focus();
}

async function complete() {
  const input = $('input-line');
  const at = wordAtCursor(input);
  if (!at) return;
  const names = [...new Set(await symbolsStartingWith(at.word))].sort();
  if (!names.length) { hideCompletions(); return; }
  let common = names[0];
  for (const n of names) while (!n.startsWith(common)) common = common.slice(0, -1);
  if (common.length > at.word.length) insertWord(input, at.start, at.end, common);
  if (names.length === 1) { hideCompletions(); return; }
  const box = $('completions');
  const start = at.start;
  box.replaceChildren(...names.map((name) => {
    const item = document.createElement('span');
    const use = document.createElement('button');
    use.type = 'button';
    use.textContent = name;
    use.addEventListener('click', () => { insertWord(input, start, input.selectionStart, name); hideCompletions(); });
    item.append(use);
    if (reference.loaded && hasEntry($('help-text'), name)) {
      const help = document.createElement('button');
      help.type = 'button';
      help.className = 'help';
      help.textContent = '?';
      help.title = 'The reference entry of ' + name;
      help.addEventListener('click', () => showHelp(name));
      item.append(help);
    }
    return item;
  }));
  box.hidden = false;
}

// The whole symbol the cursor is in or after.
function symbolAtCursor(input) {
  const text = input.value;
  let start = input.selectionStart, end = start;
  while (start > 0 && !BREAKS.includes(text[start - 1])) start--;
  while (end < text.length && !BREAKS.includes(text[end])) end++;
  return text.slice(start, end);
}

// ---- the session's state --------------------------------------------------

function setState(state) {
  document.body.dataset.state = state;
  document.title = state === 'busy' ? 'VELK (running)' : 'VELK';
  showTypedAhead();
  const busy = state === 'busy';
  $('interrupt').disabled = !busy;
  $('cmd-stop').disabled = !busy;
  $('cmd-open').disabled = state !== 'waiting';
  $('input-line').disabled = state === 'ended' || state === 'loading';
  $('status').textContent = { busy: 'Running…', waiting: '', ended: 'The session has ended: reload the page for a new one.' }[state] ?? '';
  $('editor-run').disabled = state === 'ended' || state === 'loading';
  if (state === 'waiting') {
    if (!times.interactive) {
      times.interactive = performance.now();
      symbolsStartingWith('').then((names) => {
        for (const n of names) knownNames.add(n);
        editor.repaint();
      });
    }
    if (!document.querySelector('dialog[open]')) $('input-line').focus();
  }
}

function interrupt() { if (document.body.dataset.state === 'busy') channel.interrupt(); }

function nothingSelected() {
  const e = document.activeElement;
  if (e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') && e.selectionStart !== e.selectionEnd) return false;
  return !String(window.getSelection() || '');
}

// Escape, and Ctrl-C with nothing selected (else it copies), interrupt a
// running evaluation wherever the focus is.
function interruptKeys(e) {
  if (document.body.dataset.state !== 'busy') return;
  // Escape in a dialog closes the dialog.
  if (e.key === 'Escape' && document.querySelector('dialog[open]')) return;
  const ctrlC = e.key === 'c' && e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey;
  if (e.key === 'Escape' || (ctrlC && nothingSelected())) {
    e.preventDefault();
    interrupt();
  }
}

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
  command('cmd-rename', () => sendText(RECORD.LIST_FILES, 'rename'));
  command('cmd-delete', () => sendText(RECORD.LIST_FILES, 'delete'));
  command('cmd-stop', interrupt);
  command('cmd-exit', () => channel.send(RECORD.CLOSE, new Uint8Array(0)));
  command('cmd-help', () => showHelp(''));
  command('cmd-about', () => $('about-dialog').showModal());
  $('menu-examples').addEventListener('click', () => sendText(RECORD.LIST_FILES, 'examples'));
  $('cmd-editor').addEventListener('click', () => showEditor(!editor.visible()));
  $('cmd-clear').addEventListener('click', clearTranscript);
  $('interrupt').addEventListener('click', interrupt);
  $('upload-chooser').addEventListener('change', uploadChosen);
  document.addEventListener('keydown', interruptKeys);
  const input = $('input-line');
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); enterLine(); }
    else if (e.key === 'ArrowUp') { e.preventDefault(); recall(-1); }
    else if (e.key === 'ArrowDown') { e.preventDefault(); recall(1); }
    else if (e.key === 'Tab' && !e.shiftKey && !e.ctrlKey && !e.altKey) { e.preventDefault(); complete(); }
    else if (e.key === 'F1') { e.preventDefault(); showHelp(symbolAtCursor(input)); }
    else if (e.key === 'Escape') hideCompletions();
  });
  input.addEventListener('paste', pasteLines);
  // The key row presses the keys a phone's keyboard hides.
  for (const key of document.querySelectorAll('#key-row button')) {
    key.addEventListener('mousedown', (e) => e.preventDefault());
    key.addEventListener('click', () => {
      input.focus();
      if (key.dataset.insert) input.setRangeText(key.dataset.insert, input.selectionStart, input.selectionEnd, 'end');
      else input.dispatchEvent(new KeyboardEvent('keydown', { key: key.dataset.key, bubbles: true, cancelable: true }));
    });
  }
  $('help-search').addEventListener('input', () => searchReference($('help-text'), $('help-search').value));
  $('editor-run').addEventListener('click', runEditor);
  $('editor-save').addEventListener('click', saveEditor);
  $('editor-share').addEventListener('click', shareEditor);
  $('editor-text').addEventListener('input', keepBuffer);
  $('file-list').addEventListener('dblclick', () => { $('file-dialog').close('ok'); });
  $('file-dialog').addEventListener('close', fileChosen);
}

let filePurpose = null;
const FILE_DIALOG_TITLES = { open: 'Open File', download: 'Download', rename: 'Rename', delete: 'Delete' };

function showFiles(message) {
  if (message.purpose === 'examples') { showExamples(message.paths); return; }
  const paths = message.purpose === 'open' ? message.paths.filter((p) => p.endsWith('.vk')) : message.paths;
  if (message.purpose === 'open' && document.body.dataset.state !== 'waiting') return;
  filePurpose = message.purpose;
  $('file-dialog-title').textContent = FILE_DIALOG_TITLES[message.purpose] || 'Files';
  const list = $('file-list');
  list.replaceChildren(...paths.map((p) => {
    const option = document.createElement('option');
    option.value = p;
    option.textContent = p.startsWith(HOME + '/') ? p.slice(HOME.length + 1) : p;
    return option;
  }));
  if (paths.length) list.selectedIndex = 0;
  $('file-new-label').hidden = message.purpose !== 'rename';
  $('file-new-name').value = paths.length ? list.options[0].textContent : '';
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
    if (document.body.dataset.state === 'waiting') sendLine(line);
  } else if (filePurpose === 'delete') {
    sendText(RECORD.REMOVE, path);
  } else if (filePurpose === 'rename') {
    const name = $('file-new-name').value.trim();
    if (!name) return;
    const to = name.startsWith('/') ? name : HOME + '/' + name;
    channel.send(RECORD.RENAME, encoder.encode(path + '\0' + to));
  } else {
    sendText(RECORD.DOWNLOAD, path);
  }
}

// Reads of the page's files that the page itself wants, by path.
const fileReads = new Map();

function readPageFile(path) {
  return new Promise((resolve) => {
    if (!fileReads.has(path)) fileReads.set(path, []);
    fileReads.get(path).push(resolve);
    sendText(RECORD.DOWNLOAD, path);
  });
}

function saveDownload(message) {
  const waiting = fileReads.get(message.path);
  if (waiting) {
    fileReads.delete(message.path);
    for (const resolve of waiting) resolve(message.error ? null : message.data);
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
    const data = new Uint8Array(await file.arrayBuffer());
    if (!sendNamed(RECORD.UPLOAD, file.name, data)) alert(file.name + ' is too large to upload');
  }
  chooser.value = '';
}

// ---- help ---------------------------------------------------------------------

const reference = { loaded: false, loading: null };

function loadReference() {
  if (!reference.loading) {
    reference.loading = readPageFile(REFERENCE).then((data) => {
      const help = $('help-text');
      if (!data) { help.textContent = 'The language reference (docs/reference.md) is missing.'; return; }
      renderReference(help, new TextDecoder().decode(data));
      reference.loaded = true;
    });
  }
  return reference.loading;
}

// The reference, searched for `query` (a symbol's entry comes first).
async function showHelp(query) {
  await loadReference();
  $('help-search').value = query;
  if (!$('help-dialog').open) $('help-dialog').showModal();
  searchReference($('help-text'), query);
}

// ---- the editor ----------------------------------------------------------------

let editor = null;
// The names the session starts with, coloured in the editor.
const knownNames = new Set();

function showEditor(visible) {
  editor.show(visible);
  $('cmd-editor').setAttribute('aria-pressed', String(visible));
  try { localStorage.setItem('velk-editor-shown', visible ? '1' : '0'); } catch (e) { /* full */ }
}

function editorStatus(text) { $('editor-status').textContent = text; }

function editorFileName() {
  const name = $('editor-name').value.trim();
  if (!name || name.includes('/') || name === '.' || name === '..') return null;
  return name;
}

// The buffer is written to a file of the page's file system and loaded as
// load loads a file; it waits as a typed line when a program runs.
function runEditor() {
  const data = encoder.encode(editor.get());
  if (!sendNamed(RECORD.UPLOAD, EDITOR_FILE, data)) { editorStatus('The program is too large to run.'); return; }
  sendLine('(load "' + HOME + '/' + EDITOR_FILE + '")');
  editorStatus('');
}

function saveEditor() {
  const name = editorFileName();
  if (!name) { editorStatus('Give the file a plain name (no "/"), such as program.vk.'); return; }
  if (!sendNamed(RECORD.UPLOAD, name, encoder.encode(editor.get()))) { editorStatus('Too large to save.'); return; }
  editorStatus('Saved as ' + HOME + '/' + name + '.');
}

async function shareEditor() {
  const link = location.href.replace(/#.*$/, '') + '#code=' + await packProgram(editor.get());
  window.history.replaceState(null, '', link);
  let copied = false;
  try { await navigator.clipboard.writeText(link); copied = true; } catch (e) { /* not allowed here */ }
  editorStatus((copied ? 'The link is copied: ' : 'The link to share: ') + link);
  $('editor-status').dataset.link = link;
}

// A link made by Share opens its program in the editor; it is never run
// unasked.
// What is typed into the buffer survives a reload: it is kept in the
// browser as it is typed (a program from a link or the examples is kept
// once it is edited, so that opening one loses nothing typed before).
function keepBuffer() {
  try { localStorage.setItem('velk-editor', editor.get()); } catch (e) { /* full */ }
}

async function openSharedProgram() {
  const m = /#code=([A-Za-z0-9_-]+)/.exec(location.hash);
  if (!m) {
    const kept = localStorage.getItem('velk-editor');
    if (kept) editor.set(kept);
    if (localStorage.getItem('velk-editor-shown') === '1') showEditor(true);
    return;
  }
  const source = await unpackProgram(m[1]);
  showEditor(true);
  if (source === null) { editorStatus('The link holds no program this page can read.'); return; }
  editor.set(source);
  editorStatus('A program from a link: read it, then Run.');
}

function showExamples(paths) {
  const items = $('examples-items');
  const examples = paths.filter((p) => p.startsWith(HOME + '/examples/') && p.endsWith('.vk'));
  items.replaceChildren(...examples.map((path) => {
    const item = document.createElement('button');
    item.textContent = path.slice(path.lastIndexOf('/') + 1);
    item.addEventListener('click', () => { closeMenus(); openExample(path); });
    return item;
  }));
  if (!examples.length) items.textContent = 'No examples';
}

// An example in the editor, with the call its opening comment suggests
// at the end, so that Run loads it and tries it.
async function openExample(path) {
  const data = await readPageFile(path);
  if (!data) { editorStatus(path + ' cannot be read.'); return; }
  let source = decodeLine(data);
  const call = suggestedCall(source);
  if (call) source = source.replace(/\n*$/, '\n') + call + '\n';
  showEditor(true);
  editor.set(source);
  $('editor-name').value = path.slice(path.lastIndexOf('/') + 1);
  editorStatus(call ? 'Run loads the example, then ' + call + '.' : '');
}

// The text window is emptied but for the line being written (the prompt).
function clearTranscript() {
  transcript.lines = transcript.lines.slice(-1);
  $('transcript').textContent = transcript.lines.join('\n');
}

// ---- start-up ---------------------------------------------------------------

let graphics = null;
let savePicture = null;

async function loadGraphics() {
  try {
    const module = await import('./graphics.js');
    module.installGraphics({
      sendEvent: (ints) => channel.send(RECORD.WINDOW_EVENT, new Uint8Array(Int32Array.from(ints).buffer)),
      requestPicture: (id) => channel.send(RECORD.PICTURE, new Uint8Array(Int32Array.of(id).buffer)),
      container: $('graphics'),
    });
    graphics = module.handleGraphicsMessage;
    savePicture = module.savePicture;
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
    case 'stored': fileStored(message.path, message.data); break;
    case 'removed': fileRemoved(message.path); break;
    case 'file-error': fileError(message); break;
    case 'took': lineTaken(); break;
    case 'symbols': symbolsCame(message); break;
    case 'picture': if (savePicture) savePicture(message); break;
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
  editor = installEditor({ pane: $('editor-pane'), text: $('editor-text'), view: $('editor-view'), builtins: knownNames });
  setUpMenus();
  openSharedProgram();
  const [store] = await Promise.all([openStore(), loadGraphics()]);
  db = store;
  const files = await storedFiles(db);
  const worker = new Worker('worker.js');
  worker.onmessage = onWorkerMessage;
  worker.onerror = (e) => { $('status').textContent = 'The interpreter stopped: ' + e.message; setState('ended'); };
  channel = new Channel();
  worker.postMessage({ kind: 'start', channel: channel.buffer, files });
  if (tabs) tabs.onmessage = fromAnotherTab;
}

start();
