// Home page scenario: send the main window on to a page of a loopback origin that no grant
// names, which plants an internal object of its own after the bridge gave up.
'use strict';
const FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);
whenLoaded(async () => {
  await report('home', {});
  location.href = FOREIGN + '/run/bridge_foreign?plant=late';
});
