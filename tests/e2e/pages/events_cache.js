// Home page scenario: a service page that listens, is left for a foreign page, and comes back by
// Back from the back/forward cache. Restored, it emits again and reports what its listener heard
// then, and whether a call is still answered. The foreign page in between reports what it sees
// of the shell and goes back.
'use strict';
const FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

if (location.origin !== E2E_SERVICE) {
  whenLoaded(async () => {
    await report('cache-foreign', {
      hasInternals: Object.getOwnPropertyDescriptor(window, '__VOSTREL_INTERNALS__') !== undefined,
    });
    history.back();
  });
} else {
  const internals = window.__VOSTREL_INTERNALS__;
  const heard = [];
  window.addEventListener('pageshow', async (event) => {
    if (!event.persisted) return;
    const emitted = await call('plugin:event|emit', {event: 'cache-ping', payload: 'after'});
    await pause(500);
    const version = await call('plugin:app|version');
    report('cache-restored', {heard: heard, emitted: emitted, version: version});
  });
  whenLoaded(async () => {
    await internals.events.listen('cache-ping', (event) => heard.push(event.payload));
    await internals.events.emit('cache-ping', 'before');
    await pause(300);
    await report('home', {heard: heard.slice()});
    location.href = FOREIGN + '/run/events_cache';
  });
}
