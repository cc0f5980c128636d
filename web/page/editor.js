// The editor pane: a multi-line buffer over a highlighted copy of itself,
// with the dialect's tokens coloured and the parenthesis matching the one
// at the cursor marked. The page runs, saves and shares what it holds.

const BREAKS = ' \t\n()\'"';

// The buffer's tokens, as the reader sees them: ";" to the end of the line
// is a comment, a string runs to the next quote (there is no escape),
// parentheses nest, a quote is a token of its own, the rest are atoms.
export function tokens(text) {
  const out = [];
  let depth = 0;
  for (let i = 0; i < text.length;) {
    const c = text[i];
    let end = i + 1;
    let kind = 'space';
    if (c === ';') {
      end = text.indexOf('\n', i);
      if (end < 0) end = text.length;
      kind = 'comment';
    } else if (c === '"') {
      end = text.indexOf('"', i + 1);
      end = end < 0 ? text.length : end + 1;
      kind = 'string';
    } else if (c === '(') {
      kind = 'open';
      out.push({ kind, start: i, end, depth: depth++ });
      i = end;
      continue;
    } else if (c === ')') {
      depth = Math.max(0, depth - 1);
      out.push({ kind: 'close', start: i, end, depth });
      i = end;
      continue;
    } else if (c === '\'') {
      kind = 'quote';
    } else if (!/\s/.test(c)) {
      while (end < text.length && !BREAKS.includes(text[end])) end++;
      kind = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text.slice(i, end)) ? 'number' : 'atom';
    } else {
      while (end < text.length && /\s/.test(text[end])) end++;
    }
    out.push({ kind, start: i, end });
    i = end;
  }
  return out;
}

// The index of the parenthesis that matches the one at `at`, or -1; only
// parentheses outside strings and comments count.
export function matchingParen(list, at) {
  const index = list.findIndex((t) => t.start === at && (t.kind === 'open' || t.kind === 'close'));
  if (index < 0) return -1;
  const step = list[index].kind === 'open' ? 1 : -1;
  let level = 0;
  for (let i = index; i >= 0 && i < list.length; i += step) {
    if (list[i].kind === 'open') level += step;
    else if (list[i].kind === 'close') level -= step;
    if (level === 0) return list[i].start;
  }
  return -1;
}

export function installEditor({ pane, text, view, builtins }) {
  const paint = () => {
    const source = text.value;
    const list = tokens(source);
    // The parenthesis before the cursor, else the one after it.
    const at = text.selectionStart;
    let mark = -1, other = -1;
    for (const candidate of [at - 1, at]) {
      if (candidate < 0 || '()'.indexOf(source[candidate]) < 0) continue;
      other = matchingParen(list, candidate);
      if (other >= 0 || mark < 0) mark = candidate;
      if (other >= 0) break;
    }
    const parts = [];
    for (const t of list) {
      const span = document.createElement('span');
      span.textContent = source.slice(t.start, t.end);
      let cls = 'tok-' + t.kind;
      if (t.kind === 'open' || t.kind === 'close') {
        cls += ' depth' + (t.depth % 6);
        if (t.start === mark) cls += other >= 0 ? ' paren-match' : ' paren-unmatched';
        if (t.start === other) cls += ' paren-match';
      }
      if (t.kind === 'atom' && builtins.has(span.textContent)) cls = 'tok-builtin';
      span.className = cls;
      parts.push(span);
    }
    // A final line break needs a character after it to take up its line.
    parts.push(document.createTextNode(source.endsWith('\n') ? ' ' : ''));
    view.replaceChildren(...parts);
    view.scrollTop = text.scrollTop;
    view.scrollLeft = text.scrollLeft;
  };
  for (const event of ['input', 'keyup', 'click', 'select', 'focus']) text.addEventListener(event, paint);
  document.addEventListener('selectionchange', () => { if (document.activeElement === text) paint(); });
  text.addEventListener('scroll', () => { view.scrollTop = text.scrollTop; view.scrollLeft = text.scrollLeft; });
  // Tab indents by two spaces; the pane's buttons stay reachable by
  // Shift+Tab and the mouse.
  text.addEventListener('keydown', (e) => {
    if (e.key === 'Tab' && !e.shiftKey && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      text.setRangeText('  ', text.selectionStart, text.selectionEnd, 'end');
      paint();
    }
  });
  return {
    show(visible) {
      pane.hidden = !visible;
      if (visible) paint();
    },
    visible: () => !pane.hidden,
    set(value) {
      text.value = value;
      text.selectionStart = text.selectionEnd = 0;
      paint();
    },
    get: () => text.value,
    repaint: paint,
  };
}

// The buffer in a link: deflated, then base64url, after "#code=".
export async function packProgram(source) {
  const stream = new Blob([new TextEncoder().encode(source)]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// Null when the text is not such a program.
export async function unpackProgram(packed) {
  try {
    const binary = atob(packed.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new TextDecoder('utf-8', { fatal: true }).decode(await new Response(stream).arrayBuffer());
  } catch (e) {
    return null;
  }
}

// The call an example's opening comment suggests ("; then:  (call ...)").
export function suggestedCall(source) {
  const m = /^;\s*then:\s*(\(.*\))\s*$/m.exec(source);
  return m ? m[1] : null;
}
