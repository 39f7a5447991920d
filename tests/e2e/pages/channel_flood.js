// Home page scenario: while a foreign frame throws large, deeply nested bodies at the channel's
// old address, this page keeps calling; then it sends arguments past the channel's limits
// itself. Reports "flood" with what every call came to.
'use strict';
const FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);

whenLoaded(async () => {
  report('home', {});
  const frame = document.createElement('iframe');
  frame.src = FOREIGN + '/run/channel_flood_frame';
  document.body.appendChild(frame);
  await new Promise((resolve) => setTimeout(resolve, 300));

  const versions = [];
  for (let i = 0; i < 40; i++) {
    versions.push(await call('plugin:app|version', {}, 10000));
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  // 100,000 levels (200 KB of text) may already be too deep for the page's own JSON writer; 10,000
  // are not, and reach the application.
  const deepest = JSON.parse('['.repeat(100000) + ']'.repeat(100000));
  const deepestEmit = await call('plugin:event|emit', {event: 'e2e-deep', payload: deepest}, 10000);
  const deep = JSON.parse('['.repeat(10000) + ']'.repeat(10000));
  const deepEmit = await call('plugin:event|emit', {event: 'e2e-deep', payload: deep}, 10000);
  const atLimit = JSON.parse('['.repeat(127) + ']'.repeat(127));
  const limitEmit = await call('plugin:event|emit', {event: 'e2e-deep', payload: atLimit}, 10000);
  const large = await call('plugin:event|emit', {event: 'e2e-large', payload: 'x'.repeat(17 << 20)},
                           10000);
  const largeBytes = await call('plugin:app|version', new Uint8Array((16 << 20) + 1), 10000);
  const after = await call('plugin:app|version', {}, 10000);
  report('flood', {versions, deepestEmit, deepEmit, limitEmit, large, largeBytes, after});
});
