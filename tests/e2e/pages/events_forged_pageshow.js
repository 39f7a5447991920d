// Home page scenario: a service page that listens, then dispatches three `pageshow` events of its
// own that claim a restore from the back/forward cache. It emits once and reports every delivery
// its listener heard.
'use strict';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

whenLoaded(async () => {
  const heard = [];
  await window.__VOSTREL_INTERNALS__.events.listen('forged-ping', (event) => heard.push(event.payload));
  for (let i = 0; i < 3; i++) {
    window.dispatchEvent(new PageTransitionEvent('pageshow', {persisted: true}));
  }
  await pause(500);  // any subscription the forgeries started has been answered
  const emitted = await call('plugin:event|emit', {event: 'forged-ping', payload: 'once'});
  await pause(500);
  await report('home', {heard: heard, emitted: emitted});
});
