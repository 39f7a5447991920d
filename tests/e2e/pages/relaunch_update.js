// Scenario: updates configured, a newer release on the update server. The page lets the
// start-up check (three seconds after start) come to its end, checks again itself, downloads
// while its listener hears the progress, reports, and a moment later asks for the install and
// restart; that call only settles when the install fails.
'use strict';
whenLoaded(async () => {
  const heard = [];
  await window.__VOSTREL_INTERNALS__.events.listen(
      'vostrel-desktop-update', (event) => heard.push(event.payload));
  report('home', {});
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const startupOver = Date.now() + 15000;
  while (Date.now() < startupOver) {
    const status = await call('updater_get_status');
    if (status.ok && status.value.phase === 'available') break;
    await pause(100);
  }
  const checked = await call('updater_check', {}, 15000);
  const from = heard.length;
  const downloaded = await call('updater_download', {}, 5000);
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline && !heard.slice(from).some(
      (payload) => payload.phase === 'ready' || payload.phase === 'error')) {
    await pause(50);
  }
  report('relaunch-downloaded',
         {checked: checked, downloaded: downloaded, heard: heard.slice(from)});
  // Time for the suite to change what the relaunched program's home page runs.
  await pause(1500);
  report('relaunch-install', await call('updater_install_relaunch', {}, 60000));
});
