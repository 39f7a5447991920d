// Scenario: make the same calls through the shell's IPC object, whatever page this is, and
// report every outcome.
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

// Granted to the service origin in window "main": subscribing this page to an event.
const ADMITTED_CALL = ['plugin:event|listen', {event: 'e2e-ipc', target: {kind: 'Any'}, handler: 1}];

// Also granted: the application's version, and an app command that nothing answers.
const ADMITTED_PLAIN_CALLS = ['plugin:app|version', 'plugin:app|identifier'];

whenLoaded(async () => {
  const outcomes = {};
  for (const command of IPC_CALLS) {
    outcomes[command] = await call(command, {});
  }
  outcomes[ADMITTED_CALL[0]] = await call(ADMITTED_CALL[0], ADMITTED_CALL[1]);
  for (const command of ADMITTED_PLAIN_CALLS) {
    outcomes[command] = await call(command, {});
  }
  report('ipc-outcomes', {outcomes: outcomes, origin: location.origin});
  if (location.pathname === '/fr/rooms') {
    report('home', {});
  }
});
