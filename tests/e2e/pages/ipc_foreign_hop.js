// Home page scenario: go on to a page of a loopback origin that no grant names, which then
// makes the same calls as an admitted page.
'use strict';
whenLoaded(async () => {
  await report('home', {});
  location.href = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1) + '/run/ipc_calls';
});
