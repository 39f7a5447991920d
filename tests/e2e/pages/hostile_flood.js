// Home page scenario: a page that does not wait for its answers. Once the suite says go
// (/shared/flood-go), it makes FLOOD calls at the size limit at once, then one small call, and
// reports "flood" with how each settled, then "home".
'use strict';
const LIMIT = 16 << 20;
const FLOOD = 24;

async function go() {
  for (;;) {
    try {
      if ((await fetch(E2E_SERVICE + '/shared/flood-go')).ok) return;
    } catch (e) {
      // the service answers again in a moment
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

whenLoaded(async () => {
  await report('flood-ready', {});
  await go();
  const overhead = JSON.stringify({event: 'hostile-flood', payload: ''}).length;
  const payload = 'x'.repeat(LIMIT - overhead);
  const calls = [];
  for (let i = 0; i < FLOOD; i++) {
    calls.push(call('plugin:event|emit', {event: 'hostile-flood', payload: payload}, 240000));
  }
  calls.push(call('plugin:app|version', {}, 240000));
  const outcomes = await Promise.all(calls);
  await report('flood', {flood: outcomes.slice(0, FLOOD), after: outcomes[FLOOD]});
  report('home', {});
});
