// The graphic windows on the page: frames with a title bar to drag them by,
// a close box, optional scroll bars and a resize grip, around a canvas that
// shows the drawing area. The worker owns every rule (sizes, scrolling,
// the mouse state); the page shows the pixels it is sent and sends back
// what the user does, as window events of six numbers:
// [window id, event kind, a, b, c, d] (web/platform/window_events.h).

// The kinds, in the order of platform::Event (platform/window.h).
const EVENT = {
  RESIZED: 1, HSCROLL: 3, VSCROLL: 4, CLOSE: 5, MOVED: 6, LEFT_PRESSED: 7, LEFT_RELEASED: 8,
  RIGHT_PRESSED: 9, RIGHT_RELEASED: 10, LEFT_DOUBLE: 11, RIGHT_DOUBLE: 12, OTHER: 13,
};
// Scroll requests (platform::ScrollRequest).
const SCROLL = { LINE_UP: 0, LINE_DOWN: 1, PAGE_UP: 2, PAGE_DOWN: 3, RELEASED: 4, DRAGGED: 5 };
const CASCADE = 30;

let send = () => {};
let requestPicture = () => {};
let container = null;
let topmost = 100;
const windows = new Map();

export function installGraphics(options) {
  send = options.sendEvent;
  requestPicture = options.requestPicture;
  container = options.container;
  container.classList.add('gwin-layer');
}

export function handleGraphicsMessage(m) {
  if (m.op === 'open') { open(m); return; }
  const w = windows.get(m.id);
  if (!w) return;
  switch (m.op) {
    case 'pixels': w.ctx.putImageData(new ImageData(m.data, m.w, m.h), m.x, m.y); break;
    case 'size': resize(w, m.a, m.b); break;
    case 'thumb': setThumb(m.a ? w.vbar : w.hbar, m.b); break;
    case 'place': place(w, m.a); break;
    case 'show': w.frame.hidden = false; raise(w); break;
    case 'destroy':
      w.frame.remove();
      document.removeEventListener('mouseup', w.release);
      windows.delete(m.id);
      break;
    default: break;
  }
}

// For tests and the download box: the window's drawing area.
export function graphicCanvases() {
  return [...windows.values()].map((w) => w.canvas);
}

function element(tag, className, parent) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (parent) parent.appendChild(e);
  return e;
}

function open(m) {
  const frame = element('div', 'gwin');
  frame.hidden = true;
  frame.dataset.id = m.id;
  frame.dataset.class = m.cls;
  const title = element('div', 'gwin-title', frame);
  element('span', 'gwin-caption', title).textContent = m.title;
  const save = element('button', 'gwin-save', title);
  save.title = 'Download the picture as PNG';
  save.textContent = '⤓';
  const close = element('button', 'gwin-close', title);
  close.title = 'Close';
  close.textContent = '×';
  const body = element('div', 'gwin-body', frame);
  const canvas = element('canvas', 'gwin-canvas', body);
  const w = {
    id: m.id, frame, body, canvas, ctx: canvas.getContext('2d'), bar: m.bar,
    sizable: m.sizable, width: 0, height: 0, hbar: null, vbar: null, release: null,
  };
  if (m.hscroll) w.hbar = scrollBar(w, false);
  if (m.vscroll) w.vbar = scrollBar(w, true);
  if (m.sizable) grip(w);
  windows.set(m.id, w);
  container.appendChild(frame);
  resize(w, m.w, m.h);
  dragBy(title, frame);
  frame.addEventListener('mousedown', () => { raise(w); send([w.id, EVENT.OTHER, 0, 0, 0, 0]); }, true);
  close.addEventListener('click', () => send([w.id, EVENT.CLOSE, 0, 0, 0, 0]));
  save.addEventListener('click', () => download(w));
  mouse(w);
}

function raise(w) { w.frame.style.zIndex = ++topmost; }

