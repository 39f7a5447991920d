// Home page scenario: each real click on the page opens one window. The first asks for a page
// of the sign-in flow, which goes to the default browser instead; the second for a plain page
// with a place and size of its own, the third for a plain page without window features.
'use strict';
whenLoaded(() => {
  clickSteps([
    () => {
      const opened = window.open(E2E_SERVICE + '/fr/oauth-browser/google?from=window-open');
      report('opened-sign-in', {isNull: opened === null});
    },
    () => {
      const opened = window.open(E2E_SERVICE + '/run/popup?sized', '',
                                 'left=100,top=50,width=640,height=480');
      report('opened-sized', {isNull: opened === null});
    },
    () => {
      const opened = window.open(E2E_SERVICE + '/run/popup');
      report('opened-plain', {isNull: opened === null});
      setTimeout(() => report('still-here', {}), 1000);
    },
  ]);
  report('home', {});
});
