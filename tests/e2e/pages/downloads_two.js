// Home page scenario: frame a page of the foreign origin that downloads two attachments at once.
'use strict';
whenLoaded(async () => {
  await report('home', {});
  const frame = document.createElement('iframe');
  frame.src = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1) +
              '/run/downloads_frame?names=facture-1.txt,facture-2.txt';
  document.body.appendChild(frame);
});
