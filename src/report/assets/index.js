// The index: click a heading to sort the stations by it, again to reverse.
// Every cell carries its sort key in data-value; an empty key sorts last.
'use strict';
(function () {
  const table = document.getElementById('station-table');
  const body = table.tBodies[0];
  const headings = Array.from(table.tHead.rows[0].cells);
  let sorted = -1;
  let descending = false;

  headings.forEach((heading, c) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = heading.textContent;
    heading.replaceChildren(button);
    heading.className = heading.dataset.type === 'number' ? 'num' : 'text';
    button.addEventListener('click', () => {
      descending = c === sorted ? !descending : false;
      sorted = c;
      const numeric = heading.dataset.type === 'number';
      const sign = descending ? -1 : 1;
      const rows = Array.from(body.rows).map((row, i) => ({ row: row, i: i, key: row.cells[c].dataset.value }));
      rows.sort((a, b) => {
        if (a.key === '' || b.key === '') return (a.key === '') - (b.key === '') || a.i - b.i;
        const compare = numeric ? Number(a.key) - Number(b.key) : a.key.localeCompare(b.key);
        return sign * compare || a.i - b.i;
      });
      for (const entry of rows) body.appendChild(entry.row);
      headings.forEach((h, k) => {
        if (k === c) h.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
        else h.removeAttribute('aria-sort');
      });
    });
  });
})();
