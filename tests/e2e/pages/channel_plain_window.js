// Home page scenario: a real click opens a plain window on a page of the service.
'use strict';
whenLoaded(() => {
  clickSteps([() => report('opened', {isNull: window.open(E2E_SERVICE + '/run/channel_popup') === null})]);
  report('home', {});
});
