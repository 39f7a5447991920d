// Scenario: updates configured, the update server on loopback. The page listens to the status
// event, waits for the start-up check's outcome (three seconds after start), then runs a check
// of its own and reports what it answered and what its listeners heard for it: one through the
// shell's events, one through the bridge object's onUpdaterStateChange.
'use strict';
whenLoaded(async () => {
  const heard = [];
  const bridgeHeard = [];
  await window.__VOSTREL_INTERNALS__.events.listen(
      'vostrel-desktop-update', (event) => heard.push(event.payload));
  if (window.__VOSTREL_DESKTOP__) {
    window.__VOSTREL_DESKTOP__.onUpdaterStateChange((payload) => bridgeHeard.push(payload));
  }
  const first = await call('updater_get_status');
  report('home', {});

  // The start-up check's outcome: heard, or read (when the page came too late to hear it).
  let status = first;
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline && !heard.some((payload) => payload.phase === 'available')) {
    status = await call('updater_get_status');
    if (status.ok && status.value.phase === 'available') break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const startup = heard.slice();
  const afterStartup = await call('updater_get_status');

  const before = heard.length;
  const bridgeBefore = bridgeHeard.length;
  const checked = await call('updater_check', {}, 15000);
  const until = Date.now() + 5000;
  while ((heard.length < before + 2 || bridgeHeard.length < bridgeBefore + 2) &&
         Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  report('updater-check', {first: first, startup: startup, afterStartup: afterStartup,
                           checked: checked, heard: heard.slice(before),
                           bridgeHeard: bridgeHeard.slice(bridgeBefore)});
});
