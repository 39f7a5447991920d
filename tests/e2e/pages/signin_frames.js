// Home page scenario: frames inside the service's page navigate themselves to addresses of the
// sign-in flow, without a click. Seven frames of a foreign origin, each in its own way, and one
// frame of the service. Reports "still-here" once they had time to go anywhere.
'use strict';
const FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);
const FOREIGN_WAYS = 7;
whenLoaded(async () => {
  await report('home', {});
  for (let i = 0; i < FOREIGN_WAYS; i++) {
    const frame = document.createElement('iframe');
    frame.src = FOREIGN + '/run/signin_foreign_frame?' + i;
    document.body.appendChild(frame);
  }
  const own = document.createElement('iframe');
  own.src = E2E_SERVICE + '/run/signin_own_frame';
  document.body.appendChild(own);
  await new Promise((resolve) => setTimeout(resolve, 4000));
  report('still-here', {});
});
