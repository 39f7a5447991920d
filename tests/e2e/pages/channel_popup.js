// A page of the service in a plain window: it probes what it can reach of the shell's channel,
// and a real click on it follows a link with target _blank.
'use strict';
whenLoaded(async () => {
  const own = Object.getOwnPropertyDescriptor(window, '__VOSTREL_INTERNALS__');
  clickSteps([() => {
    const link = document.createElement('a');
    link.href = E2E_SERVICE + '/run/popup?from-plain-window';
    link.target = '_blank';
    document.body.appendChild(link);
    link.click();
  }]);
  report('plain-probe', {
    hasInternals: own !== undefined,
    shellGlobals: Object.getOwnPropertyNames(window).filter((name) => /vostrel/i.test(name)),
  });
});
