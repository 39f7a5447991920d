// Home page scenario: many listeners of one document hear one large emit. Each listener gets
// the payload whole, and all of them the same value: the document receives it once.
'use strict';
const LISTENERS = 128;
const SIZE = 8 << 20;

whenLoaded(async () => {
  const internals = window.__VOSTREL_INTERNALS__;
  const payloads = [];
  let done;
  const all = new Promise((resolve) => { done = resolve; });
  for (let i = 0; i < LISTENERS; i++) {
    await internals.events.listen('many-big', (event) => {
      payloads.push(event.payload);
      if (payloads.length === LISTENERS) done();
    });
  }
  await report('home', {});
  const text = 'y'.repeat(SIZE);
  const emitted = await call('plugin:event|emit', {event: 'many-big', payload: {text: text}}, 30000);
  const heard = await settleWithin(all, 30000);
  report('many', {
    emitted: emitted,
    allHeard: heard.settled,
    count: payloads.length,
    whole: payloads.every((p) => p && p.text === text),
    oneValue: payloads.every((p) => p === payloads[0]),
  });
});
