// Home page scenario: what the bridge left in the document before this, the page's first script
// of its own, ran; the server-rendered social sign-in block hidden; and a frame inside the page,
// which the bridge never enters. Reports "bridge-start", "bridge-loaded", then "home".
'use strict';
const SSR_BLOCK = 'vostrel-social-auth-ssr';
const HIDE_STYLE = 'vostrel-hide-ssr-oauth-style';
const readyHeard = [];
window.addEventListener('vostrel:desktop-bridge-ready', (event) => {
  readyHeard.push({hasApi: typeof window.__VOSTREL_DESKTOP__, detail: event.detail});
});

function styleElements() {
  return Array.from(document.querySelectorAll('#' + HIDE_STYLE)).map((element) => ({
    parent: element.parentNode.nodeName,
    text: element.textContent,
  }));
}

function isNative(f) {
  return typeof f === 'function' && /\[native code\]/.test(Function.prototype.toString.call(f));
}

const api = window.__VOSTREL_DESKTOP__;
const assignMember = Object.getOwnPropertyDescriptor(location, 'assign');
const atStart = {
  readyState: document.readyState,
  apiType: typeof api,
  apiKeys: api ? Object.keys(api) : [],
  apiTypes: api ? Object.keys(api).map((key) => typeof api[key]) : [],
  marker: document.documentElement.getAttribute('data-vostrel-desktop'),
  suffix: window.__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX,
  styles: styleElements(),
  fetchNative: isNative(window.fetch),
  openNative: isNative(XMLHttpRequest.prototype.open),
  sendNative: isNative(XMLHttpRequest.prototype.send),
  assignNative: isNative(location.assign),
  replaceNative: isNative(location.replace),
  assignWritable: assignMember ? assignMember.writable : null,
};
report('bridge-start', atStart);

// The block as the service renders it, parsed like the rest of the page.
document.write('<nav id="' + SSR_BLOCK + '">Sign in with a social account</nav>');

function frameState(frame) {
  return new Promise((resolve) => {
    frame.addEventListener('load', () => {
      const win = frame.contentWindow;
      resolve({
        apiType: typeof win.__VOSTREL_DESKTOP__,
        marker: win.document.documentElement.hasAttribute('data-vostrel-desktop'),
        suffix: typeof win.__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX,
        fetchNative: isNative(win.fetch),
      });
    });
  });
}

whenLoaded(async () => {
  const block = document.getElementById(SSR_BLOCK);
  const frame = document.createElement('iframe');
  frame.src = '/fr/frame-inside';
  const inFrame = frameState(frame);
  document.body.appendChild(frame);
  await new Promise((resolve) => setTimeout(resolve, 300));  // any late announcement
  await report('bridge-loaded', {
    blockInline: block ? block.style.display : null,
    blockComputed: block ? getComputedStyle(block).display : null,
    styles: styleElements(),
    readyHeard: readyHeard,
    sameApi: window.__VOSTREL_DESKTOP__ === api,
    frame: await inFrame,
  });
  report('home', {});
});
