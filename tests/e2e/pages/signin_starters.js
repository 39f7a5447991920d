// The sign-in table's places. As the home page's scenario, it puts the starting document that
// the test shared (/shared/row) where the row says: the main window itself (the service's page
// or a foreign one), or a frame filling the page (foreign, sandboxed, of a CSP sandbox, or a
// foreign frame that makes the starter in a frame of its own). As /run/signin_starters, it is
// that foreign frame: it makes the nested starter its query names (about:blank, srcdoc, blob:,
// data:, or a CSP-sandboxed page of the service).
'use strict';
const STARTER_FOREIGN = 'http://127.0.0.1:' + (Number(new URL(E2E_SERVICE).port) + 1);
const SANDBOX = 'allow-scripts allow-forms allow-popups allow-top-navigation';

function starterPage(origin, settings) {
  return origin + '/run/signin_starter?' + new URLSearchParams(settings).toString();
}

// A whole document running the starter, for a frame without an address of its own.
function starterDocument(settings) {
  const close = '</' + 'script>';
  return '<!doctype html><html><head><meta charset="utf-8"><script>window.STARTER = ' +
         JSON.stringify(settings) + ';' + close + '<script src="' + E2E_SERVICE +
         '/e2e/common.js">' + close + '<script src="' + E2E_SERVICE +
         '/e2e/signin_starter.js">' + close + '</head><body></body></html>';
}

function fillingFrame(sandbox) {
  const frame = document.createElement('iframe');
  frame.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;border:0';
  if (sandbox) frame.sandbox = SANDBOX;
  return frame;
}

function nest(kind, settings) {
  const frame = fillingFrame(false);
  if (kind === 'blank') {
    document.body.appendChild(frame);
    frame.contentDocument.open();
    frame.contentDocument.write(starterDocument(settings));
    frame.contentDocument.close();
    return;
  }
  if (kind === 'srcdoc') {
    frame.srcdoc = starterDocument(settings);
  } else if (kind === 'blob') {
    frame.src = URL.createObjectURL(new Blob([starterDocument(settings)], {type: 'text/html'}));
  } else if (kind === 'data') {
    frame.src = 'data:text/html,' + encodeURIComponent(starterDocument(settings));
  } else if (kind === 'csp') {
    frame.src = starterPage(E2E_SERVICE, Object.assign({'csp-sandbox': ''}, settings));
  }
  document.body.appendChild(frame);
}

whenLoaded(async () => {
  if (location.pathname !== '/fr/rooms') {
    const settings = Object.fromEntries(new URLSearchParams(location.search));
    const kind = settings.kind;
    delete settings.kind;
    nest(kind, settings);
    return;
  }
  await report('home', {});
  const row = await (await fetch(E2E_SERVICE + '/shared/row')).json();
  const origin = row.foreign ? STARTER_FOREIGN : E2E_SERVICE;
  if (row.place === 'top') {
    location.href = starterPage(origin, row.settings);
    return;
  }
  const frame = fillingFrame(row.place === 'sandboxed');
  if (row.place === 'nest') {
    frame.src = STARTER_FOREIGN + '/run/signin_starters?' +
                new URLSearchParams(Object.assign({kind: row.kind}, row.settings)).toString();
  } else if (row.place === 'sandboxed' && row.kind === 'srcdoc') {
    frame.srcdoc = starterDocument(row.settings);
  } else {
    frame.src = starterPage(origin, row.settings);
  }
  document.body.appendChild(frame);
});
