// Home page scenario: report the deep-link plug-in's current list and the history length, then
// every list of deep links that reaches the page as "deep-link://new-url".
'use strict';
whenLoaded(async () => {
  await window.__VOSTREL_INTERNALS__.events.listen(
      'deep-link://new-url', (event) => report('deep-link', {urls: event.payload}));
  const current = await call('plugin:deep-link|get_current');
  await report('listening', {current: current, historyLength: history.length});
  report('home', {});
});
