// The reference in the Help dialog: the Markdown of docs/reference.md as
// sections, one per heading, with a search box that keeps the sections that
// match. Nothing in the file is taken as HTML: every block is a text node.

function markdownBlocks(lines) {
  const blocks = [];
  const add = (tag, content) => {
    const element = document.createElement(tag);
    element.textContent = content;
    blocks.push(element);
  };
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

// One section per heading (a code block's "#" lines are not headings).
export function renderReference(container, text) {
  const sections = [];
  let current = null;
  let inCode = false;
  for (const line of text.split('\n')) {
    if (line.startsWith('```')) inCode = !inCode;
    const heading = !inCode && /^(#{1,4}) (.*)$/.exec(line);
    if (heading || !current) {
      current = { title: heading ? heading[2].replace(/`/g, '') : '', lines: [] };
      sections.push(current);
    }
    current.lines.push(line);
  }
  container.replaceChildren(...sections.map((s) => {
    const section = document.createElement('section');
    section.dataset.title = s.title;
    section.append(...markdownBlocks(s.lines));
    return section;
  }));
}

// Keeps the sections that match: when the query is the title of an entry
// (a symbol's name), the sections whose titles hold it, else every section
// whose text holds it. Answers how many are shown.
export function searchReference(container, query) {
  const q = query.trim().toLowerCase();
  const sections = [...container.querySelectorAll('section')];
  const byTitle = q !== '' && sections.some((s) => s.dataset.title.toLowerCase() === q);
  let shown = 0;
  for (const section of sections) {
    const title = section.dataset.title.toLowerCase();
    const match = !q || (byTitle ? title.includes(q) : title.includes(q) || section.textContent.toLowerCase().includes(q));
    section.hidden = !match;
    if (match) shown++;
  }
  let none = container.querySelector('.no-match');
  if (!none) {
    none = document.createElement('p');
    none.className = 'no-match';
    container.prepend(none);
  }
  none.textContent = shown ? '' : 'Nothing in the reference matches "' + query.trim() + '".';
  none.hidden = shown > 0;
  container.scrollTop = 0;
  return shown;
}

export function hasEntry(container, name) {
  return [...container.querySelectorAll('section')].some((s) => s.dataset.title === name);
}
