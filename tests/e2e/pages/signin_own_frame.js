// A frame of the service's own origin inside its page: it sends itself to the sign-in flow.
'use strict';
whenLoaded(async () => {
  await report('own-frame', {});
  location.href = E2E_SERVICE + '/fr/oauth-browser/google?f=own';
});
