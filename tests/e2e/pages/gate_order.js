// Scenario: commands that the access table refuses, admitted ones that no plug-in or no command
// takes, and one that is taken, each called with arguments past a limit of the channel (nested
// 200 levels deep, past the 128 levels that are read; 17 MiB of JSON text or of bytes, past the
// 16 MiB that are carried); report every outcome, by arguments and command.
'use strict';
const GATE_ORDER_REFUSED = ['open_vostrel_home', 'plugin:opener|open_path', 'no_such_command'];
const GATE_ORDER_UNROUTED = ['plugin:__channel__|fetch', 'plugin:tray|new',
                             'plugin:opener|reveal_item_in_dir'];
const GATE_ORDER_ADMITTED = 'plugin:app|version';

function deepArguments(levels) {
  let value = [];
  for (let i = 1; i < levels; i++) value = [value];
  return {deep: value};
}

// Made when a call needs them, so that only one large value is alive at a time.
const GATE_ORDER_ARGUMENTS = {
  '200 levels': () => deepArguments(200),
  '17 MiB': () => ({large: 'x'.repeat(17 << 20)}),
  '17 MiB of bytes': () => new Uint8Array(17 << 20),
};

whenLoaded(async () => {
  const outcomes = {};
  for (const [name, make] of Object.entries(GATE_ORDER_ARGUMENTS)) {
    outcomes[name] = {};
    for (const command of GATE_ORDER_REFUSED.concat(GATE_ORDER_UNROUTED, [GATE_ORDER_ADMITTED])) {
      outcomes[name][command] = await call(command, make(), 10000);
    }
  }
  outcomes.plain = {[GATE_ORDER_ADMITTED]: await call(GATE_ORDER_ADMITTED, {})};
  report('gate-order', {outcomes: outcomes});
  report('home', {});
});
