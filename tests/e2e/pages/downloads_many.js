// Home page scenario: frame a page of the foreign origin that downloads forty attachments at
// once.
'use strict';
whenLoaded(async () => {
  await report('home', {});
  const names = [];
  for (let i = 0; i < 40; i++) names.push('lot-' + i + '.txt');
  const frame = document.createElement('iframe');
  frame.src = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1) +
              '/run/downloads_frame?names=' + names.join(',');
  document.body.appendChild(frame);
});
