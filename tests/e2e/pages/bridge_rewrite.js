// Home page scenario: sign-in callback addresses of the vostrel scheme sent through fetch and
// XMLHttpRequest reach the test service as addresses of the service origin; the page's own
// objects and calls are left as they were. Bodies are posted to /e2e/report, so the service
// records what really went out. Reports "bridge-rewrites", then "home".
//
// A text body of fetch is itself rewritten, so the outcome goes out as bytes, which are not.
'use strict';
const HOST = 'localhost';  // the loopback host of the deep-link origin in the test build
const CALLBACK = 'vostrel://' + HOST + '/fr/sso-callback/desktop';
const ENCODED = encodeURIComponent('vostrel://' + HOST + '/en/sso-callback/desktop?code=9');

function reportAsIs(kind, data) {
  const text = JSON.stringify(Object.assign({kind: kind}, data));
  return fetch(E2E_SERVICE + '/e2e/report',
               {method: 'POST', body: new Blob([text], {type: 'text/plain'})});
}

function outcome(promise) {
  return settleWithin(promise.then((response) => response.status), 5000);
}

function sendWithXhr(body) {
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('POST', E2E_SERVICE + '/e2e/report');
    request.onloadend = () => resolve(request.status);
    request.send(body);
  });
}

whenLoaded(async () => {
  const result = {};

  // fetch: a text address, a Request with its method, headers and body, and a URL object.
  result.fetchText = await outcome(fetch(CALLBACK + '?case=fetch-text'));
  const original = new Request(CALLBACK + '?case=fetch-request', {
    method: 'POST', headers: {'Content-Type': 'text/plain', 'X-Bridge': 'kept'},
    body: 'twelve bytes',
  });
  result.fetchRequest = await outcome(fetch(original));
  result.requestUrlAfter = original.url;
  result.fetchUrlObject = await outcome(fetch(new URL(CALLBACK + '?case=fetch-url-object')));

  // fetch: a text body; the page's init keeps its own text.
  const bodyText = JSON.stringify({kind: 'fetch-body', plain: CALLBACK + '?code=1',
                                   encoded: 'next=' + ENCODED});
  const init = {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: bodyText};
  result.fetchBody = await outcome(fetch(E2E_SERVICE + '/e2e/report', init));
  result.initBodyKept = init.body === bodyText;

  // XMLHttpRequest: a synchronous open stays synchronous.
  const sync = new XMLHttpRequest();
  sync.open('GET', CALLBACK + '?case=xhr-sync', false);
  sync.send();
  result.xhrSync = {readyState: sync.readyState, status: sync.status,
                    responseURL: sync.responseURL};

  // XMLHttpRequest: a text body is rewritten, bytes are not.
  result.xhrText = await sendWithXhr(JSON.stringify({kind: 'xhr-body', plain: CALLBACK}));
  result.xhrBytes = await sendWithXhr(
      new Blob([JSON.stringify({kind: 'xhr-bytes', plain: CALLBACK})]));

  await reportAsIs('bridge-rewrites', result);
  report('home', {});
});
