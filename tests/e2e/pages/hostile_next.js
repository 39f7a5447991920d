// The document that comes after hostile_leave, of the same origin or another one. Admitted, it
// listens to an event of its own (its handler has the number that the last document's ping
// handler had) and hears what reaches that handler; not admitted, it puts a stand-in internal
// object in the window and records what is dispatched into it. Reports "next" with all it got.
'use strict';
// What reached this document's handlers: the first few records, and how many there were.
const heard = [];
let heardCount = 0;
function hear(record) {
  heardCount++;
  if (heard.length < 5) heard.push(record);
}
const own = Object.getOwnPropertyDescriptor(window, '__VOSTREL_INTERNALS__');
const admitted = own !== undefined;
if (!admitted) {
  Object.defineProperty(window, '__VOSTREL_INTERNALS__', {
    value: {dispatchEvent(id, event) { hear({id: id, event: event && event.event}); }},
  });
}
const listening = admitted
    ? window.__VOSTREL_INTERNALS__.events.listen('hostile-other', (event) => {
        hear({event: event.event, payload: typeof event.payload === 'string' ? event.payload
                                                                      : {from: event.payload.from}});
      })
    : Promise.resolve(null);

whenLoaded(async () => {
  const outcome = {origin: self.origin, admitted: admitted};
  if (admitted) {
    outcome.listened = await settleWithin(listening.then(() => null), 10000);
    outcome.version = await call('plugin:app|version', {}, 10000);
    outcome.ownEmit =
        await call('plugin:event|emit', {event: 'hostile-other', payload: 'for me'}, 10000);
  }
  await new Promise((resolve) => setTimeout(resolve, 1500));
  outcome.heard = heard;
  outcome.heardCount = heardCount;
  report('next', outcome);
});
