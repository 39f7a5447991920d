// Home page scenario: a dialog on screen with a queue behind it. /shared/first names the one
// shown ("message" or "file"); a message box, a file dialog and another message box wait. Reports
// "asked" once all are asked for.
'use strict';
whenLoaded(async () => {
  const first = await (await fetch(E2E_SERVICE + '/shared/first')).json();
  await report('home', {});
  if (first === 'file') {
    call('plugin:dialog|open', {title: 'Ouvrir Q'}, 120000);
  } else {
    call('plugin:dialog|message', {message: 'montrée', title: 'Boîte Q'}, 120000);
  }
  call('plugin:dialog|message', {message: 'attend', title: 'Attente 1'}, 120000);
  call('plugin:dialog|open', {title: 'Attente 2'}, 120000);
  call('plugin:dialog|message', {message: 'attend', title: 'Attente 3'}, 120000);
  await report('asked', {});
});
