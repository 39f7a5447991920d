// Home page scenario: a real click opens a plain window on a cross-origin isolated page of the
// service, which the engine loads in a process of its own. The page there probes the channel.
'use strict';
whenLoaded(() => {
  clickSteps([() => {
    const popup = window.open(E2E_SERVICE + '/run/channel_popup?isolated');
    report('opened', {isNull: popup === null});
  }]);
  report('home', {});
});
