// Home page scenario: alert and confirm as a page calls them, then the message command with
// settings of its own. Each outcome is reported as soon as it is known.
'use strict';
whenLoaded(async () => {
  await report('home', {});
  const started = performance.now();
  const returned = window.alert('Bonjour depuis la page');
  report('alert', {elapsed: performance.now() - started, returnedUndefined: returned === undefined});

  const confirmed = window.confirm('Supprimer ?');
  report('confirm', Object.assign({isPromise: confirmed instanceof Promise},
                                  await settleWithin(confirmed, 5000)));

  const closed = call('plugin:dialog|message',
                      {message: 'Deuxième message', title: 'Message e2e', kind: 'warning',
                       okLabel: 'Compris'}, 120000);
  report('message-shown', {});
  report('message-closed', await closed);
});
