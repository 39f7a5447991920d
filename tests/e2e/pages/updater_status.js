// Scenario: the update manager as the built-in configuration leaves it. The page asks for the
// status (through the shell's invoke and through the bridge object), asks for a check, and
// reports both with every status event it heard meanwhile.
'use strict';
whenLoaded(async () => {
  const heard = [];
  await window.__VOSTREL_INTERNALS__.events.listen(
      'vostrel-desktop-update', (event) => heard.push(event.payload));
  report('home', {});
  const status = await call('updater_get_status');
  const checked = await call('updater_check');
  // Long enough for any event of the check to arrive.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const bridge = window.__VOSTREL_DESKTOP__;
  report('updater-status', {
    status: status,
    checked: checked,
    heard: heard,
    after: await call('updater_get_status'),
    bridge: bridge ? await settleWithin(bridge.updaterGetStatus(), 5000) : null,
  });
});
