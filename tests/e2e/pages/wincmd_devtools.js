// Home page scenario: each real click on the page toggles the web view's developer tools, and
// the page reports the height of its viewport once it changed (or after five seconds): the
// inspector opens docked in the web view and takes its room from the page.
'use strict';
function wincmdViewportChange(before) {
  return new Promise((resolve) => {
    const deadline = Date.now() + 5000;
    const poll = () => {
      if (window.innerHeight !== before || Date.now() > deadline) {
        resolve(window.innerHeight);
      } else {
        setTimeout(poll, 50);
      }
    };
    poll();
  });
}

whenLoaded(() => {
  const toggle = (kind) => async () => {
    const before = window.innerHeight;
    const outcome = await call('plugin:webview|internal_toggle_devtools', {});
    report(kind, {outcome: outcome, before: before, after: await wincmdViewportChange(before)});
  };
  clickSteps([toggle('devtools-1'), toggle('devtools-2')]);
  report('home', {});
});
