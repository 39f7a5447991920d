// Home page scenario: tell the suite what the page sees once it has loaded.
'use strict';
whenLoaded(() => report('home', {
  userAgent: navigator.userAgent,
  hasInternals: typeof window.__VOSTREL_INTERNALS__ === 'object' && window.__VOSTREL_INTERNALS__ !== null,
  historyLength: history.length,
  referrer: document.referrer,
}));
