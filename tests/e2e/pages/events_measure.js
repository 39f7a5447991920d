// Measurement scenario (measure_events.py): listeners of one document, then one emit of a given
// size; the page times the emit from the call to the last listener heard. Parameters come from
// /shared/measure: {listeners, size}.
'use strict';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

whenLoaded(async () => {
  const internals = window.__VOSTREL_INTERNALS__;
  const {listeners, size} = await (await fetch(E2E_SERVICE + '/shared/measure')).json();
  let heard = 0;
  let done;
  const all = new Promise((resolve) => { done = resolve; });
  const subscribed = [];
  for (let i = 0; i < listeners; i++) {
    subscribed.push(internals.events.listen('measure', () => {
      if (++heard === listeners) done();
    }));
  }
  await Promise.all(subscribed);
  await report('home', {});
  await report('ready', {});
  await pause(1500);  // the measuring side resets the UI process's peak meanwhile
  const payload = 'z'.repeat(size);
  const start = performance.now();
  internals.events.emit('measure', payload).catch(() => {});
  const outcome = await settleWithin(all, 600000);
  report('measured', {heard: heard, settled: outcome.settled, ms: performance.now() - start});
});
