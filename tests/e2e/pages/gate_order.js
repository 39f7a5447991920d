// Scenario: commands that the access table refuses and one that it admits, each called with
// arguments nested 200 levels deep, past the 128 levels that are read; report every outcome.
'use strict';
const GATE_ORDER_REFUSED = ['open_vostrel_home', 'plugin:opener|open_path', 'no_such_command'];
const GATE_ORDER_ADMITTED = 'plugin:app|version';

function deepArguments(levels) {
  let value = [];
  for (let i = 1; i < levels; i++) value = [value];
  return {deep: value};
}

whenLoaded(async () => {
  const outcomes = {};
  for (const command of GATE_ORDER_REFUSED.concat([GATE_ORDER_ADMITTED])) {
    outcomes[command] = await call(command, deepArguments(200));
  }
  outcomes['plain ' + GATE_ORDER_ADMITTED] = await call(GATE_ORDER_ADMITTED, {});
  report('gate-order', {outcomes: outcomes});
  report('home', {});
});
