// Home page scenario: go on to a cross-origin isolated page of the service, which the engine
// loads in a process of its own, and probe the channel there.
'use strict';
whenLoaded(async () => {
  await report('home', {});
  location.href = E2E_SERVICE + '/run/channel_probe?isolated';
});