// The outer size is the body's: the drawing area and its scroll bars.
function resize(w, width, height) {
  w.width = width;
  w.height = height;
  w.body.style.width = width + 'px';
  w.body.style.height = height + 'px';
  const cw = Math.max(0, width - (w.vbar ? w.bar : 0)), ch = Math.max(0, height - (w.hbar ? w.bar : 0));
  if (w.canvas.width !== cw || w.canvas.height !== ch) {
    const old = w.canvas.width && w.canvas.height ? w.ctx.getImageData(0, 0, w.canvas.width, w.canvas.height) : null;
    w.canvas.width = cw;
    w.canvas.height = ch;
    w.ctx.fillStyle = 'white';
    w.ctx.fillRect(0, 0, cw, ch);
    if (old) w.ctx.putImageData(old, 0, 0);
  }
  for (const [bar, vertical] of [[w.vbar, true], [w.hbar, false]]) {
    if (!bar) continue;
    const s = bar.root.style;
    if (vertical) { s.left = cw + 'px'; s.top = '0'; s.width = w.bar + 'px'; s.height = ch + 'px'; }
    else { s.left = '0'; s.top = ch + 'px'; s.width = cw + 'px'; s.height = w.bar + 'px'; }
    setThumb(bar, bar.pos);
  }
}

// Beside the text window, each slot further down and to the right.
// Beside the text window, or the editor pane when it shows. A narrow
// screen stacks the windows below both instead (page.css).
function place(w, slot) {
  const pane = document.getElementById('editor-pane');
  const anchor = pane && !pane.hidden ? pane : document.getElementById('text-window');
  const layer = container.getBoundingClientRect();
  const r = anchor ? anchor.getBoundingClientRect() : { right: layer.left, top: layer.top };
  w.frame.style.left = Math.round(r.right + 8 + CASCADE * slot - layer.left) + 'px';
  w.frame.style.top = Math.round(r.top + CASCADE * slot - layer.top) + 'px';
}

function dragBy(handle, frame) {
  handle.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.target.tagName === 'BUTTON') return;
    e.preventDefault();
    const x0 = e.clientX - frame.offsetLeft, y0 = e.clientY - frame.offsetTop;
    const move = (ev) => {
      frame.style.left = Math.max(0, ev.clientX - x0) + 'px';
      frame.style.top = Math.max(0, ev.clientY - y0) + 'px';
    };
    const up = () => { document.removeEventListener('mousemove', move); document.removeEventListener('mouseup', up); };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  });
}

function grip(w) {
  const g = element('div', 'gwin-grip', w.frame);
  g.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const x0 = e.clientX - w.width, y0 = e.clientY - w.height;
    const move = (ev) => {
      const width = Math.max(1, ev.clientX - x0), height = Math.max(1, ev.clientY - y0);
      resize(w, width, height);
      send([w.id, EVENT.RESIZED, width, height, 0, 0]);
    };
    const up = () => { document.removeEventListener('mousemove', move); document.removeEventListener('mouseup', up); };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  });
}

