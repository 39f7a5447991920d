// A page of a foreign origin in the main window: the shell gave it no internal object, so the
// bridge leaves it as it is and its API never comes. With "?plant=late" the page then puts an
// object of its own under the internal object's name after the bridge has given up waiting;
// with "?plant=early" it does so at once, and the bridge, still waiting, installs its API over
// that object and announces it. Reports "bridge-foreign".
'use strict';
const plant = new URLSearchParams(location.search).get('plant');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const readyHeard = [];
window.addEventListener('vostrel:desktop-bridge-ready', () => {
  readyHeard.push(typeof window.__VOSTREL_DESKTOP__);
});
const invoked = [];
function plantInternals() {
  window.__VOSTREL_INTERNALS__ = {
    invoke: function (command, args) {
      invoked.push({command: command, args: args === undefined ? null : args});
      return Promise.resolve('answered by the page itself');
    },
  };
}

function isNative(f) {
  return typeof f === 'function' && /\[native code\]/.test(Function.prototype.toString.call(f));
}

const atStart = {
  apiType: typeof window.__VOSTREL_DESKTOP__,
  marker: document.documentElement.hasAttribute('data-vostrel-desktop'),
  suffix: typeof window.__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX,
  style: document.getElementById('vostrel-hide-ssr-oauth-style') !== null,
  fetchNative: isNative(window.fetch),
  openNative: isNative(XMLHttpRequest.prototype.open),
  sendNative: isNative(XMLHttpRequest.prototype.send),
};
if (plant === 'early') plantInternals();

whenLoaded(async () => {
  const result = {plant: plant, origin: self.origin, atStart: atStart};
  if (plant === 'late') {
    // Well past the bridge's 240 tries of 25 ms.
    await pause(9000);
    result.apiBeforePlant = typeof window.__VOSTREL_DESKTOP__;
    plantInternals();
  }
  await pause(1000);
  const api = window.__VOSTREL_DESKTOP__;
  result.apiType = typeof api;
  result.apiKeys = api ? Object.keys(api) : [];
  result.readyHeard = readyHeard;
  if (api) result.answer = await api.openOAuthBrowser('https://example.com/');
  result.invoked = invoked;
  result.markerLater = document.documentElement.hasAttribute('data-vostrel-desktop');
  result.fetchNativeLater = isNative(window.fetch);
  report('bridge-foreign', result);
});
