// Home page scenario: a page whose whole text is one known line, for the menu's editing items.
'use strict';
whenLoaded(() => {
  document.body.textContent = '';
  const line = document.createElement('p');
  line.textContent = 'Copied from the menu bar';
  document.body.appendChild(line);
  report('home', {});
});
