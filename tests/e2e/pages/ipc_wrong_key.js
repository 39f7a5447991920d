// Home page scenario: emit an event to this page straight through the IPC scheme with an invoke
// key that is not the shell's, then the same through the shell's own object, which knows the
// key. Only the second emission may reach the page's listener.
'use strict';
const WRONG_KEY = 'e2eWrongInvokeKey000';  // 20 characters, like a real one
const EVENT = 'e2e-wrong-key';

whenLoaded(async () => {
  const heard = [];
  await window.__VOSTREL_INTERNALS__.events.listen(EVENT, (event) => heard.push(event.payload));
  const direct = await settleWithin(
      fetch('vostrel-ipc://localhost/' + encodeURIComponent('plugin:event|emit'), {
        method: 'POST',
        headers: {'Content-Type': 'application/json', 'Vostrel-Invoke-Key': WRONG_KEY},
        body: JSON.stringify({args: {event: EVENT, payload: 'with the wrong key'}}),
      }).then((response) => response.text().then((text) => ({status: response.status, text}))),
      3000);
  const viaShell = await settleWithin(
      window.__VOSTREL_INTERNALS__.events.emit(EVENT, 'through the shell'), 3000);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  report('wrong-key', {direct: direct, viaShell: viaShell, heard: heard, wrongKey: WRONG_KEY});
  report('home', {});
});
