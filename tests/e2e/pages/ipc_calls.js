// Scenario: call the commands that the suite lists in the page's query (or the home page's
// default list) through the shell's IPC object and report every outcome, in order.
'use strict';
const IPC_CALLS = [
  // No grant names these, so the gate refuses them whoever calls.
  'open_vostrel_home',
  'plugin:window|close',
  'plugin:opener|open_path',
  'plugin:opener',
  // Unknown names: no key of the access table.
  'no_such_command',
  'plugin:no-such-plugin|run',
  'Plugin:event|listen',
];

whenLoaded(async () => {
  const outcomes = {};
  for (const command of IPC_CALLS) {
    outcomes[command] = await call(command, {});
  }
  report('ipc-outcomes', {outcomes: outcomes, origin: location.origin});
  if (location.pathname === '/fr/rooms') {
    report('home', {});
  }
});
