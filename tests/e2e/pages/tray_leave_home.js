// Home page scenario: report, then leave for another page of the service the first time, so
// that the tray's "Open Vostrel" has a page to bring the main window back from.
'use strict';
whenLoaded(() => {
  const returned = sessionStorage.getItem('tray-left') === '1';
  report('home', {returned: returned}).then(() => {
    if (!returned) {
      sessionStorage.setItem('tray-left', '1');
      location.href = '/fr/elsewhere';
    }
  });
});
