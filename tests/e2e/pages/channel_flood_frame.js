// A foreign frame that throws large, deeply nested JSON bodies at the channel's old address
// and tries the top page's internal object. Reports "flood-frame" with what it saw.
'use strict';
whenLoaded(async () => {
  const body = '{"args":' + '['.repeat(1 << 20) + ']'.repeat(1 << 20) + '}';  // 2 MiB, deep
  const big = body.repeat(10);  // 20 MiB
  const outcomes = [];
  for (let i = 0; i < 5; i++) {
    outcomes.push(await settleWithin(
        fetch('vostrel-ipc://localhost/plugin%3Aevent%7Cemit',
              {method: 'POST', headers: {'Content-Type': 'application/json'}, body: big}),
        5000));
  }
  let topInternals;
  try {
    topInternals = typeof top.__VOSTREL_INTERNALS__;
  } catch (error) {
    topInternals = error.name;
  }
  report('flood-frame', {
    outcomes: outcomes.map((o) => ({settled: o.settled, ok: o.ok})),
    ownInternals: typeof window.__VOSTREL_INTERNALS__,
    topInternals: topInternals,
  });
});
