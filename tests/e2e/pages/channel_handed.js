// Home page scenario: a real click opens an empty plain window, and the page hands it its
// internal object. The plain window calls through it while the page is still shown, and again
// once the main window has gone on to a foreign page (opening an address each time), then
// reports the outcomes.
'use strict';
const FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);

// Runs in the plain window's own document.
const POPUP = `
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  function within(promise, ms) {
    return new Promise((resolve) => {
      setTimeout(() => resolve({settled: false}), ms);
      promise.then((value) => resolve({settled: true, ok: true, value: value}),
                   (error) => resolve({settled: true, ok: false, error: String(error)}));
    });
  }
  function openerIsForeign() {
    try { return opener.location.origin !== SERVICE; } catch (e) { return true; }
  }
  (async () => {
    const before = await within(handed.invoke('plugin:app|version'), 5000);
    const openedBefore = await within(
        handed.invoke('plugin:opener|open_url', {url: SERVICE + '/handed-while-shown'}), 5000);
    opener.postMessage('leave', SERVICE);
    for (let i = 0; i < 200 && !openerIsForeign(); i++) await pause(50);
    await pause(1000);
    // A call with an effect outside the page: whether it ran shows in what was opened, even
    // where its answer can no longer reach this window.
    handed.invoke('plugin:opener|open_url', {url: SERVICE + '/handed-after-leaving'});
    const after = await within(handed.invoke('plugin:app|version'), 3000);
    const afterEmit = await within(handed.events.emit('handed-ping', 'late'), 3000);
    fetch(SERVICE + '/e2e/report', {method: 'POST', mode: 'no-cors',
      headers: {'Content-Type': 'text/plain'},
      body: JSON.stringify({kind: 'handed', href: location.href, foreign: openerIsForeign(),
                            before: before, openedBefore: openedBefore, after: after,
                            afterEmit: afterEmit})});
  })();
`;

window.addEventListener('message', (event) => {
  if (event.data === 'leave') location.href = FOREIGN + '/run/channel_probe';
});

whenLoaded(() => {
  clickSteps([() => {
    const popup = window.open('about:blank', 'handed');
    report('opened', {isNull: popup === null});
    if (popup === null) return;
    popup.handed = window.__VOSTREL_INTERNALS__;
    popup.SERVICE = E2E_SERVICE;
    const script = popup.document.createElement('script');
    script.textContent = POPUP;
    popup.document.documentElement.appendChild(script);
  }]);
  report('home', {});
});
