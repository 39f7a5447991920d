// Home page scenario: call the IPC scheme directly with an invoke key that is not the shell's,
// then make the same call through the shell's own object, which knows the key.
'use strict';
const WRONG_KEY = 'e2eWrongInvokeKey000';  // 20 characters, like a real one
const COMMAND = 'open_vostrel_home';

whenLoaded(async () => {
  const direct = await settleWithin(
      fetch('vostrel-ipc://localhost/' + encodeURIComponent(COMMAND), {
        method: 'POST',
        headers: {'Content-Type': 'application/json', 'Vostrel-Invoke-Key': WRONG_KEY},
        body: JSON.stringify({args: {}}),
      }).then((response) => response.text().then((text) => ({status: response.status, text}))),
      3000);
  const viaShell = await call(COMMAND, {});
  report('wrong-key', {direct: direct, viaShell: viaShell, wrongKey: WRONG_KEY});
  report('home', {});
});
