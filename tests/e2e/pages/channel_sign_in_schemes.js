// Home page scenario: a foreign frame, without a user gesture, sends frames of its own to
// sign-in addresses on the service host under schemes that are not the web's. Reports
// "still-here" once they had time to go anywhere.
'use strict';
const FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);
whenLoaded(async () => {
  await report('home', {});
  const frame = document.createElement('iframe');
  frame.src = FOREIGN + '/run/channel_sign_in_frame';
  document.body.appendChild(frame);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  report('still-here', {});
});
