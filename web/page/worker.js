// The interpreter's thread. It blocks in its waits (Atomics.wait on the
// channel), so it takes one message only: 'start', with the channel's
// SharedArrayBuffer and the files the page kept from earlier visits.
// Everything later comes through the channel.
'use strict';

const HOME = '/velk';

function makeParents(path) {
  const parts = path.split('/').slice(1, -1);
  let dir = '';
  for (const part of parts) {
    dir += '/' + part;
    try { FS.mkdir(dir); } catch (e) { /* it is there */ }
  }
}

// Each file written reaches the page when it is closed; the page keeps it
// in IndexedDB.
function reportClosedFiles() {
  const close = FS.close;
  FS.close = function (stream) {
    const path = stream.path;
    const written = (stream.flags & 3) !== 0;
    const result = close.call(FS, stream);
    if (written && path && path.startsWith(HOME + '/')) {
      try {
        postMessage({ kind: 'stored', path, data: FS.readFile(path) });
      } catch (e) { /* gone again */ }
    }
    return result;
  };
}

// The interpreter runs from a promise's callback once the wasm is ready, so
// a failure it cannot report itself is an unhandled rejection. The engine's
// stack running out is one the interpreter ends in order, once.
let stackExhausted = false;
function crashed(text) {
  text = String(text);
  if (/call stack/i.test(text) && !stackExhausted && self.Module && Module._velk_stack_exhausted) {
    stackExhausted = true;
    try {
      Module._velk_stack_exhausted();
      return;
    } catch (e) {
      text += '; then ' + (e && e.message || e);
    }
  }
  postMessage({ kind: 'crashed', text });
}
self.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  crashed(event.reason && event.reason.message || event.reason);
});
self.addEventListener('error', (event) => {
  event.preventDefault();
  crashed(event.message);
});

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind !== 'start' || self.Module) return;
  self.velkChannel = new Int32Array(message.channel);
  self.Module = {
    onRuntimeInitialized() {
      for (const file of message.files) {
        try {
          makeParents(file.path);
          FS.writeFile(file.path, file.data);
        } catch (e) { /* a path the page cannot hold any more */ }
      }
      reportClosedFiles();
    },
    print: (text) => postMessage({ kind: 'log', text }),
    printErr: (text) => postMessage({ kind: 'log', text }),
  };
  importScripts('velk.js');
};
