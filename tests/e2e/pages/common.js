// Helpers for the test pages: report what the page sees to the test service, and call the
// window shell's IPC channel without letting one call's outcome stop the next.
'use strict';

const E2E_SERVICE = new URL(document.currentScript.src).origin;

// Posts one record to the test service. A plain-text body and no-cors keep the request simple,
// so a page of another origin can report too; keepalive lets it outlive a navigation.
function report(kind, data) {
  const body = Object.assign({kind: kind, href: location.href}, data || {});
  return fetch(E2E_SERVICE + '/e2e/report', {
    method: 'POST',
    mode: 'no-cors',
    keepalive: true,
    headers: {'Content-Type': 'text/plain'},
    body: JSON.stringify(body),
  }).catch(() => {});
}

// What a promise came to within ms milliseconds: {settled: false} when it did not settle.
function settleWithin(promise, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve({settled: false}), ms);
    promise.then(
        (value) => { clearTimeout(timer); resolve({settled: true, ok: true, value: value}); },
        (error) => {
          clearTimeout(timer);
          resolve({settled: true, ok: false, type: typeof error,
                   error: typeof error === 'string' ? error : String(error)});
        });
  });
}

// One IPC call through the shell's internal object, its outcome as a plain record.
function call(command, args, ms) {
  const internals = window.__VOSTREL_INTERNALS__;
  if (!internals || typeof internals.invoke !== 'function') {
    return Promise.resolve({settled: true, ok: false, error: 'no IPC object in this page'});
  }
  let promise;
  try {
    promise = internals.invoke(command, args || {});
  } catch (e) {
    return Promise.resolve({settled: true, ok: false, error: 'invoke threw: ' + e});
  }
  return settleWithin(promise, ms || 5000);
}

function whenLoaded(run) {
  if (document.readyState === 'complete') {
    setTimeout(run, 0);
  } else {
    window.addEventListener('load', () => setTimeout(run, 0));
  }
}

// Makes the whole page one button: the suite clicks it for real (a user gesture), and each
// click runs the next of the given steps.
function clickSteps(steps) {
  let next = 0;
  const button = document.createElement('button');
  button.id = 'e2e-target';
  button.textContent = 'e2e';
  button.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;margin:0;' +
                         'border:0;background:#2b6cb0;color:white;font-size:40px';
  button.addEventListener('click', () => {
    if (next < steps.length) {
      steps[next++]();
    }
  });
  document.body.appendChild(button);
}