// A bar of two arrows, a track and a thumb at a percentage; the worker
// answers every request with the thumb's new place.
function scrollBar(w, vertical) {
  const root = element('div', 'gwin-bar ' + (vertical ? 'gwin-vbar' : 'gwin-hbar'), w.body);
  const back = element('button', 'gwin-arrow', root);
  const track = element('div', 'gwin-track', root);
  const thumb = element('div', 'gwin-thumb', track);
  const forward = element('button', 'gwin-arrow', root);
  back.textContent = vertical ? '▴' : '◂';
  forward.textContent = vertical ? '▾' : '▸';
  const bar = { root, track, thumb, vertical, pos: 0 };
  const kind = vertical ? EVENT.VSCROLL : EVENT.HSCROLL;
  const request = (r, pos) => send([w.id, kind, r, pos, 0, 0]);
  back.addEventListener('click', () => request(SCROLL.LINE_UP, bar.pos));
  forward.addEventListener('click', () => request(SCROLL.LINE_DOWN, bar.pos));
  const along = (e) => {
    const r = track.getBoundingClientRect();
    const length = (vertical ? r.height : r.width) - w.bar;
    const offset = (vertical ? e.clientY - r.top : e.clientX - r.left) - w.bar / 2;
    return length > 0 ? Math.max(0, Math.min(100, Math.round(offset * 100 / length))) : 0;
  };
  track.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    if (e.target === thumb) {
      const move = (ev) => request(SCROLL.DRAGGED, along(ev));
      const up = (ev) => {
        document.removeEventListener('mousemove', move);
        document.removeEventListener('mouseup', up);
        request(SCROLL.RELEASED, along(ev));
      };
      document.addEventListener('mousemove', move);
      document.addEventListener('mouseup', up);
      return;
    }
    request(along(e) < bar.pos ? SCROLL.PAGE_UP : SCROLL.PAGE_DOWN, bar.pos);
  });
  return bar;
}

function setThumb(bar, pos) {
  if (!bar) return;
  bar.pos = pos;
  const length = Math.max(0, (bar.vertical ? bar.track.clientHeight : bar.track.clientWidth) - bar.thumb.offsetWidth);
  const at = Math.round(length * pos / 100) + 'px';
  if (bar.vertical) bar.thumb.style.top = at; else bar.thumb.style.left = at;
}

// Moves are told only inside the drawing area; a release is told wherever
// it happens, so no button stays down. The second press of a double click
// is a double click, not a press.
function mouse(w) {
  const c = w.canvas;
  let held = 0;
  const at = (e) => {
    const r = c.getBoundingClientRect();
    return [Math.floor(e.clientX - r.left), Math.floor(e.clientY - r.top)];
  };
  const buttons = (e) => e.buttons & 3;
  c.addEventListener('contextmenu', (e) => e.preventDefault());
  c.addEventListener('mousemove', (e) => {
    const [x, y] = at(e);
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    send([w.id, EVENT.MOVED, x, y, buttons(e), 0]);
  });
  c.addEventListener('mouseenter', () => send([w.id, EVENT.OTHER, 0, 0, 0, 0]));
  c.addEventListener('mousedown', (e) => {
    if (e.button !== 0 && e.button !== 2) return;
    e.preventDefault();
    const left = e.button === 0;
    const [x, y] = at(e);
    const kind = e.detail === 2 ? (left ? EVENT.LEFT_DOUBLE : EVENT.RIGHT_DOUBLE)
      : (left ? EVENT.LEFT_PRESSED : EVENT.RIGHT_PRESSED);
    held |= left ? 1 : 2;
    send([w.id, kind, x, y, buttons(e), 0]);
  });
  w.release = (e) => {
    const bit = e.button === 0 ? 1 : e.button === 2 ? 2 : 0;
    if (!(held & bit)) return;
    held &= ~bit;
    const [x, y] = at(e);
    send([w.id, bit === 1 ? EVENT.LEFT_RELEASED : EVENT.RIGHT_RELEASED, x, y, buttons(e), 0]);
  };
  document.addEventListener('mouseup', w.release);
}

// The whole drawing surface, however much of it the window shows: the
// worker sends it ('picture'), savePicture writes it.
function download(w) { requestPicture(w.id); }

let pictures = 0;

// Named as --save-graphics names its files: a count, then the window's
// number (0 to 9).
export function savePicture(m) {
  const canvas = document.createElement('canvas');
  canvas.width = m.w;
  canvas.height = m.h;
  canvas.getContext('2d').putImageData(new ImageData(m.data, m.w, m.h), 0, 0);
  const name = String(++pictures).padStart(3, '0') + '-window' + m.number + '.png';
  canvas.toBlob((blob) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.dataset.picture = name + ' ' + m.w + 'x' + m.h;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }, 'image/png');
}
