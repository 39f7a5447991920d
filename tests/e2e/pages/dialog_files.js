// Home page scenario: the file dialogs of the dialog plug-in, one after the other, each over
// the main window; the test answers each and the page reports what the command answered. The
// test prepares the folder, named after the service's port.
'use strict';
const DIALOG_FOLDER = '/tmp/vostrel-e2e-dialog-' + new URL(E2E_SERVICE).port;
const DIALOG_STEPS = [
  ['open-cancelled', 'open',
   {title: 'Ouvrir e2e', filters: [{name: 'Images', extensions: ['png', 'jpg']}]}],
  ['open-chosen', 'open',
   {title: 'Ouvrir e2e fichier', defaultPath: DIALOG_FOLDER + '/Photo.PNG',
    filters: [{name: 'Images', extensions: ['png']}]}],
  ['open-several', 'open',
   {title: 'Ouvrir e2e plusieurs', defaultPath: DIALOG_FOLDER + '/Photo.PNG', multiple: true}],
  ['save-proposed', 'save',
   {title: 'Enregistrer e2e', defaultPath: DIALOG_FOLDER + '/export.csv',
    filters: [{name: 'CSV', extensions: ['csv']}]}],
];

whenLoaded(async () => {
  await report('home', {folder: DIALOG_FOLDER});
  for (const [kind, command, args] of DIALOG_STEPS) {
    report(kind + '-asked', {});
    report(kind, await call('plugin:dialog|' + command, args, 120000));
  }
});
