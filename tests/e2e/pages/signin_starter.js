// A starting document of the sign-in table: it sends itself, its top window and new windows to
// an address of the sign-in flow on the service host, each way once, tagged with its row and
// way. First the ways without a click, then one real click for window.open and one on a link
// with a blank target. Its settings come from window.STARTER (a document without an address of
// its own) or its query: row, mode ("attribute": no Referer wherever the way has an attribute
// for it), via ("redirect": through a redirect on the service origin that drops the Referer).
'use strict';
(() => {
  const settings = window.STARTER || Object.fromEntries(new URLSearchParams(location.search));
  const noReferrer = settings.mode === 'attribute';

  function target(way) {
    const signIn = E2E_SERVICE + '/fr/oauth-browser/google?row=' +
                   encodeURIComponent(settings.row) + '&way=' + way;
    return settings.via === 'redirect'
               ? E2E_SERVICE + '/e2e/redirect?to=' + encodeURIComponent(signIn)
               : signIn;
  }

  function pause(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  function fill(element) {
    element.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;margin:0;' +
                            'border:0;display:block;background:#2b6cb0';
    document.body.appendChild(element);
  }

  const WITHOUT_CLICK = [
    ['navigation', (url) => {
      if (!noReferrer) {
        location.href = url;
        return;
      }
      const link = document.createElement('a');
      link.href = url;
      link.rel = 'noreferrer';
      document.body.appendChild(link);
      link.click();
      link.remove();
    }],
    ['replace', (url) => location.replace(url)],
    ['top', (url) => { top.location.href = url; }],
    ['refresh', (url) => {
      const refresh = document.createElement('meta');
      refresh.httpEquiv = 'refresh';
      refresh.content = '0;url=' + url;
      document.head.appendChild(refresh);
      setTimeout(() => refresh.remove(), 400);
    }],
    ['form', (url) => {
      const form = document.createElement('form');
      form.method = 'POST';
      form.action = url;
      if (noReferrer) form.rel = 'noreferrer';
      document.body.appendChild(form);
      form.submit();
      form.remove();
    }],
  ];

  function start() {
    return (async () => {
      await report('starter', {row: settings.row, origin: self.origin});
      for (const [way, go] of WITHOUT_CLICK) {
        go(target(way));
        await pause(500);
      }
      const button = document.createElement('button');
      button.textContent = 'window.open';
      button.addEventListener('click', () => {
        window.open(target('open'), '_blank', noReferrer ? 'noreferrer' : '');
        button.remove();
        const link = document.createElement('a');
        link.href = target('blank');
        link.target = '_blank';
        if (noReferrer) link.rel = 'noreferrer';
        link.textContent = 'target=_blank';
        link.addEventListener('click', () => {
          setTimeout(() => report('starter-done', {row: settings.row}), 800);
        });
        fill(link);
      });
      fill(button);
      report('starter-clicks', {row: settings.row});
    })();
  }

  if (document.body) {
    start();
  } else {
    document.addEventListener('DOMContentLoaded', start);
  }
})();
