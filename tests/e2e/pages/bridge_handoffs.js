// Home page scenario: the page API's hand-offs to other programs. A sign-in address goes to the
// user's browser, and each permission pane starts the desktop's settings program. Reports
// "bridge-handoffs", then "home".
'use strict';
whenLoaded(async () => {
  const api = window.__VOSTREL_DESKTOP__;
  const signIn = 'https://' + location.hostname + '/fr/oauth-browser?provider=google';
  const outcomes = {
    signIn: await settleWithin(api.openOAuthBrowser(signIn), 5000),
    notifications: await settleWithin(api.openDesktopPermissionSettings('notifications'), 5000),
    microphone: await settleWithin(api.openDesktopPermissionSettings('microphone'), 5000),
  };
  await report('bridge-handoffs', {signIn: signIn, outcomes: outcomes});
  report('home', {});
});
