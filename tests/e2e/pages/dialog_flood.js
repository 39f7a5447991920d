// Home page scenario: a flood of dialogs from one page. A file dialog, forty titled message
// boxes, a second file dialog and a thousand alerts, all asked for at once; then an ordinary
// call. Reports "flooded" with what had settled a moment later, then each outcome as it comes.
'use strict';
const MESSAGES = 40;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

whenLoaded(async () => {
  await report('home', {});
  const first = call('plugin:dialog|open', {title: 'Ouvrir A'}, 120000);
  const settled = [];
  const messages = [];
  for (let i = 0; i < MESSAGES; i++) {
    const title = 'M' + i;
    messages.push(call('plugin:dialog|message', {message: 'texte ' + i, title: title}, 120000)
        .then((outcome) => {
          settled.push(title);
          report('message', {title: title, outcome: outcome});
        }));
  }
  const last = call('plugin:dialog|open', {title: 'Ouvrir B'}, 120000);
  for (let i = 0; i < 1000; i++) window.alert('n°' + i);
  const version = await call('plugin:app|version', {});
  await pause(1000);
  // The second file dialog's call, settled by now: past the bound, it did not wait.
  const lastNow = await Promise.race([last, pause(0).then(() => ({settled: false}))]);
  await report('flooded', {version: version, settled: settled.slice(), last: lastNow});
  report('open-a', await first);
});
