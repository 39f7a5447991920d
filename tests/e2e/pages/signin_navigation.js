// Home page scenario: navigations of the sign-in flow, from the page and from a frame inside it.
// Each is meant to go to the default browser while this page stays; then an ordinary sign-in
// page without a marker, which the view loads itself.
'use strict';
const SIGN_IN_NAVIGATIONS = [
  E2E_SERVICE + '/fr/sign-in?system_oauth=1',
  // Written in capitals with the default port: the browser gets the parser's normal form.
  'HTTP://LOCALHOST:80/Fr/OAuth-Browser/google',
];
const SIGN_IN_FRAME = E2E_SERVICE + '/fr/sign-up?safari_oauth=1';
const PLAIN_SIGN_IN = E2E_SERVICE + '/fr/sign-in';

function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

whenLoaded(async () => {
  await report('home', {});
  for (const url of SIGN_IN_NAVIGATIONS) {
    location.href = url;
    await pause(700);
  }
  const frame = document.createElement('iframe');
  frame.src = SIGN_IN_FRAME;
  document.body.appendChild(frame);
  await pause(700);
  await report('still-here', {});
  location.href = PLAIN_SIGN_IN;
});
