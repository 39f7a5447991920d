// Home page scenario: a real click on the page opens one plain window of another page of the
// service, for the menu bar's window items to act on.
'use strict';
whenLoaded(() => {
  clickSteps([
    () => report('opened-plain', {isNull: window.open(E2E_SERVICE + '/run/popup') === null}),
  ]);
  report('home', {});
});
