// Home page scenario: send the main window on to the loopback development origin, port 3000,
// where the page probes what it can reach of the shell's channel.
'use strict';
whenLoaded(async () => {
  await report('home', {});
  location.href = 'http://localhost:3000/run/channel_probe';
});
