// Home page scenario: a document that leaves while it is busy. It listens to "hostile-ping" and
// answers every ping with the next one (many loops at once), then, with calls in flight, sends
// more from a toJSON that starts the navigation, from "beforeunload" and from "pagehide". The
// next address is /shared/next. Reports "leaving" as it goes.
'use strict';
const internals = window.__VOSTREL_INTERNALS__;
const LOOPS = 40;

// Calls sent while the document goes: many, so that the last of their deliveries are still on
// their way when the next document has started.
function fire(when, count) {
  const filler = 'x'.repeat(2048);
  for (let i = 0; i < count; i++) {
    internals.invoke('plugin:app|version').catch(() => {});
    internals.events.emit('hostile-ping', {from: 'leaving', when: when, i: i, filler: filler})
        .catch(() => {});
  }
}

whenLoaded(async () => {
  report('home', {});
  const next = await (await fetch(E2E_SERVICE + '/shared/next')).json();
  let heard = 0;
  await internals.events.listen('hostile-ping', (event) => {
    heard++;
    internals.events.emit('hostile-ping', {from: 'leaving', n: heard}).catch(() => {});
  });
  for (let i = 0; i < LOOPS; i++) {
    internals.events.emit('hostile-ping', {from: 'leaving', loop: i}).catch(() => {});
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  await report('leaving', {heard: heard});
  window.addEventListener('beforeunload', () => fire('beforeunload', 1000));
  window.addEventListener('pagehide', () => fire('pagehide', 2000));
  for (let i = 0; i < 50; i++) {
    internals.invoke('plugin:app|version').catch(() => {});
  }
  internals.invoke('plugin:event|emit', {
    event: 'hostile-ping',
    payload: {toJSON() { location.href = next; return {from: 'leaving', when: 'toJSON'}; }},
  }).catch(() => {});
  fire('navigating', 200);
});
